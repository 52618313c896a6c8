/*
 * Classifies NUL-terminated text by scanning forward over its bytes, keeping no state, so the
 * calls need no order. The tests look at the outer shape only, and blanks skipped by the shared
 * helper include line ends. Functions without a null check need a real text.
 */
#include "text/text_tests.h"

#include <cstring>

#include "text/char_class.h"

namespace qvpp {

namespace {

// The terminator is not a blank, so the run ends there at the latest.
const unsigned char* SkipBlankRun(const unsigned char* p) {
  while (IsBlank(*p)) ++p;
  return p;
}

const unsigned char* Bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

}  // namespace

int IsIdentifier(const char* text) {
  const unsigned char* p = Bytes(text);
  if (!IsIdentStart(*p)) return 0;
  for (++p; *p; ++p)
    if (!IsIdentChar(*p)) return 0;
  return 1;
}

int HasMoreText(const char* text) { return *SkipBlankRun(Bytes(text)) != '\0'; }

// Underscores end the scan: "ab&c" gives 1, "a_&c" gives 0.
int StartsWithMacroWord(const char* statement) {
  const unsigned char* p = Bytes(statement);
  while (IsSpaceOrTab(*p)) ++p;
  while (IsAlnum(*p)) ++p;
  return *p == '&';
}

int IsMacroExpression(const char* text) {
  if (!text) return 0;
  const unsigned char* p = SkipBlankRun(Bytes(text));
  if (*p != '&') return 0;
  return *SkipBlankRun(p + 1) == '(';
}

int IsCodeBlockText(const char* text) {
  if (!text) return 0;
  const unsigned char* p = SkipBlankRun(Bytes(text));
  if (*p != '{') return 0;
  return *SkipBlankRun(p + 1) == '|';
}

int IsMacroVariable(const char* text) {
  if (!text) return 0;
  const unsigned char* p = SkipBlankRun(Bytes(text));
  if (*p != '&') return 0;
  ++p;
  while (IsIdentChar(*p) || *p == '.') ++p;
  return *SkipBlankRun(p) == '\0';
}

int IsQuotedString(const char* text) {
  if (!text) return 0;
  const unsigned char* p = SkipBlankRun(Bytes(text));
  int closer;
  if (*p == '"' || *p == '\'')
    closer = *p;
  else if (*p == '[')
    closer = ']';
  else
    return 0;
  // The first closer must also be the last non-blank character, so "a"+"b" is no single literal.
  // With nothing after the opener, strchr searches an empty text and finds none.
  const unsigned char* close = Bytes(strchr(reinterpret_cast<const char*>(p + 1), closer));
  if (!close) return 0;
  return *SkipBlankRun(close + 1) == '\0';
}

int ChooseQuote(const char* text) {
  if (!text || !strchr(text, '"')) return '"';
  if (!strchr(text, '\'')) return '\'';
  return '[';
}

int DottedWordLength(const char* text) {
  const unsigned char* p = Bytes(text);
  {
    static constexpr struct {
      const char* word;
      int length;
    } kDotted[] = {{".T.", 3}, {".F.", 3}, {".Y.", 3}, {".N.", 3}, {".AND.", 5}, {".NOT.", 5}, {".OR.", 4}};
    // A mismatch, the terminator included, ends each comparison, so nothing past the text is read.
    // ".and.x" gives 5, ".5" gives 1.
    for (const auto& d : kDotted) {
      int i = 0;
      while (i < d.length && ToUpper(p[i]) == UChar(d.word[i])) ++i;
      if (i == d.length) return d.length;
    }
  }
  return 1;
}

}  // namespace qvpp
