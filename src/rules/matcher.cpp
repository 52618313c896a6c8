// Matching a text against a match pattern, left to right, without
// backtracking inside a run of literals and markers. Runs of optional clauses
// are tried clause by clause in probe mode (no captures) and then matched
// again in capture mode, so each clause captures once per time it matched.
#include "rules/matcher.h"

#include <algorithm>
#include <cstring>

#include "api/context.h"
#include "exprscan/extent.h"
#include "exprscan/scan_state.h"
#include "rules/keyword.h"
#include "rules/match_markers.h"
#include "rules/rule_model.h"
#include "text/char_class.h"
#include "text/text_tests.h"

namespace qvpp {

namespace {

bool StartsFolded(const char* text, const char* word) {
  for (; *word; ++word, ++text)
    if (ToUpper(UChar(*text)) != UChar(*word)) return false;
  return true;
}

// Does the text begin with a logical constant or operator?
bool StartsWithLogical(const char* p) {
  static constexpr const char* kLogical[] = {".AND.", ".OR.", ".NOT.", ".T.", ".F.", ".Y.", ".N."};
  for (const char* word : kLogical)
    if (StartsFolded(p, word)) return true;
  return false;
}

// Length of the special token or character the node stands for at p, 0 when
// it is not there. A "." is compared as an ordinary character here.
size_t MatchCharAt(uint32_t value, const char* p) {
  switch (value) {
    case TOK_ASSIGN: return p[0] == ':' && p[1] == '=' ? 2 : 0;
    case TOK_TRUE: return StartsFolded(p, ".T.") || StartsFolded(p, ".Y.") ? 3 : 0;
    case TOK_FALSE: return StartsFolded(p, ".F.") || StartsFolded(p, ".N.") ? 3 : 0;
    case TOK_AND: return StartsFolded(p, ".AND.") ? 5 : 0;
    case TOK_OR: return StartsFolded(p, ".OR.") ? 4 : 0;
    case TOK_NOT: return StartsFolded(p, ".NOT.") ? 5 : 0;
    default:
      if (value > 255 || *p == '\0') return 0;
      return ToUpper(UChar(*p)) == ToUpper(static_cast<int>(value)) ? 1 : 0;
  }
}

// Bytes a character node takes at p, where no blank stands; 0 when it does
// not match there. A pattern "." never takes the first dot of a logical
// operator or constant.
size_t CharNodeTakes(const PatternNode* n, const char* p) {
  if (n->value.ch == '.' && StartsWithLogical(p)) return 0;
  return MatchCharAt(n->value.ch, p);
}

// How far a word node that matched at p advances: the word as written in the
// text (an abbreviation by its own length). A word that does not begin with an
// identifier character (a quoted string written in an x-rule) was compared
// whole, so it is consumed whole.
size_t WordAdvance(const PatternNode* node, const char* p) {
  const char* word = node->value.text;
  if (word && word[0] && !IsIdentChar(UChar(word[0]))) return strlen(word);
  return static_cast<size_t>(LeadingWordLength(p));
}

// Characters a character node's comparison at p may read: a logical operator
// or constant is compared whole.
constexpr size_t CHAR_NODE_READS = 5;

// Characters a word node's comparison at p may read: the leading word and the
// character that ends it, at least a dotted word, or the word's minimum.
size_t WordNodeReads(const PatternNode* n, const char* p) {
  size_t span = static_cast<size_t>(LeadingWordLength(p));
  const size_t least = n->minLength > 0 ? static_cast<size_t>(n->minLength) : 0;
  if (span < least) span = least;
  if (span < CHAR_NODE_READS) span = CHAR_NODE_READS;
  return span + 1;
}

// Can the element after a run of optional clauses begin at p? Nothing is
// consumed or captured. What it read goes to reach, when given.
int LookAhead(PatternNode* m, const char* p, MeasureMemo* memo, MatchReach* reach) {
  if (!p) return 0;
  if (!m) return 1;
  if (reach) reach->Read(p, 1);
  if (*p == '\0' && NodeKind(m) != OPTION) return 0;
  const char* at = p;
  while (IsSpaceOrTab(UChar(*p))) ++p;
  if (reach) reach->Read(at, static_cast<size_t>(p - at) + 1);  // the blanks and what follows them
  switch (NodeKind(m)) {
    case PAT_STRING:
    case PAT_LIST:
      if (reach) reach->Read(p, WordNodeReads(m, p));
      return Matches(m, p);
    case PAT_MARKER: {
      const char* q = p;
      return MatchMarkerIn(m->value.marker, m, &q, 1, memo, reach);
    }
    case PAT_CHAR:
      if (reach) reach->Read(p, CHAR_NODE_READS);
      return MatchCharAt(m->value.ch, p) ? 1 : 0;
    default: return 1;
  }
}

PatternNode* ClauseFirst(const PatternNode* option) {
  return option->value.list ? option->value.list->first : nullptr;
}

// MatchSequence within one match: every level of optional clauses shares the
// measurements of the whole match. What reach is given is told of the reads.
int MatchSequenceIn(PatternNode* first, const char** pos, int probe, MeasureMemo* memo, MatchReach* reach = nullptr);
int MatchParameterIn(PatternNode* node, const char** pos, int probe, MatchReach* reach, bool* toEnd);

// The first clause of the run at first that matches at p and consumes
// something, with where its match ended; null when none does.
PatternNode* ClauseMatchingAt(PatternNode* first, const char* p, MeasureMemo* memo, MatchReach* reach,
                              const char** reached) {
  for (PatternNode* c = first; c && NodeKind(c) == OPTION; c = c->next) {
    const char* q = p;
    if (MatchSequenceIn(ClauseFirst(c), &q, 1, memo, reach) && q != p) {
      *reached = q;
      return c;
    }
  }
  return nullptr;
}

// A run of optional clauses from first stops at p: at the text's end the
// caller goes on after the whole run, elsewhere after its first clause, when
// the look ahead finds that element can begin there.
int EndOfRun(PatternNode* first, PatternNode** node, const char** pos, const char* p, MeasureMemo* memo,
             MatchReach* reach) {
  PatternNode* last = first;
  if (*p == '\0')
    while (last->next && NodeKind(last->next) == OPTION) last = last->next;
  *node = last->next;
  *pos = p;
  return LookAhead(last->next, p, memo, reach);
}

// An offset kept in 32 bits (Offset32), UINT32_MAX standing for further.
size_t Widened(uint32_t offset) { return offset == UINT32_MAX ? SIZE_MAX : offset; }

// What a sweep's steps read, in offsets from where it began.
struct SweepReads {
  size_t read = 0;
  size_t endsFrom = 0;
  size_t endsBy = SIZE_MAX;
  bool everything = false;
  bool windowed = false;

  void Add(size_t r, size_t from, size_t by, bool all, bool window) {
    if (r > read) read = r;
    if (from > endsFrom) endsFrom = from;
    if (by < endsBy) endsBy = by;
    everything = everything || all;
    windowed = windowed || window;
  }
  void Add(const SweepReads& r) { Add(r.read, r.endsFrom, r.endsBy, r.everything, r.windowed); }
  void Add(const MatchReach& r) { Add(r.read, r.endsFrom, r.endsBy, r.everything, r.windowed); }
};

// Adds to reach what a sweep from at read (r, in offsets from there) and
// what its steps found missing (lacking: a MatchReach or an OptionSweep).
template <typename Lacking>
void AddSweep(MatchReach* reach, const char* at, const SweepReads& r, const Lacking& lacking) {
  if (r.everything) reach->ReadAll();
  if (r.windowed) reach->windowed = true;
  reach->Read(at, r.read);
  reach->EndsFrom(at, r.endsFrom);
  if (r.endsBy != SIZE_MAX) reach->EndsBy(at, r.endsBy);
  for (uint32_t i = 0; i < lacking.lackCount; ++i) reach->Lacks(lacking.lacks[i]);
  for (uint32_t i = 0; i < lacking.lackWordCount; ++i)
    reach->LacksWord(lacking.lackWords[i], lacking.lackWordLengths[i]);
}

// The slot of the carried step of the run at offset at.
uint32_t CarriedSlot(const PatternNode* first, uint32_t at) {
  return ScopeSlot(at, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(first)), FollowerMemo::CARRIED_STEPS);
}

// The carried step of the run at place p of the open scope's line, if one
// holds: made or taken in a recent walk, it read only what the line still
// holds as it did then, and the line ends where it found. Taken, it is of
// this walk.
const FollowerMemo::CarriedStep* CarriedAt(FollowerMemo& m, const PatternNode* first, const char* p) {
  const auto at = static_cast<uint32_t>(p - m.text);
  FollowerMemo::CarriedStep& c = m.carried[CarriedSlot(first, at)];
  if (c.first != first || c.at != at) return nullptr;
  if (c.walk == m.carryWalk) return &c;
  const auto length = static_cast<uint32_t>(m.end - m.text);
  if (m.carryWalk - c.walk >= FollowerMemo::CARRY_WALKS ||
      c.read > m.carrySame[c.walk % FollowerMemo::CARRY_WALKS] || c.endsFrom > length || c.endsBy < length)
    return nullptr;
  c.walk = m.carryWalk;
  return &c;
}

// Keeps the step at p, which matched a clause up to reached, for the next
// walk, when its sweep found nothing missing so far and it did not depend on
// the whole line.
void NoteCarried(FollowerMemo& m, const PatternNode* first, const char* p, const char* reached,
                 const MatchReach& step) {
  if (step.everything || step.windowed || step.lackCount || step.lackWordCount) return;
  const auto at = static_cast<uint32_t>(p - m.text);
  const auto base = static_cast<size_t>(step.text - m.text);
  m.carried[CarriedSlot(first, at)] = {first,
                                       at,
                                       static_cast<uint32_t>(reached - m.text),
                                       Offset32(base + step.read),
                                       step.endsFrom ? Offset32(base + step.endsFrom) : 0,
                                       step.endsBy == SIZE_MAX ? UINT32_MAX : Offset32(base + step.endsBy),
                                       m.carryWalk};
}

// A run of optional clauses probed over a text of the open follower scope.
// The sweep goes on from each clause's match, so from a place another sweep
// of the run passed it ends as that one did: it is taken up there, and every
// place it passes is noted in turn. What the rest of a sweep read from a
// place is noted with it; what its steps found missing is kept for the whole
// sweep (more than a place needs, never less).
int SharedOptionRun(FollowerMemo& m, PatternNode** node, const char** pos, MeasureMemo* memo, MatchReach* reach) {
  PatternNode* const first = *node;
  const char* const start = *pos;
  const uint32_t serial = m.serial;
  const auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(first));
  const auto startDistance = static_cast<uint32_t>(m.end - start);
  const uint32_t base = m.optionStepCount;
  MatchReach step(start);  // the reads of one step at a time; what is missing, of all
  SweepReads taken;        // of the sweep taken up, from where this one began
  SweepReads beyond;       // of the steps after the stack was full, whose places are not noted
  int result = 0;
  // The sweep taken up, and how much it found missing: when this one's steps
  // found nothing more, their places are noted as of that sweep.
  uint32_t joined = 0;
  bool joinedAlike = false;
  const char* joinedAt = nullptr;  // where it was taken up
  bool ownMissing = false;         // the steps before found something missing
  const char* p = start;
  for (;;) {
    step.ForgetReads();  // a gap counts as read
    const auto distance = static_cast<uint32_t>(m.end - p);
    const FollowerMemo::OptionPlace& place =
        m.optionPlaces[ScopeSlot(distance, key, FollowerMemo::OPTION_PLACES)];
    if (place.serial == serial && place.first == first && place.distance == distance) {
      const FollowerMemo::OptionSweep& other = m.optionSweeps[place.sweep % FollowerMemo::OPTION_SWEEPS];
      if (other.serial == serial && other.id == place.sweep) {
        const size_t off = startDistance - distance;
        taken.Add(off + place.read, off + place.endsFrom, place.endsBy == UINT32_MAX ? SIZE_MAX : off + place.endsBy,
                  place.everything, place.windowed);
        joinedAt = p;
        ownMissing = step.everything || step.lackCount || step.lackWordCount;
        for (uint32_t i = 0; i < other.lackCount; ++i) step.Lacks(other.lacks[i]);
        for (uint32_t i = 0; i < other.lackWordCount; ++i) step.LacksWord(other.lackWords[i], other.lackWordLengths[i]);
        joined = place.sweep;
        joinedAlike =
            !step.everything && step.lackCount == other.lackCount && step.lackWordCount == other.lackWordCount;
        taken.everything = taken.everything || step.everything;  // what is missing overflowed
        *node = const_cast<PatternNode*>(other.next);
        *pos = m.end - other.endDistance;
        result = other.result;
        break;
      }
    }
    const char* reached = p;
    bool ends = false;
    if (const FollowerMemo::CarriedStep* carried = m.carrying ? CarriedAt(m, first, p) : nullptr) {
      const auto at = static_cast<size_t>(p - start);
      const size_t back = static_cast<size_t>(start - m.text);
      step.Read(p, carried->read - back - at);
      if (carried->endsFrom > back) step.EndsFrom(start, carried->endsFrom - back);
      if (carried->endsBy != UINT32_MAX) step.EndsBy(start, carried->endsBy > back ? carried->endsBy - back : 0);
      reached = m.text + carried->reached;
    } else {
      step.Read(p, 1);
      ++Ctx().clauseSweepSteps;
      ends = *p == '\0' || !ClauseMatchingAt(first, p, memo, &step, &reached);
      if (ends) result = EndOfRun(first, node, pos, p, memo, &step);
      else if (m.carrying) NoteCarried(m, first, p, reached, step);
    }
    if (m.optionStepCount < FollowerMemo::OPTION_STEPS)
      m.optionSteps[m.optionStepCount++] = {distance, Offset32(step.read), Offset32(step.endsFrom),
                                            Offset32(step.endsBy), step.everything, step.windowed};
    else
      beyond.Add(step);
    if (ends) break;
    p = reached;
  }
  // The sweep, then its places from the last noted back, each with what the
  // rest of the sweep from there read (all the steps beyond it among them);
  // the rest from the first is what the whole sweep read.
  const bool noting = m.serial == serial;
  uint32_t id = joined;
  if (noting && !joinedAlike) {
    id = m.sweepCount++;
    FollowerMemo::OptionSweep& sweep = m.optionSweeps[id % FollowerMemo::OPTION_SWEEPS];
    sweep.id = id;
    sweep.serial = serial;
    sweep.next = *node;
    sweep.endDistance = static_cast<uint32_t>(m.end - *pos);
    sweep.result = result;
    sweep.lackCount = step.lackCount;
    memcpy(sweep.lacks, step.lacks, sizeof sweep.lacks);
    sweep.lackWordCount = step.lackWordCount;
    for (uint32_t i = 0; i < step.lackWordCount; ++i) {
      sweep.lackWords[i] = step.lackWords[i];
      sweep.lackWordLengths[i] = step.lackWordLengths[i];
    }
  }
  SweepReads rest = taken;
  rest.Add(beyond);
  SweepReads own = beyond;  // what the steps of this sweep read, before the one taken up
  for (uint32_t i = m.optionStepCount; i-- > base;) {
    const FollowerMemo::OptionStep& s = m.optionSteps[i];
    rest.Add(Widened(s.read), s.endsFrom, Widened(s.endsBy), s.everything, s.windowed);
    own.Add(Widened(s.read), s.endsFrom, Widened(s.endsBy), s.everything, s.windowed);
    if (!noting) continue;
    const uint32_t off = startDistance - s.distance;
    const auto from = [off](size_t offset) {
      return offset >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(offset > off ? offset - off : 0);
    };
    m.optionPlaces[ScopeSlot(s.distance, key, FollowerMemo::OPTION_PLACES)] = {
        first, s.distance, serial, id, from(rest.read), from(rest.endsFrom), from(rest.endsBy),
        rest.everything, rest.windowed};
  }
  if (joinedAt && reach && reach->join && !reach->join->first) {
    // What the probe read before the sweep taken up: before the run, and its steps up to there.
    const size_t back = reach->After(start, 0);
    JoinNote& note = *reach->join;
    note.first = first;
    note.runAt = start;
    note.joinAt = joinedAt;
    note.read = std::max(reach->ownRead, back + own.read);
    note.endsFrom = std::max(reach->ownEndsFrom, own.endsFrom ? back + own.endsFrom : 0);
    note.endsBy = std::min(reach->ownEndsBy, own.endsBy == SIZE_MAX ? SIZE_MAX : back + own.endsBy);
    note.clean = !ownMissing && !own.everything && !own.windowed && !reach->everything && !reach->windowed && noting;
  }
  m.optionStepCount = base;
  if (reach) AddSweep(reach, start, rest, step);
  return result;
}

// One run of optional clauses starting at *node: sweeps over the run until no
// clause matches or the text is exhausted; in each sweep the first clause in
// pattern order that matches (and consumes something) wins. *node is left on
// the element the caller goes on with. What every clause tried and the look
// ahead read goes to reach, when given (the capture pass reads it again).
int MatchOptionRun(PatternNode** node, const char** pos, int probe, MeasureMemo* memo, MatchReach* reach) {
  if (!node || !*node || !pos || !*pos || NodeKind(*node) != OPTION) return 0;
  if (probe)
    if (FollowerMemo* scope = ScopeOfText(*pos)) return SharedOptionRun(*scope, node, pos, memo, reach);
  PatternNode* first = *node;
  const char* p = *pos;
  for (;;) {
    if (reach) reach->Read(p, 1);
    ++Ctx().clauseSweepSteps;
    const char* reached = p;
    PatternNode* matched = *p == '\0' ? nullptr : ClauseMatchingAt(first, p, memo, reach, &reached);
    if (!matched) return EndOfRun(first, node, pos, p, memo, reach);
    if (!probe) {
      // Capture what the probe found. The capture pass consumes exactly what
      // the probe did; going on from the probe's end keeps every sweep moving.
      const char* q = p;
      MatchSequenceIn(ClauseFirst(matched), &q, 0, memo);
    }
    p = reached;
  }
}

// Is node one of the nodes from first on, at their level?
bool OfSequence(const PatternNode* first, const PatternNode* node) {
  for (; first; first = first->next)
    if (first == node) return true;
  return false;
}

int MatchSequenceIn(PatternNode* first, const char** pos, int probe, MeasureMemo* memo, MatchReach* reach) {
  if (!first || !pos || !*pos) return 0;
  const char* p = *pos;
  const char* emptyArgAt = nullptr;  // where the last parameter took an empty argument
  PatternNode* n = first;
  while (n) {
    uint16_t kind = NodeKind(n);
    if (reach) {
      reach->Read(p, 1);
      if (reach->everything) reach = nullptr;
    }
    if (*p == '\0' && kind != OPTION) return 0;
    if (IsSpaceOrTab(UChar(*p))) {
      // A run of blanks at once: read as the loop would read them one by one.
      const char* q = p + 1;
      while (IsSpaceOrTab(UChar(*q))) ++q;
      if (reach) reach->Read(p, static_cast<size_t>(q - p));
      p = q;
      continue;
    }
    switch (kind) {
      case PAT_STRING:
      case PAT_LIST:
        if (reach) reach->Read(p, WordNodeReads(n, p));
        if (!Matches(n, p)) return 0;
        p += WordAdvance(n, p);
        break;
      case PAT_CHAR: {
        if (reach) reach->Read(p, CHAR_NODE_READS);
        size_t length = CharNodeTakes(n, p);
        if (!length) return 0;
        p += length;
        break;
      }
      case PAT_PARAM: {
        // An empty argument leaves the place as it was: a parameter after it
        // takes an empty one there too, on what the first one read.
        if (p == emptyArgAt) {
          // So do the parameters right after it, at the same place.
          for (;;) {
            if (!probe) ListAppendTextN(EnsureCaptureList(n), PAT_STRING, "", 0);
            if (!n->next || NodeKind(n->next) != PAT_PARAM) break;
            n = n->next;
          }
          break;
        }
        const char* at = p;
        bool toEnd = false;
        if (!MatchParameterIn(n, &p, probe, reach, &toEnd)) return 0;
        // Only blanks are left after an argument that ran to the end of the
        // text: a node after it fails there, on what the argument depended on.
        if (toEnd && n->next && NodeKind(n->next) != OPTION) return 0;
        if (p == at) emptyArgAt = p;
        break;
      }
      case PAT_MARKER:
        if (!MatchMarkerIn(n->value.marker, n, &p, probe, memo, reach)) return 0;
        break;
      case OPTION: {
        PatternNode* next = n;
        const char* q = p;
        JoinNote* join = reach && reach->join && !reach->join->first ? reach->join : nullptr;
        const int ran = MatchOptionRun(&next, &q, 1, memo, reach);
        // Resumed from the sweep it took up, the probe goes on from this node
        // afresh: so only from a run at its own level, not at an empty argument.
        if (join && join->first && (p == emptyArgAt || !OfSequence(join->top, n))) join->clean = false;
        if (!ran) {
          // Give back whatever the run consumed; only this clause is passed over.
          n = n->next;
          continue;
        }
        if (!probe) {
          next = n;
          q = p;
          MatchOptionRun(&next, &q, 0, memo, nullptr);
        }
        n = next;
        p = q;
        continue;
      }
      default:
        break;
    }
    n = n->next;
  }
  *pos = p;
  return 1;
}

}  // namespace

namespace {

// The list element a parameter takes at text (length characters to its end),
// as FindListElementEndN finds it; over a tail of the open follower scope's
// text, once for every rule and token that measures it.
int ParameterElement(const char* text, size_t length, uint32_t* count, uint32_t* seen, ElementGroup* group) {
  FollowerMemo* scope = ScopeOfText(text);
  FollowerMemo::Element* known = nullptr;
  if (scope) {
    const auto distance = static_cast<uint32_t>(length);
    known = &scope->elements[ScopeSlot(distance, 0, FollowerMemo::ELEMENTS)];
    if (known->serial == scope->serial && known->distance == distance) {
      *count = known->count;
      *seen = known->seen;
      *group = known->group;
      return known->result;
    }
  }
  const int result = FindListElementEndN(text, length, nullptr, LINE_BUFFER_SIZE - 1, count, seen, group);
  if (known)
    *known = {static_cast<uint32_t>(length), scope->serial, result, *count, *seen, *group};
  return result;
}

// MatchParameter, capturing nothing in probe mode; *toEnd tells whether the
// argument ran to the end of the text through a bracket left open.
int MatchParameterIn(PatternNode* node, const char** pos, int probe, MatchReach* reach, bool* toEnd) {
  if (!node || NodeKind(node) != PAT_PARAM || !pos || !*pos) return 0;
  if (!probe) EnsureCaptureList(node);
  uint32_t count = 0;
  uint32_t seen = 0;
  ElementGroup group;
  const size_t length = TextLength(*pos);
  // The argument is the text's first count characters: captured from there.
  if (!ParameterElement(*pos, length, &count, &seen, &group)) return 0;
  *toEnd = group.RanToEnd();
  if (reach) {
    // The element depends on whether the text is longer than the finders
    // measure, and on the characters they read; of one that ran to the end
    // through an open bracket, on the characters before the bracket's
    // search and on what the search did not find; of one that took a group
    // up to its closer or a ";", on the characters around the search too.
    reach->LongerThan(*pos, length, SCAN_TEXT_MAX);
    if (*toEnd) {
      reach->Read(*pos, group.before);
      reach->Lacks(group.closer);
      reach->Lacks(';');
    } else if (length <= SCAN_TEXT_MAX) {
      if (group.Closed())
        reach->ReadAround(*pos, group.before, group.closedAt, seen, group.closer);
      else
        reach->Read(*pos, seen);
    }
  }
  if (!probe) ListAppendTextN(CaptureList(node), PAT_STRING, *pos, count);
  *pos += count;
  return 1;
}

}  // namespace

int MatchParameter(PatternNode* node, const char** pos, MatchReach* reach) {
  bool toEnd = false;
  return MatchParameterIn(node, pos, 0, reach, &toEnd);
}

namespace {

// The characters of a word node's text that begin any text it matches: its
// first minLength, for a text of identifier characters only (MatchesWord: an
// abbreviation is no shorter, an exact or case-blind comparison takes at least
// that many). A quoted string or other text is taken whole and not counted.
uint32_t WordNodeTakes(const PatternNode* n) {
  const char* word = n->value.text;
  if (!word) return 0;
  size_t i = 0;
  while (word[i] && IsIdentChar(UChar(word[i]))) ++i;
  if (word[i]) return 0;
  const size_t taken = n->minLength > 0 ? static_cast<size_t>(n->minLength) : 0;
  return static_cast<uint32_t>(taken < i ? taken : i);
}

// A character node of this value takes that very byte: no letter (compared
// without regard to case) nor blank (passed over by the matcher).
bool CountableChar(int c) { return c > 0 && c < 256 && !IsSpaceOrTab(c) && ToUpper(c) == c && !(c >= 'A' && c <= 'Z'); }

}  // namespace

// Every node at the top level must match in turn, and the text is only ever
// consumed forward. A character takes exactly the bytes MatchCharAt compares;
// one of the default kind takes one byte equal to it once folded, which for a
// byte that is no letter is that byte itself. A word of identifier characters
// takes the leading word of the text, which as the word rules go begins with
// the node's first minLength characters, so it is no shorter than those (a
// word with no minimum may take nothing). Markers, parameters and optional
// clauses may take nothing.
void MatchDemandOf(const PatternNode* first, uint32_t* leastLength, uint8_t* ch, uint32_t* count) {
  uint32_t least = 0;
  uint32_t times[256] = {};
  for (const PatternNode* n = first; n; n = n->next) {
    switch (NodeKind(n)) {
      case PAT_CHAR: {
        const uint32_t value = n->value.ch;
        switch (value) {
          case TOK_ASSIGN: least += 2; break;
          case TOK_TRUE:
          case TOK_FALSE: least += 3; break;
          case TOK_OR: least += 4; break;
          case TOK_AND:
          case TOK_NOT: least += 5; break;
          default:
            least += 1;
            if (value < 256) ++times[value];
            break;
        }
        break;
      }
      case PAT_STRING: least += WordNodeTakes(n); break;
      default:
        break;
    }
  }
  *leastLength = least;
  *ch = 0;
  *count = 0;
  for (int c = 1; c < 256; ++c) {
    if (!CountableChar(c)) continue;
    if (times[c] > *count) {
      *ch = static_cast<uint8_t>(c);
      *count = times[c];
    }
  }
}

void MatchDemandWordOf(const PatternNode* first, const char** word, uint32_t* length) {
  *word = nullptr;
  *length = 0;
  for (const PatternNode* n = first ? first->next : nullptr; n; n = n->next) {
    if (NodeKind(n) != PAT_STRING) continue;
    const uint32_t taken = WordNodeTakes(n);
    if (taken > *length) {
      *word = n->value.text;
      *length = taken;
    }
  }
}

// Word nodes take their words at distinct places: each consumes its leading
// word, which holds at least the characters it takes, before the next node
// is matched. So a text holds the characters taken by every node of a group
// at as many places, at least. Nodes are grouped by those characters, in a
// few groups; a node beyond them is not counted, which only lowers a count.
void MatchDemandWordCountOf(const PatternNode* first, const char** word, uint32_t* length, uint32_t* times) {
  constexpr uint32_t GROUPS = 8;
  struct Group {
    const char* word;
    uint32_t length;
    uint32_t times;
  };
  Group groups[GROUPS] = {};
  uint32_t count = 0;
  for (const PatternNode* n = first; n; n = n->next) {
    if (NodeKind(n) != PAT_STRING) continue;
    const uint32_t taken = WordNodeTakes(n);
    if (taken == 0) continue;
    uint32_t i = 0;
    while (i < count && !(groups[i].length == taken && CompareFolded(groups[i].word, n->value.text, taken) == 0)) ++i;
    if (i == count) {
      if (count == GROUPS) continue;
      groups[count++] = Group{n->value.text, taken, 0};
    }
    ++groups[i].times;
  }
  *word = nullptr;
  *length = 0;
  *times = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (groups[i].times > *times) {
      *word = groups[i].word;
      *length = groups[i].length;
      *times = groups[i].times;
    }
  }
}

uint32_t MatchNeedsOf(const PatternNode* first, uint8_t* chars, uint32_t room) {
  uint32_t count = 0;
  bool measured = false;
  for (const PatternNode* n = first; n; n = n->next) {
    const uint16_t kind = NodeKind(n);
    if (kind == PAT_PARAM || kind == PAT_MARKER || kind == OPTION) measured = true;
    if (!measured || kind != PAT_CHAR) continue;
    // A special token is looked for by its first character: ":=" by ':', a
    // logical constant or operator by its dot.
    const uint32_t value = n->value.ch == TOK_ASSIGN ? ':' : n->value.ch > 255 ? '.' : n->value.ch;
    if (!CountableChar(static_cast<int>(value))) continue;
    const auto c = static_cast<uint8_t>(value);
    uint32_t i = 0;
    while (i < count && chars[i] != c) ++i;
    if (i == count && count < room) chars[count++] = c;
  }
  return count;
}

int MatchLeadingChars(PatternNode* first, const char** pos, PatternNode** rest, MatchReach* reach) {
  const char* p = *pos;
  PatternNode* n = first;
  // The steps of MatchSequenceIn for its character nodes, which capture nothing.
  while (n && NodeKind(n) == PAT_CHAR) {
    if (reach) reach->Read(p, 1);
    if (*p == '\0') return 0;
    if (IsSpaceOrTab(UChar(*p))) {
      ++p;
      continue;
    }
    if (reach) reach->Read(p, CHAR_NODE_READS);
    size_t length = CharNodeTakes(n, p);
    if (!length) return 0;
    p += length;
    n = n->next;
  }
  *pos = p;
  *rest = n;
  return 1;
}

int MatchSequence(PatternNode* first, const char** pos, int probe, MatchReach* reach) {
  MeasureMemo memo;
  return MatchSequenceIn(first, pos, probe, &memo, reach);
}

int ResumeProbe(const PatternNode* first, const char* runAt, const char* joinAt, const char** pos,
                MatchReach* reach) {
  FollowerMemo* scope = ScopeOfText(joinAt);
  if (!scope || !reach) return -1;
  FollowerMemo& m = *scope;
  // The place as SharedOptionRun looks it up.
  const auto distance = static_cast<uint32_t>(m.end - joinAt);
  const auto key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(first));
  const FollowerMemo::OptionPlace& place = m.optionPlaces[ScopeSlot(distance, key, FollowerMemo::OPTION_PLACES)];
  if (place.serial != m.serial || place.first != first || place.distance != distance) return -1;
  const FollowerMemo::OptionSweep& other = m.optionSweeps[place.sweep % FollowerMemo::OPTION_SWEEPS];
  if (other.serial != m.serial || other.id != place.sweep) return -1;
  // What the sweep from there read and found missing, as taking it up adds.
  SweepReads taken;
  taken.Add(place.read, place.endsFrom, Widened(place.endsBy), place.everything, place.windowed);
  AddSweep(reach, joinAt, taken, other);
  // The probe goes on after the run as MatchSequenceIn goes on: after the
  // whole run where it ended, or given back, after its first clause.
  PatternNode* n = const_cast<PatternNode*>(other.result ? other.next : first->next);
  const char* p = other.result ? m.end - other.endDistance : runAt;
  if (n) {
    MeasureMemo memo;
    if (!MatchSequenceIn(n, &p, 1, &memo, reach->everything ? nullptr : reach)) return 0;
  }
  *pos = p;
  return 1;
}

}  // namespace qvpp
