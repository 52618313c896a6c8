// Matching a text against a match pattern, captures into the markers' lists.
#pragma once

namespace qvpp {

struct PatternNode;
struct Marker;

// 1 when the text at *pos has the pattern's shape; *pos then lies after the
// matched text. On failure *pos is unchanged (captures stay; caller clears).
int MatchSequence(PatternNode* first, const char** pos, int probe);
// One match marker at *pos (probe: test only, no captures).
int MatchMarkerAt(Marker* marker, PatternNode* node, const char** pos, int probe);
// One #define parameter at *pos: the list element there, always captured.
int MatchParameter(PatternNode* node, const char** pos);

}  // namespace qvpp
