// Matching a text against a match pattern, captures into the markers' lists.
#pragma once

#include <cstdint>

namespace qvpp {

struct PatternNode;
struct Marker;

// 1 when the text at *pos has the pattern's shape; *pos then lies after the
// matched text. On failure *pos is unchanged (captures stay; caller clears).
int MatchSequence(PatternNode* first, const char** pos, int probe);
// The character nodes leading a pattern at *pos, matched as MatchSequence
// matches them: 0 when one fails (the pattern cannot match at *pos);
// otherwise *pos lies after them and *rest on the node that follows (null at
// the pattern's end), where MatchSequence goes on to the same result.
int MatchLeadingChars(PatternNode* first, const char** pos, PatternNode** rest);
// What the nodes at the top level of a pattern need of any text
// MatchSequence accepts from first: the fewest bytes, and the character
// (neither a letter nor a blank) needed most often, with how often (0: none).
// A text without that much cannot match, so it need not be tried.
void MatchDemandOf(const PatternNode* first, uint32_t* leastLength, uint8_t* ch, uint32_t* count);
// A word after the first node that every text the pattern accepts holds:
// the word's first *length characters, compared without regard to case,
// begin where the node matched (*length 0: no such word). Of several, the
// one with most such characters.
void MatchDemandWordOf(const PatternNode* first, const char** word, uint32_t* length);
// One match marker at *pos (probe: test only, no captures).
int MatchMarkerAt(Marker* marker, PatternNode* node, const char** pos, int probe);
// One #define parameter at *pos: the list element there, always captured.
int MatchParameter(PatternNode* node, const char** pos);

}  // namespace qvpp
