// Word comparison by rule kind: the only place the word rules live.
#pragma once

namespace qvpp {

struct PatternNode;

// Does the node's element stand at the start of text?
int Matches(const PatternNode* node, const char* text);
// Ordering of the node's word against the word at the start of text.
int Compare(const PatternNode* node, const char* text);
// Compare for a text whose LeadingWordLength is already known (an index walk
// compares one text with many keys).
int CompareLeading(const PatternNode* node, const char* text, int leading);

}  // namespace qvpp
