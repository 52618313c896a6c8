#include "rules/pattern_compiler.h"

#include <cstring>

#include "api/context.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "input/logical_lines.h"
#include "input/source_file.h"
#include "output/output_file.h"
#include "rules/rule_model.h"
#include "rules/rule_table.h"
#include "text/char_class.h"

namespace qvpp {

namespace {

constexpr uint32_t PATTERN_TOKEN_SIZE = 512;
constexpr uint32_t ARROW_TOKEN_SIZE = 1024;
// Deeper nesting is refused: the compilers, the matcher and the release all
// recurse once per level, and a line of brackets must not exhaust the stack.
constexpr int32_t OPTION_DEPTH_MAX = 128;

// How a pattern or one of its clauses stopped.
enum class PatternEnd {
  ARROW,     // at the "=>" (left unread)
  LINE_END,  // at an end of line that does not continue the definition
  TEXT_END,  // no token could be read
  CLAUSE,    // at the "]" that closes the clause
};

// Per-definition reading state, shared by a pattern and its nested clauses.
struct CompileState {
  bool afterSemicolon = false;  // the last token was a ";" appended as written
  PatternEnd end = PatternEnd::TEXT_END;
};

bool IsToken(const char* token, char c) { return token[0] == c && token[1] == 0; }

// Does the text under the cursor begin with word (letters in any case)?
bool AheadFolded(const SourceFile* s, const char* word) {
  const char* p = s->pos;
  for (; *word; ++word, ++p) {
    if (!p || p >= s->end || ToUpper(UChar(*p)) != ToUpper(UChar(*word))) return false;
  }
  return true;
}

void SkipChars(SourceFile* s, int n) {
  while (n-- > 0) SourceGetChar(s);
}

// "\x": the next character as written, whatever it is. A backslash cannot
// escape the end of its line (the definition would swallow the next line and
// its results would write line breaks): there it stands for itself.
void AppendEscaped(SourceFile* s, PatternList* list) {
  int next = SourcePeek(s);
  if (next == '\n' || s->pos >= s->end) {
    ListAppendChar(list, PAT_CHAR, '\\');
    return;
  }
  ListAppendChar(list, PAT_CHAR, static_cast<uint32_t>(SourceGetChar(s)));
}

// Raises the clause depth; 0 (after the report) when the nesting is too deep.
bool OpenClause(SourceFile* s) {
  if (Ctx().optionDepth >= OPTION_DEPTH_MAX) {
    Report(MSG_BAD_PATTERN, s->line, nullptr);
    return false;
  }
  ++Ctx().optionDepth;
  return true;
}

// A clause that stopped anywhere but at its "]" swallowed the rest of the
// definition; it is a malformed pattern.
void CheckClauseClosed(const SourceFile* s, const CompileState& state) {
  if (state.end == PatternEnd::CLAUSE) return;
  if (Ctx().optionDepth > 0) --Ctx().optionDepth;
  Report(MSG_BAD_PATTERN, s->line, nullptr);
}

// A token of a marker; the marker has to be closed on its own line.
bool MarkerToken(SourceFile* s, char* token) {
  if (ReadToken(s, token, PATTERN_TOKEN_SIZE, SKIP_PATTERN) && !IsToken(token, '\n')) return true;
  Report(MSG_BAD_PATTERN, s->line, nullptr);
  return false;
}

uint16_t ClauseStart(const PatternNode* option) {
  const PatternList* clause = option->value.list;
  return clause && clause->first ? NodeKind(clause->first) : 0;
}

bool StartsWithOpenMarker(const PatternNode* option) {
  return ClauseStart(option) == PAT_MARKER && option->value.list->first->value.marker->type != MM_RESTRICTED;
}

// Clauses that begin with a keyword are tried before clauses that begin
// with a marker, which would take almost any text. Restricted markers act
// like keywords and stay; the last clause of a run is not classified.
void ReorderClauses(PatternList* list) {
  PatternNode* n = list->first;
  while (n) {
    if (NodeKind(n) != OPTION || !n->next || NodeKind(n->next) != OPTION) {
      n = n->next;
      continue;
    }
    PatternNode* last = n;
    while (last->next && NodeKind(last->next) == OPTION) last = last->next;
    bool literal = false;
    bool marker = false;
    for (PatternNode* m = n; m != last; m = m->next) {
      uint16_t start = ClauseStart(m);
      if (start == PAT_CHAR || start == PAT_STRING || start == PAT_LIST)
        literal = true;
      else if (start == PAT_MARKER)
        marker = true;
      else if (start == OPTION)
        ReorderClauses(m->value.list);
    }
    PatternNode* tail = last;
    if (literal && marker) {
      PatternNode* m = n;
      while (m != last) {
        PatternNode* following = m->next;
        if (StartsWithOpenMarker(m)) {
          ListUnlink(list, m);
          ListInsertAfter(list, tail, m);
          tail = m;
        }
        m = following;
      }
    }
    n = tail->next;
  }
}

PatternList* CompileMatchList(SourceFile* s, uint16_t kind, CompileState& state);

void AppendMatchClause(SourceFile* s, PatternList* list, uint16_t kind, CompileState& state) {
  ListHolder clause(CompileMatchList(s, kind, state));
  PatternNode* option = ListAppendOption(list, clause.release());
  SetParent(option->value.list, option);
  CheckClauseClosed(s, state);
}

// "." starts a logical operator or constant, or stands for itself.
void AppendDot(SourceFile* s, PatternList* list) {
  static constexpr struct {
    const char* rest;
    uint32_t value;
  } kWords[] = {{"and.", TOK_AND}, {"or.", TOK_OR}, {"not.", TOK_NOT}};
  for (const auto& w : kWords) {
    if (AheadFolded(s, w.rest)) {
      SkipChars(s, static_cast<int>(std::strlen(w.rest)));
      ListAppendChar(list, PAT_CHAR, w.value);
      return;
    }
  }
  int letter = ToUpper(SourcePeek(s));
  if (std::strchr("TFYN", letter) && letter != 0 && s->pos + 1 < s->end && s->pos[1] == '.') {
    SkipChars(s, 2);
    ListAppendChar(list, PAT_CHAR, (letter == 'T' || letter == 'Y') ? TOK_TRUE : TOK_FALSE);
    return;
  }
  ListAppendChar(list, PAT_CHAR, '.');
}

void AppendGeneric(PatternList* list, const char* token) {
  unsigned char c = UChar(token[0]);
  if (token[1] != 0 || IsIdentStart(c))
    ListAppendText(list, PAT_STRING, token);
  else
    ListAppendChar(list, PAT_CHAR, c);
}

PatternList* CompileMatchList(SourceFile* s, uint16_t kind, CompileState& state) {
  ListHolder list(ListCreate(kind));
  char token[PATTERN_TOKEN_SIZE];
  for (;;) {
    if (!ReadToken(s, token, sizeof token, SKIP_PATTERN)) {
      state.end = PatternEnd::TEXT_END;
      break;
    }
    bool afterSemicolon = state.afterSemicolon;
    state.afterSemicolon = false;
    if (IsToken(token, '\n')) {
      if (afterSemicolon) {  // a final ";" continues the definition on the next line
        ListDropLast(list.get());
        OutPutChar('\n');
        continue;
      }
      state.end = PatternEnd::LINE_END;
      break;
    }
    if (token[1] == 0) {
      int next = SourcePeek(s);
      switch (token[0]) {
        case '\\':
          AppendEscaped(s, list.get());
          continue;
        case '<':
          if (next == '=' || next == '>') break;
          ListAppendMarker(list.get(), ReadMatchMarker(s));
          continue;
        case '[':
          if (!OpenClause(s)) break;
          AppendMatchClause(s, list.get(), kind, state);
          if (state.end != PatternEnd::CLAUSE) return list.release();  // after the report
          continue;
        case ']':
          if (Ctx().optionDepth <= 0) break;
          --Ctx().optionDepth;
          state.end = PatternEnd::CLAUSE;
          return list.release();
        case ':':
          if (next != '=') break;
          SourceGetChar(s);
          ListAppendChar(list.get(), PAT_CHAR, TOK_ASSIGN);
          continue;
        case '.':
          AppendDot(s, list.get());
          continue;
        case '=':
          if (next != '>') break;
          SourceUngetChar(s);  // the "=>" stays for the definition handler
          state.end = PatternEnd::ARROW;
          ReorderClauses(list.get());
          return list.release();
        default:
          break;
      }
    }
    AppendGeneric(list.get(), token);
    state.afterSemicolon = IsToken(token, ';');
  }
  ReorderClauses(list.get());
  return list.release();
}

PatternList* CompileResultList(SourceFile* s, PatternList* match, uint16_t kind, CompileState& state);
Marker* ReadResultMarkerOfType(SourceFile* s, bool dumb);

void AppendResultMarker(SourceFile* s, PatternList* list, PatternList* match, bool dumb) {
  PatternNode* node = ListAppendMarker(list, ReadResultMarkerOfType(s, dumb));
  node->link = FindMatchMarker(match, node->value.marker->name);
  if (!node->link) Report(MSG_UNKNOWN_RESULT_MARKER, s->line, nullptr);
}

PatternList* CompileResultList(SourceFile* s, PatternList* match, uint16_t kind, CompileState& state) {
  ListHolder list(ListCreate(kind));
  char token[PATTERN_TOKEN_SIZE];
  for (;;) {
    if (!ReadToken(s, token, sizeof token, SKIP_KEEP_BLANKS)) {
      state.end = PatternEnd::TEXT_END;
      break;
    }
    bool afterSemicolon = state.afterSemicolon;
    state.afterSemicolon = false;
    if (IsToken(token, '\n')) {
      if (afterSemicolon) {
        ListDropLast(list.get());
        OutPutChar('\n');
        SkipToStatement(s, SKIP_PATTERN, false);
        continue;
      }
      state.end = PatternEnd::LINE_END;
      break;
    }
    if (token[1] == 0) {
      int next = SourcePeek(s);
      switch (token[0]) {
        case '\\':
          AppendEscaped(s, list.get());
          continue;
        case '<':
          if (next == '=' || next == '>') break;
          AppendResultMarker(s, list.get(), match, false);
          continue;
        case '#':
          if (next != '<') break;
          SourceGetChar(s);
          AppendResultMarker(s, list.get(), match, true);
          continue;
        case '[': {
          if (!OpenClause(s)) break;
          ListHolder clause(CompileResultList(s, match, kind, state));
          ListAppendOption(list.get(), clause.release());
          CheckClauseClosed(s, state);
          if (state.end != PatternEnd::CLAUSE) return list.release();  // after the report
          state.afterSemicolon = false;
          continue;
        }
        case ']':
          if (Ctx().optionDepth <= 0) break;
          --Ctx().optionDepth;
          state.end = PatternEnd::CLAUSE;
          return list.release();
        case '&':
          if (next != '&') break;
          SkipToLineEnd(s);  // the end of line that follows still ends the result
          continue;
        case '/':
          if (next == '/') {
            SkipToLineEnd(s);
            continue;
          }
          if (next == '*') {
            SourceGetChar(s);
            SkipBlockComment(s);
            continue;
          }
          break;
        case ';':
          // «a; b» gives a;b, and a ";" followed by blanks still continues the line.
          SkipToStatement(s, SKIP_PATTERN, false);
          ListAppendChar(list.get(), PAT_CHAR, ';');
          state.afterSemicolon = true;
          continue;
        default:
          break;
      }
    }
    if (token[1] != 0)
      ListAppendText(list.get(), PAT_STRING, token);
    else
      ListAppendChar(list.get(), PAT_CHAR, UChar(token[0]));
  }
  return list.release();
}

// The token after a result marker's name must be one of the closers.
void ExpectClose(SourceFile* s, const char* closers) {
  char token[PATTERN_TOKEN_SIZE];
  if (!ReadToken(s, token, sizeof token, SKIP_PATTERN) || token[0] == 0 || token[1] != 0 ||
      !std::strchr(closers, token[0]))
    Report(MSG_BAD_PATTERN, s->line, nullptr);
}

Marker* ReadResultMarkerOfType(SourceFile* s, bool dumb) {
  MarkerHolder marker(MarkerCreate(dumb ? RM_DUMB_STRINGIFY : RM_REGULAR));
  if (dumb) {
    ReadDirectiveName(s, marker->name, MARKER_NAME_MAX);
  } else {
    int next = SourcePeek(s);
    switch (next) {
      case '"':
        SourceGetChar(s);
        ReadDirectiveName(s, marker->name, MARKER_NAME_MAX);
        marker->type = RM_STRINGIFY;
        SkipToStatement(s, SKIP_PATTERN, false);
        if (SourceGetChar(s) != '"') Report(MSG_BAD_PATTERN, s->line, nullptr);
        break;
      case '(':
        SourceGetChar(s);
        ReadDirectiveName(s, marker->name, MARKER_NAME_MAX);
        marker->type = RM_SMART_STRINGIFY;
        ExpectClose(s, ")");
        break;
      case '[':
      case '{':
        SourceGetChar(s);
        ReadDirectiveName(s, marker->name, MARKER_NAME_MAX);
        marker->type = RM_BLOCKIFY;
        ExpectClose(s, "]}");  // either closer after either opener
        break;
      case '.':
        SourceGetChar(s);
        ReadDirectiveName(s, marker->name, MARKER_NAME_MAX);
        marker->type = RM_LOGIFY;
        ExpectClose(s, ".");
        break;
      default:
        ReadDirectiveName(s, marker->name, MARKER_NAME_MAX);
        break;
    }
  }
  ExpectClose(s, ">");
  return marker.release();
}

bool StartsWithKey(const PatternList* match) {
  if (!match || !match->first) return false;
  uint16_t kind = NodeKind(match->first);
  return kind == PAT_CHAR || kind == PAT_STRING || kind == PAT_LIST || kind == PAT_IDENT;
}

}  // namespace

int DefineRule(SourceFile* source, uint16_t kind) {
  if (!source) return 0;
  Context& ctx = Ctx();
  // Every definition starts outside any clause, whatever an earlier one left.
  ctx.optionDepth = 0;
  RuleHolder rule(RuleCreate(kind));
  CompileState state;
  rule->match = CompileMatchList(source, kind, state);
  ComputeFollowLists(rule->match);

  // The "=>" has to follow on the pattern's own logical line.
  char token[ARROW_TOKEN_SIZE];
  bool arrow = state.end != PatternEnd::LINE_END && ReadToken(source, token, sizeof token, SKIP_PATTERN) &&
               IsToken(token, '=') && SourcePeek(source) == '>';
  if (!arrow) {
    Report(MSG_MISSING_ARROW, source->line, nullptr);
    OutPutChar('\n');
    return 0;
  }
  SourceGetChar(source);
  while (IsSpaceOrTab(SourcePeek(source))) SourceGetChar(source);

  CompileState resultState;
  rule->result = CompileResultList(source, rule->match, kind, resultState);

  int stored = rule->match->first ? 1 : 0;
  if (StartsWithKey(rule->match)) {
    RuleTable* table = (kind == RK_COMMAND || kind == RK_XCOMMAND) ? ctx.commands : ctx.translates;
    if (RuleTableInsert(table, rule->match->first, rule.get())) rule.release();
  }
  OutPutChar('\n');
  return stored;
}

PatternList* CompileMatch(SourceFile* source, uint16_t kind) {
  if (!source) return nullptr;
  CompileState state;
  return CompileMatchList(source, kind, state);
}

Marker* ReadMatchMarker(SourceFile* s) {
  if (!s) return nullptr;
  MarkerHolder marker(MarkerCreate(MM_REGULAR));
  int next = SourcePeek(s);
  if (next == '*') {
    SourceGetChar(s);
    marker->type = MM_WILD;
  } else if (next == '#') {
    SourceGetChar(s);
    marker->type = MM_WORD;
  } else if (next == '(') {
    SourceGetChar(s);  // <(id)> is a regular marker; the parentheses are not kept
  }
  ReadDirectiveName(s, marker->name, MARKER_NAME_MAX);

  char token[PATTERN_TOKEN_SIZE];
  if (!MarkerToken(s, token)) return marker.release();
  if (IsToken(token, ',')) {
    marker->type = MM_LIST;
    for (int i = 0; i < 3; ++i)  // the "..."
      if (!MarkerToken(s, token)) return marker.release();
  } else if (IsToken(token, ':')) {
    marker->type = MM_RESTRICTED;
    marker->words = ListCreate(RK_DEFINE);
    ReadCommaList(s, marker->words);
  } else if (IsToken(token, '*')) {
    if (marker->type != MM_WILD) Report(MSG_BAD_PATTERN, s->line, nullptr);
  }
  if (marker->type != MM_REGULAR && marker->type != MM_WORD)
    if (!MarkerToken(s, token)) return marker.release();
  if (IsToken(token, ')'))
    if (!MarkerToken(s, token)) return marker.release();
  if (!IsToken(token, '>')) Report(MSG_BAD_PATTERN, s->line, nullptr);
  return marker.release();
}

PatternList* CompileResult(SourceFile* source, PatternList* match, uint16_t kind) {
  if (!source) return nullptr;
  CompileState state;
  return CompileResultList(source, match, kind, state);
}

Marker* ReadResultMarker(SourceFile* source) {
  if (!source) return nullptr;
  // "#<" makes a dumb stringify marker.
  bool dumb = source->pos && source->pos - source->buffer >= 2 && source->pos[-2] == '#';
  return ReadResultMarkerOfType(source, dumb);
}

void ReadCommaList(SourceFile* source, PatternList* list) {
  if (!source || !list) return;
  char token[PATTERN_TOKEN_SIZE];
  while (ReadToken(source, token, sizeof token, SKIP_STATEMENT)) {
    // The list ends before ")" or ">", and at the end of its line, so that a
    // missing closer is reported on the line it belongs to.
    if (IsToken(token, ')') || IsToken(token, '>') || IsToken(token, '\n')) {
      SourceUngetChar(source);
      return;
    }
    if (IsToken(token, ','))
      ListAppendChar(list, PAT_CHAR, ',');
    else
      ListAppendText(list, PAT_PARAM, token);
  }
}

}  // namespace qvpp
