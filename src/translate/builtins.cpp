// Statement forms the driver handles itself because they need the raw
// source text: the operand of SET PATH/DEFAULT TO, and the lines of a TEXT block.
#include "translate/builtins.h"

#include <cstring>

#include "api/context.h"
#include "input/logical_lines.h"
#include "input/source_file.h"
#include "output/output_file.h"
#include "text/appends.h"
#include "text/char_class.h"
#include "text/text_tests.h"

namespace qvpp {

namespace {

// The first n characters of text equal word (upper case), ignoring the case of a-z.
bool StartsWithWord(const char* text, const char* word) {
  for (; *word; ++text, ++word)
    if (ToUpper(UChar(*text)) != UChar(*word)) return false;
  return true;
}

bool EqualsIgnoringCase(const char* text, const char* word) {
  return StartsWithWord(text, word) && text[strlen(word)] == '\0';
}

const char* SkipSpacesAndTabs(const char* p) {
  while (IsSpaceOrTab(UChar(*p))) ++p;
  return p;
}

// strstr for a word that starts with "text ", by its 'x', which is rarer in
// source text than a 't'.
const char* FindTextWord(const char* text, size_t length, const char* word) {
  const size_t n = strlen(word);
  if (length < n) return nullptr;
  for (const char* x = static_cast<const char*>(memchr(text + 2, 'x', length - n + 1)); x;
       x = static_cast<const char*>(memchr(x + 1, 'x', static_cast<size_t>(text + length - n + 2 - x)))) {
    if (memcmp(x - 2, word, n) == 0) return x - 2;
  }
  return nullptr;
}

}  // namespace

int IsNoteStatement(const char* s) {
  static constexpr char kNote[] = "NOTE";
  for (int i = 0; i < 4; ++i)
    if (ToUpper(UChar(s[i])) != kNote[i]) return 0;
  return !IsAlnum(UChar(s[4]));
}

constexpr const char* kSetPathForms[] = {"SET PATH TO", "SET DEFAULT TO"};

int StartsWithSetPath(const char* text) {
  for (const char* f : kSetPathForms)
    if (StartsWithWord(text, f)) return 1;
  return 0;
}

void QuoteSetPath(char* line, SourceFile* source) {
  const auto& kForms = kSetPathForms;
  const char* form = nullptr;
  for (const char* f : kForms)
    if (StartsWithWord(line, f)) form = f;
  if (!form) return;

  const char* operand = line + strlen(form);
  while (IsBlank(UChar(*operand))) ++operand;
  const int first = UChar(*operand);
  // Expressions, macros and literals are the compiler's business.
  if (first == '\0' || first == '\'' || first == '"' || first == '(' || first == '&') return;

  char text[PATH_BUFFER_SIZE] = "";
  uint32_t room = sizeof text;
  AppendText(text, form, &room);
  AppendText(text, " \"", &room);
  AppendText(text, operand, &room);
  // The statement reader stopped at a ';' or a comment; a path list such as
  // C:\A;C:\B is put back together from the rest of the physical line.
  char* end = text + strlen(text);
  while (source && SourcePeek(source) != '\0' && SourcePeek(source) != '\n') {
    AppendChar(end, SourceGetChar(source), &room);
    ++end;
  }
  while (end > text && IsBlank(UChar(end[-1]))) *--end = '\0';
  AppendChar(end, '"', &room);
  memcpy(line, text, strlen(text) + 1);
}

uint32_t CopyField(char* dest, const char* src, int delimiter, uint32_t capacity) {
  if (capacity == 0) return 0;
  uint32_t stored = 0;
  for (uint32_t i = 0; src[i]; ++i) {
    const int c = UChar(src[i]);
    if (c == delimiter) {
      if (i == 0) continue;
      break;
    }
    if (IsBlank(c)) continue;
    // A field longer than its buffer is cut; the text of the rule is not ours
    // to check, but it must not overrun the buffer.
    if (stored + 1 < capacity) dest[stored++] = static_cast<char>(c);
  }
  dest[stored] = '\0';
  return stored;
}

int FindTextMarker(const char* text, const char** markerPos, char* field1, char* field2, char* field3) {
  static constexpr char kQOut[] = "text QOut";
  static constexpr char kLiteral[] = "text literal";
  field1[0] = field2[0] = field3[0] = '\0';
  const size_t length = strlen(text);
  const char* marker = FindTextWord(text, length, kQOut);
  if (!marker) {
    marker = FindTextWord(text, length, kLiteral);
    if (!marker) return 0;
    // Fields written without blanks (text literal,cVar,cAdd,ltrim) come out in order.
    const char* fields = marker + sizeof kLiteral - 1;
    const uint32_t n1 = CopyField(field1, fields, ',', TEXT_FIELD1_SIZE);
    if (const char* comma2 = strchr(fields + n1, ',')) {
      const uint32_t n2 = CopyField(field2, comma2, ',', TEXT_FIELD2_SIZE);
      if (const char* comma3 = strchr(comma2 + 1 + n2, ',')) CopyField(field3, comma3, ',', TEXT_FIELD3_SIZE);
    }
  }
  *markerPos = marker;
  // Only a marker that starts a statement opens a block.
  const char* p = marker;
  while (p > text && IsBlank(UChar(p[-1]))) --p;
  return p == text || p[-1] == ';';
}

void TranslateTextBlock(SourceFile* source, const char* markerPos, const char* field1, const char* field2,
                        const char* field3) {
  Context& ctx = Ctx();
  // The closing routine is kept in A: the block's lines are read into B,
  // where the marker text may lie.
  char* closing = ctx.lineA;
  const char* comma = strchr(markerPos, ',');
  const char* closingText = comma ? comma + 1 : "";
  const size_t closingLength = strnlen(closingText, LINE_BUFFER_SIZE - 1);
  memmove(closing, closingText, closingLength);
  closing[closingLength] = '\0';

  char* raw = ctx.lineB;
  SourceReadRawLine(source, raw, LINE_BUFFER_SIZE);  // the rest of the TEXT line

  const bool toVariable = field1[0] != '\0';
  const bool trimLeft = EqualsIgnoringCase(field3, "LTRIM");
  bool firstLine = true;
  while (SourceReadRawLine(source, raw, LINE_BUFFER_SIZE)) {
    if (StartsWithWord(SkipSpacesAndTabs(raw), "ENDTEXT")) break;
    const char quote[2] = {static_cast<char>(ChooseQuote(raw)), '\0'};
    const char closer[2] = {static_cast<char>(QuoteCloser(quote[0])), '\0'};
    const char* content = trimLeft ? SkipSpacesAndTabs(raw) : raw;
    // Written piece by piece: a block line may be as long as a line buffer.
    if (toVariable) {
      OutPutText(field1);
      OutPutText(firstLine ? " := " : " += ");
    } else {
      OutPutText("Qout(");
    }
    OutPutText(quote);
    OutPutText(content);
    OutPutText(closer);
    if (!toVariable) {
      OutPutChar(')');
    } else if (field2[0]) {
      OutPutText(" + ");
      OutPutText(field2);
    }
    OutPutChar('\n');
    firstLine = false;
  }

  if (!toVariable) {
    OutPutText(closing);
    OutPutText("()");
  }
  OutPutText("\n\n");
}

}  // namespace qvpp
