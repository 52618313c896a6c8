// Lines that took many passes, kept with what the stages made of them while
// the context is installed: a file read again (one that includes itself, a
// header every source includes, a run again over the same statements) gives
// its lines again under the same rules, and the stages would take every pass
// again for each of them. What the stages make of a line depends on its text
// and the rules alone, so a line is found by both.
#pragma once
#include <cstdint>

namespace qvpp {

struct Context;

// Lines that took fewer passes than this are not kept: their passes cost
// less than keeping them.
constexpr int LINE_CACHE_PASSES = 16;
constexpr uint32_t LINE_CACHE_SLOTS = 256;        // lines found by the digests of their text and rules
constexpr uint32_t LINE_CACHE_WAYS = 4;           // slots of one set
constexpr uint32_t LINE_CACHE_ARENA = 1u << 21;   // most bytes of lines kept; when full, all are forgotten
constexpr uint32_t LINE_CACHE_FIRST = 1u << 16;   // bytes the arena starts with; it doubles as it fills

// What the stages made of a line: the text they gave back and the directive
// a command result left (PendingDirective; empty for none), both null when
// the line took more passes than allowed.
struct CachedLine {
  const char* result;
  const char* pending;
};

struct LineCache {
  uint32_t slots[LINE_CACHE_SLOTS];  // offset of a kept line in the arena, plus 1; 0: empty
  uint64_t texts[4];                 // bit (digest mod 256) of the text of every line kept: the rules'
                                     // fingerprints are taken only for a text that may be among them
  uint32_t used;                     // arena bytes taken
  uint32_t kept;                     // lines stored since the arena was last emptied
  uint32_t size;                     // bytes of the arena
  char* arena;                       // taken when the first line is kept; kept lines are found by offset
};

// Forgets every line, keeping the arena; Release gives the arena back too.
void LineCacheClear(LineCache* cache);
void LineCacheRelease(LineCache* cache);

// The stages' work on text (the line before the first stage) under the
// context's rules as they now are, when a line of that text was kept under
// rules of the same fingerprint. The texts stay valid up to the next store.
bool LineCacheFind(LineCache* cache, Context& ctx, const char* text, CachedLine* found);
// Keeps what the stages made of text: result null for a line that took too
// many passes. Does nothing for a line too long to keep.
void LineCacheStore(LineCache* cache, Context& ctx, const char* text, const char* result, const char* pending);

}  // namespace qvpp
