// Word comparison by rule kind: the only place the word rules live.
#pragma once
#include <cstddef>

namespace qvpp {

// Case-folded comparison of at most n characters; stops after a terminator
// both texts share, so neither is read past its end.
int CompareFolded(const char* a, const char* b, size_t n);
// The first place in [from, end) where the first length characters of word
// (length > 0) begin and end by end, compared without regard to case; null
// when there is none. The places worth comparing come from a search for the
// first character, one stream per case.
const char* FindFolded(const char* from, const char* end, const char* word, size_t length);

struct PatternNode;

// Does the node's element stand at the start of text?
int Matches(const PatternNode* node, const char* text);
// Ordering of the node's word against the word at the start of text.
int Compare(const PatternNode* node, const char* text);
// Compare for a text whose LeadingWordLength is already known (an index walk
// compares one text with many keys).
int CompareLeading(const PatternNode* node, const char* text, int leading);

}  // namespace qvpp
