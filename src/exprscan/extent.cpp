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

// Tries the prefixes of the text from the longest down, each with ";" put
// after it. A parse of the first k characters whose matches all ended by
// offset r (its reach) delivers, for every prefix of r to k characters, the
// same tokens up to where it stopped: no match can run into the ";" that
// replaces the rest, and longest match finds the same token at each start.
// Those prefixes end the same way, so the search goes on below r.
int ShrinkToExpression() {
  ExprScanState& s = Scan();
  if (s.limit == 0) return 0;
  uint32_t cut = s.limit - 1;  // where the ";" of the last parse stands
  while (cut > 0) {
    cut = (s.reach > 0 && s.reach < cut ? s.reach : cut) - 1;
    s.buffer[cut] = ';';
    s.buffer[cut + 1] = '\0';
    BeginScan(cut + 1);
    if (ExprParse() == 0) return 1;
  }
  return 0;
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
