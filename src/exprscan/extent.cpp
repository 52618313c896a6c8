// Extent finders: the parse runs over the text with ";" after it, and the
// start of the token it stopped at is where the expression ends. The scanner
// reads the caller's text in place, as far as the parse goes.
#include "exprscan/extent.h"

#include <cstring>
#include <utility>

#include "api/context.h"
#include "exprscan/expr_scanner.h"
#include "exprscan/scan_state.h"
#include "text/char_class.h"

namespace qvpp {

namespace {

ExprScanState& Scan() { return Ctx().scan; }

// Length of text, or SCAN_TEXT_MAX + 1 for any longer one; the rest of a
// longer text is not read.
size_t FitLength(const char* text) { return strnlen(text, SCAN_TEXT_MAX + 1); }

// Points the scanner at the first length characters of text with ";" after
// them, as if the scan buffer held them. A text longer than SCAN_TEXT_MAX
// would not fit it and is not measured at all (the finders check): cutting it
// would let a marker capture a cut expression, so the extent is empty instead
// and a marker that needs one fails.
void LoadText(const char* text, size_t length) {
  BeginScanOf(text, static_cast<uint32_t>(length), static_cast<uint32_t>(length + 1));
}

// End moved back over the blanks before it in text (never over the first character).
uint32_t DropBlanksIn(const char* text, uint32_t end) {
  while (end > 1 && IsBlank(UChar(text[end - 1]))) --end;
  return end;
}

uint32_t DropBlanks(uint32_t end) { return DropBlanksIn(Scan().source, end); }

// Copies the prefix of the text up to end, blanks before it dropped, at most
// capacity characters.
void CopyExtent(uint32_t end, char* out, uint32_t capacity, uint32_t* count) {
  const char* source = Scan().source;
  end = DropBlanks(end);
  uint32_t n = end < capacity ? end : capacity;
  if (out) {
    std::memcpy(out, source, n);
    out[n] = '\0';
  }
  *count = n;
}

// Measurements repeat: the follower walks of markers tried at many tokens of
// one line cross the same expressions, every pass over a line measures again
// the text it left unchanged, and included files repeat theirs. A parse
// depends only on the characters the scanner read or looked at, and on the
// end of the text when it got that far, so a memo holds those characters and
// is used wherever they are found again.
uint64_t Mix(uint64_t h) {
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return h | 1;  // 0 marks an empty entry
}

// Leading characters of the key of the given level: where the scanner's reads
// end (ScanReadEnd), which is where most parses stop depending on the text.
constexpr uint32_t KeyChars(uint32_t level) { return ScanReadEnd(level); }

// The level an entry keeping kept characters is filed at: the deepest whose
// characters it all depends on (the first when it keeps fewer than that,
// which only a text shorter than the first read does).
uint32_t LevelOf(uint32_t kept) {
  uint32_t level = 0;
  while (level + 1 < EXTENT_KEY_LEVELS && KeyChars(level + 1) <= kept) ++level;
  return level;
}

// The keys of a text measured the given way: of its first KeyChars(level)
// characters (all of them when it is shorter), each level's hash going on
// from the one before. Four lanes of eight characters at a time (independent
// multiplications), then a short text's rest eight and one at a time.
class TextKeys {
 public:
  TextKeys(const char* text, uint32_t length, int element) : text_(text), length_(length) {
    for (uint64_t& h : lanes_) h = 0xCBF29CE484222325ull ^ static_cast<uint64_t>(element);
  }

  uint64_t At(uint32_t level) {
    for (; levels_ <= level; ++levels_) {
      const uint32_t n = length_ < KeyChars(levels_) ? length_ : KeyChars(levels_);
      uint32_t i = hashed_;
      for (; i + 32 <= n; i += 32)
        for (uint32_t k = 0; k < 4; ++k) Step(&lanes_[k], Word(i + 8 * k));
      for (; i + 8 <= n; i += 8) Step(&lanes_[0], Word(i));
      for (; i < n; ++i) lanes_[0] = (lanes_[0] ^ UChar(text_[i])) * 0x100000001B3ull;
      hashed_ = n;
      uint64_t h = lanes_[0];
      for (uint32_t k = 1; k < 4; ++k) Step(&h, lanes_[k]);
      keys_[levels_] = Mix(h);
    }
    return keys_[level];
  }

  const char* text() const { return text_; }
  uint32_t length() const { return length_; }

 private:
  uint64_t Word(uint32_t at) const {
    uint64_t word;
    std::memcpy(&word, text_ + at, sizeof word);
    return word;
  }
  static void Step(uint64_t* h, uint64_t word) {
    *h = (*h ^ word) * 0x9E3779B97F4A7C15ull;
    *h ^= *h >> 32;
  }

  const char* text_;
  uint32_t length_;
  uint64_t lanes_[4];
  uint32_t hashed_ = 0;  // characters hashed so far
  uint32_t levels_ = 0;  // keys made so far
  uint64_t keys_[EXTENT_KEY_LEVELS];
};

// The key of an entry that depended on the end of its text: its first key and its length.
uint64_t LengthKey(uint64_t key, uint32_t length) { return Mix(key + (length + 1) * 0x9E3779B97F4A7C15ull); }

ExtentMemoEntry* SetOf(uint64_t key) {
  return &Scan().extentMemo[(key >> 40) % EXTENT_MEMO_SETS * EXTENT_MEMO_WAYS];
}

// Characters an entry keeps: those it depended on, within the text.
uint32_t KeptOf(const ExtentMemoEntry& e) { return e.seen < e.length ? e.seen : e.length; }

// Whether later writes to the ring left the characters written at at as they were.
bool Intact(uint64_t at) { return Scan().extentRingAt <= at + EXTENT_RING_SIZE; }

// The hint kept for texts of this first key (shared with others).
ExtentDepthHint& HintOf(uint64_t first) { return Scan().extentDepth[(first >> 40) % EXTENT_MEMO_SETS]; }

// The levels past the first that entries of texts of this first key were
// filed at, while the ring still holds the last of them; none else.
uint32_t DeeperLevels(uint64_t first) {
  const ExtentDepthHint& hint = HintOf(first);
  return hint.first == first && Intact(hint.at) ? hint.levels : 0;
}

const ExtentMemoEntry* Probe(uint64_t key, const char* text, uint32_t length, int element) {
  const ExprScanState& s = Scan();
  const ExtentMemoEntry* set = SetOf(key);
  for (uint32_t w = 0; w < EXTENT_MEMO_WAYS; ++w) {
    const ExtentMemoEntry& e = set[w];
    if (e.key != key || e.element != element) continue;
    if (e.seen > e.length ? e.length != length : e.seen > length) continue;
    if (!Intact(e.at)) continue;
    if (e.lack != NO_LACK && (e.lack > length || std::memchr(text + e.lack, ']', length - e.lack))) continue;
    // Texts alike at their start (they share the key) differ most often at their end: that is compared first.
    const char* kept = s.extentRing + e.at % EXTENT_RING_SIZE;
    const uint32_t n = KeptOf(e);
    const uint32_t tail = n < 8 ? n : 8;
    if (std::memcmp(kept + n - tail, text + n - tail, tail) != 0 || std::memcmp(kept, text, n - tail) != 0) continue;
    return &e;
  }
  return nullptr;
}

// The earlier measurement of the text that holds for it, if one is kept. An
// entry that depended on the text's end is under the first key and the
// length; any other under the key of its level, which the text reaches if
// the entry holds for it, and past the first level only where entries of
// texts starting alike were filed.
const ExtentMemoEntry* RecallExtent(TextKeys& keys, int element) {
  const char* text = keys.text();
  const uint32_t length = keys.length();
  const uint64_t first = keys.At(0);
  if (const ExtentMemoEntry* e = Probe(first, text, length, element)) return e;
  if (const ExtentMemoEntry* e = Probe(LengthKey(first, length), text, length, element)) return e;
  const uint32_t whole = LevelOf(length);
  uint32_t levels = DeeperLevels(first);
  for (uint32_t level = 1; level <= whole && (levels >> level) != 0; ++level) {
    if ((levels >> level & 1) == 0) continue;
    if (const ExtentMemoEntry* e = Probe(keys.At(level), text, length, element)) return e;
  }
  return nullptr;
}

// Files entry under key, in an empty or overwritten way of its set if there is one.
void File(ExtentMemoEntry entry, uint64_t key) {
  ExprScanState& s = Scan();
  ExtentMemoEntry* set = SetOf(key);
  uint32_t way = s.extentVictim++ % EXTENT_MEMO_WAYS;
  for (uint32_t w = 0; w < EXTENT_MEMO_WAYS; ++w) {
    if (set[w].key == 0 || !Intact(set[w].at)) {
      way = w;
      break;
    }
  }
  entry.key = key;
  set[way] = entry;
}

// Records an extent with the characters it depended on: under the first key
// and the length when they reach the text's end, else under the key of the
// level they reach.
void RememberExtent(TextKeys& keys, uint32_t end, uint32_t seen, int element, uint32_t opener = NO_GROUP,
                    uint32_t lack = NO_LACK) {
  ExprScanState& s = Scan();
  const uint32_t length = keys.length();
  ExtentMemoEntry entry{0, 0, seen, length, end, element, opener, lack};
  const uint32_t kept = KeptOf(entry);
  // The characters are written in one piece: a piece that would run past the
  // end of the ring starts again at its beginning.
  const uint32_t offset = static_cast<uint32_t>(s.extentRingAt % EXTENT_RING_SIZE);
  if (offset + kept > EXTENT_RING_SIZE) s.extentRingAt += EXTENT_RING_SIZE - offset;
  entry.at = s.extentRingAt;
  std::memcpy(s.extentRing + s.extentRingAt % EXTENT_RING_SIZE, keys.text(), kept);
  s.extentRingAt += kept;
  const uint64_t first = keys.At(0);
  if (seen > length) {
    File(entry, LengthKey(first, length));
    return;
  }
  const uint32_t level = LevelOf(kept);
  File(entry, keys.At(level));
  if (level > 0) {
    const uint32_t levels = DeeperLevels(first);
    HintOf(first) = ExtentDepthHint{first, entry.at, levels | 1u << level};
  }
}

void Empty(char* out, uint32_t* count) {
  if (out) out[0] = '\0';
  *count = 0;
}

int CloserOf(int c) {
  switch (c) {
    case '(': return ')';
    case '{': return '}';
    case '[': return ']';
    case '<': return '>';
    default: return 0;
  }
}

// Does text (length characters) end with the group scope's text?
bool InGroupScope(const char* text, uint32_t length) {
  const ExprScanState& s = Scan();
  return s.groupScope && text >= s.groupScope && text + length == s.groupScope + s.groupScopeLength;
}

// The slot of the group scope's searches for c, a closer or ";", or -1.
int GroupSlot(int c) {
  static constexpr char SLOTS[] = ")}]>;";
  const void* at = c ? std::memchr(SLOTS, c, sizeof SLOTS - 1) : nullptr;
  return at ? static_cast<int>(static_cast<const char*>(at) - SLOTS) : -1;
}

// The first c at or after offset at (< length) of text, or length for none.
// Of a text in the group scope (slot not -1), a search of the scope for c
// that began at or before at serves while what it found lies at or after at.
uint32_t NextOf(const char* text, uint32_t length, uint32_t at, int c, int slot) {
  ExprScanState& s = Scan();
  const uint32_t base = slot >= 0 ? static_cast<uint32_t>(text - s.groupScope) : 0;
  if (slot >= 0 && s.groupFrom[slot] <= base + at && s.groupAt[slot] >= base + at) return s.groupAt[slot] - base;
  const void* next = std::memchr(text + at, c, length - at);
  const uint32_t found = next ? static_cast<uint32_t>(static_cast<const char*>(next) - text) : length;
  if (slot >= 0) {
    s.groupFrom[slot] = base + at;
    s.groupAt[slot] = base + found;
  }
  return found;
}

// The end of a list element of text (length characters) whose expression
// the parse, which depended on the characters before parsed, left before the
// opener at opener: just past the group's first closer (nesting is not
// counted), or at the ";" or the end met before it. *seen becomes what the
// element depended on, *taken the group when that has a gap.
uint32_t GroupEnd(const char* text, uint32_t length, uint32_t opener, uint32_t parsed, uint32_t* seen,
                  ElementGroup* taken) {
  const int closer = CloserOf(UChar(text[opener]));
  const uint32_t before = parsed > opener + 1 ? parsed : opener + 1;
  uint32_t at = opener;
  if (at < length) {
    // The first of the closer, a ";" and a NUL (a text that ends with the
    // group scope's holds none before its end).
    const bool scoped = InGroupScope(text, length);
    const uint32_t stop = NextOf(text, length, at, closer, scoped ? GroupSlot(closer) : -1);
    const uint32_t semicolon = NextOf(text, length, at, ';', scoped ? GroupSlot(';') : -1);
    at = stop < semicolon ? stop : semicolon;
    if (!scoped) {
      if (const void* nul = std::memchr(text + opener, 0, at - opener))
        at = static_cast<uint32_t>(static_cast<const char*>(nul) - text);
    }
  }
  // What it looked at, the end of the text too when it got there.
  *seen = at + 1 > parsed ? at + 1 : parsed;
  *taken = ElementGroup{};
  const uint32_t end = at < length && UChar(text[at]) == closer ? at + 1 : at;
  if (UChar(text[end - 1]) == closer) {
    // Closed: what lies between the parse and the closer was only searched.
    if (before < end - 1) *taken = ElementGroup{opener, before, end - 1, static_cast<uint8_t>(closer)};
  } else if (end == length) {
    // Run to the end without meeting the closer.
    *taken = ElementGroup{opener, before, NO_GROUP, static_cast<uint8_t>(closer)};
  } else if (UChar(text[at]) == ';' && before < at) {
    // Stopped at a ";": so was what lies between the parse and it.
    *taken = ElementGroup{opener, before, at, static_cast<uint8_t>(closer)};
  }
  return end;
}

// After the first parse of a list element over the tail of the group scope's
// text from base on (length characters), which failed at a token: what the
// parses over later tails need of it (KnownOpenAt).
void NoteOpenBrackets(uint32_t base) {
  ExprScanState& s = Scan();
  const uint32_t failed = s.markCount - 1;  // the mark of the token it failed at
  s.openFrom = base;
  s.openFailStart = base + s.tokenStart;
  s.openFailEnd = base + s.tokenEnd;
  s.openFailReach = base + s.reach;
  s.openFailCode = s.lastCode;
  s.openSeen = base + s.seen;
  s.openLack = s.bracketLack == NO_LACK ? NO_LACK : base + s.bracketLack;
  s.openUnsafe = 0;
  // Every ")", "}" and "]" up to the failed token's end, in order: the next
  // of each is looked for past the last one taken (a long text holds few).
  const uint32_t end = s.tokenEnd < s.sourceLength ? s.tokenEnd : s.sourceLength;
  static constexpr char kClosers[3] = {')', '}', ']'};
  uint32_t next[3];
  const auto find = [&](int j, uint32_t from) {
    const void* at = from < end ? std::memchr(s.source + from, kClosers[j], end - from) : nullptr;
    next[j] = at ? static_cast<uint32_t>(static_cast<const char*>(at) - s.source) : end;
  };
  for (int j = 0; j < 3; ++j) find(j, 0);
  uint32_t k = 0;
  for (;;) {
    const int j = next[0] <= next[1] && next[0] <= next[2] ? 0 : (next[1] <= next[2] ? 1 : 2);
    const uint32_t i = next[j];
    if (i >= end) break;
    while (s.marks[k].end <= i) ++k;  // the token i belongs to
    const ScanMark& m = s.marks[k];
    if (m.code != kClosers[j] || m.end != i + 1 || m.reach != i + 1) s.openUnsafe = base + i + 1;
    find(j, i + 1);
  }
  // Walked back: an opener stays open when no later token taken ends below its depth.
  uint32_t n = 0;
  int32_t lowest = INT32_MAX;
  for (k = failed; k-- > 0;) {
    const ScanMark& m = s.marks[k];
    if (OpenerAlone(m) && m.depth <= lowest)
      s.open[n++] = OpenBracket{base + m.end, s.parserState[k], s.parserStack[k]};
    if (m.depth < lowest) lowest = m.depth;
  }
  for (uint32_t i = 0; i < n / 2; ++i) std::swap(s.open[i], s.open[n - 1 - i]);
  s.openCount = n;
}

// What a parse over the tail from base on (length characters) depended on
// at most when it read as far as the one noted, which depended on the scope's
// text up to seen: as far as the scanner's read that reaches there goes, or
// the end.
uint32_t SeenAsNoted(uint32_t base, uint32_t length, uint32_t seen) {
  const uint32_t at = seen - base;
  if (at > length) return at;
  uint32_t read = 0;
  while (ScanReadEnd(read) < at) ++read;
  return ScanReadEnd(read) < length + 1 ? ScanReadEnd(read) : length + 1;
}

// Tells a finder's caller what the measurement depended on: the leading
// characters seen, and, when the caller takes it apart (lack), the offset
// from which it relied on no "]" up to the end; else that counts as the end.
void TellSeen(uint32_t length, uint32_t seenHere, uint32_t lackHere, uint32_t* seen, uint32_t* lack) {
  if (lack) {
    *lack = lackHere;
  } else if (lackHere != NO_LACK && seenHere < length + 1) {
    seenHere = length + 1;
  }
  if (seen) *seen = seenHere;
}

// Tells a list element's caller what its measurement found: the element
// ends at end; it depended on the characters seen, or when it took a group
// with a gap (its opener open) on those the parse did (seen) and the group
// searched in text; and on no "]" from lackHere on. A caller that takes the
// group cannot also be told of that: the parse then counts as having read
// all. Returns end.
uint32_t TellElement(const char* text, uint32_t length, uint32_t end, uint32_t seenHere, uint32_t open,
                     uint32_t lackHere, uint32_t* seen, ElementGroup* group, uint32_t* lack) {
  ElementGroup taken;
  if (open != NO_GROUP) {
    if (group && lackHere != NO_LACK) {
      lackHere = NO_LACK;
      seenHere = length + 1;
    }
    end = DropBlanksIn(text, GroupEnd(text, length, open, seenHere, &seenHere, &taken));
  }
  if (group) *group = taken;
  TellSeen(length, seenHere, lackHere, seen, lack);
  return end;
}

// Forgets the searches for logical operators.
void ForgetOperators(ExprScanState& s) {
  for (int k = 0; k < 3; ++k) {
    s.operatorFrom[k] = UINT32_MAX;
    s.operatorTo[k] = 0;
    s.operatorAt[k] = 0;
  }
}

}  // namespace

void SetGroupScope(const char* text, uint32_t length) {
  ExprScanState& s = Scan();
  s.groupScope = text;
  s.groupScopeLength = length;
  for (uint32_t k = 0; k < 5; ++k) {
    s.groupFrom[k] = UINT32_MAX;
    s.groupAt[k] = 0;
  }
  s.openFrom = UINT32_MAX;
  s.openCount = 0;
  ForgetOperators(s);
  s.operatorScoped = 0;
}

void BeginScan(uint32_t limit) { BeginScanOf(Scan().buffer, limit, limit); }

void BeginScanOf(const char* source, uint32_t sourceLength, uint32_t limit) {
  ExprScanState& s = Scan();
  s.source = source;
  s.sourceLength = sourceLength;
  s.cursor = 0;
  s.limit = limit;
  s.tokenStart = 0;
  s.tokenEnd = 0;
  s.reach = 0;
  s.pathRunEnd = 0;
  for (int k = 0; k < 3; ++k) {
    s.closerFrom[k] = UINT32_MAX;
    s.closerAt[k] = 0;
  }
  const bool scoped = s.groupScope && source >= s.groupScope &&
                      source + sourceLength <= s.groupScope + s.groupScopeLength;
  if (!scoped || !s.operatorScoped) ForgetOperators(s);
  s.operatorScoped = scoped ? 1 : 0;
  s.operatorBase = scoped ? static_cast<uint32_t>(source - s.groupScope) : 0;
  s.seen = 0;
  s.bracketLack = NO_LACK;
  s.recording = 1;
  s.depth = 0;
  s.markCount = 0;
  s.openArmed = 0;
  s.openStop = 0;
  for (uint32_t& within : s.runWithin) within = 0;
  ResetScanner();
}

uint32_t ScanExprText(const char* text, ExprToken* tokens, uint32_t max) {
  size_t length = FitLength(text);
  if (length > SCAN_TEXT_MAX) return 0;
  ExprScanState& s = Scan();
  BeginScanOf(text, static_cast<uint32_t>(length), static_cast<uint32_t>(length));
  uint32_t n = 0;
  while (n < max) {
    int code = NextExprToken();
    if (code == TOK_END) break;
    tokens[n++] = ExprToken{code, s.tokenStart, s.tokenEnd};
  }
  return n;
}

namespace {

// Tells from the marks of the measurement's first parse which cuts of the
// text cannot parse, so that they need no parse of their own. Cut at c (its
// first c characters, then ";"), the text scans like the whole text up to
// every token whose matches all ended by c: those matches lie in unchanged
// characters, and none grows longer in the cut text, since a match holding
// the ";" would be a quoted or bracketed string whose closer must follow it.
// The parser, handed the same tokens, takes them the same way. With the
// first k tokens kept (the k-th reaching no further than c):
// - Brackets pair up in every expression, as each production that opens one
//   closes it. So the tokens after the k must close the depth left open; they
//   lie between the k-th token's end and c, and a closing token is its one
//   character: with fewer ")", "}" and "]" there than the depth, no parse.
// - With only spaces and tabs in between (and the scanner not in a bracket
//   string, where they are tokens), the parser gets the k tokens and the end
//   token, whatever c is: one failed parse settles all such cuts. And none
//   parses when the k-th token is one no expression ends with (an operator,
//   an opener, a separator: see EndsExpression).
// - With the k tokens all those before the token the parse failed at, and c
//   inside that token, a name (identifier, macro or path word) that starts
//   with a letter or "_": its first characters scan as a name too, which the
//   parser, in the same state, turns down the same way. The three kinds of
//   name stand side by side wherever the grammar has one, so the parser takes
//   each the same way. Only NIL and CONTEXT.PARAMLIST start like a name and
//   are not one of the three: of a name starting with either, only the cuts
//   in its leading run of identifier characters count, which scan as an
//   identifier (and its first characters spell NIL only when they are NIL).
//   A dotted word that starts with a digit, "$" or "?" (a path word, or the
//   identifier cut off one) scans as a name only once c lies beyond its
//   first ".": its first characters then hold a "." too and are the dotted
//   word's whole match, as nothing starting there takes in a "." and more.
//   The same for such a word, a backslash and a path after it: beyond the
//   backslash the path rule matches the first characters whole, the run
//   before it being followed by the backslash there too. So for any path
//   word of path characters, a backslash and path characters (one without a
//   dot, starting with "$", a digit, "?", "*" or the backslash, too): no
//   rule before the path rules matches a text holding a backslash but the one
//   with ":\", which the word lacks, so beyond the backslash its first
//   characters are a path word, scanned in the same state. And a macro that
//   starts with "&" scans as a macro once c lies beyond the character after
//   the "&": only the macro rules match at "&" and more than the "&" alone.
//   Likewise a number of digits only: its first characters scan as such a
//   number, which the parser turns down as it did the whole.
// - With the k tokens all those before that name, and the name the part of a
//   dotted word before a logical operator (the word's match ran on over the
//   whole dotted run and was cut back), c beyond the operator and within the
//   run: the cut text's match there is the run up to c, as no rule's match
//   at a letter takes in the ";" and nothing earlier in the rules matches a
//   dotted text holding an operator, and it is cut back before the same
//   operator, since those looked for first are in no part of the run. So the
//   same name reaches the parser, which turns it down again. No backslash
//   lies in the run, so the path rules that need one match in no state.
// - The same when the parse failed at that logical operator, right after the
//   name: the cut text hands the parser the same name and, the operator's
//   match being whole and no longer (no rule's match at a "." takes in more
//   of a run without a backslash), the same operator, which it turns down
//   again. The run may then start with any character the dotted word's
//   rule starts with: none of the rules matching at a digit, "$" or "?"
//   takes in a logical operator, so they match less than the dotted word.
class ShrinkGuide {
 public:
  // failedMarked: the last of the marks is the token the parse failed at.
  ShrinkGuide(ExprScanState& s, bool failedMarked) : s_(s), kept_(s.markCount) {
    const uint32_t length = s.limit - 1;  // the text, without its ";"
    const bool name = s.lastCode == TOK_IDENT || s.lastCode == TOK_MACRO || s.lastCode == TOK_PATHWORD;
    const bool marked = failedMarked && s.markCount > 0 && s.markCount < SCAN_TOKENS_MAX && s.tokenEnd <= length;
    const int first = marked ? UChar(s.source[s.tokenStart]) : 0;
    if (marked && name && IsIdentStart(first)) {
      FailedAt(s.tokenStart);
      bool plain = true;
      for (uint32_t i = failStart_; i < failEnd_; ++i) plain = plain && IsIdentChar(UChar(s.source[i]));
      if (!plain && (Starts("NIL") || Starts("CONTEXT."))) {
        // Only the identifier its first characters spell scans as one.
        uint32_t end = failStart_;
        while (IsIdentChar(UChar(s.source[end]))) ++end;
        cutsUpTo_ = end;
      }
      if (plain) FindRunBefore(length);
      if (s.lastCode == TOK_IDENT) FindDottedRun(length);
    } else if (marked && s.lastCode == TOK_NUMBER && DigitsAt(s.tokenStart, s.tokenEnd)) {
      FailedAt(s.tokenStart);
    } else if (marked && s.lastCode == TOK_MACRO && first == '&') {
      FailedAt(s.tokenStart + 1);
    } else if (marked && name && IsDottedStart(first) && DottedWordAt(s.tokenStart, s.tokenEnd)) {
      FailedAt(FirstDot(s.tokenStart));
      if (s.lastCode == TOK_IDENT) FindDottedRun(length);
    } else if (uint32_t slash = 0; marked && s.lastCode == TOK_PATHWORD && PathAt(s.tokenStart, s.tokenEnd, &slash)) {
      FailedAt(slash);
    } else if (marked && (s.lastCode == TOK_NOT || s.lastCode == TOK_AND || s.lastCode == TOK_OR) &&
               s.markCount > 1 && s.marks[s.markCount - 2].code == TOK_IDENT &&
               s.marks[s.markCount - 2].end == s.tokenStart) {
      // The name before the operator starts after the blanks that follow the token before it.
      uint32_t start = s.markCount > 2 ? s.marks[s.markCount - 3].end : 0;
      while (start < s.tokenStart && (s.source[start] == ' ' || s.source[start] == '\t')) ++start;
      if (start < s.tokenStart && s.source[start] != '.') {
        failStart_ = start;
        failEnd_ = s.tokenStart;
        failMark_ = s.markCount - 2;
        FindDottedRun(length);
      }
    }
    // Cuts are asked for below the first parse's reach only.
    const uint32_t needed = s.reach > 0 && s.reach < length ? s.reach : length;
    if (needed > s.seenAll) s.seenAll = needed;
    windowFrom_ = windowTo_ = needed;
  }

  // Whether the cut at cut may parse; asked for falling cuts only.
  bool MayParse(uint32_t cut) {
    next_ = cut - 1;
    while (kept_ > 0 && s_.marks[kept_ - 1].reach > cut && !ScansAlikeInRun(kept_ - 1, cut)) --kept_;
    if (prefixesFail_ && cut > cutsAfter_ && cut < failEnd_ && cut <= cutsUpTo_ && kept_ == failMark_ &&
        !SpellsNil(cut)) {
      uint32_t from = cutsAfter_ + 1;
      const uint32_t nil = failStart_ + 3;
      if (nil < cut && nil >= from && Starts("NIL")) from = nil + 1;
      FailsDownTo(from, cut);
      return false;
    }
    if (cut >= operatorEnd_ && cut <= runEnd_ && kept_ == failMark_) {
      FailsDownTo(operatorEnd_, cut);
      return false;
    }
    const ScanMark none{0, 0, 0, 0, 0};
    const ScanMark& last = kept_ > 0 ? s_.marks[kept_ - 1] : none;
    Window(last.end, cut);
    if (closers_ < last.depth) {
      // Lower cuts have no more closers after the same tokens.
      FailsDownTo(0, cut);
      return false;
    }
    blankTail_ = !last.inBracket && solid_ == 0;
    if (blankTail_ && kept_ > 0 && !EndsExpression(last.code)) return false;
    return !(blankTail_ && failedBlankTail_ == kept_);
  }

  // The next cut below cut to ask about.
  uint32_t Below(uint32_t cut) const { return next_ < cut ? next_ : cut - 1; }

  // The cut last asked about was parsed and failed.
  void Failed() {
    if (blankTail_) failedBlankTail_ = kept_;
  }

 private:
  // Can an expression end with a token of this code? Those the last symbol
  // of some derivation of Expression in the grammar can be: a name, a
  // literal, a closer, or "++" and "--" after an operand.
  static bool EndsExpression(int32_t code) {
    switch (code) {
      case TOK_IDENT:
      case TOK_MACRO:
      case TOK_PATHWORD:
      case TOK_PARAMLIST:
      case TOK_NUMBER:
      case TOK_REAL:
      case TOK_LOGICAL:
      case TOK_NIL:
      case TOK_STRING:
      case TOK_RESERVED:
      case TOK_INCREMENT:
      case TOK_DECREMENT:
      case ')':
      case '}':
      case ']':
        return true;
      default:
        return false;
    }
  }

  // The cut asked about failed for a reason that holds for the cuts below it
  // down to from as long as they keep the same tokens: those are passed over.
  void FailsDownTo(uint32_t from, uint32_t cut) {
    const uint32_t keptReach = kept_ > 0 ? s_.marks[kept_ - 1].reach : 0;
    if (keptReach > cut) return;  // kept as a token of a dotted run: cut by cut
    if (from < keptReach) from = keptReach;
    next_ = from > 0 ? from - 1 : 0;
  }

  // Moves the window of characters counted to [from, to): both ends only
  // fall, as the cuts do and the end of the tokens kept before them, so each
  // character is counted in and out at most once over all the cuts.
  void Window(uint32_t from, uint32_t to) {
    if (windowTo_ - to > to - from) {
      // Counting the new window afresh is quicker than taking out what went.
      windowFrom_ = windowTo_ = to;
      closers_ = solid_ = 0;
    }
    for (; windowFrom_ > from; --windowFrom_) Count(UChar(s_.source[windowFrom_ - 1]), 1);
    for (; windowTo_ > to; --windowTo_) Count(UChar(s_.source[windowTo_ - 1]), -1);
  }

  void Count(int c, int32_t by) {
    if (c == ')' || c == '}' || c == ']') closers_ += by;
    if (c != ' ' && c != '\t') solid_ += by;
  }

  // The failed name starts with word (upper case), compared without regard to case.
  bool Starts(const char* word) const {
    uint32_t i = 0;
    for (; word[i]; ++i) {
      if (failStart_ + i >= failEnd_ || ToUpper(UChar(s_.source[failStart_ + i])) != word[i]) return false;
    }
    return true;
  }

  // When the failed identifier was cut off a dotted word before a logical
  // operator: where the operator ends and the word's run of characters does.
  // The run is cut where the name ends, so at the first of the operators
  // looked for first, and none looked for before it is in the run at all.
  void FindDottedRun(uint32_t length) {
    const char* source = s_.source;
    uint32_t end = failStart_;
    while (end < length && IsDottedWordChar(UChar(source[end]))) ++end;
    if (end <= failEnd_ + 1 || LogicalCut(source + failStart_, end - failStart_) != failEnd_ - failStart_) return;
    operatorEnd_ = failEnd_ + (ToUpper(UChar(source[failEnd_ + 1])) == 'O' ? 4 : 5);  // .OR., .AND., .NOT.
    runEnd_ = end;
  }

  // When the failed identifier ends a dotted run that starts before it (a
  // dotted word was cut before a logical operator, and the scan went on
  // through the run to the identifier): where the run starts. The tokens of
  // the run before the identifier read as far as its end only through the
  // dotted word's match: no other rule's match takes a "." and the
  // identifier after it (the path rules need a backslash or ":\" the run
  // lacks), and a token that took the identifier's start would end inside it.
  // A cut inside the identifier ends the run there, so that match ends there,
  // its logical operator (before the identifier, as every "." of the run is)
  // cuts it where it did, and the tokens up to the identifier scan alike.
  void FindRunBefore(uint32_t length) {
    const char* source = s_.source;
    if (failEnd_ < length && IsDottedWordChar(UChar(source[failEnd_]))) return;  // the run goes on
    uint32_t start = failStart_;
    while (start > 0 && IsDottedWordChar(UChar(source[start - 1]))) --start;
    if (start < failStart_) runStart_ = start;
  }

  // Does the token of mark m scan alike in the text cut at cut, though its
  // reach covers the cut? So for the run's tokens before the failed identifier.
  bool ScansAlikeInRun(uint32_t m, uint32_t cut) const {
    if (runStart_ == UINT32_MAX || m >= failMark_ || cut <= cutsAfter_ || cut >= failEnd_) return false;
    if (s_.marks[m].reach > failEnd_) return false;
    uint32_t start = m > 0 ? s_.marks[m - 1].end : 0;
    while (start < failStart_ && (s_.source[start] == ' ' || s_.source[start] == '\t')) ++start;
    return start >= runStart_;
  }

  // The parse failed at its last token, whose cuts beyond offset after scan
  // as a token the parser takes as it took that one.
  void FailedAt(uint32_t after) {
    failStart_ = s_.tokenStart;
    failEnd_ = s_.tokenEnd;
    failMark_ = s_.markCount - 1;
    cutsAfter_ = after;
    prefixesFail_ = true;
  }

  // A character of the scanner's path runs.
  static bool IsPathChar(int c) { return IsDottedWordChar(c) || c == '*'; }
  // A character a dotted word starts with that no identifier does.
  static bool IsDottedStart(int c) { return (c >= '0' && c <= '9') || c == '$' || c == '?'; }

  // The text [from, to) holds a "." and only characters of a dotted word,
  // or such a text, a backslash and characters of a path after it.
  bool DottedWordAt(uint32_t from, uint32_t to) const {
    bool dot = false;
    uint32_t i = from;
    for (; i < to && s_.source[i] != '\\'; ++i) {
      const int c = UChar(s_.source[i]);
      if (!IsDottedWordChar(c)) return false;
      dot = dot || c == '.';
    }
    for (; i < to; ++i) {
      const int c = UChar(s_.source[i]);
      if (!IsDottedWordChar(c) && c != '*' && c != '\\') return false;
    }
    return dot;
  }

  // The text [from, to) is path characters, a backslash (its offset goes to
  // *slash) and characters of a path.
  bool PathAt(uint32_t from, uint32_t to, uint32_t* slash) const {
    uint32_t i = from;
    while (i < to && IsPathChar(UChar(s_.source[i]))) ++i;
    if (i == to || s_.source[i] != '\\') return false;
    *slash = i;
    for (++i; i < to; ++i) {
      const int c = UChar(s_.source[i]);
      if (!IsPathChar(c) && c != '\\') return false;
    }
    return true;
  }

  // The text [from, to) is digits only.
  bool DigitsAt(uint32_t from, uint32_t to) const {
    for (uint32_t i = from; i < to; ++i)
      if (s_.source[i] < '0' || s_.source[i] > '9') return false;
    return true;
  }

  // Offset of the first "." from from on; there is one.
  uint32_t FirstDot(uint32_t from) const {
    while (s_.source[from] != '.') ++from;
    return from;
  }

  // The failed identifier's first characters up to cut are NIL.
  bool SpellsNil(uint32_t cut) const { return cut - failStart_ == 3 && Starts("NIL"); }

  ExprScanState& s_;
  bool prefixesFail_ = false;             // the parse failed at a token whose cuts fail too
  uint32_t failStart_ = 0;                // where that token starts
  uint32_t failEnd_ = 0;                  // and ends
  uint32_t cutsAfter_ = 0;                // its cuts beyond it scan alike
  uint32_t cutsUpTo_ = UINT32_MAX;        // and up to it
  uint32_t failMark_ = 0;                 // its mark: all before it scan alike
  uint32_t operatorEnd_ = UINT32_MAX;     // after the logical operator it was cut off before, if it was
  uint32_t runEnd_ = 0;                   // and after the dotted run it was cut off
  uint32_t runStart_ = UINT32_MAX;        // where the dotted run a failed identifier ends starts, if one does
  uint32_t kept_;                         // marks of tokens that scan alike in the cut text
  bool blankTail_ = false;                // only blanks after them in the last cut asked about
  uint32_t failedBlankTail_ = UINT32_MAX;  // kept_ when such a cut failed
  uint32_t windowFrom_ = 0;               // characters between the kept tokens and the cut:
  uint32_t windowTo_ = 0;                 // from and to,
  int32_t closers_ = 0;                   // the ")", "}" and "]" among them
  int32_t solid_ = 0;                     // and those that are no space or tab
  uint32_t next_ = UINT32_MAX;            // the next cut worth asking about
};

// Parses the first cut characters of the text with ";" put after them; the
// marks stay those of the whole text.
bool ParseCut(uint32_t cut) {
  ExprScanState& s = Scan();
  uint32_t seenAll = s.seenAll;
  uint32_t within[SCAN_RUN_KINDS];
  std::memcpy(within, s.runWithin, sizeof within);
  BeginScanOf(s.source, cut, cut + 1);
  std::memcpy(s.runWithin, within, sizeof within);  // the same characters: the runs walked stay known
  s.recording = 0;
  bool parsed = ExprParse() == 0;
  s.seenAll = s.seen > seenAll ? s.seen : seenAll;
  return parsed;
}

}  // namespace

// Tries the cuts of the text from the longest down and ends exactly where
// parsing each in turn would, but parses few of them. A parse of the first
// k characters whose matches all ended by offset r (its reach) delivers, for
// every cut from r to k, the same tokens up to where it stopped, by the
// argument above: those cuts end the same way, so the search goes on below
// r. Of the cuts below, those that ShrinkGuide rules out are passed over.
int ShrinkToExpression(uint32_t failAbove) {
  ExprScanState& s = Scan();
  if (s.limit <= 1) return 0;
  // Below failAbove the marks end before the token the parse failed at.
  ShrinkGuide guide(s, failAbove == UINT32_MAX);
  uint32_t cut = s.limit - 1;  // where the ";" of the last parse stands
  if (failAbove < cut) cut = failAbove;
  for (;;) {
    if (s.reach > 0 && s.reach < cut) cut = s.reach;
    do cut = guide.Below(cut);
    while (cut > 0 && !guide.MayParse(cut));
    // The empty text is parsed even so, for the scan state it leaves.
    if (ParseCut(cut)) return 1;
    if (cut == 0) return 0;
    guide.Failed();
  }
}

int FindExpressionEnd(const char* text, char* out, uint32_t capacity, uint32_t* count) {
  if (!text || !out || !count) return 0;
  return FindExpressionEndN(text, FitLength(text), out, capacity, count);
}

int FindListElementEnd(const char* text, char* out, uint32_t capacity, uint32_t* count) {
  if (!text || !out || !count) return 0;
  return FindListElementEndN(text, FitLength(text), out, capacity, count);
}

int FindExpressionEndN(const char* text, size_t length, char* out, uint32_t capacity, uint32_t* count,
                       uint32_t* seen, uint32_t* lack) {
  if (!text || !out || !count) return 0;
  *count = 0;
  if (lack) *lack = NO_LACK;
  if (length > SCAN_TEXT_MAX) {
    Empty(out, count);
    if (seen) *seen = 0;
    return 1;
  }
  ExprScanState& s = Scan();
  uint32_t end;
  uint32_t recalledSeen;
  uint32_t recalledLack;
  TextKeys keys(text, static_cast<uint32_t>(length), 0);
  if (const ExtentMemoEntry* known = RecallExtent(keys, 0)) {
    end = known->end;
    recalledSeen = known->seen;
    recalledLack = known->lack;
  } else {
    LoadText(text, length);
    ExprParse();
    end = DropBlanks(s.tokenStart);
    RememberExtent(keys, end, s.seen, 0, NO_GROUP, s.bracketLack);
    recalledSeen = s.seen;
    recalledLack = s.bracketLack;
  }
  TellSeen(static_cast<uint32_t>(length), recalledSeen, recalledLack, seen, lack);
  uint32_t n = end < capacity ? end : capacity;
  std::memcpy(out, text, n);
  out[n] = '\0';
  *count = n;
  return 1;
}

int FindListElementEndN(const char* text, size_t length, char* out, uint32_t capacity, uint32_t* count,
                        uint32_t* seen, ElementGroup* group, uint32_t* lack) {
  if (!text || !count) return 0;
  *count = 0;
  if (group) *group = ElementGroup{};
  if (lack) *lack = NO_LACK;
  if (length > SCAN_TEXT_MAX) {
    Empty(out, count);
    if (seen) *seen = 0;
    return 1;
  }
  ExprScanState& s = Scan();
  TextKeys keys(text, static_cast<uint32_t>(length), 1);
  if (const ExtentMemoEntry* known = RecallExtent(keys, 1)) {
    // Of an element that took a group only the parse is kept: the group is
    // searched again in this text.
    const uint32_t recalled = TellElement(text, static_cast<uint32_t>(length), known->end, known->seen, known->open,
                                          known->lack, seen, group, lack);
    uint32_t n = recalled < capacity ? recalled : capacity;
    if (out) {
      std::memcpy(out, text, n);
      out[n] = '\0';
    }
    *count = n;
    return 1;
  }
  LoadText(text, length);
  const bool scoped = InGroupScope(text, static_cast<uint32_t>(length));
  const auto base = scoped ? static_cast<uint32_t>(text - s.groupScope) : 0;
  if (scoped && s.openCount > 0 && s.openFrom <= base) {
    s.openArmed = 1;
    s.openBase = base;
    s.openNext = 0;
  }
  bool accepted = ExprParse() == 0;
  uint32_t failAbove = UINT32_MAX;
  if (s.openStop) {
    // Stopped after an opener known to stay open: the whole parse would have
    // failed at the token the earlier one failed at, and no cut from the
    // opener on parses.
    accepted = false;
    failAbove = s.openStop;
    s.tokenStart = s.openFailStart - base;
    s.tokenEnd = s.openFailEnd - base;
    s.reach = s.openFailReach - base;
    s.lastCode = s.openFailCode;
    const uint32_t seen = SeenAsNoted(base, static_cast<uint32_t>(length), s.openSeen);
    if (seen > s.seen) s.seen = seen;
    if (s.openLack != NO_LACK) {
      // It relied on no "]" from there on (from the start of this text, when
      // there lies before it): so does this one.
      const uint32_t lack = s.openLack > base ? s.openLack - base : 0;
      if (lack < s.bracketLack) s.bracketLack = lack;
    }
  } else if (scoped && s.parseStatus == 1 && s.markCount > 0 && s.markCount < SCAN_TOKENS_MAX) {
    NoteOpenBrackets(base);
  }
  s.seenAll = s.seen;
  uint32_t bracketLack = s.bracketLack;  // of this first parse (the shrinking parses start afresh)
  uint32_t end = s.tokenStart;
  int c = end < s.sourceLength ? UChar(s.source[end]) : ';';
  ElementGroup taken;
  const uint32_t parsed = s.seenAll;
  if (CloserOf(c)) {
    // A bracketed group right after the expression belongs to the element.
    end = GroupEnd(s.source, s.sourceLength, end, parsed, &s.seenAll, &taken);
  } else if (!accepted && c != ',') {
    ShrinkToExpression(failAbove);
    end = s.tokenStart;
  }
  end = DropBlanks(end);
  // Of an element that took a group with a gap, the parse is kept, with the
  // opener; a recall searches the group in its own text.
  const bool gap = taken.open != NO_GROUP;
  RememberExtent(keys, end, gap ? parsed : s.seenAll, 1, taken.open, bracketLack);
  if (gap && group && bracketLack != NO_LACK) {
    TellElement(text, static_cast<uint32_t>(length), end, parsed, taken.open, bracketLack, seen, group, lack);
  } else {
    if (group) *group = taken;
    TellSeen(static_cast<uint32_t>(length), s.seenAll, bracketLack, seen, lack);
  }
  CopyExtent(end, out, capacity, count);
  return 1;
}

}  // namespace qvpp
