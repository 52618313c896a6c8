// The pieces of match-marker matching: measuring a marker's text up to its
// earliest follower, finding followers, and restricted word lists.
#pragma once
#include <cstdint>

namespace qvpp {

struct PatternList;
struct PatternNode;

// How a measured text is cut to one expression.
enum MeasureVariant : int {
  MEASURE_ELEMENT = 0,     // one list element (regular markers)
  MEASURE_EXPRESSION = 1,  // one expression (each item of a list marker)
};

// Cuts text at the earliest follower of the list and measures the expression
// at its start into dest (capacity bytes, terminator included). 0 when an
// argument is missing, the text does not fit, or a follower stands right at
// the start; *count then holds the text's length.
int MeasureMarkerText(PatternList* follow, const char* text, char* dest, uint32_t capacity,
                      uint32_t* count, MeasureVariant variant);
// Where the element could begin in text; 1 and *where when found.
int FindFollower(const char* text, const PatternNode* follower, const char** where);
// First occurrence of word in text ignoring case; null when there is none or
// when that first occurrence lies inside a quoted string.
const char* FindWordOutsideQuotes(const char* text, const char* word);
// 1 when pos lies strictly inside a quoted string of text (or after an
// opening quote that is never closed).
int InsideQuotes(const char* text, const char* pos);
// Does the text begin with one alternative of the restricted-word list? The
// words as written in the rule, joined by the blanks of the text, go to dest
// (capacity bytes free); *count is the length matched, without trailing
// blanks.
int MatchRestrictedWords(PatternList* words, const char* text, char* dest, uint32_t capacity,
                         uint32_t* count, int abbreviate);

}  // namespace qvpp
