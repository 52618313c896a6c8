// Token readers over NUL-terminated line text.
#pragma once
#include <cstdint>

#include "text/char_class.h"

namespace qvpp {

// Token buffer of NextStatement: a statement's tokens are shorter.
constexpr uint32_t STATEMENT_TOKEN_SIZE = 1024;

// Reads one token starting exactly at pos into token (capacity bytes).
// Returns the number of characters consumed (== token length); 0 at the end.
// A token that reaches the capacity is the fatal MSG_BUFFER_FULL.
uint32_t NextRuleToken(const char* pos, char* token, uint32_t capacity, int* isWord);
// RuleTokenLength for a token that starts at pos, pos[0] not NUL.
uint32_t RuleTokenLengthAt(const unsigned char* pos, int* isWord);

// Length of the token NextRuleToken would read at pos, without copying it.
// Inline for the common tokens (plain words, blanks, single punctuation),
// since every stage walks a line token by token.
inline uint32_t RuleTokenLength(const char* pos, int* isWord) {
  const auto* p = reinterpret_cast<const unsigned char*>(pos);
  *isWord = 0;
  const int c = p[0];
  if (c == '\0') return 0;
  if (c == ' ' || c == '\t') return 1;
  if (IsIdentStart(c)) {
    // A word that does not start with '&' takes identifier characters and '&'.
    *isWord = 1;
    uint32_t n = 1;
    while (IsIdentChar(p[n]) || p[n] == '&') ++n;
    return n;
  }
  // Punctuation that is a token by itself (not a quote, ';', ':', '.' or '&').
  if (IsPunct(c) && c != '"' && c != '\'' && c != ';' && c != ':' && c != '.' && c != '&') return 1;
  return RuleTokenLengthAt(p, isWord);
}

// Next ';'-separated statement of a line into stmt. Returns 1 if a ';' ended
// it (or it is the ';' itself), 0 if the end of the text did.
int NextStatement(const char** pos, char* stmt, uint32_t capacity);

}  // namespace qvpp
