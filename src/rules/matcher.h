// Matching a text against a match pattern, captures into the markers' lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qvpp {

struct PatternNode;
struct Marker;

constexpr uint32_t NO_GAP = UINT32_MAX;
// Words found nowhere further on that a MatchReach keeps apart.
constexpr uint32_t REACH_LACK_WORDS = 8;

struct JoinNote;

// An offset kept in 32 bits, UINT32_MAX for further.
inline uint32_t Offset32(size_t offset) { return offset < UINT32_MAX ? static_cast<uint32_t>(offset) : UINT32_MAX; }

// What a MatchReach tells, in offsets from its text kept in 32 bits
// (UINT32_MAX for further).
struct ReachKept {
  uint32_t read;
  uint32_t endsFrom;
  uint32_t endsBy;   // UINT32_MAX: no bound
  uint32_t gapFrom;  // the gap, when gapTo is not NO_GAP
  uint32_t gapTo;
  uint8_t gapCloser;
  bool everything;
  bool windowed;           // some lacking word only within a window (MatchReach::LacksWordInWindow)
  uint32_t lackWordCount;  // words found nowhere from the text on
  const char* lackWords[REACH_LACK_WORDS];
  uint32_t lackWordLengths[REACH_LACK_WORDS];
};

// How much of a text an attempt to match depended on, so that the attempt is
// known to come out the same once the text changes from some place on: it
// read the characters before offset `read` of the text, and it found the text
// to end (its terminator at an offset) at or after `endsFrom` and at or before
// `endsBy`. With `everything` it may depend on any of the text. Beyond what
// it read it may depend on characters it found nowhere from there to the end
// of the text, wherever that lies (`lacks`): it comes out the same after a
// change there that brings none of them in; so also a few words
// (`lackWords`, compared without regard to case), each found nowhere from
// some place on (the followers of a marker, or the rules tried on one token,
// may lack one each). A caller keeps those apart (the token stages as
// absences) or takes them for the whole text.
// A word may be lacking only up to the end of a window of the text, which
// the text runs past (`windowed`): a change that shortens the text could
// bring an occurrence from further on into it, and counts as read.
// Of the characters before `read` it may have left one run unread (the gap,
// [gapFrom, gapTo)) but for holding neither `gapCloser` nor a ";": an argument
// that took a bracketed group searched it for its closer. Then it comes out
// the same after a change within the gap that brings neither in, with what
// it read after the gap moved along.
struct MatchReach {
  static constexpr uint32_t LACKS_KEPT = 5;  // a group's four closers and ";"
  const char* text;
  size_t read = 0;
  size_t endsFrom = 0;
  size_t endsBy = SIZE_MAX;
  bool everything = false;
  uint32_t lackCount = 0;
  uint8_t lacks[LACKS_KEPT] = {};
  size_t gapFrom = 0;
  size_t gapTo = NO_GAP;
  uint8_t gapCloser = 0;
  bool windowed = false;
  uint32_t lackWordCount = 0;
  // Only the first lackWordCount are set: a reach is made for every attempt
  // and every measurement, and is never copied.
  const char* lackWords[REACH_LACK_WORDS];
  uint32_t lackWordLengths[REACH_LACK_WORDS];

  // What was read, and found of the text's end, since BeginOwn (of one
  // rule's attempt among those on a token).
  size_t ownRead = 0;
  size_t ownEndsFrom = 0;
  size_t ownEndsBy = SIZE_MAX;
  JoinNote* join = nullptr;  // where a probe notes the sweep its run took up, when asked

  explicit MatchReach(const char* start) : text(start) {}
  MatchReach(const MatchReach&) = delete;
  MatchReach& operator=(const MatchReach&) = delete;
  // Offset n characters after at, a place of the text.
  size_t After(const char* at, size_t n) const { return static_cast<size_t>(at - text) + n; }
  // The n characters from at were read; reading any of the gap closes it.
  void Read(const char* at, size_t n) {
    const size_t to = After(at, n);
    if (to > read) read = to;
    if (to > ownRead) ownRead = to;
    if (gapTo != NO_GAP && After(at, 0) < gapTo && to > gapFrom) gapTo = NO_GAP;
  }
  // The n characters from at were read but for those from skipFrom to
  // skipTo (offsets from at), which lack closer and ";". Only one such gap is
  // kept, and only with nothing read beyond its start yet; or, when an
  // earlier attempt left one for the same closer that this one meets, where
  // the two meet (what neither read).
  void ReadAround(const char* at, size_t skipFrom, size_t skipTo, size_t n, uint8_t closer) {
    const size_t from = After(at, skipFrom);
    const size_t to = After(at, skipTo);
    if (gapTo != NO_GAP && skipTo < n && closer == gapCloser && from < gapTo && gapFrom < to) {
      if (from > gapFrom) gapFrom = from;
      if (to < gapTo) gapTo = to;
      if (After(at, n) > read) read = After(at, n);
      if (After(at, n) > ownRead) ownRead = After(at, n);
      return;
    }
    if (gapTo != NO_GAP || read > from || skipTo >= n) {
      Read(at, n);
      return;
    }
    Read(at, skipFrom);
    gapFrom = After(at, skipFrom);
    gapTo = After(at, skipTo);
    gapCloser = closer;
    Read(at + skipTo, n - skipTo);
  }
  void EndsFrom(const char* at, size_t n) {
    if (After(at, n) > endsFrom) endsFrom = After(at, n);
    if (After(at, n) > ownEndsFrom) ownEndsFrom = After(at, n);
  }
  void EndsBy(const char* at, size_t n) {
    if (After(at, n) < endsBy) endsBy = After(at, n);
    if (After(at, n) < ownEndsBy) ownEndsBy = After(at, n);
  }
  void ReadAll() { everything = true; }
  void BeginOwn() {
    ownRead = 0;
    ownEndsFrom = 0;
    ownEndsBy = SIZE_MAX;
  }
  // Forgets what was read, and any gap, keeping what was found missing.
  void ForgetReads() {
    read = 0;
    endsFrom = 0;
    endsBy = SIZE_MAX;
    everything = false;
    windowed = false;
    gapTo = NO_GAP;
  }
  void Lacks(uint8_t c) {
    for (uint32_t i = 0; i < lackCount; ++i)
      if (lacks[i] == c) return;
    if (lackCount == LACKS_KEPT)
      ReadAll();
    else
      lacks[lackCount++] = c;
  }
  // The word (length characters) occurs nowhere from some place of the text
  // on, all read up to there. A few words are kept (the same word of several
  // nodes once); another counts as reading all.
  void LacksWord(const char* word, uint32_t length) {
    if (!KeepLackedWord(word, length)) ReadAll();
  }
  // The word occurs nowhere from some place of the text up to the end of a
  // window, all read up to there, and the text ends past it at. False, with
  // nothing noted, when no more words can be kept.
  bool LacksWordInWindow(const char* word, uint32_t length, const char* at) {
    if (!KeepLackedWord(word, length)) return false;
    windowed = true;
    EndsFrom(at, 0);
    return true;
  }
  // The attempt told whether the text from at, length characters long, is
  // longer than most.
  void LongerThan(const char* at, size_t length, size_t most) {
    if (length > most)
      EndsFrom(at, most + 1);
    else
      EndsBy(at, most);
  }

  // What it depended on, with the characters it lacks counted as the whole
  // text (the words it lacks are kept).
  ReachKept Kept() const {
    const bool gap = gapTo != NO_GAP;
    ReachKept kept{};
    kept.read = Offset32(read);
    kept.endsFrom = Offset32(endsFrom);
    kept.endsBy = Offset32(endsBy);
    kept.gapFrom = gap ? static_cast<uint32_t>(gapFrom) : 0;
    kept.gapTo = gap ? static_cast<uint32_t>(gapTo) : NO_GAP;
    kept.gapCloser = gapCloser;
    kept.everything = everything || lackCount > 0;
    kept.windowed = windowed;
    kept.lackWordCount = lackWordCount;
    for (uint32_t i = 0; i < lackWordCount; ++i) {
      kept.lackWords[i] = lackWords[i];
      kept.lackWordLengths[i] = lackWordLengths[i];
    }
    return kept;
  }
  // Adds what another attempt, at a place of the text, read there (its gap
  // counted as read).
  void Add(const char* at, const ReachKept& kept) {
    if (kept.everything) ReadAll();
    windowed = windowed || kept.windowed;
    for (uint32_t i = 0; i < kept.lackWordCount; ++i) LacksWord(kept.lackWords[i], kept.lackWordLengths[i]);
    Read(at, kept.read);
    EndsFrom(at, kept.endsFrom);
    if (kept.endsBy != UINT32_MAX) EndsBy(at, kept.endsBy);
  }

 private:
  bool KeepLackedWord(const char* word, uint32_t length) {
    for (uint32_t i = 0; i < lackWordCount; ++i)
      if (lackWordLengths[i] == length && std::memcmp(lackWords[i], word, length) == 0) return true;
    if (lackWordCount == REACH_LACK_WORDS) return false;
    lackWords[lackWordCount] = word;
    lackWordLengths[lackWordCount++] = length;
    return true;
  }
};

// A probe whose run of optional clauses took up, at joinAt, the sweep of
// another attempt over the open follower scope, with what the probe read
// before that (since MatchReach::BeginOwn, as offsets of the reach's text;
// clean: the run's steps up to there found nothing missing, and the reach
// depended neither on the whole text nor on a window). Those steps read only
// that, so on a later walk over a line unchanged up to there, and lacking
// still what the reach lacked, the probe comes out as one resumed at joinAt
// (ResumeProbe).
struct JoinNote {
  const PatternNode* top;    // the nodes the probe matches, one of them the run
  const PatternNode* first;  // the run's first clause; null while none took a sweep up
  const char* runAt;
  const char* joinAt;
  size_t read;
  size_t endsFrom;
  size_t endsBy;
  bool clean;
};

// The rest of a probe noted as a JoinNote: 1 or 0 as the probe would end,
// *pos after what it matched, when a sweep of the run from first over the
// open follower scope passed joinAt; what the sweep from there and the rest
// of the probe read goes to reach. -1 when no sweep passed there.
int ResumeProbe(const PatternNode* first, const char* runAt, const char* joinAt, const char** pos,
                MatchReach* reach);
// 1 when the text at *pos has the pattern's shape; *pos then lies after the
// matched text. On failure *pos is unchanged (captures stay; caller clears).
// With reach, what the attempt read is added to it.
int MatchSequence(PatternNode* first, const char** pos, int probe, MatchReach* reach = nullptr);
// The character nodes leading a pattern at *pos, matched as MatchSequence
// matches them: 0 when one fails (the pattern cannot match at *pos);
// otherwise *pos lies after them and *rest on the node that follows (null at
// the pattern's end), where MatchSequence goes on to the same result.
int MatchLeadingChars(PatternNode* first, const char** pos, PatternNode** rest, MatchReach* reach = nullptr);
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
// A word that every text the pattern accepts holds at *times places at
// least, from where the match begins: the first *length characters of the
// word nodes at the top level that take them (compared without regard to
// case), of the words so taken the one taken most often (*times 0: none).
void MatchDemandWordCountOf(const PatternNode* first, const char** word, uint32_t* length, uint32_t* times);
// Characters (neither a letter nor a blank) of the character nodes at the top
// level past the first parameter, marker or optional clause (of a special
// token, its first: ':' or '.'), which every text the pattern accepts holds
// after where it begins: a match reaches them only after measuring what those
// take, which a text lacking one of them need not have measured. Each once, in
// pattern order, at most room; returns how many.
uint32_t MatchNeedsOf(const PatternNode* first, uint8_t* chars, uint32_t room);
// One match marker at *pos (probe: test only, no captures).
int MatchMarkerAt(Marker* marker, PatternNode* node, const char** pos, int probe);
// One #define parameter at *pos: the list element there, always captured.
int MatchParameter(PatternNode* node, const char** pos, MatchReach* reach = nullptr);

}  // namespace qvpp
