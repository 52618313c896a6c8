// The directive dispatcher: recognises the word after '#', lets the
// conditional directives act in every state, skips the others inside an
// inactive block and keeps the output line-for-line with the source.
#include <cstring>

#include "api/context.h"
#include "api/entry.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "directives/condition_stack.h"
#include "directives/directives.h"
#include "input/logical_lines.h"
#include "input/source_file.h"
#include "output/mem_buffer.h"
#include "output/output_file.h"
#include "rules/pattern_compiler.h"
#include "rules/rule_model.h"
#include "text/char_class.h"

namespace qvpp {

namespace {

enum : int {
  DIR_NONE = 0,
  DIR_INCLUDE = 1,
  DIR_IFDEF = 2,
  DIR_IFNDEF = 3,
  DIR_ELSE = 4,
  DIR_ENDIF = 5,
  DIR_DEFINE = 6,
  DIR_UNDEF = 7,
  DIR_TRANSLATE = 8,
  DIR_COMMAND = 9,
  DIR_XTRANSLATE = 10,
  DIR_XCOMMAND = 11,
  DIR_LINE = 12,
  DIR_PROCREQ = 13,
  DIR_ERROR = 14,
  DIR_STDOUT = 15,
  DIR_PRAGMA = 16,
  DIR_IF = 17,
};

struct DirectiveEntry {
  int code;
  const char* word;
};

// Searched in this order: an abbreviation selects the first entry it begins,
// so xtranslate stands before command.
constexpr DirectiveEntry kDirectives[] = {
    {DIR_INCLUDE, "include"},   {DIR_IFDEF, "ifdef"},     {DIR_IFNDEF, "ifndef"},
    {DIR_ELSE, "else"},         {DIR_ENDIF, "endif"},     {DIR_DEFINE, "define"},
    {DIR_UNDEF, "undef"},       {DIR_TRANSLATE, "translate"}, {DIR_XTRANSLATE, "xtranslate"},
    {DIR_COMMAND, "command"},   {DIR_XCOMMAND, "xcommand"}, {DIR_LINE, "line"},
    {DIR_PROCREQ, "procreq"},   {DIR_ERROR, "error"},     {DIR_STDOUT, "stdout"},
    {DIR_PRAGMA, "pragma"},     {DIR_IF, "if"},
};
static_assert(sizeof(kDirectives) / sizeof(kDirectives[0]) == 17);

constexpr uint32_t WORD_BUFFER_SIZE = 1024;

bool WordEnds(int c) { return c == 0 || c == ' ' || c == '\t'; }

// Compares over max(length, 4) characters ignoring case; a side that ends
// before the other makes them unequal.
bool DirectiveWordEquals(const char* word, uint32_t length, const char* entry) {
  const uint32_t span = length > 4 ? length : 4;
  for (uint32_t i = 0; i < span; ++i) {
    const int a = i < length ? UChar(word[i]) : 0;
    const int b = UChar(entry[i]);
    if (a == 0 || b == 0) return a == b;
    if (ToUpper(a) != ToUpper(b)) return false;
  }
  return true;
}

// The file-name operand of #include and #procreq, its first and last
// characters (the quotes, whatever they are) removed; false when no name is
// written (nothing, or an empty pair of quotes). Any other token is a name:
// the "<" of «<defs.ch>» leaves an empty one, looked for and not found.
bool ReadFileNameOperand(SourceFile* source, char* name, uint32_t size) {
  ReadLineToken(source, name, size);
  const size_t length = std::strlen(name);
  if (length == 0) return false;
  if (length == 2 && (name[0] == '"' || name[0] == '\'') && name[1] == name[0]) return false;
  if (length < 2) {
    name[0] = 0;
    return true;
  }
  std::memmove(name, name + 1, length - 2);
  name[length - 2] = 0;
  return true;
}

uint32_t OutputLength() {
  const OutputFile* out = Ctx().currentOutput;
  return (out && out->text) ? out->text->length : 0;
}

// An inactive block: discard the directive's logical line, one output line
// per source line it spans. Line feeds inside block comments were already
// written by the comment skipper, so only the rest is made up here.
void SkipInactiveDirective(SourceFile* source) {
  const int32_t lineBefore = source->line;
  const uint32_t outputBefore = OutputLength();
  SkipRestOfLine(source);
  const int32_t spanned = source->line - lineBefore;
  const int32_t written = static_cast<int32_t>(OutputLength() - outputBefore);
  for (int32_t i = written; i < spanned; ++i) OutPutChar('\n');
}

}  // namespace

int ReadLineToken(SourceFile* source, char* buffer, uint32_t size) {
  const int got = ReadToken(source, buffer, size, SKIP_STATEMENT);
  const bool atLineEnd = source->pos > source->buffer && source->pos[-1] == '\n';
  if (buffer[0] == '\n') {
    SourceUngetChar(source);
    buffer[0] = 0;
    return 0;
  }
  if (!got && atLineEnd && buffer[0] != 0) SourceUngetChar(source);
  return got;
}

int LookupDirective(const char* word) {
  if (!word) return DIR_NONE;
  uint32_t length = 0;
  while (!WordEnds(UChar(word[length]))) ++length;
  for (const DirectiveEntry& entry : kDirectives) {
    if (DirectiveWordEquals(word, length, entry.word)) return entry.code;
  }
  return DIR_NONE;
}

int DispatchDirective(SourceFile* source, ConditionStack* stack) {
  // Blanks collected in front of the '#' belong to this line only; a handler
  // that consumes its own line end would otherwise carry them to the next.
  ClearIndentation();
  SourceGetChar(source);  // the '#'
  const int32_t line = source->line;

  char word[WORD_BUFFER_SIZE];
  ReadLineToken(source, word, sizeof word);
  const int code = LookupDirective(word);

  switch (code) {
    case DIR_IFDEF:
    case DIR_IFNDEF:
      IfdefDirective(source, stack, code == DIR_IFNDEF);
      return 1;
    case DIR_IF:
      IfDirective(source, stack);
      return 1;
    case DIR_ELSE:
      ElseDirective(source, stack);
      return 1;
    case DIR_ENDIF:
      EndifDirective(source, stack);
      return 1;
    default:
      break;
  }

  if (ConditionCurrent(stack) == 0) {
    SkipInactiveDirective(source);
    return 1;
  }

  char name[WORD_BUFFER_SIZE];
  switch (code) {
    case DIR_DEFINE:
      DefineDirective(source);
      break;
    case DIR_UNDEF:
      UndefDirective(source);
      break;
    case DIR_INCLUDE:
      if (ReadFileNameOperand(source, name, sizeof name)) IncludeFile(name, source->name, source->line);
      break;
    case DIR_PROCREQ:
      if (ReadFileNameOperand(source, name, sizeof name)) ProcreqDirective(name, source->name, source->line);
      break;
    case DIR_TRANSLATE:
      DefineRule(source, RK_TRANSLATE);
      break;
    case DIR_XTRANSLATE:
      DefineRule(source, RK_XTRANSLATE);
      break;
    case DIR_COMMAND:
      DefineRule(source, RK_COMMAND);
      break;
    case DIR_XCOMMAND:
      DefineRule(source, RK_XCOMMAND);
      break;
    case DIR_LINE:
      LineDirective(source);
      break;
    case DIR_PRAGMA:
      PragmaDirective(source);
      break;
    case DIR_ERROR:
      ErrorDirective(source);
      break;
    case DIR_STDOUT:
      StdoutDirective(source);
      break;
    default:
      Report(MSG_UNKNOWN_DIRECTIVE, line, nullptr);
      break;
  }
  return 1;
}

}  // namespace qvpp
