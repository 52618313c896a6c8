// The pieces of match-marker matching: measuring a marker's text up to its
// earliest follower, finding followers, and restricted word lists.
#pragma once
#include <cstdint>

namespace qvpp {

struct PatternList;
struct PatternNode;
struct Marker;

// How a measured text is cut to one expression.
enum MeasureVariant : int {
  MEASURE_ELEMENT = 0,     // one list element (regular markers)
  MEASURE_EXPRESSION = 1,  // one expression (each item of a list marker)
};

// Measurements made during one match of a pattern against one text. The
// matcher measures the same marker at the same place several times (probing
// optional clauses, then capturing, and looking ahead after them); within one
// match the text does not change, so a measurement is known by its follow
// list, its place and its variant. A measured text is a prefix of the text.
struct MeasureMemo {
  struct Entry {
    const PatternList* follow;  // the marker's follow list
    const char* text;           // where the measurement started
    uint32_t count;             // the length measured
    int8_t variant;             // MeasureVariant
    int8_t result;              // what MeasureMarkerText returned
  };
  // One expression measured by the follower-word walk, at an absolute place:
  // walks that start at different markers meet at the same places.
  struct Step {
    const char* place;  // where the expression begins
    uint32_t length;    // its measured length
    uint32_t leading;   // LeadingWordLength of the measured expression
  };
  static constexpr uint32_t SIZE = 16;
  static constexpr uint32_t STEPS = 64;
  Entry entries[SIZE];
  uint32_t used = 0;  // entries filled
  uint32_t next = 0;  // the entry replaced next once all are filled
  Step steps[STEPS];              // by a hash of the place
  uint8_t stepUsed[STEPS] = {};   // the slot holds a step
};

// Cuts text at the earliest follower of the list and measures the expression
// at its start into dest (capacity bytes, terminator included). 0 when an
// argument is missing, the text does not fit, a follower stands right at the
// start, or what is left is too long for the extent finders.
int MeasureMarkerText(PatternList* follow, const char* text, char* dest, uint32_t capacity,
                      uint32_t* count, MeasureVariant variant, MeasureMemo* memo = nullptr);
// MatchMarkerAt within one match, sharing its measurements.
int MatchMarkerIn(Marker* marker, PatternNode* node, const char** pos, int probe, MeasureMemo* memo);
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
