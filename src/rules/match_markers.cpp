// How much text each kind of match marker takes. Regular and list markers cut
// the text at their earliest follower and let the extent finders pick the
// expression in what is left; restricted markers compare the text with their
// word list; wild and word markers take the rest or the next blank-free run.
#include "rules/match_markers.h"

#include <cstring>

#include "api/context.h"
#include "exprscan/extent.h"
#include "exprscan/scan_state.h"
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
};
constexpr uint32_t WALK_STEPS_KEPT = 32;

// The text searched for followers. Its upper-case copy (in the follower
// buffer) and the first steps of the expression walk are made on first need
// and shared by every follower of one measurement.
struct FollowerText {
  const char* text;                // the text at the marker
  size_t length;                   // its length; shorter than a line buffer
  const char* upper = nullptr;     // upper-case copy, null until needed
  WalkStep steps[WALK_STEPS_KEPT]; // the walk's first steps, as far as measured
  uint32_t stepsKept = 0;          // steps filled
  MeasureMemo* memo = nullptr;     // steps known from the rest of the match, if any
};

const char* UpperOf(FollowerText& ft) {
  if (!ft.upper) {
    char* buf = Ctx().followerBuf;
    for (size_t i = 0; i < ft.length; ++i) buf[i] = static_cast<char>(ToUpper(UChar(ft.text[i])));
    buf[ft.length] = '\0';
    ft.upper = buf;
  }
  return ft.upper;
}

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

// First place of word (any case) in an upper-case text, or null.
const char* FindFolded(const char* upper, size_t length, const char* word) {
  size_t wordLength = strlen(word);
  if (wordLength > length) return nullptr;
  int first = ToUpper(UChar(word[0]));
  if (first == 0) return upper;
  for (size_t i = 0; i + wordLength <= length; ++i) {
    if (UChar(upper[i]) != first) continue;
    size_t j = 1;
    while (j < wordLength && UChar(upper[i + j]) == ToUpper(UChar(word[j]))) ++j;
    if (j == wordLength) return upper + i;
  }
  return nullptr;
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

// Only the first occurrence counts: one inside quotes hides any later one.
const char* WordOutsideQuotes(FollowerText& ft, const char* word) {
  const char* upper = UpperOf(ft);
  const char* at = FindFolded(upper, ft.length, word);
  if (!at || InsideQuotesAt(upper, static_cast<size_t>(at - upper))) return nullptr;
  return ft.text + (at - upper);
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
    at = WordOutsideQuotes(ft, special);
    if (!at && value == TOK_TRUE) at = WordOutsideQuotes(ft, ".Y.");
    if (!at && value == TOK_FALSE) at = WordOutsideQuotes(ft, ".N.");
  } else if (value < 256) {
    at = static_cast<const char*>(memchr(ft.text, static_cast<int>(value), ft.length));
  }
  if (!at) return 0;
  *distance = static_cast<size_t>(at - ft.text);
  return 1;
}

const MeasureMemo::Step* RecallStep(const MeasureMemo* memo, const char* place) {
  for (uint32_t i = 0; i < memo->stepsUsed; ++i)
    if (memo->steps[i].place == place) return &memo->steps[i];
  return nullptr;
}

void RememberStep(MeasureMemo* memo, const MeasureMemo::Step& step) {
  uint32_t slot =
      memo->stepsUsed < MeasureMemo::STEPS ? memo->stepsUsed++ : memo->stepsNext++ % MeasureMemo::STEPS;
  memo->steps[slot] = step;
}

// Step number index of the walk: skip blanks, measure one expression, go on
// after it. Steps past the kept ones are found again every time.
WalkStep StepAt(FollowerText& ft, uint32_t index, const WalkStep& previous) {
  if (index < ft.stepsKept) return ft.steps[index];
  size_t place = index == 0 ? 0 : previous.offset + previous.length;
  while (IsBlank(UChar(ft.text[place]))) ++place;
  WalkStep step{static_cast<uint32_t>(place), 0, 0};
  if (const MeasureMemo::Step* known = ft.memo ? RecallStep(ft.memo, ft.text + place) : nullptr) {
    step.length = known->length;
    step.leading = known->leading;
  } else {
    char measured[FOLLOWER_MEASURE_SIZE + 1];
    FindExpressionEnd(ft.text + place, measured, FOLLOWER_MEASURE_SIZE, &step.length);
    if (step.length) step.leading = static_cast<uint32_t>(LeadingWordLength(measured));
    if (ft.memo) RememberStep(ft.memo, {ft.text + place, step.length, step.leading});
  }
  if (index == ft.stepsKept && index < WALK_STEPS_KEPT) ft.steps[ft.stepsKept++] = step;
  return step;
}

// A follower word counts only where an expression of the text begins with it
// as a whole word, so words inside strings or beyond a "," never cut. The
// expression must begin with the word, compared ignoring case over the longer
// of the word and the expression's leading word: that is, its leading word is
// no longer than the word and its first characters spell the word.
int FindWordFollower(FollowerText& ft, const char* word, size_t* distance) {
  if (!FindFolded(UpperOf(ft), ft.length, word)) return 0;
  size_t wordLength = strlen(word);
  WalkStep step{0, 0, 0};
  for (uint32_t index = 0;; ++index) {
    step = StepAt(ft, index, step);
    if (step.length == 0) return 0;
    if (step.leading <= wordLength && wordLength <= step.length &&
        EqualFolded(ft.text + step.offset, word, wordLength)) {
      *distance = step.offset;
      return 1;
    }
  }
}

// A restricted marker as a follower: the first of its words found outside
// quotes must be a whole word of the text (the blank-free run around it).
int FindRestrictedFollower(FollowerText& ft, const Marker* marker, size_t* distance) {
  if (!marker->words) return 0;
  const char* place = nullptr;
  const char* candidate = nullptr;
  size_t candidateLength = 0;
  for (const PatternNode* w = marker->words->first; w; w = w->next) {
    if (NodeKind(w) != PAT_PARAM) continue;
    const char* at = WordOutsideQuotes(ft, w->value.text);
    if (!at) continue;
    place = at;
    const char* start = at;
    while (start > ft.text && IsIdentChar(UChar(start[-1]))) --start;
    const char* stop = start;
    while (*stop && !IsBlank(UChar(*stop))) ++stop;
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
  return true;
}

// MeasureMarkerText without the memo.
int Measure(PatternList* follow, const char* text, char* dest, uint32_t capacity, uint32_t* count,
            MeasureVariant variant, MeasureMemo* memo) {
  size_t length = strlen(text);
  *count = static_cast<uint32_t>(length);
  if (capacity <= length || length >= LINE_BUFFER_SIZE) return 0;

  const char* measured = text;
  size_t measuredLength = length;
  if (follow->first) {
    FollowerText ft;
    ft.text = text;
    ft.length = length;
    ft.memo = memo;
    bool found = false;
    size_t nearest = 0;
    for (const PatternNode* x = follow->first; x; x = x->next) {
      size_t d = 0;
      if (!FindFollowerIn(ft, x, &d)) continue;
      if (d == 0) return 0;  // a follower right here: the marker would be empty
      if (!found || d < nearest) nearest = d;
      found = true;
    }
    if (found && nearest < length) {
      char* cut = Ctx().cutBuf;
      memcpy(cut, text, nearest);
      cut[nearest] = '\0';
      measured = cut;
      measuredLength = nearest;
    }
  }
  // An empty extent of a text too long to measure says nothing about the
  // text; the marker then takes nothing (a list ends) rather than an empty item.
  if (measuredLength > MEASURABLE_LENGTH) return 0;
  // The measured text is shorter than capacity, so one byte is left for the
  // terminator the extent finders write after it.
  if (variant == MEASURE_EXPRESSION)
    FindExpressionEnd(measured, dest, capacity - 1, count);
  else
    FindListElementEnd(measured, dest, capacity - 1, count);
  return 1;
}

const MeasureMemo::Entry* Recall(const MeasureMemo* memo, const PatternList* follow, const char* text,
                                 MeasureVariant variant) {
  for (uint32_t i = 0; i < memo->used; ++i) {
    const MeasureMemo::Entry& e = memo->entries[i];
    if (e.follow == follow && e.text == text && e.variant == variant) return &e;
  }
  return nullptr;
}

void Remember(MeasureMemo* memo, const MeasureMemo::Entry& entry) {
  uint32_t slot = memo->used < MeasureMemo::SIZE ? memo->used++ : memo->next++ % MeasureMemo::SIZE;
  memo->entries[slot] = entry;
}

void TrimTrailingBlanks(char* text) {
  size_t n = strlen(text);
  while (n > 1 && IsBlank(UChar(text[n - 1]))) --n;
  text[n] = '\0';
}

}  // namespace

int InsideQuotes(const char* text, const char* pos) {
  if (!text || !pos || pos < text) return 0;
  return InsideQuotesAt(text, static_cast<size_t>(pos - text));
}

const char* FindWordOutsideQuotes(const char* text, const char* word) {
  FollowerText ft;
  if (!text || !word || !MakeFollowerText(text, &ft)) return nullptr;
  return WordOutsideQuotes(ft, word);
}

int FindFollower(const char* text, const PatternNode* follower, const char** where) {
  FollowerText ft;
  if (!text || !follower || !MakeFollowerText(text, &ft)) return 0;
  size_t distance = 0;
  if (!FindFollowerIn(ft, follower, &distance)) return 0;
  if (where) *where = text + distance;
  return 1;
}

int MeasureMarkerText(PatternList* follow, const char* text, char* dest, uint32_t capacity,
                      uint32_t* count, MeasureVariant variant, MeasureMemo* memo) {
  if (!follow || !text || !dest || !count) return 0;
  if (!memo) return Measure(follow, text, dest, capacity, count, variant, nullptr);
  if (const MeasureMemo::Entry* known = Recall(memo, follow, text, variant)) {
    *count = known->count;
    if (known->result) {
      memcpy(dest, text, known->count);
      dest[known->count] = '\0';
    }
    return known->result;
  }
  int result = Measure(follow, text, dest, capacity, count, variant, memo);
  Remember(memo, {follow, text, *count, static_cast<int8_t>(variant), static_cast<int8_t>(result)});
  return result;
}

int MatchRestrictedWords(PatternList* words, const char* text, char* dest, uint32_t capacity,
                         uint32_t* count, int abbreviate) {
  if (!words || !text || !dest || !count) return 0;
  *count = 0;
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
    size_t wordLength = strlen(word);
    size_t leading = static_cast<size_t>(LeadingWordLength(q));
    size_t n;
    if (abbreviate)
      n = leading < 4 ? wordLength : leading;
    else
      n = wordLength > leading ? wordLength : leading;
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

int MatchMarkerIn(Marker* marker, PatternNode* node, const char** pos, int probe, MeasureMemo* memo) {
  if (!marker || !pos || !*pos) return 0;
  Context& ctx = Ctx();
  const char* p = *pos;
  const char* end = p + strlen(p);
  char* buf = ctx.markerBuf;
  buf[0] = '\0';
  PatternList* captures = nullptr;
  if (!probe && node) {
    captures = EnsureCaptureList(node);
  }

  switch (marker->type) {
    case MM_REGULAR: {
      uint32_t n = 0;
      if (!MeasureMarkerText(marker->follow, p, buf, LINE_BUFFER_SIZE, &n, MEASURE_ELEMENT, memo) || n == 0)
        return 0;
      p += n;
      if (captures) ListAppendText(captures, PAT_STRING, buf);
      break;
    }
    case MM_LIST: {
      char* list = ctx.listBuf;
      uint32_t listRoom = LINE_BUFFER_SIZE;
      list[0] = '\0';
      if (captures) ListAppendText(captures, PAT_LIST, "");
      for (;;) {
        buf[0] = '\0';
        while (p < end && IsSpaceOrTab(UChar(*p))) ++p;
        uint32_t n = 0;
        if (!MeasureMarkerText(marker->follow, p, buf, LINE_BUFFER_SIZE, &n, MEASURE_EXPRESSION, memo)) break;
        p += n;
        if (captures) {
          ListAppendText(captures, PAT_STRING, buf);
          AppendText(list, buf, &listRoom);
        }
        while (p < end && IsSpaceOrTab(UChar(*p))) ++p;
        if (*p != ',') break;
        ++p;
        if (captures) {
          ListAppendText(captures, PAT_STRING, ",");
          AppendChar(list, ',', &listRoom);
        }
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
      if (!MatchRestrictedWords(marker->words, p, buf, LINE_BUFFER_SIZE, &n, abbreviate)) return 0;
      p += n;
      if (buf[0] == '&') {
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
      if (captures) {
        uint32_t room = LINE_BUFFER_SIZE;
        AppendChars(buf, p, static_cast<uint32_t>(end - p), &room);
        TrimTrailingBlanks(buf);
        ListAppendText(captures, PAT_STRING, buf);
      }
      p = end;
      break;
    }
    case MM_WORD: {
      const char* stop = p;
      while (stop < end && !IsBlank(UChar(*stop))) ++stop;
      if (captures) {
        uint32_t room = LINE_BUFFER_SIZE;
        AppendChars(buf, p, static_cast<uint32_t>(stop - p), &room);
        ListAppendText(captures, PAT_STRING, buf);
      }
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
