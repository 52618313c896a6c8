// Token readers over NUL-terminated line text.
#pragma once
#include <cstdint>

namespace qvpp {

// Token buffer of NextStatement: a statement's tokens are shorter.
constexpr uint32_t STATEMENT_TOKEN_SIZE = 1024;

// Reads one token starting exactly at pos into token (capacity bytes).
// Returns the number of characters consumed (== token length); 0 at the end.
// A token that reaches the capacity is the fatal MSG_BUFFER_FULL.
uint32_t NextRuleToken(const char* pos, char* token, uint32_t capacity, int* isWord);
// Length of the token NextRuleToken would read at pos, without copying it.
uint32_t RuleTokenLength(const char* pos, int* isWord);

// Next ';'-separated statement of a line into stmt. Returns 1 if a ';' ended
// it (or it is the ';' itself), 0 if the end of the text did.
int NextStatement(const char** pos, char* stmt, uint32_t capacity);

}  // namespace qvpp
