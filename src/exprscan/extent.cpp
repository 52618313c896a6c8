// Extent finders: the parse runs over a copy of the text with ";" appended,
// and the start of the token it stopped at is where the expression ends.
#include "exprscan/extent.h"

#include <cstring>

#include "api/context.h"
#include "exprscan/expr_scanner.h"
#include "text/char_class.h"

namespace qvpp {

namespace {

ExprScanState& Scan() { return Ctx().scan; }

// Length of text if it fits the scan buffer with ";" and NUL; the rest of a
// longer text is not read.
bool FitLength(const char* text, uint32_t* length) {
  uint32_t n = 0;
  while (n <= SCAN_TEXT_MAX && text[n]) ++n;
  *length = n;
  return n <= SCAN_TEXT_MAX;
}

// Copies text and ";" into the scan buffer and points the scanner at them.
// A text longer than SCAN_TEXT_MAX does not fit and is not measured at all:
// cutting it would let a marker capture a cut expression, so the extent is
// empty instead and a marker that needs one fails.
bool LoadScanBuffer(const char* text) {
  uint32_t length;
  if (!FitLength(text, &length)) return false;
  ExprScanState& s = Scan();
  std::memcpy(s.buffer, text, length);
  s.buffer[length] = ';';
  s.buffer[length + 1] = '\0';
  BeginScan(length + 1);
  return true;
}

// Drops the blanks before end (never the first character), copies the prefix
// of the scan buffer up to there, at most capacity characters.
void CopyExtent(uint32_t end, char* out, uint32_t capacity, uint32_t* count) {
  const char* buffer = Scan().buffer;
  while (end > 1 && IsBlank(UChar(buffer[end - 1]))) --end;
  uint32_t n = end < capacity ? end : capacity;
  std::memcpy(out, buffer, n);
  out[n] = '\0';
  *count = n;
}

void Empty(char* out, uint32_t* count) {
  out[0] = '\0';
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

// From an opener, just past the first closer (nesting is not counted), or
// the ";" or end met before it.
uint32_t SkipGroup(uint32_t at, int closer) {
  const char* buffer = Scan().buffer;
  for (; buffer[at] && buffer[at] != ';'; ++at) {
    if (UChar(buffer[at]) == closer) return at + 1;
  }
  return at;
}

}  // namespace

void BeginScan(uint32_t limit) {
  ExprScanState& s = Scan();
  s.cursor = 0;
  s.limit = limit;
  s.tokenStart = 0;
  s.tokenEnd = 0;
  s.reach = 0;
  s.pathRunEnd = 0;
  s.recording = 1;
  s.depth = 0;
  s.markCount = 0;
  ResetScanner();
}

uint32_t ScanExprText(const char* text, ExprToken* tokens, uint32_t max) {
  uint32_t length;
  if (!FitLength(text, &length)) return 0;
  ExprScanState& s = Scan();
  std::memcpy(s.buffer, text, length + 1);
  BeginScan(length);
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
//   token, whatever c is: one failed parse settles all such cuts.
class ShrinkGuide {
 public:
  explicit ShrinkGuide(ExprScanState& s) : s_(s), kept_(s.markCount) {
    const uint32_t length = s.limit - 1;  // the text, without its ";"
    s.closersBefore[0] = 0;
    s.solidBefore[0] = 0;
    for (uint32_t i = 0; i < length; ++i) {
      int c = UChar(s.buffer[i]);
      s.closersBefore[i + 1] = static_cast<uint16_t>(s.closersBefore[i] + (c == ')' || c == '}' || c == ']'));
      s.solidBefore[i + 1] = c == ' ' || c == '\t' ? s.solidBefore[i] : static_cast<uint16_t>(i + 1);
    }
  }

  // Whether the cut at cut may parse; asked for falling cuts only.
  bool MayParse(uint32_t cut) {
    while (kept_ > 0 && s_.marks[kept_ - 1].reach > cut) --kept_;
    const ScanMark none{0, 0, 0, 0};
    const ScanMark& last = kept_ > 0 ? s_.marks[kept_ - 1] : none;
    if (s_.closersBefore[cut] - s_.closersBefore[last.end] < last.depth) return false;
    blankTail_ = !last.inBracket && s_.solidBefore[cut] <= last.end;
    return !(blankTail_ && failedBlankTail_ == kept_);
  }

  // The cut last asked about was parsed and failed.
  void Failed() {
    if (blankTail_) failedBlankTail_ = kept_;
  }

 private:
  ExprScanState& s_;
  uint32_t kept_;                         // marks of tokens that scan alike in the cut text
  bool blankTail_ = false;                // only blanks after them in the last cut asked about
  uint32_t failedBlankTail_ = UINT32_MAX;  // kept_ when such a cut failed
};

// Parses the first cut characters of the text with ";" put after them; the
// marks stay those of the whole text.
bool ParseCut(uint32_t cut) {
  ExprScanState& s = Scan();
  s.buffer[cut] = ';';
  s.buffer[cut + 1] = '\0';
  BeginScan(cut + 1);
  s.recording = 0;
  return ExprParse() == 0;
}

}  // namespace

// Tries the cuts of the text from the longest down and ends exactly where
// parsing each in turn would, but parses few of them. A parse of the first
// k characters whose matches all ended by offset r (its reach) delivers, for
// every cut from r to k, the same tokens up to where it stopped, by the
// argument above: those cuts end the same way, so the search goes on below
// r. Of the cuts below, those that ShrinkGuide rules out are passed over.
int ShrinkToExpression() {
  ExprScanState& s = Scan();
  if (s.limit <= 1) return 0;
  ShrinkGuide guide(s);
  uint32_t cut = s.limit - 1;  // where the ";" of the last parse stands
  for (;;) {
    if (s.reach > 0 && s.reach < cut) cut = s.reach;
    do --cut;
    while (cut > 0 && !guide.MayParse(cut));
    // The empty text is parsed even so, for the scan state it leaves.
    if (ParseCut(cut)) return 1;
    if (cut == 0) return 0;
    guide.Failed();
  }
}

int FindExpressionEnd(const char* text, char* out, uint32_t capacity, uint32_t* count) {
  if (!text || !out || !count) return 0;
  *count = 0;
  if (!LoadScanBuffer(text)) {
    Empty(out, count);
    return 1;
  }
  ExprParse();
  CopyExtent(Scan().tokenStart, out, capacity, count);
  return 1;
}

int FindListElementEnd(const char* text, char* out, uint32_t capacity, uint32_t* count) {
  if (!text || !out || !count) return 0;
  *count = 0;
  if (!LoadScanBuffer(text)) {
    Empty(out, count);
    return 1;
  }
  bool accepted = ExprParse() == 0;
  ExprScanState& s = Scan();
  uint32_t end = s.tokenStart;
  int c = UChar(s.buffer[end]);
  if (int closer = CloserOf(c)) {
    // A bracketed group right after the expression belongs to the element.
    end = SkipGroup(end, closer);
  } else if (!accepted && c != ',') {
    ShrinkToExpression();
    end = s.tokenStart;
  }
  CopyExtent(end, out, capacity, count);
  return 1;
}

}  // namespace qvpp
