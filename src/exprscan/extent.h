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
// A bracketed group right after a list element's expression, which the
// element takes up to the group's first closer (nesting is not counted), or
// to a ";" before it, or to the end of the text when neither follows. Of the
// characters from `before` to the closer or the ";" (`closedAt`; NO_GROUP:
// neither came, the element is the whole text wherever that ends) the
// element depends only on there being neither the closer nor a ";" among
// them.
constexpr uint32_t NO_GROUP = UINT32_MAX;
struct ElementGroup {
  uint32_t open = NO_GROUP;  // the opener; NO_GROUP: the element took no such group
  uint32_t before = 0;
  uint32_t closedAt = NO_GROUP;
  uint8_t closer = 0;

  bool RanToEnd() const { return open != NO_GROUP && closedAt == NO_GROUP; }
  bool Closed() const { return closedAt != NO_GROUP; }
};

// The same for a caller that knows the length of the text: its first length
// characters, which hold no NUL, are measured as if it ended there. Only the
// characters the parse reaches are read.
// With seen, the number of the text's first characters the extent found
// depends on is stored there (more than length: where the text ends, too);
// with group, the group a list element took, when what it depended on has a
// gap there (characters past before that it did not read). A list
// element's out may be null: only *count is set, the element being the
// text's first *count characters.
// With lack, a dependence on there being no "]" from some offset of the text
// up to its end, wherever that lies (a "[" that opened no bracket string for
// want of one), is told there apart (UINT32_MAX: none) instead of counting
// in seen as the end of the text. A group with a gap comes with none.
int FindExpressionEndN(const char* text, size_t length, char* out, uint32_t capacity, uint32_t* count,
                       uint32_t* seen = nullptr, uint32_t* lack = nullptr);
int FindListElementEndN(const char* text, size_t length, char* out, uint32_t capacity, uint32_t* count,
                        uint32_t* seen = nullptr, ElementGroup* group = nullptr, uint32_t* lack = nullptr);

// Releases the scanner's own state (created on the first measurement); the
// next measurement creates it again.
void ReleaseExprScanner();
// The text (length characters, NUL-terminated) that stays as it is until
// the next call: the bracketed groups of list elements that end with it are
// searched with what earlier searches found. Null: none.
void SetGroupScope(const char* text, uint32_t length);

}  // namespace qvpp
