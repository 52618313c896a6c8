#include "text/rule_tokens.h"

#include <cstring>

#include "diag/message_numbers.h"
#include "diag/report.h"
#include "text/appends.h"
#include "text/char_class.h"

namespace qvpp {

namespace {

constexpr uint32_t STATEMENT_TOKEN_SIZE = 1024;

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

uint32_t NextRuleToken(const char* pos, char* token, uint32_t capacity, int* isWord) {
  *isWord = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(pos);
  uint32_t n = *p ? TokenLength(p, isWord) : 0;
  // A token needs its characters and a terminator; one that would fill the
  // buffer is the overflow, and nothing is written.
  if (n >= capacity) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
  memcpy(token, pos, n);
  token[n] = '\0';
  return n;
}

int NextStatement(const char** pos, char* stmt, uint32_t capacity) {
  uint32_t room = capacity;
  if (room == 0) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
  stmt[0] = '\0';
  char* end = stmt;  // appends go to the terminator, so no rescans of stmt
  const char* p = *pos;
  while (IsBlank(UChar(*p))) ++p;
  char token[STATEMENT_TOKEN_SIZE];
  int isWord;
  for (;;) {
    uint32_t n = NextRuleToken(p, token, STATEMENT_TOKEN_SIZE, &isWord);
    if (n == 0) {
      *pos = p;
      return 0;
    }
    if (token[0] == ';' && n == 1) {
      if (end == stmt) {
        AppendText(end, token, &room);
        p += n;
      }
      *pos = p;
      return 1;
    }
    AppendText(end, token, &room);
    end += n;
    p += n;
  }
}

}  // namespace qvpp
