// The translation driver: one ordinary statement line through the define,
// translate and command stages until it stops changing, then to the output.
#include <cstring>

#include "api/context.h"
#include "api/entry.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "directives/condition_stack.h"
#include "input/logical_lines.h"
#include "input/source_file.h"
#include "output/mem_buffer.h"
#include "output/output_file.h"
#include "rules/matcher.h"
#include "rules/result_gen.h"
#include "rules/rule_model.h"
#include "rules/rule_table.h"
#include "text/appends.h"
#include "text/char_class.h"
#include "text/rule_tokens.h"
#include "text/text_tests.h"
#include "translate/builtins.h"
#include "translate/inert_lines.h"

namespace qvpp {

namespace {

constexpr uint32_t RULE_TOKEN_SIZE = 4096;

void ReadNextStatement(SourceFile* source, char* line) {
  if (!ReadStatement(source, line, LINE_BUFFER_SIZE)) line[0] = '\0';
}

// Copies text over line, cut to what a line buffer holds; text may lie inside line.
void ReplaceLine(char* line, const char* text) {
  size_t n = strnlen(text, LINE_BUFFER_SIZE - 1);
  memmove(line, text, n);
  line[n] = '\0';
}

void CopyLine(char* dest, const char* src) { memcpy(dest, src, strlen(src) + 1); }

// Offers the line to the plug-in hook. Returns true when the hook wrote the
// line itself and nothing more is to be done with it.
bool OfferToHook(char* line) {
  LineHookFn hook = Ctx().lineHook;
  if (!hook) return false;
  const char* text = nullptr;
  const int answer = hook(line, &text);
  if (answer == 1) {
    // A hook that answers 1 without a text leaves the line as it was.
    if (text) ReplaceLine(line, text);
  } else if (answer == 2) {
    WriteIndentation();
    if (text) OutPutText(text);
    return true;
  }
  return false;
}

uint32_t OutputLength(const OutputFile* out) { return (out && out->text) ? out->text->length : 0; }

// Runs the directive of D as if it were a source line of its own.
void ProcessPendingDirective(const SourceFile* source) {
  char* pending = Ctx().lineD;
  SourceHolder text(SourceFromText(pending, source->line));
  pending[0] = '\0';
  ConditionHolder stack(ConditionCreate());
  OutputFile* out = Ctx().currentOutput;
  const uint32_t before = OutputLength(out);
  DispatchDirective(text.get(), stack.get());
  // The directive text lies inside one source line and consumed no line end,
  // so a lone line feed written for "its" line (by #define, the rule
  // definitions, #stdout) would add an output line and shift every later
  // line against the source; it is taken back.
  if (out == Ctx().currentOutput && OutputLength(out) == before + 1 && out->text->data[before] == '\n')
    out->text->length = before;
  if (!ConditionIsEmpty(stack.get())) Report(MSG_CONDITIONAL_OPEN, text.get()->line, text.get()->name);
}

bool AtStatementEnd(const char* p) {
  while (IsBlank(UChar(*p))) ++p;
  return *p == '\0' || *p == ';';
}

// The first rule whose match pattern accepts the text at *pos, tried newest
// first; *pos then lies after the matched text. A command must match its
// whole statement: only blanks or a ';' may follow. Captures of rules that
// did not match are cleared.
Rule* FindMatchingRule(RuleTable* table, const char* key, const char** pos, bool wholeStatement) {
  if (!table) return nullptr;
  RuleEntry* cursor = nullptr;
  for (Rule* rule = FirstCandidate(table, key, &cursor); rule; rule = NextCandidate(table, key, &cursor)) {
    if (!rule->match || !rule->match->first) continue;
    CaptureScope captures(rule->match);
    BeginCaptureAttempt(rule->match);
    const char* p = *pos;
    if (MatchSequence(rule->match->first, &p, 0) && (!wholeStatement || AtStatementEnd(p))) {
      captures.release();  // the caller's scope clears them
      *pos = p;
      return rule;
    }
  }
  return nullptr;
}

bool IsTokenCandidate(const char* token, uint32_t length, int wordsOnly) {
  const int c = UChar(token[0]);
  if (c == ' ' || c == ';' || c == '\t' || c == '\n') return false;
  if (wordsOnly && !IsIdentStart(c)) return false;
  for (uint32_t i = 0; i < length; ++i)
    if (token[i] == '&') return false;  // macro words and texts with '&' are never looked up
  return true;
}

// What one walk over the tokens of a line tells the three stages: where each
// token stage can first find a key (every token before it would be passed
// over), and whether the command stage would give the line back unchanged.
struct LineSurvey {
  uint32_t defineStart;     // offset of the first possible define candidate, or the length
  uint32_t translateStart;  // offset of the first possible translate candidate, or the length
  bool commandsIdle;        // one statement, no '#' or leading blank, no command key at its start
};

// Could a token that begins at p be a candidate of the define or the
// translate stage? Only if some key of their tables has its pair.
bool MayStartCandidate(const Context& ctx, const char* p) {
  return (ctx.defines && RuleTableMayFindAt(ctx.defines, p)) ||
         (ctx.translates && RuleTableMayFindAt(ctx.translates, p));
}

// The tokens are walked as the stages walk them. A token too long for a
// stage's token buffer ends the walk: the stages reach it themselves and
// report the overflow as they would.
LineSurvey SurveyLine(const char* line) {
  const Context& ctx = Ctx();
  const auto length = static_cast<uint32_t>(strlen(line));
  LineSurvey survey{length, length, true};
  // A line short enough for every token buffer, without ';' and without a
  // byte that could begin a candidate, needs no token walk.
  const char* scan = line;
  while (*scan && *scan != ';' && !MayStartCandidate(ctx, scan)) ++scan;
  const bool walk = *scan || length >= STATEMENT_TOKEN_SIZE;
  // The whole line is the one statement the command stage would look up.
  if (IsBlank(UChar(line[0])) || line[0] == '#' || (ctx.commands && RuleTableMayFind(ctx.commands, line, 2)))
    survey.commandsIdle = false;
  // Without a ';' or a token too long for a statement, the walk can stop at
  // the second candidate.
  const bool oneStatement = length < STATEMENT_TOKEN_SIZE && !strchr(line, ';');
  bool defineFound = false;
  bool translateFound = false;
  const char* pos = walk ? line : line + length;
  int isWord;
  while (const uint32_t n = RuleTokenLength(pos, &isWord)) {
    if (defineFound && translateFound && (oneStatement || !survey.commandsIdle)) break;
    const auto at = static_cast<uint32_t>(pos - line);
    if (n >= RULE_TOKEN_SIZE) {
      if (!defineFound) survey.defineStart = at;
      if (!translateFound) survey.translateStart = at;
      survey.commandsIdle = false;
      return survey;
    }
    if (n >= STATEMENT_TOKEN_SIZE || (n == 1 && *pos == ';')) survey.commandsIdle = false;
    if (!defineFound && ctx.defines && RuleTableMayFind(ctx.defines, pos, n) && IsTokenCandidate(pos, n, 1)) {
      survey.defineStart = at;
      defineFound = true;
    }
    if (!translateFound && ctx.translates && RuleTableMayFind(ctx.translates, pos, n) &&
        IsTokenCandidate(pos, n, 0)) {
      survey.translateStart = at;
      translateFound = true;
    }
    pos += n;
  }
  return survey;
}

// Writes a run of statements no stage can change straight from the source
// (see InertRunEnd); the last line end is left to the main loop. Returns
// false, having done nothing, when the statement at the cursor is not one.
bool WriteInertLines(SourceFile* source, ConditionStack* stack) {
  const Context& ctx = Ctx();
  if (ctx.lineHook || (stack && !ConditionCurrent(stack)) || !source->pos) return false;
  const char* text = source->pos;
  int32_t lines = 0;
  const char* lineEnd = InertRunEnd(ctx, text, source->end, &lines);
  if (!lineEnd) return false;
  WriteIndentation();
  OutPutChars(text, static_cast<uint32_t>(lineEnd - text));
  source->pos = const_cast<char*>(lineEnd);
  source->line += lines;
  return true;
}

// The token stage over input into output; the tokens before start are known
// to be no candidates.
int ApplyTokenRulesFrom(const char* input, uint32_t start, char* output, uint32_t capacity, RuleTable* table,
                        int wordsOnly) {
  uint32_t room = capacity;
  if (room == 0) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
  output[0] = '\0';
  char* end = output;  // the terminator of output: appends never rescan it
  // Text that is copied unchanged is appended in one piece, when a rule
  // matches or at the end: the same bytes against the same counter as token
  // by token, without the cost per token.
  const char* copied = input;
  auto flush = [&](const char* upTo) {
    const auto n = static_cast<uint32_t>(upTo - copied);
    AppendChars(end, copied, n, &room);
    end += n;
    copied = upTo;
  };
  const char* pos = input + start;
  char token[RULE_TOKEN_SIZE];
  int isWord;
  bool substituted = false;
  while (const uint32_t n = RuleTokenLength(pos, &isWord)) {
    if (n >= RULE_TOKEN_SIZE) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
    // Most tokens start no key of the table: they are passed over without
    // being copied out or looked up.
    if (!table || !RuleTableMayFind(table, pos, n) || !IsTokenCandidate(pos, n, wordsOnly)) {
      pos += n;
      continue;
    }
    NextRuleToken(pos, token, RULE_TOKEN_SIZE, &isWord);
    const char* after = pos;
    Rule* rule = FindMatchingRule(table, token, &after, false);
    CaptureScope captures(rule ? rule->match : nullptr);
    if (rule && after > pos) {
      flush(pos);
      if (GenerateResult(rule->result, output, &room)) {
        end += strlen(end);
        AppendText(end, after, &room);
        substituted = true;
        break;  // one substitution per call; the rest of the line as it was
      }
      // The matched text stays as it was.
      pos = after;
      continue;
    }
    pos += n;  // no rule, or one that matched nothing: no match
  }
  if (!substituted) {
    flush(pos);
    return 0;  // every token copied verbatim: the output is the input
  }
  return strcmp(output, input) != 0;
}

// What the command stage gives for a line the survey found idle: the line itself.
int KeepLine(const char* input, char* output) {
  CopyLine(output, input);
  return 0;
}

}  // namespace

int ApplyTokenRules(const char* input, char* output, uint32_t capacity, RuleTable* table, int wordsOnly) {
  return ApplyTokenRulesFrom(input, 0, output, capacity, table, wordsOnly);
}

int ApplyCommandRules(const char* input, char* output, uint32_t capacity) {
  Context& ctx = Ctx();
  char* statement = ctx.lineE;
  uint32_t room = capacity;
  if (room == 0) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
  output[0] = '\0';
  char* end = output;
  const char* pos = input;
  for (;;) {
    const int more = NextStatement(&pos, statement, LINE_BUFFER_SIZE);
    if (StartsWithMacroWord(statement)) {
      // A macro word in the first word: the command is known only at run time.
      AppendText(end, statement, &room);
    } else if (statement[0] == '#') {
      uint32_t pendingRoom = LINE_BUFFER_SIZE;
      ctx.lineD[0] = '\0';
      AppendText(ctx.lineD, statement, &pendingRoom);
      const char* save = pos;
      if (!(NextStatement(&pos, statement, LINE_BUFFER_SIZE) && statement[0] == ';')) pos = save;
    } else {
      const char* p = statement;
      Rule* applied = FindMatchingRule(ctx.commands, statement, &p, true);
      CaptureScope captures(applied ? applied->match : nullptr);
      if (applied) {
        if (!GenerateResult(applied->result, output, &room)) {
          // The line stays as it was for this pass.
          room = capacity;
          output[0] = '\0';
          AppendText(output, input, &room);
          return 0;
        }
      } else {
        AppendText(end, statement, &room);
      }
    }
    end += strlen(end);
    if (!more) break;
  }
  return strcmp(output, input) != 0;
}

void TranslateLine(SourceFile* source, ConditionStack* stack) {
  Context& ctx = Ctx();
  char* const lineA = ctx.lineA;
  char* const lineB = ctx.lineB;

  if (WriteInertLines(source, stack)) return;
  ReadNextStatement(source, lineA);
  while (IsNoteStatement(lineA)) ReadNextStatement(source, lineA);

  if (OfferToHook(lineA)) return;
  QuoteSetPath(lineA, source);
  CopyLine(ctx.lineC, lineA);
  if (stack && !ConditionCurrent(stack)) return;
  ctx.lineD[0] = '\0';

  // Every change goes back to the define stage; a later stage runs only when
  // the earlier ones leave the line alone.
  for (int passes = 1;; ++passes) {
    if (passes > TRANSLATION_LIMIT) {
      Report(MSG_TOO_MANY_PASSES, source->line, ctx.lineC);
      return;
    }
    const LineSurvey survey = SurveyLine(lineA);
    if (survey.commandsIdle && !lineA[survey.defineStart] && !lineA[survey.translateStart]) {
      CopyLine(lineB, lineA);  // what each stage would give back
      break;
    }
    if (ApplyTokenRulesFrom(lineA, survey.defineStart, lineB, LINE_BUFFER_SIZE, ctx.defines, 1) ||
        ApplyTokenRulesFrom(lineA, survey.translateStart, lineB, LINE_BUFFER_SIZE, ctx.translates, 0) ||
        (survey.commandsIdle ? KeepLine(lineA, lineB) : ApplyCommandRules(lineA, lineB, LINE_BUFFER_SIZE))) {
      CopyLine(lineA, lineB);
      continue;
    }
    break;
  }

  const char* marker = nullptr;
  char field1[TEXT_FIELD1_SIZE], field2[TEXT_FIELD2_SIZE], field3[TEXT_FIELD3_SIZE];
  if (FindTextMarker(lineB, &marker, field1, field2, field3)) {
    // The block's output lines carry no indentation; what was recorded for
    // the TEXT statement must not leak into the statement after the block.
    ClearIndentation();
    for (const char* p = lineB; p < marker; ++p) OutPutChar(UChar(*p));
    TranslateTextBlock(source, marker, field1, field2, field3);
  } else {
    WriteIndentation();
    OutPutText(lineB);
  }

  if (ctx.lineD[0]) ProcessPendingDirective(source);
}

}  // namespace qvpp
