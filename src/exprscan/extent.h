// Where an expression of the host language ends.
#pragma once
#include <cstdint>

namespace qvpp {

// Both copy into out (capacity + 1 bytes) the prefix of text that is one
// expression / one list element, trailing blanks removed, at most capacity
// characters, and set *count to its length. A text of 4095 characters or
// more does not fit the scan buffer and is not measured: the extent is empty
// (count 0, result 1), so a marker fails rather than capture a cut
// expression. 0 only when an argument is missing (nothing is written then).
int FindExpressionEnd(const char* text, char* out, uint32_t capacity, uint32_t* count);
int FindListElementEnd(const char* text, char* out, uint32_t capacity, uint32_t* count);

// Releases the scanner's own state (created on the first measurement); the
// next measurement creates it again.
void ReleaseExprScanner();

}  // namespace qvpp
