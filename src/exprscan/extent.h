// Where an expression of the host language ends.
#pragma once
#include <cstddef>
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
// A list element that ran to the end of the text through a bracketed group
// left open (no closer follows its opener): the extent is then the whole
// text, and it depends only on the characters before `before` and on there
// being, from the opener at `open` on, neither the closer nor a ";" up to the
// end, wherever that lies.
constexpr uint32_t NO_OPEN_GROUP = UINT32_MAX;
struct OpenGroup {
  uint32_t open = NO_OPEN_GROUP;  // NO_OPEN_GROUP: the element ran through no such group
  uint32_t before = 0;
  uint8_t closer = 0;
};

// The same for a caller that knows the length of the text: its first length
// characters, which hold no NUL, are measured as if it ended there. Only the
// characters the parse reaches are read.
// With seen, the number of the text's first characters the extent found
// depends on is stored there (more than length: where the text ends, too);
// with group, whether a list element ran through a group left open.
int FindExpressionEndN(const char* text, size_t length, char* out, uint32_t capacity, uint32_t* count,
                       uint32_t* seen = nullptr);
int FindListElementEndN(const char* text, size_t length, char* out, uint32_t capacity, uint32_t* count,
                        uint32_t* seen = nullptr, OpenGroup* group = nullptr);

// Releases the scanner's own state (created on the first measurement); the
// next measurement creates it again.
void ReleaseExprScanner();

}  // namespace qvpp
