#include "translate/inert_lines.h"

#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "api/context.h"
#include "input/logical_lines.h"
#include "rules/rule_table.h"
#include "text/char_class.h"
#include "text/rule_tokens.h"
#include "translate/builtins.h"

namespace qvpp {

namespace {

// Characters the statement reader stores as they come, outside strings.
// "[" is not among them: whether it opens a string depends on what precedes it.
struct InertTable {
  bool inert[256];
  constexpr InertTable() : inert() {
    for (int c = 32; c < 256; ++c) inert[c] = true;
    // Tab, vertical tab, form feed, carriage return and the controls the reader accepts.
    for (int c : {9, 11, 12, 13, 1, 2, 7, 8, 16, 17, 21, 24, 25, 26, 27, 28, 29, 30, 31}) inert[c] = true;
    for (int c : {';', '"', '\'', '[', '/', '&'}) inert[c] = false;
  }
};
inline constexpr InertTable kInert{};

// Bytes the scan stops at whatever the tables hold: the controls (the line
// feed among them), the characters that are not inert, and the "x" of a TEXT
// marker ("text QOut", "text literal").
struct StopTable {
  bool stop[256];
  constexpr StopTable() : stop() {
    for (int c = 0; c < 32; ++c) stop[c] = true;
    for (int c : {';', '"', '\'', '[', '/', '&', 'x'}) stop[c] = true;
  }
};
inline constexpr StopTable kStop{};

constexpr int SIMD_START_MAX = 8;  // start bytes the block scan compares with
// A run ends after the line that reaches this many bytes, so that the output
// can be passed on between runs instead of taking a whole file at once.
constexpr std::ptrdiff_t RUN_BYTES_MAX = 32768;

#if defined(__SSE2__) && defined(__GNUC__)
#define QVPP_INERT_SIMD 1
#endif

// The bytes that could begin a define or translate candidate.
struct Starts {
  const RuleTable* defines;
  const RuleTable* translates;
  int count;                              // distinct start bytes of both tables
  uint8_t list[SIMD_START_MAX];           // all of them when count <= SIMD_START_MAX
#ifdef QVPP_INERT_SIMD
  __m128i startVectors[SIMD_START_MAX];   // each of list in every lane
#endif
};

Starts StartsOf(const Context& ctx) {
  Starts st{ctx.defines, ctx.translates, 0, {}};
  for (const RuleTable* table : {ctx.defines, ctx.translates}) {
    if (!table) continue;
    for (uint16_t i = 0; i < table->startCount; ++i) {
      const uint8_t b = table->startList[i];
      if (table == ctx.translates && ctx.defines && ctx.defines->startBytes[b]) continue;
      if (st.count < SIMD_START_MAX) st.list[st.count] = b;
      ++st.count;
    }
  }
#ifdef QVPP_INERT_SIMD
  for (int i = 0; i < st.count && i < SIMD_START_MAX; ++i) st.startVectors[i] = _mm_set1_epi8(static_cast<char>(st.list[i]));
#endif
  return st;
}

bool IsStart(const Starts& st, int c) {
  return (st.defines && st.defines->startBytes[c]) || (st.translates && st.translates->startBytes[c]);
}

// Could a token that begins at p be a candidate of the define or the translate stage?
bool MayStartCandidate(const Starts& st, const char* p) {
  return (st.defines && RuleTableMayFindAt(st.defines, p)) ||
         (st.translates && RuleTableMayFindAt(st.translates, p));
}

// The first byte in [p, end) that is a stop byte or a start byte, or end.
const char* NextFlagged(const Starts& st, const char* p, const char* end) {
#ifdef QVPP_INERT_SIMD
  if (st.count <= SIMD_START_MAX) {
    // Sixteen bytes at a time: below 32, one of the stop characters, or a start byte.
    const __m128i controls = _mm_set1_epi8(31);
    __m128i stops[7];
    int n = 0;
    for (char c : {';', '"', '\'', '[', '/', '&', 'x'}) stops[n++] = _mm_set1_epi8(c);
    while (end - p >= 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i hit = _mm_cmpeq_epi8(_mm_max_epu8(v, controls), controls);
      for (const __m128i& s : stops) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, s));
      for (int i = 0; i < st.count; ++i) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, st.startVectors[i]));
      if (const int bits = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(bits));
      p += 16;
    }
  }
#endif
  for (; p < end; ++p) {
    const int c = UChar(*p);
    if (kStop.stop[c] || IsStart(st, c)) return p;
  }
  return end;
}

bool StartsWith(const char* text, const char* word) {
  for (; *word; ++text, ++word)
    if (*text != *word) return false;
  return true;
}

// Does the "[" at p, in the statement that begins at text, open a bracket
// string? It does after a character that is not blank and not part of a name.
bool OpensString(const char* text, const char* p) {
  while (p > text && IsBlank(UChar(p[-1]))) --p;
  return p > text && !IsIdentChar(UChar(p[-1]));
}

// A statement that begins a command key, or with a character that needs
// the reader, is turned away before its characters are looked at.
bool MayBeInert(const Context& ctx, const char* text, const char* end) {
  if (text >= end || IsBlank(UChar(*text)) || *text == '*' || *text == '#') return false;
  return !ctx.commands || !RuleTableMayFind(ctx.commands, text, 2);
}

const char* InertStatementEnd(const Context& ctx, const Starts& st, const char* text, const char* end) {
  if (!MayBeInert(ctx, text, end)) return nullptr;
  const char* limit =
      end - text > static_cast<std::ptrdiff_t>(STATEMENT_TOKEN_SIZE) ? text + STATEMENT_TOKEN_SIZE : end;
  const char* p = text;
  for (;; ++p) {
    p = NextFlagged(st, p, limit);
    if (p == limit) return nullptr;
    const int c = UChar(*p);
    if (c == '\n') break;
    if (c == '[') {
      if (OpensString(text, p)) return nullptr;
    } else if (c == 'x') {
      if (p - text >= 2 && (StartsWith(p - 2, "text QOut") || StartsWith(p - 2, "text literal"))) return nullptr;
    } else if (!kInert.inert[c]) {
      return nullptr;
    }
    if (IsStart(st, c) && MayStartCandidate(st, p)) return nullptr;
  }
  // NOTE and the SET forms begin with their letter, in either case.
  const int first = ToUpper(UChar(*text));
  if (p == text || (first == 'N' && IsNoteStatement(text)) || (first == 'S' && StartsWithSetPath(text))) return nullptr;
  return p;
}

}  // namespace

const char* InertRunEnd(const Context& ctx, const char* text, const char* end, int32_t* lines) {
  *lines = 0;
  if (!MayBeInert(ctx, text, end)) return nullptr;
  const Starts st = StartsOf(ctx);
  const char* lineEnd = InertStatementEnd(ctx, st, text, end);
  if (!lineEnd) return nullptr;
  while (lineEnd - text < RUN_BYTES_MAX) {
    const char* next = lineEnd + 1;
    const char* body = next;
    while (body < end && IsSpaceOrTab(UChar(*body))) ++body;
    if (body - next > static_cast<std::ptrdiff_t>(INDENT_RECORD_MAX)) break;
    const char* nextEnd =
        (body == next && body < end && *body == '\n') ? body : InertStatementEnd(ctx, st, body, end);
    if (!nextEnd) break;
    lineEnd = nextEnd;
    ++*lines;
  }
  return lineEnd;
}

}  // namespace qvpp
