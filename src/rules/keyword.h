// Word comparison by rule kind: the only place the word rules live.
#pragma once
#include <cstddef>

namespace qvpp {

// Case-folded comparison of at most n characters; stops after a terminator
// both texts share, so neither is read past its end.
int CompareFolded(const char* a, const char* b, size_t n);

struct PatternNode;

// Does the node's element stand at the start of text?
int Matches(const PatternNode* node, const char* text);
// Ordering of the node's word against the word at the start of text.
int Compare(const PatternNode* node, const char* text);
// Compare for a text whose LeadingWordLength is already known (an index walk
// compares one text with many keys).
int CompareLeading(const PatternNode* node, const char* text, int leading);

}  // namespace qvpp
