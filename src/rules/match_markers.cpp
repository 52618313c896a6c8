// How much text each kind of match marker takes. Regular and list markers cut
// the text at their earliest follower and let the extent finders pick the
// expression in what is left; restricted markers compare the text with their
// word list; wild and word markers take the rest or the next blank-free run.
#include "rules/match_markers.h"

#include <algorithm>
#include <cstring>

#include "api/context.h"
#include "exprscan/extent.h"
#include "exprscan/scan_state.h"
#include "rules/keyword.h"
#include "rules/matcher.h"
#include "rules/rule_model.h"
#include "text/appends.h"
#include "text/char_class.h"
#include "text/text_tests.h"

namespace qvpp {

namespace {

constexpr uint32_t FOLLOWER_MEASURE_SIZE = 2048;  // one expression of the follower-word walk
// The longest text the extent finders measure: it, a ";" and the terminator
// fill the scan buffer. They give an empty extent for anything longer.
constexpr size_t MEASURABLE_LENGTH = SCAN_BUFFER_SIZE - 2;
constexpr uint32_t RESTRICTED_BUFFER_SIZE = 512;  // words and blanks of one restricted match

// One expression of the walk over a text that looks for a follower word.
struct WalkStep {
  uint32_t offset;   // where the expression begins (blanks before it skipped)
  uint32_t length;   // its measured length; 0 ends the walk
  uint32_t leading;  // LeadingWordLength of the measured expression
  uint32_t seen;     // characters from offset the measurement depended on
};
constexpr uint32_t WALK_STEPS_KEPT = 64;
constexpr size_t NOWHERE = SIZE_MAX;

// First occurrences of followers in the text of a list marker, kept while its
// elements are measured outside a follower scope. Each element's text is the
// rest of the same text from a later place, so a search goes on from where
// the last one ended instead of starting again.
struct FollowerCache {
  static constexpr uint32_t SIZE = 16;
  FollowerOccurrence entries[SIZE];
  uint32_t used = 0;  // entries filled
  uint32_t next = 0;  // the entry replaced next once all are filled
};

// The text searched for followers. The first steps of the expression walk are
// made on first need and shared by every follower of one measurement.
struct FollowerText {
  const char* text;                 // the text at the marker
  size_t length;                    // its length; shorter than a line buffer
  size_t window;                    // occurrences starting at or after this do not matter
  WalkStep steps[WALK_STEPS_KEPT];  // the walk's first steps, as far as measured
  uint32_t stepsKept = 0;           // steps filled
  MeasureMemo* memo = nullptr;      // steps known from the rest of the match, if any
  FollowerMemo* scope = nullptr;    // the open scope, when the text is a tail of its text
  FollowerCache* cache = nullptr;   // earlier searches over the same text, if any
  size_t walked = 0;                // what the last word follower search depended on; NOWHERE: it did not walk
};

// Up to n characters of a and b equal ignoring case; both ending together
// before n counts as equal.
bool EqualFolded(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int ca = ToUpper(UChar(a[i]));
    if (ca != ToUpper(UChar(b[i]))) return false;
    if (ca == 0) return true;
  }
  return true;
}

// First place i in [from, before) where word (any case, wordLength > 0)
// occurs in text whole, ending by length; NOWHERE if none.
size_t FindFoldedIn(const char* text, size_t length, size_t from, size_t before, const char* word,
                    size_t wordLength) {
  if (wordLength > length || from >= before) return NOWHERE;
  // A match that begins before before ends by before + wordLength - 1.
  const size_t end = before < length - wordLength + 1 ? before + wordLength - 1 : length;
  const char* at = FindFolded(text + from, text + end, word, wordLength);
  return at ? static_cast<size_t>(at - text) : NOWHERE;
}

// Does [text, text + length) lie within the text of the open scope?
bool WithinScope(const FollowerMemo& m, const char* text, size_t length) {
  const auto at = reinterpret_cast<uintptr_t>(text);
  return m.text && at >= reinterpret_cast<uintptr_t>(m.text) && at <= reinterpret_cast<uintptr_t>(m.end) &&
         length <= reinterpret_cast<uintptr_t>(m.end) - at;
}

// The open scope, when text (of that length) is a tail of its text.
FollowerMemo* ScopeOfTail(const char* text, size_t length) {
  FollowerMemo& m = Ctx().followerMemo;
  return WithinScope(m, text, length) && text + length == m.end ? &m : nullptr;
}


// A new serial for a scope; slots keep theirs, so on wrapping they are emptied.
uint32_t NewScopeSerial(FollowerMemo& m) {
  if (++m.serial == 0) {
    for (FollowerMemo::Extent& e : m.extents) e.serial = 0;
    for (FollowerMemo::Step& st : m.steps) st.serial = 0;
    m.wordSerial = 0;
    for (FollowerMemo::Element& e : m.elements) e.serial = 0;
    for (FollowerMemo::OptionPlace& o : m.optionPlaces) o.serial = 0;
    for (FollowerMemo::OptionSweep& o : m.optionSweeps) o.serial = 0;
    m.serial = 1;
  }
  return m.serial;
}

// Was a slot filled in the open scope? Its text has not changed since.
bool OfOpenScope(const FollowerMemo& m, uint32_t serial) { return serial != 0 && serial == m.serial; }

bool SameFollower(const FollowerOccurrence& c, const char* word, size_t wordLength, uint32_t ch) {
  if (!word) return !c.word && c.ch == ch;
  return c.word && (c.word == word || (c.wordLength == wordLength && memcmp(c.word, word, wordLength) == 0));
}

// The first occurrence of a character (word null) or word at or after the
// start of the text and starting before `before`, as an offset or NOWHERE.
// Searches over tails of one text that ends in the same place are remembered:
// those of the open scope when the text is one of its tails, else those of
// the cache when there is one.
size_t FirstOccurrence(FollowerText& ft, const char* word, uint32_t ch, size_t before) {
  size_t wordLength = word ? strlen(word) : 1;
  auto search = [&](size_t from) -> size_t {
    if (!word) {
      if (from >= before) return NOWHERE;
      const void* hit = memchr(ft.text + from, static_cast<int>(ch), before - from);
      return hit ? static_cast<size_t>(static_cast<const char*>(hit) - ft.text) : NOWHERE;
    }
    return FindFoldedIn(ft.text, ft.length, from, before, word, wordLength);
  };
  FollowerOccurrence* entries;
  uint32_t size;
  uint32_t* used;
  uint32_t* next;
  if (FollowerMemo* scope = ft.scope) {
    entries = scope->entries;
    size = FollowerMemo::SIZE;
    used = &scope->used;
    next = &scope->next;
  } else if (FollowerCache* cache = ft.cache) {
    entries = cache->entries;
    size = FollowerCache::SIZE;
    used = &cache->used;
    next = &cache->next;
  } else {
    return search(0);
  }
  FollowerOccurrence* e = nullptr;
  for (uint32_t i = 0; i < *used && !e; ++i)
    if (SameFollower(entries[i], word, wordLength, ch)) e = &entries[i];
  const char* here = ft.text;
  const char* limit = ft.text + before;
  const auto length32 = static_cast<uint32_t>(wordLength);
  if (!e || here < e->from) {
    size_t at = search(0);
    if (!e) e = &entries[*used < size ? (*used)++ : (*next)++ % size];
    *e = {word, length32, ch, here, at == NOWHERE ? nullptr : here + at, limit};
    return at;
  }
  if (e->found && e->found >= here) {
    // Nothing between e->from and it, so nothing between here and it.
    return e->found < limit ? static_cast<size_t>(e->found - here) : NOWHERE;
  }
  if (!e->found && limit <= e->upTo) return NOWHERE;
  size_t from = !e->found && e->upTo > here ? static_cast<size_t>(e->upTo - here) : 0;
  size_t at = search(from);
  *e = {word, length32, ch, here, at == NOWHERE ? nullptr : here + at,
        limit > e->upTo || e->found ? limit : e->upTo};
  return at;
}

int InsideQuotesAt(const char* text, size_t offset) {
  int quote = 0;
  for (size_t i = 0; i < offset; ++i) {
    int c = UChar(text[i]);
    if (c == 0) return 0;
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    }
  }
  // The character at offset is inside when a string is open there and it is
  // not the closing quote itself.
  return quote && UChar(text[offset]) != quote ? 1 : 0;
}

// The quote state of a scan: 0 outside strings, 1 inside '...', 2 inside
// "...". A quote character swaps the state outside with the state inside its
// own kind of string and leaves the other: so any run of text maps the three
// states one to one, and a scan from some place on is the scan from the text's
// start that was in the state the run before that place maps to 0. A
// QuoteMap packs where a run takes each state, two bits each.
constexpr uint8_t QUOTE_MAP_NONE = 0 | 1 << 2 | 2 << 4;  // the empty run's

int QuoteImage(uint8_t map, int state) { return (map >> (2 * state)) & 3; }

uint8_t QuoteMapAfter(uint8_t map, int c) {
  const int kind = c == '\'' ? 1 : c == '"' ? 2 : 0;
  if (!kind) return map;
  uint8_t out = 0;
  for (int state = 0; state < 3; ++state) {
    int to = QuoteImage(map, state);
    to = to == 0 ? kind : to == kind ? 0 : to;
    out = static_cast<uint8_t>(out | to << (2 * state));
  }
  return out;
}

// The open scope's QuoteMap of its text before offset, which lies in it.
uint8_t ScopeQuoteMap(FollowerMemo& m, size_t offset) {
  // Between two quotes the map stays as it is: a run is filled at once.
  while (m.quoteMapsKnown <= offset) {
    const uint32_t known = m.quoteMapsKnown;
    const uint8_t map = m.quoteMaps[known - 1];
    // The next quote from the next character to take in on, or the terminator.
    if (m.quoteNext == UINT32_MAX || m.quoteNext < known - 1) {
      const char* q = m.text + known - 1;
      while (*q && *q != '\'' && *q != '"') ++q;
      m.quoteNext = static_cast<uint32_t>(q - m.text);
    }
    const size_t quote = m.quoteNext;
    if (quote >= offset) {
      std::memset(m.quoteMaps + known, map, offset + 1 - known);
      m.quoteMapsKnown = static_cast<uint32_t>(offset + 1);
    } else {
      std::memset(m.quoteMaps + known, map, quote + 1 - known);
      m.quoteMaps[quote + 1] = QuoteMapAfter(map, UChar(m.text[quote]));
      m.quoteMapsKnown = static_cast<uint32_t>(quote + 2);
    }
  }
  return m.quoteMaps[offset];
}

// InsideQuotesAt for a text in the open scope's text, offset before its end.
int InsideQuotesOf(FollowerMemo& m, const char* text, size_t offset) {
  const auto from = static_cast<size_t>(text - m.text);
  const size_t to = from + offset;
  if (to >= FollowerMemo::QUOTE_MAPS) return InsideQuotesAt(text, offset);
  const uint8_t before = ScopeQuoteMap(m, from);
  int start = 0;
  while (QuoteImage(before, start) != 0) ++start;
  const int state = QuoteImage(ScopeQuoteMap(m, to), start);
  const int quote = state == 1 ? '\'' : '"';
  return state != 0 && UChar(text[offset]) != quote ? 1 : 0;
}

// Only the first occurrence counts: one inside quotes hides any later one.
// Occurrences starting at or after `before` are not looked for.
const char* WordOutsideQuotes(FollowerText& ft, const char* word, size_t before) {
  size_t at;
  if (!word[0]) {
    at = 0;
  } else {
    at = FirstOccurrence(ft, word, 0, before);
    if (at == NOWHERE) return nullptr;
  }
  if (InsideQuotesInScope(ft.text, ft.text + at)) return nullptr;
  return ft.text + at;
}

const char* SpecialTokenText(uint32_t value) {
  switch (value) {
    case TOK_ASSIGN: return ":=";
    case TOK_TRUE: return ".T.";
    case TOK_FALSE: return ".F.";
    case TOK_AND: return ".AND.";
    case TOK_OR: return ".OR.";
    case TOK_NOT: return ".NOT.";
    default: return nullptr;
  }
}

int FindCharFollower(FollowerText& ft, uint32_t value, size_t* distance) {
  // These end an expression anyway; the measuring functions stop before them.
  if (value == ',' || value == ')' || value == '}') return 0;
  if (value == 0) {
    *distance = ft.length;
    return 1;
  }
  const char* at = nullptr;
  if (const char* special = SpecialTokenText(value)) {
    // The second spelling is looked for only when the first is found nowhere.
    bool second = value == TOK_TRUE || value == TOK_FALSE;
    at = WordOutsideQuotes(ft, special, second ? ft.length : ft.window);
    if (!at && value == TOK_TRUE) at = WordOutsideQuotes(ft, ".Y.", ft.window);
    if (!at && value == TOK_FALSE) at = WordOutsideQuotes(ft, ".N.", ft.window);
    if (at && at >= ft.text + ft.window) at = nullptr;
  } else if (value < 256) {
    size_t d = FirstOccurrence(ft, nullptr, value, ft.window);
    if (d != NOWHERE) at = ft.text + d;
  }
  if (!at) return 0;
  *distance = static_cast<size_t>(at - ft.text);
  return 1;
}

// Steps are kept by place, one per slot: a walk asks for many places.
uint32_t StepSlot(const char* place) {
  uint64_t key = reinterpret_cast<uintptr_t>(place) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(key >> 32) % MeasureMemo::STEPS;
}

const MeasureMemo::Step* RecallStep(const MeasureMemo* memo, const char* place) {
  const MeasureMemo::Step& step = memo->steps[StepSlot(place)];
  return memo->stepUsed[StepSlot(place)] && step.place == place ? &step : nullptr;
}

void RememberStep(MeasureMemo* memo, const MeasureMemo::Step& step) {
  uint32_t slot = StepSlot(step.place);
  memo->steps[slot] = step;
  memo->stepUsed[slot] = 1;
}

// Step number index of the walk: skip blanks, measure one expression, go on
// after it. Steps past the kept ones are found again every time.
WalkStep StepAt(FollowerText& ft, uint32_t index, const WalkStep& previous) {
  if (index < ft.stepsKept) return ft.steps[index];
  size_t place = index == 0 ? 0 : previous.offset + previous.length;
  while (IsBlank(UChar(ft.text[place]))) ++place;
  WalkStep step{static_cast<uint32_t>(place), 0, 0, 0};
  const char* at = ft.text + place;
  const auto distance = static_cast<uint32_t>(ft.length - place);
  FollowerMemo::Step* shared = ft.scope ? &ft.scope->steps[ScopeSlot(distance, 0, FollowerMemo::STEPS)] : nullptr;
  if (const MeasureMemo::Step* known = ft.memo ? RecallStep(ft.memo, at) : nullptr) {
    step.length = known->length;
    step.leading = known->leading;
    step.seen = known->seen;
  } else if (shared && shared->distance == distance &&
             OfOpenScope(*ft.scope, shared->serial)) {
    step.length = shared->length;
    step.leading = shared->leading;
    step.seen = shared->seen;
    if (ft.memo) RememberStep(ft.memo, {at, step.length, step.leading, step.seen});
  } else {
    // The follower buffer is free while followers are searched.
    char* measured = Ctx().followerBuf;
    FindExpressionEndN(ft.text + place, ft.length - place, measured, FOLLOWER_MEASURE_SIZE, &step.length,
                       &step.seen);
    if (step.length) step.leading = static_cast<uint32_t>(LeadingWordLength(measured));
    if (ft.memo) RememberStep(ft.memo, {at, step.length, step.leading, step.seen});
    if (shared) *shared = {distance, step.length, step.leading, step.seen, ft.scope->serial};
  }
  if (index == ft.stepsKept && index < WALK_STEPS_KEPT) ft.steps[ft.stepsKept++] = step;
  return step;
}

// A follower word counts only where an expression of the text begins with it
// as a whole word, so words inside strings or beyond a "," never cut. The
// expression must begin with the word, compared ignoring case over the longer
// of the word and the expression's leading word: that is, its leading word is
// no longer than the word and its first characters spell the word.
// When it walked, what each step's measurement read goes to ft.walked: the
// walk alone tells the answer, as the word it finds is an occurrence that lets
// it walk, and where it finds none it would find none without walking.
int FindWordFollower(FollowerText& ft, const char* word, size_t* distance) {
  size_t wordLength = strlen(word);
  ft.walked = NOWHERE;
  // Where the word occurs nowhere the walk cannot find it.
  if (wordLength && FirstOccurrence(ft, word, 0, ft.window) == NOWHERE) return 0;
  ft.walked = 0;
  WalkStep step{0, 0, 0, 0};
  for (uint32_t index = 0;; ++index) {
    step = StepAt(ft, index, step);
    // The blanks before the step, and its first character, were read.
    const size_t reads = step.offset + (step.seen > 1 ? step.seen : 1);
    if (reads > ft.walked) ft.walked = reads;
    if (step.length == 0) return 0;
    if (step.offset >= ft.window) return 0;  // found only where it does not matter
    if (step.leading <= wordLength && wordLength <= step.length &&
        EqualFolded(ft.text + step.offset, word, wordLength)) {
      *distance = step.offset;
      return 1;
    }
  }
}

// The candidate word around an occurrence at `at` of a restricted marker's
// word: from the start of the name it stands in to the blank after it
// (*stop; the text's end for none).
const char* CandidateAround(const FollowerText& ft, const char* at, const char** stop) {
  const char* start = at;
  while (start > ft.text && IsIdentChar(UChar(start[-1]))) --start;
  *stop = start;
  while (**stop && !IsBlank(UChar(**stop))) ++*stop;
  return start;
}

// A restricted marker as a follower: the first of its words found outside
// quotes must be a whole word of the text (the blank-free run around it).
// Which word is found first depends on occurrences anywhere in the text, so
// the search is not held to the window.
int FindRestrictedFollower(FollowerText& ft, const Marker* marker, size_t* distance) {
  if (!marker->words) return 0;
  const char* place = nullptr;
  const char* candidate = nullptr;
  size_t candidateLength = 0;
  for (const PatternNode* w = marker->words->first; w; w = w->next) {
    if (NodeKind(w) != PAT_PARAM) continue;
    const char* at = WordOutsideQuotes(ft, w->value.text, ft.length);
    if (!at) continue;
    place = at;
    const char* stop = nullptr;
    const char* start = CandidateAround(ft, at, &stop);
    candidate = start;
    candidateLength = static_cast<size_t>(stop - start);
    if (candidateLength) break;
  }
  if (!place) return 0;
  for (const PatternNode* w = marker->words->first; w; w = w->next) {
    if (NodeKind(w) != PAT_PARAM) continue;
    const char* word = w->value.text;
    size_t wordLength = strlen(word);
    if (wordLength == candidateLength && EqualFolded(candidate, word, wordLength)) {
      *distance = static_cast<size_t>(place - ft.text);
      return 1;
    }
  }
  return 0;
}

int FindFollowerIn(FollowerText& ft, const PatternNode* x, size_t* distance) {
  switch (NodeKind(x)) {
    case PAT_CHAR: return FindCharFollower(ft, x->value.ch, distance);
    case PAT_STRING:
    case PAT_LIST:
    case PAT_IDENT: return x->value.text ? FindWordFollower(ft, x->value.text, distance) : 0;
    case PAT_MARKER:
      if (x->value.marker && x->value.marker->type == MM_RESTRICTED)
        return FindRestrictedFollower(ft, x->value.marker, distance);
      return 0;
    default: return 0;
  }
}

// Sets up a follower text for a caller outside a measurement; texts that do
// not fit the follower buffer are not searched.
bool MakeFollowerText(const char* text, FollowerText* ft) {
  size_t length = strlen(text);
  if (length >= LINE_BUFFER_SIZE) return false;
  ft->text = text;
  ft->length = length;
  ft->window = length;
  return true;
}

// Adds to reach what looking for a spelling of a logical operator or constant
// before `before` (WordOutsideQuotes) read: its first occurrence there, which
// is outside quotes or not by what comes before it, or, found nowhere, what
// the search covered (found nowhere at all, the text only lacks it).
void NoteSpellingReads(MatchReach* reach, FollowerText& ft, const char* word, size_t before) {
  const size_t n = strlen(word);
  const size_t at = FirstOccurrence(ft, word, 0, before);
  if (at != NOWHERE) {
    reach->Read(ft.text, at + n + 1);
  } else if (before + n - 1 < ft.length) {
    // Searched up to where an occurrence starting before `before` ends: the
    // window, which the text runs past.
    if (before == ft.window && reach->LacksWordInWindow(word, static_cast<uint32_t>(n), ft.text + ft.window)) return;
    reach->Read(ft.text, before + n - 1);
    if (before == ft.window && ft.window < ft.length) reach->EndsFrom(ft.text, ft.window);
  } else {
    reach->LacksWord(word, static_cast<uint32_t>(n));
  }
}

// Adds to reach what looking for a restricted marker as a follower
// (FindRestrictedFollower) read of the text: of each word it looked for in
// turn, the first occurrence and the quotes before it (found nowhere, the
// text lacks the word), and around an occurrence outside quotes the run of
// characters it took as the candidate word, up to the blank after it.
void NoteRestrictedReads(MatchReach* reach, FollowerText& ft, const Marker* marker) {
  if (!marker->words) return;
  for (const PatternNode* w = marker->words->first; w; w = w->next) {
    if (NodeKind(w) != PAT_PARAM) continue;
    const char* word = w->value.text;
    const size_t length = strlen(word);
    if (length) {
      const size_t first = FirstOccurrence(ft, word, 0, ft.length);
      if (first == NOWHERE) {
        reach->LacksWord(word, static_cast<uint32_t>(length));
        continue;
      }
      reach->Read(ft.text, first + length);
    }
    const char* at = WordOutsideQuotes(ft, word, ft.length);
    if (!at) continue;
    const char* stop = nullptr;
    const char* start = CandidateAround(ft, at, &stop);
    reach->Read(ft.text, static_cast<size_t>(stop - ft.text) + 1);
    if (stop > start) return;  // the candidate: the search ends here
  }
}

// Every byte as a text of its own, for a character kept as a lacking word.
constexpr struct SingleChars {
  char at[256];
  constexpr SingleChars() : at() {
    for (int c = 0; c < 256; ++c) at[c] = static_cast<char>(c);
  }
  const char& operator[](uint32_t c) const { return at[c]; }
} kSingleChars{};

// Adds to reach what looking for the follower x read of the text (hit: found
// at distance d). Character and word followers are followed (one found
// nowhere, in the window or anywhere: then the text lacks it), and so are
// restricted ones (NoteRestrictedReads).
void NoteFollowerReads(MatchReach* reach, FollowerText& ft, const PatternNode* x, bool hit, size_t d) {
  switch (NodeKind(x)) {
    case PAT_CHAR: {
      const uint32_t value = x->value.ch;
      if (value == ',' || value == ')' || value == '}') return;  // not looked for
      if (const char* special = SpecialTokenText(value)) {
        // As FindCharFollower looks: the first spelling, then (when that was
        // not found in the window outside quotes) the second one.
        const bool twoSpellings = value == TOK_TRUE || value == TOK_FALSE;
        const char* second = value == TOK_TRUE ? ".Y." : ".N.";
        // Neither spelling in the window: no follower, whether the first
        // occurs further on or not.
        if (twoSpellings && ft.window < ft.length && FirstOccurrence(ft, special, 0, ft.window) == NOWHERE &&
            FirstOccurrence(ft, second, 0, ft.window) == NOWHERE &&
            reach->LacksWordInWindow(special, static_cast<uint32_t>(strlen(special)), ft.text + ft.window) &&
            reach->LacksWordInWindow(second, static_cast<uint32_t>(strlen(second)), ft.text + ft.window))
          return;
        NoteSpellingReads(reach, ft, special, twoSpellings ? ft.length : ft.window);
        if (twoSpellings && !(hit && EqualFolded(ft.text + d, special, strlen(special))))
          NoteSpellingReads(reach, ft, second, ft.window);
      } else if (value == 0) {
        // Found where the text ends, which counts only when it is the nearest
        // follower: the measurement then tells what the text's length meant
        // to it. So it read nothing here, unless the text ends right here.
        if (d == 0) reach->Read(ft.text, 1);
      } else if (value < 256) {
        if (hit) {
          reach->Read(ft.text, d + 1);
        } else if (ft.window < ft.length) {
          // Looked for in the window only, which the text runs past, and
          // found nowhere there: so it stays while no change brings it in
          // or pulls text from further on into the window.
          if (reach->LacksWordInWindow(&kSingleChars[value], 1, ft.text + ft.window)) return;
          reach->Read(ft.text, ft.window);
          reach->EndsFrom(ft.text, ft.window);
        } else {
          reach->Read(ft.text, ft.length + 1);
        }
      }
      return;
    }
    case PAT_STRING:
    case PAT_LIST:
    case PAT_IDENT: {
      const char* word = x->value.text;
      if (!word) return;
      const size_t length = strlen(word);
      // FindWordFollower walks the text only when the word occurs before the
      // window ends (ft.walked tells what it read then). Found nowhere in the
      // window, it is looked for in the rest: a change there could move an
      // occurrence into the window.
      if (ft.walked != NOWHERE) {
        reach->Read(ft.text, ft.walked);
        if (ft.window < ft.length) reach->EndsFrom(ft.text, ft.window);
      } else if (ft.window < ft.length && FirstOccurrence(ft, word, 0, ft.length) != NOWHERE) {
        if (reach->LacksWordInWindow(word, static_cast<uint32_t>(length), ft.text + ft.window)) return;
        reach->Read(ft.text, ft.window + length - 1 < ft.length ? ft.window + length - 1 : ft.length);
        reach->EndsFrom(ft.text, ft.window);
      } else {
        reach->LacksWord(word, static_cast<uint32_t>(length));
      }
      return;
    }
    case PAT_MARKER:
      if (x->value.marker && x->value.marker->type == MM_RESTRICTED) NoteRestrictedReads(reach, ft, x->value.marker);
      return;
    default:
      return;
  }
}

// Followers whose search only reads the text up to where it found one, or
// all of it (those FindCharFollower looks for plainly, and those it does not
// look for): at most this many are told apart by Measure.
constexpr uint32_t PLAIN_FOLLOWERS = 8;

bool PlainFollower(const PatternNode* x) {
  return NodeKind(x) == PAT_CHAR && x->value.ch < 256 && !SpecialTokenText(x->value.ch);
}

// MeasureMarkerText without the memo. Only a follower within the first
// MEASURABLE_LENGTH characters can leave a text the extent finders measure,
// so occurrences further on are not looked for (except by restricted
// followers, whose answer depends on them).
int Measure(PatternList* follow, const char* text, char* dest, uint32_t capacity, uint32_t* count,
            MeasureVariant variant, MeasureMemo* memo, FollowerCache* cache, MatchReach* reach) {
  size_t length = TextLength(text);
  *count = static_cast<uint32_t>(length);
  if (capacity <= length || length >= LINE_BUFFER_SIZE) {
    if (reach) reach->ReadAll();
    return 0;
  }

  // When every follower is plain, a text no longer than is measured holds
  // none of them before the nearest (the text measured is cut there), and a
  // measurement that depends on fewer characters than that text holds comes
  // out the same wherever the nearest one stands beyond them: their searches
  // are then noted only as what the measurement read (Plain below).
  struct FollowerFound {
    const PatternNode* x;
    bool hit;
    size_t d;
  };
  FollowerFound found[PLAIN_FOLLOWERS];
  uint32_t foundCount = 0;
  bool plain = reach && length <= MEASURABLE_LENGTH;
  bool cutAtBracket = false;  // "]" is one of them
  uint32_t followers = 0;
  for (const PatternNode* x = follow->first; x && plain; x = x->next) {
    plain = followers++ < PLAIN_FOLLOWERS && PlainFollower(x);
    cutAtBracket = cutAtBracket || (plain && x->value.ch == ']');
  }
  size_t measuredLength = length;
  FollowerText ft;
  // The plain followers' searches noted as any follower's are.
  auto noteFound = [&] {
    for (uint32_t i = 0; plain && i < foundCount; ++i)
      NoteFollowerReads(reach, ft, found[i].x, found[i].hit, found[i].d);
  };
  if (follow->first) {
    ft.text = text;
    ft.length = length;
    ft.window = length < MEASURABLE_LENGTH + 1 ? length : MEASURABLE_LENGTH + 1;
    ft.memo = memo;
    ft.scope = ScopeOfTail(text, length);
    ft.cache = cache;
    bool hitAny = false;
    size_t nearest = 0;
    for (const PatternNode* x = follow->first; x; x = x->next) {
      size_t d = 0;
      const bool hit = FindFollowerIn(ft, x, &d);
      if (plain)
        found[foundCount++] = FollowerFound{x, hit, d};
      else if (reach)
        NoteFollowerReads(reach, ft, x, hit, d);
      if (!hit) continue;
      if (d == 0) {
        // A follower right here: the marker would be empty.
        noteFound();
        return 0;
      }
      if (!hitAny || d < nearest) nearest = d;
      hitAny = true;
    }
    if (hitAny && nearest < length) measuredLength = nearest;
  }
  // An empty extent of a text too long to measure says nothing about the
  // text; the marker then takes nothing (a list ends) rather than an empty item.
  if (reach && !plain && measuredLength == length) reach->LongerThan(text, length, MEASURABLE_LENGTH);
  if (measuredLength > MEASURABLE_LENGTH) return 0;
  // The extent of the same characters in the scope's unchanged text is known
  // when some rule measured them before.
  FollowerMemo& scope = Ctx().followerMemo;
  FollowerMemo::Extent* shared = nullptr;
  uint32_t seen = 0;
  uint32_t lack = NO_LACK;
  bool known = false;
  if (WithinScope(scope, text, measuredLength)) {
    const auto measured = static_cast<uint32_t>(measuredLength);
    const auto distance = static_cast<uint32_t>(scope.end - text);
    shared = &scope.extents[ScopeSlot(distance, measured * 2 + variant, FollowerMemo::EXTENTS)];
    if (shared->distance == distance && shared->measured == measured && shared->capacity == capacity &&
        shared->variant == variant && OfOpenScope(scope, shared->serial)) {
      *count = shared->count;
      memcpy(dest, text, shared->count);
      dest[shared->count] = '\0';
      seen = shared->seen;
      lack = shared->lack;
      known = true;
    }
  }
  if (!known) {
    // The measured text is shorter than capacity, so one byte is left for the
    // terminator the extent finders write after it.
    if (variant == MEASURE_EXPRESSION)
      FindExpressionEndN(text, measuredLength, dest, capacity - 1, count, &seen, &lack);
    else
      FindListElementEndN(text, measuredLength, dest, capacity - 1, count, &seen, nullptr, &lack);
    if (shared)
      *shared = {static_cast<uint32_t>(scope.end - text), static_cast<uint32_t>(measuredLength), capacity, *count,
                 seen, lack, variant, scope.serial};
  }
  if (!reach) return 1;
  // A text cut at a "]" follower holds none; else relying on none up to the
  // end is relying on the end.
  if (lack != NO_LACK && !(plain && cutAtBracket) && seen < measuredLength + 1)
    seen = static_cast<uint32_t>(measuredLength) + 1;
  if (plain && seen <= measuredLength) {
    // Plain: the followers are absent from what it read.
    reach->LongerThan(text, length, MEASURABLE_LENGTH);
  } else if (plain) {
    noteFound();
    if (measuredLength == length) reach->LongerThan(text, length, MEASURABLE_LENGTH);
  }
  reach->Read(text, seen);
  return 1;
}

// Measurements are kept one per slot: the elements of a list are each
// measured at a place of their own, and a search through every entry for
// each would cost more than the few measurements made twice.
uint32_t EntrySlot(const PatternList* follow, const char* text, int variant) {
  uint64_t key = (reinterpret_cast<uintptr_t>(text) ^ (reinterpret_cast<uintptr_t>(follow) << 7) ^
                  static_cast<uint64_t>(variant)) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(key >> 32) % MeasureMemo::SIZE;
}

const MeasureMemo::Entry* Recall(const MeasureMemo* memo, const PatternList* follow, const char* text,
                                 MeasureVariant variant) {
  const uint32_t slot = EntrySlot(follow, text, variant);
  const MeasureMemo::Entry& e = memo->entries[slot];
  if ((memo->filled >> slot & 1) && e.follow == follow && e.text == text && e.variant == variant) return &e;
  return nullptr;
}

void Remember(MeasureMemo* memo, const MeasureMemo::Entry& entry) {
  const uint32_t slot = EntrySlot(entry.follow, entry.text, entry.variant);
  memo->entries[slot] = entry;
  memo->filled |= 1u << slot;
}

// The length of the piece [p, stop) of a text, which holds no NUL, captured
// from the text itself; as long as a marker's buffer takes.
uint32_t CapturedSpan(const char* p, const char* stop) {
  const auto n = static_cast<uint32_t>(stop - p);
  if (n + 1 > LINE_BUFFER_SIZE) AppendOverflow();
  return n;
}

// The first blank from p on, or end. Of a text of the open scope, which stays
// as it is, the run a word marker took last serves every place along it: the
// places after each other of one run of characters are tried in turn.
const char* WordStop(const char* p, const char* end) {
  FollowerMemo& m = Ctx().followerMemo;
  const bool scoped = WithinScope(m, p, 0) && end == m.end;
  const uint32_t at = scoped ? static_cast<uint32_t>(p - m.text) : 0;
  if (scoped && OfOpenScope(m, m.wordSerial) && at >= m.wordFrom && at <= m.wordStop) return m.text + m.wordStop;
  const char* stop = p;
  while (stop < end && !IsBlank(UChar(*stop))) ++stop;
  if (scoped) {
    m.wordFrom = at;
    m.wordStop = static_cast<uint32_t>(stop - m.text);
    m.wordSerial = m.serial;
  }
  return stop;
}

}  // namespace

FollowerMemo* ScopeOfText(const char* text) {
  FollowerMemo& m = Ctx().followerMemo;
  return WithinScope(m, text, 0) ? &m : nullptr;
}

uint32_t ScopeSlot(uint32_t distance, uint64_t key, uint32_t slots) {
  const uint64_t mixed = (distance + (key << 20)) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(mixed >> 32) % slots;
}

size_t TextLength(const char* text) {
  const FollowerMemo& m = Ctx().followerMemo;
  if (WithinScope(m, text, 0)) return static_cast<size_t>(m.end - text);
  return strlen(text);
}

namespace {

// Makes text (ending at end) the open scope's, with nothing remembered.
void OpenScope(FollowerMemo& m, const char* text, const char* end) {
  m.text = text;
  m.end = end;
  m.used = 0;
  m.next = 0;
  m.quoteMaps[0] = QUOTE_MAP_NONE;
  m.quoteMapsKnown = 1;
  m.quoteNext = UINT32_MAX;
  NewScopeSerial(m);
  m.carrying = false;
  SetGroupScope(text, text ? static_cast<uint32_t>(end - text) : 0);
}

}  // namespace

void CarrySweeps(uint32_t unchanged) {
  FollowerMemo& m = Ctx().followerMemo;
  if (++m.carryWalk == 0) {  // wrapped: no step is taken for one of this walk's
    for (FollowerMemo::CarriedStep& c : m.carried) c.first = nullptr;
    m.carryWalk = FollowerMemo::CARRY_WALKS;
  }
  for (uint32_t& same : m.carrySame) same = std::min(same, unchanged);
  m.carrySame[m.carryWalk % FollowerMemo::CARRY_WALKS] = UINT32_MAX;
  m.carrying = true;
}

FollowerScope::FollowerScope(const char* text) : end_(text ? text + strlen(text) : nullptr) {
  FollowerMemo& m = Ctx().followerMemo;
  outerText_ = m.text;
  outerEnd_ = m.end;
  OpenScope(m, text, end_);
}

FollowerScope::~FollowerScope() {
  // The outer scope goes on without what this one found.
  OpenScope(Ctx().followerMemo, outerText_, outerEnd_);
}

int InsideQuotes(const char* text, const char* pos) {
  if (!text || !pos || pos < text) return 0;
  return InsideQuotesAt(text, static_cast<size_t>(pos - text));
}

int InsideQuotesInScope(const char* text, const char* pos) {
  FollowerMemo& m = Ctx().followerMemo;
  if (!text || !pos || pos < text) return 0;
  if (!WithinScope(m, text, 0) || pos >= m.end) return InsideQuotes(text, pos);
  return InsideQuotesOf(m, text, static_cast<size_t>(pos - text));
}

const char* FindWordOutsideQuotes(const char* text, const char* word) {
  FollowerText ft;
  if (!text || !word || !MakeFollowerText(text, &ft)) return nullptr;
  return WordOutsideQuotes(ft, word, ft.length);
}

int FindFollower(const char* text, const PatternNode* follower, const char** where) {
  FollowerText ft;
  if (!text || !follower || !MakeFollowerText(text, &ft)) return 0;
  size_t distance = 0;
  if (!FindFollowerIn(ft, follower, &distance)) return 0;
  if (where) *where = text + distance;
  return 1;
}

namespace {

// MeasureMarkerText, with the follower searches made so far over the same
// text when a cache is given. What it read goes to reach, when given.
int MeasureIn(PatternList* follow, const char* text, char* dest, uint32_t capacity, uint32_t* count,
              MeasureVariant variant, MeasureMemo* memo, FollowerCache* cache, MatchReach* reach) {
  if (!follow || !text || !dest || !count) return 0;
  if (!memo) return Measure(follow, text, dest, capacity, count, variant, nullptr, cache, reach);
  if (const MeasureMemo::Entry* known = Recall(memo, follow, text, variant)) {
    *count = known->count;
    if (known->result) {
      memcpy(dest, text, known->count);
      dest[known->count] = '\0';
    }
    if (reach) reach->Add(text, known->reads);
    return known->result;
  }
  MatchReach reads(text);
  int result = Measure(follow, text, dest, capacity, count, variant, memo, cache, &reads);
  const ReachKept kept = reads.Kept();
  Remember(memo, {follow, text, *count, static_cast<int8_t>(variant), static_cast<int8_t>(result), kept});
  if (reach) reach->Add(text, kept);
  return result;
}

}  // namespace

int MeasureMarkerText(PatternList* follow, const char* text, char* dest, uint32_t capacity,
                      uint32_t* count, MeasureVariant variant, MeasureMemo* memo, MatchReach* reach) {
  return MeasureIn(follow, text, dest, capacity, count, variant, memo, nullptr, reach);
}

// Characters the leading word of a text may be read for: a logical operator
// or constant is compared whole (DottedWordLength).
constexpr size_t DOTTED_WORD_READS = 5;

int MatchRestrictedWords(PatternList* words, const char* text, char* dest, uint32_t capacity,
                         uint32_t* count, int abbreviate, size_t* read) {
  if (!words || !text || !dest || !count) return 0;
  *count = 0;
  size_t looked = read ? *read : 0;
  const auto look = [&](const char* at, size_t n) {
    const auto to = static_cast<size_t>(at - text) + n;
    if (to > looked) looked = to;
    if (read) *read = looked;
  };
  char taken[RESTRICTED_BUFFER_SIZE];
  uint32_t room = RESTRICTED_BUFFER_SIZE;
  taken[0] = '\0';
  int matched = 0;
  uint32_t length = 0;
  const char* q = text;

  auto reset = [&] {
    taken[0] = '\0';
    room = RESTRICTED_BUFFER_SIZE;
    length = 0;
    matched = 0;
    q = text;
  };
  auto finish = [&] {
    size_t n = strlen(taken);
    while (n > 1 && IsBlank(UChar(taken[n - 1]))) {
      --n;
      --length;
    }
    taken[n] = '\0';
    uint32_t destRoom = capacity;
    AppendText(dest, taken, &destRoom);
    *count = length;
    return 1;
  };

  for (const PatternNode* x = words->first; x; x = x->next) {
    if (NodeKind(x) != PAT_PARAM) {
      // A separator ends an alternative.
      if (matched) return finish();
      reset();
      continue;
    }
    const char* word = x->value.text;
    look(q, 1);
    if (word[0] && ToUpper(UChar(*q)) != ToUpper(UChar(word[0]))) {
      // A word of a character or more is compared from its first one on,
      // which already differs: the rest of this alternative is compared
      // from the start again, as below.
      reset();
      continue;
    }
    size_t wordLength = strlen(word);
    size_t leading = static_cast<size_t>(LeadingWordLength(q));
    // The leading word and what ends it, at least a dotted word's reach.
    look(q, (leading > DOTTED_WORD_READS ? leading : DOTTED_WORD_READS) + 1);
    size_t n;
    if (abbreviate)
      n = leading < 4 ? wordLength : leading;
    else
      n = wordLength > leading ? wordLength : leading;
    look(q, n);
    if (EqualFolded(q, word, n)) {
      AppendText(taken, word, &room);
      size_t advance = 0;
      while (advance < n && q[advance]) ++advance;
      q += advance;
      uint32_t blanks = 0;
      while (IsBlank(UChar(*q))) {
        AppendChar(taken, UChar(*q), &room);
        ++q;
        ++blanks;
      }
      look(q, 1);
      length += static_cast<uint32_t>(advance) + blanks;
      matched = 1;
    } else {
      // The rest of this alternative is compared from the start again.
      reset();
    }
  }
  return matched ? finish() : 0;
}

int MatchMarkerAt(Marker* marker, PatternNode* node, const char** pos, int probe) {
  return MatchMarkerIn(marker, node, pos, probe, nullptr);
}

int MatchMarkerIn(Marker* marker, PatternNode* node, const char** pos, int probe, MeasureMemo* memo,
                  MatchReach* reach) {
  if (!marker || !pos || !*pos) return 0;
  Context& ctx = Ctx();
  const char* p = *pos;
  const char* end = p + TextLength(p);
  char* buf = ctx.markerBuf;
  buf[0] = '\0';
  PatternList* captures = nullptr;
  if (!probe && node) {
    captures = EnsureCaptureList(node);
  }

  switch (marker->type) {
    case MM_REGULAR: {
      uint32_t n = 0;
      if (!MeasureMarkerText(marker->follow, p, buf, LINE_BUFFER_SIZE, &n, MEASURE_ELEMENT, memo, reach) || n == 0)
        return 0;
      p += n;
      if (captures) ListAppendText(captures, PAT_STRING, buf);
      break;
    }
    case MM_LIST: {
      char* list = ctx.listBuf;
      char* listEnd = list;  // its terminator: the list grows by appends at the end
      uint32_t listRoom = LINE_BUFFER_SIZE;
      list[0] = '\0';
      if (captures) ListAppendText(captures, PAT_LIST, "");
      FollowerCache cache;
      for (;;) {
        buf[0] = '\0';
        while (p < end && IsSpaceOrTab(UChar(*p))) ++p;
        if (reach) reach->Read(p, 1);
        uint32_t n = 0;
        if (!MeasureIn(marker->follow, p, buf, LINE_BUFFER_SIZE, &n, MEASURE_EXPRESSION, memo, &cache, reach)) break;
        p += n;
        if (captures) {
          // buf holds the n characters measured, a piece of the text.
          ListAppendTextN(captures, PAT_STRING, buf, n);
          listEnd = AppendSpanAt(listEnd, buf, n, &listRoom);
        }
        while (p < end && IsSpaceOrTab(UChar(*p))) ++p;
        if (reach) reach->Read(p, 1);  // the character after the blanks, the end too
        if (*p != ',') break;
        ++p;
        if (captures) {
          ListAppendTextN(captures, PAT_STRING, ",", 1);
          listEnd = AppendCharAt(listEnd, ',', &listRoom);
        }
        if (reach) reach->Read(p, 1);
        if (p >= end) break;
      }
      if (captures) ListAppendText(captures, PAT_LIST, list);
      break;
    }
    case MM_RESTRICTED: {
      const char* start = p;
      uint16_t kind = node ? NodeRuleKind(node) : static_cast<uint16_t>(RK_DEFINE);
      int abbreviate = !IsDigit(UChar(*p)) && (kind == RK_TRANSLATE || kind == RK_COMMAND);
      uint32_t n = 0;
      size_t looked = 1;  // the first character told whether to abbreviate
      const int matched = MatchRestrictedWords(marker->words, p, buf, LINE_BUFFER_SIZE, &n, abbreviate, &looked);
      if (reach) reach->Read(p, looked);
      if (!matched) return 0;
      p += n;
      if (buf[0] == '&') {
        if (reach) reach->ReadAll();  // the expression's measure is not followed
        // A "&" word stands for a macro: take the whole expression it starts.
        p = start;
        n = 0;
        FindExpressionEnd(p, buf, LINE_BUFFER_SIZE - 1, &n);
        p += n;
      }
      if (captures) ListAppendText(captures, PAT_STRING, buf);
      break;
    }
    case MM_WILD: {
      if (reach) reach->ReadAll();
      if (captures) {
        // The rest of the text but its trailing blanks (the first character stays).
        uint32_t n = CapturedSpan(p, end);
        while (n > 1 && IsBlank(UChar(p[n - 1]))) --n;
        ListAppendTextN(captures, PAT_STRING, p, n);
      }
      p = end;
      break;
    }
    case MM_WORD: {
      const char* stop = WordStop(p, end);
      if (reach) reach->Read(stop, 1);
      if (captures) ListAppendTextN(captures, PAT_STRING, p, CapturedSpan(p, stop));
      p = stop;
      break;
    }
    default:
      break;
  }
  *pos = p;
  return 1;
}

}  // namespace qvpp
