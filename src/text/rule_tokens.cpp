#include "text/rule_tokens.h"

#include <cstring>

#include "diag/message_numbers.h"
#include "diag/report.h"
#include "text/appends.h"
#include "text/char_class.h"

namespace qvpp {

namespace {

// Length of a dotted logical operator or constant at p (.and. .or. .not.
// .t. .f. .y. .n., any case), else 1 for the dot alone.
uint32_t DottedLength(const unsigned char* p) {
  static constexpr const char* kOperators[] = {".AND.", ".OR.", ".NOT."};
  for (const char* word : kOperators) {
    uint32_t i = 0;
    while (word[i] && ToUpper(p[i]) == UChar(word[i])) ++i;
    if (!word[i]) return i;
  }
  if (p[1] && strchr("TtFfYyNn", p[1]) && p[2] == '.') return 3;
  return 1;
}

// Length of the token that starts at p (p[0] is not NUL); sets *isWord.
uint32_t TokenLength(const unsigned char* p, int* isWord) {
  uint32_t n = 0;
  if (IsIdentStart(p[0]) || (p[0] == '&' && IsIdentStart(p[1]))) {
    // Word: identifier characters and '&'; a macro word (&name) also takes dots.
    *isWord = 1;
    bool macro = p[0] == '&';
    while (IsIdentChar(p[n]) || p[n] == '&' || (macro && p[n] == '.')) ++n;
    return n;
  }
  if (IsDigit(p[0])) {
    while (IsDigit(p[n])) ++n;
    return n;
  }
  // Any other character. A character outside the punctuation set (a control
  // character, the grave accent, a byte of 128 or more) glues itself to
  // what follows, up to the next blank or punctuation character.
  for (;;) {
    int c = p[n];
    if (c == '\0') return n;
    if (c == ' ' || c == '\t') return n + 1;
    if (c == '"' || c == '\'') {
      ++n;
      while (p[n] && p[n] != c) ++n;
      return p[n] ? n + 1 : n;  // an unterminated string runs to the end
    }
    if (c == ';') return n == 0 ? 1 : n;
    if (c == ':') return n + (p[n + 1] == '=' ? 2 : 1);
    if (c == '.') return n + DottedLength(p + n);
    ++n;
    if (IsPunct(c)) return n;
  }
}

}  // namespace

uint32_t RuleTokenLengthAt(const unsigned char* pos, int* isWord) { return TokenLength(pos, isWord); }

uint32_t NextRuleToken(const char* pos, char* token, uint32_t capacity, int* isWord) {
  uint32_t n = RuleTokenLength(pos, isWord);
  // A token needs its characters and a terminator; one that would fill the
  // buffer is the overflow, and nothing is written.
  if (n >= capacity) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
  memcpy(token, pos, n);
  token[n] = '\0';
  return n;
}

int NextStatement(const char** pos, char* stmt, uint32_t capacity) {
  if (capacity == 0) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
  stmt[0] = '\0';
  const char* p = *pos;
  while (IsBlank(UChar(*p))) ++p;
  // The tokens up to the separator lie side by side in the text, so the
  // statement is copied in one piece once its end is known. Each token must
  // fit a token buffer, and the whole a statement buffer.
  const char* start = p;
  int isWord;
  int result = 0;
  for (;;) {
    const uint32_t n = RuleTokenLength(p, &isWord);
    if (n >= STATEMENT_TOKEN_SIZE) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
    if (n == 0) break;
    if (n == 1 && *p == ';') {
      if (p == start) ++p;  // a separator on its own is a statement
      result = 1;
      break;
    }
    p += n;
  }
  const auto length = static_cast<uint32_t>(p - start);
  if (length >= capacity) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
  memcpy(stmt, start, length);
  stmt[length] = '\0';
  *pos = p;
  return result;
}

}  // namespace qvpp
