// The pieces of match-marker matching: measuring a marker's text up to its
// earliest follower, finding followers, and restricted word lists.
#pragma once
#include <cstddef>
#include <cstdint>

#include "exprscan/extent.h"
#include "input/logical_lines.h"
#include "rules/matcher.h"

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
    ReachKept reads;            // what the measurement depended on, from text on
  };
  // One expression measured by the follower-word walk, at an absolute place:
  // walks that start at different markers meet at the same places.
  struct Step {
    const char* place;  // where the expression begins
    uint32_t length;    // its measured length
    uint32_t leading;   // LeadingWordLength of the measured expression
    uint32_t seen;      // characters from place the measurement depended on
  };
  static constexpr uint32_t SIZE = 16;
  static constexpr uint32_t STEPS = 64;
  Entry entries[SIZE];            // by a hash of the place, the follow list and the variant
  uint32_t filled = 0;            // bit i: entries[i] holds an entry
  Step steps[STEPS];              // by a hash of the place
  uint8_t stepUsed[STEPS] = {};   // the slot holds a step
};

// The first occurrence of a follower character or word at or after a place of
// a text: it stays the first one at or after any later place up to it, and
// while none is found none lies before where the search reached.
struct FollowerOccurrence {
  const char* word;     // the word searched for, or null for a character
  uint32_t wordLength;  // its length
  uint32_t ch;          // the character, when word is null
  const char* from;     // the search started here
  const char* found;    // first occurrence at or after from, null for none
  const char* upTo;     // occurrences were looked for up to here (exclusive)
};

// Follower searches and measurements over one text that does not change
// while a scope is open (a stage's line while its tokens are tried, a
// statement while the commands are): every measurement of every rule at any
// place of it reads a tail of the same text, so what one found is shared by
// all. Slots hold a measurement by its distance from the end of the text and
// are valid while they carry the serial of the open scope.
struct FollowerMemo {
  struct Extent {
    uint32_t distance;  // from where the measured text began to the end of the scope's text
    uint32_t measured;  // characters measured
    uint32_t capacity;  // the finder's capacity
    uint32_t count;     // the extent found
    uint32_t seen;      // characters of the measured text the extent depended on
    uint32_t lack;      // and where from it relied on no "]" (the finders' lack)
    int32_t variant;    // MeasureVariant
    uint32_t serial;    // scope the slot belongs to
  };
  struct Step {
    uint32_t distance;  // from where the expression of a walk step begins to the end
    uint32_t length;    // its measured length
    uint32_t leading;   // LeadingWordLength of the measured expression
    uint32_t seen;      // characters from there the measurement depended on
    uint32_t serial;    // scope the slot belongs to
  };
  static constexpr uint32_t SIZE = 32;
  static constexpr uint32_t EXTENTS = 256;
  static constexpr uint32_t STEPS = 256;
  const char* text;  // the text of the open scope, null when none is open
  const char* end;   // its terminator
  FollowerOccurrence entries[SIZE];
  uint32_t used;      // entries filled
  uint32_t next;      // the entry replaced next once all are filled
  uint32_t serial;    // of the open scope; 0 marks no scope, and slots of 0 are empty
  Extent extents[EXTENTS];  // extents of measured texts, by a hash of distance and length
  Step steps[STEPS];        // walk steps, by a hash of the distance
  // How the scope's text before each offset acts on the quote state of a
  // scan (QuoteMap), for the offsets below quoteMapsKnown.
  static constexpr uint32_t QUOTE_MAPS = LINE_BUFFER_SIZE;
  uint8_t quoteMaps[QUOTE_MAPS];
  uint32_t quoteMapsKnown;
  uint32_t quoteNext;  // offset of the first quote (or the terminator) not taken in; UINT32_MAX: not looked for
  // The run of characters other than blanks a word marker took last: where
  // it began and the blank or terminator after it, offsets of the scope's text.
  uint32_t wordFrom;
  uint32_t wordStop;
  uint32_t wordSerial;  // scope it belongs to
  // Sweeps over runs of optional clauses (probes only). A sweep from a place
  // goes on from where its first clause match ended, so every sweep that
  // reaches a place of another ends as that one did: the tokens of a line
  // that each begin the same run sweep along one rest of the line.
  struct OptionSweep {
    uint32_t id;           // the sweep's number (sweepCount when it was made)
    uint32_t serial;       // scope it belongs to
    const PatternNode* next;  // the element the run's caller goes on with
    uint32_t endDistance;  // where the run ended, from the end of the text
    int32_t result;        // what the run returned
    // What any step of it found missing (a step past the place a sweep is
    // taken up from may have been the one; those are kept all the same).
    uint32_t lackCount;
    uint8_t lacks[MatchReach::LACKS_KEPT];
    uint32_t lackWordCount;
    const char* lackWords[REACH_LACK_WORDS];
    uint32_t lackWordLengths[REACH_LACK_WORDS];
  };
  struct OptionPlace {
    const PatternNode* first;  // the run's first clause
    uint32_t distance;         // the place, from the end of the text
    uint32_t serial;           // scope it belongs to
    uint32_t sweep;            // id of the sweep that passed here
    // What the sweep from here on read, in offsets from the place.
    uint32_t read;
    uint32_t endsFrom;
    uint32_t endsBy;  // UINT32_MAX: no bound
    bool everything;
    bool windowed;
  };
  // A step of a sweep in the making, in offsets from where the sweep began.
  struct OptionStep {
    uint32_t distance;
    uint32_t read;
    uint32_t endsFrom;
    uint32_t endsBy;
    bool everything;
    bool windowed;
  };
  // The list element a parameter takes from a place to the end of the text
  // (FindListElementEndN over the tail, out of the line buffer's capacity):
  // the parameters of every rule tried on the text measure the same tails.
  struct Element {
    uint32_t distance;  // the place, from the end of the text
    uint32_t serial;    // scope it belongs to
    int32_t result;
    uint32_t count;
    uint32_t seen;
    ElementGroup group;
  };
  static constexpr uint32_t ELEMENTS = 512;
  Element elements[ELEMENTS];  // by a hash of the distance
  static constexpr uint32_t OPTION_PLACES = 2048;
  static constexpr uint32_t OPTION_SWEEPS = 256;
  static constexpr uint32_t OPTION_STEPS = 4096;
  OptionPlace optionPlaces[OPTION_PLACES];  // by a hash of the distance and the run
  OptionSweep optionSweeps[OPTION_SWEEPS];  // by id
  uint32_t sweepCount;                      // sweeps made, the next one's id
  OptionStep optionSteps[OPTION_STEPS];     // the steps of the sweeps in the making, nested ones on top
  uint32_t optionStepCount;
  // Steps of the sweeps over the translate stage's line, carried from one of
  // its walks to the next (CarrySweeps): where the line is unchanged before
  // an offset, a step from a place before it that read nothing from there on
  // matches its clause as it did. Offsets from the start of the line. Only
  // steps whose sweep had found nothing missing by their end are kept.
  struct CarriedStep {
    const PatternNode* first;  // the run's first clause
    uint32_t at;               // the place
    uint32_t reached;          // where the clause that matched there ended
    uint32_t read;             // what the step read: before this offset,
    uint32_t endsFrom;         // the line ending at or after this one (0: no bound)
    uint32_t endsBy;           // and at or before this one (UINT32_MAX: no bound)
    uint32_t walk;             // the walk that made or last took it (carryWalk then)
  };
  static constexpr uint32_t CARRIED_STEPS = 4096;
  static constexpr uint32_t CARRY_WALKS = 64;  // walks a step is carried over untaken
  CarriedStep carried[CARRIED_STEPS];  // by a hash of the place and the run
  bool carrying;                       // the open scope's steps are carried
  uint32_t carryWalk;                  // the walk of the open scope, when carrying
  // By walk (modulo CARRY_WALKS): the line is as it was at that walk before
  // this offset, in every walk since.
  uint32_t carrySame[CARRY_WALKS];
};

// Makes the open scope, the line a translate stage walks, carry the steps
// of its sweeps to the next such walk; unchanged: the line is as at the last
// one before that offset (0: no step of it holds).
void CarrySweeps(uint32_t unchanged);

// The open scope's memo when text lies within its text (and so ends where it
// does), null otherwise.
FollowerMemo* ScopeOfText(const char* text);
// The slot of a scope table for a distance (from the end of the text) and a
// key (a length, a pattern node, or 0).
uint32_t ScopeSlot(uint32_t distance, uint64_t key, uint32_t slots);

// Opens a follower scope over text for its lifetime. The text must stay as it
// is until the scope closes. A scope opened inside another replaces it, and
// the outer one goes on without what was remembered.
class FollowerScope {
 public:
  explicit FollowerScope(const char* text);
  ~FollowerScope();
  FollowerScope(const FollowerScope&) = delete;
  FollowerScope& operator=(const FollowerScope&) = delete;
  const char* end() const { return end_; }  // the terminator of the text

 private:
  const char* end_;
  const char* outerText_;  // the scope this one replaced
  const char* outerEnd_;
};

// Cuts text at the earliest follower of the list and measures the expression
// at its start into dest (capacity bytes, terminator included). 0 when an
// argument is missing, the text does not fit, a follower stands right at the
// start, or what is left is too long for the extent finders.
// With reach, what the measurement read is added to it.
int MeasureMarkerText(PatternList* follow, const char* text, char* dest, uint32_t capacity,
                      uint32_t* count, MeasureVariant variant, MeasureMemo* memo = nullptr,
                      MatchReach* reach = nullptr);
// MatchMarkerAt within one match, sharing its measurements; with reach, what
// the marker read is added to it.
int MatchMarkerIn(Marker* marker, PatternNode* node, const char** pos, int probe, MeasureMemo* memo,
                  MatchReach* reach = nullptr);
// The length of a text; a tail of the open scope's text ends where it does.
size_t TextLength(const char* text);
// Where the element could begin in text; 1 and *where when found.
int FindFollower(const char* text, const PatternNode* follower, const char** where);
// First occurrence of word in text ignoring case; null when there is none or
// when that first occurrence lies inside a quoted string.
const char* FindWordOutsideQuotes(const char* text, const char* word);
// 1 when pos lies strictly inside a quoted string of text (or after an
// opening quote that is never closed).
int InsideQuotes(const char* text, const char* pos);
// The same for a text in the open follower scope's text, pos within it and
// before its end, told from what the scope knows of its text's quotes: no
// walk from text to pos. Other texts are walked.
int InsideQuotesInScope(const char* text, const char* pos);
// Does the text begin with one alternative of the restricted-word list? The
// words as written in the rule, joined by the blanks of the text, go to dest
// (capacity bytes free); *count is the length matched, without trailing
// blanks. With read, *read is raised to how many characters of the text the
// comparisons looked at.
int MatchRestrictedWords(PatternList* words, const char* text, char* dest, uint32_t capacity,
                         uint32_t* count, int abbreviate, size_t* read = nullptr);

}  // namespace qvpp
