/*
 * Keeps what the translation stages made of a line, so that the same text under the same rules is
 * answered without them. Records lie one after another in an arena and are reached by offset, so
 * the arena may move when it grows. A lookup takes the digest of the text, asks a 256-bit filter,
 * takes the fingerprint of the rules, tries the slots of one set and compares the text itself
 * last. A store appends a record, and an arena that is full at its largest size is emptied as a
 * whole.
 */
#include "translate/line_cache.h"

#include <cstring>

#include "api/context.h"
#include "diag/alloc.h"
#include "rules/rule_table.h"

namespace qvpp {

namespace {

// A kept line in the arena, followed by its texts, each with its terminator.
struct LineRecord {
  uint64_t textDigest;
  uint64_t rules;           // TablesFingerprint when it was kept
  uint32_t textLength;
  uint32_t resultLength;    // NO_RESULT: the line took too many passes
};
constexpr uint32_t NO_RESULT = UINT32_MAX;

uint64_t TextDigest(const char* text, size_t length) {
  uint64_t digest = 0x9E3779B97F4A7C15u ^ length;
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t word;
    // Copied instead of read through a cast, since text need not lie on an eight-byte boundary.
    std::memcpy(&word, text + i, 8);
    digest = (digest ^ word) * 0xFF51AFD7ED558CCDu;
    digest ^= digest >> 29;
  }
  for (; i < length; ++i) digest = (digest ^ static_cast<unsigned char>(text[i])) * 0x100000001B3u;
  return digest ^ (digest >> 32);
}

uint64_t TablesFingerprint(Context& ctx) {
  uint64_t digest = RuleTableFingerprint(ctx.defines);
  // The multiplication makes the position count: two tables that change places give another
  // fingerprint.
  digest = (digest ^ RuleTableFingerprint(ctx.translates)) * 0xC2B2AE3D27D4EB4Fu;
  digest = (digest ^ RuleTableFingerprint(ctx.commands)) * 0xC2B2AE3D27D4EB4Fu;
  return digest;
}

// The slots a line may be kept in: one set of LINE_CACHE_WAYS by its text and rules.
uint32_t SetOf(uint64_t digest, uint64_t rules) {
  const uint64_t both = (digest ^ (rules * 0x9E3779B97F4A7C15u)) >> 17;
  // 256 slots in sets of 4 make 64 sets; set 5 begins at slot 20, and the callers try slots 20 to
  // 23.
  return static_cast<uint32_t>(both % (LINE_CACHE_SLOTS / LINE_CACHE_WAYS)) * LINE_CACHE_WAYS;
}

// The slot must hold a line: for an empty one, 0 - 1 would wrap to an offset far outside the
// arena.
LineRecord* RecordAt(const LineCache* cache, uint32_t slot) {
  return reinterpret_cast<LineRecord*>(cache->arena + (cache->slots[slot] - 1));
}

}  // namespace

void LineCacheClear(LineCache* cache) {
  std::memset(cache->slots, 0, sizeof cache->slots);
  std::memset(cache->texts, 0, sizeof cache->texts);
  cache->used = 0;
  cache->kept = 0;
}

void LineCacheRelease(LineCache* cache) {
  CheckedFree(cache->arena);
  cache->arena = nullptr;
  cache->size = 0;
  LineCacheClear(cache);
}

bool LineCacheFind(LineCache* cache, Context& ctx, const char* text, CachedLine* found) {
  if (cache->kept == 0) return false;
  const size_t length = std::strlen(text);
  const uint64_t digest = TextDigest(text, length);
  // A digest whose low byte is 200 has its bit in word 3 (200 >> 6), at place 8 (200 & 63). A
  // clear bit proves that the text is not kept; a set one may come from another text or from a
  // line since replaced.
  if (((cache->texts[(digest >> 6) & 3] >> (digest & 63)) & 1) == 0) return false;
  const uint64_t rules = TablesFingerprint(ctx);
  const uint32_t set = SetOf(digest, rules);
  for (uint32_t way = 0; way < LINE_CACHE_WAYS; ++way) {
    if (cache->slots[set + way] == 0) continue;
    const LineRecord* record = RecordAt(cache, set + way);
    const char* kept = reinterpret_cast<const char*>(record + 1);
    if (record->textDigest != digest || record->rules != rules || record->textLength != length ||
        std::memcmp(kept, text, length) != 0)
      continue;
    const char* result = kept + length + 1;
    found->result = record->resultLength == NO_RESULT ? nullptr : result;
    // The record of a line without a result still holds its pending text, but the caller gets null
    // for both.
    found->pending = record->resultLength == NO_RESULT ? nullptr : result + record->resultLength + 1;
    return true;
  }
  return false;
}

void LineCacheStore(LineCache* cache, Context& ctx, const char* text, const char* result, const char* pending) {
  const size_t length = std::strlen(text);
  const size_t resultLength = result ? std::strlen(result) : 0;
  const size_t pendingLength = std::strlen(pending);
  size_t size = sizeof(LineRecord) + length + 1 + (result ? resultLength + 1 : 0) + pendingLength + 1;
  // Rounded up so that the next record is aligned too: with an alignment of 8, 45 bytes take 48.
  size = (size + alignof(LineRecord) - 1) / alignof(LineRecord) * alignof(LineRecord);
  // At most 512 KiB of the 2 MiB, which also ensures that the record fits once the arena has been
  // emptied below.
  if (size > LINE_CACHE_ARENA / 4) return;
  if (cache->used + size > cache->size) {
    if (cache->size < LINE_CACHE_ARENA) {
      // Doubling from 64 KiB reaches 2 MiB exactly. With 60000 bytes used and 10000 wanted, 65536
      // is too small and the arena grows to 131072.
      uint32_t grown = cache->size ? cache->size : LINE_CACHE_FIRST;
      while (grown < cache->used + size && grown < LINE_CACHE_ARENA) grown *= 2;
      cache->arena = static_cast<char*>(cache->arena ? CheckedRealloc(cache->arena, grown) : CheckedAlloc(grown));
      cache->size = grown;
    }
    // True only when the arena has its largest size already; the store then goes on at offset 0.
    if (cache->used + size > cache->size) LineCacheClear(cache);
  }

  auto* record = reinterpret_cast<LineRecord*>(cache->arena + cache->used);
  record->textDigest = TextDigest(text, length);
  record->rules = TablesFingerprint(ctx);
  record->textLength = static_cast<uint32_t>(length);
  record->resultLength = result ? static_cast<uint32_t>(resultLength) : NO_RESULT;
  char* out = reinterpret_cast<char*>(record + 1);
  std::memcpy(out, text, length + 1);
  out += length + 1;
  if (result) {
    std::memcpy(out, result, resultLength + 1);
    out += resultLength + 1;
  }
  std::memcpy(out, pending, pendingLength + 1);

  // An empty slot of the set, else the one kept longest (the lowest offset).
  const uint32_t set = SetOf(record->textDigest, record->rules);
  uint32_t slot = set;
  for (uint32_t way = 0; way < LINE_CACHE_WAYS; ++way) {
    if (cache->slots[set + way] == 0) {
      slot = set + way;
      break;
    }
    if (cache->slots[set + way] < cache->slots[slot]) slot = set + way;
  }
  // The 1 added tells a record at offset 0 from an empty slot. The bytes of a replaced line stay
  // taken until the arena is emptied.
  cache->slots[slot] = cache->used + 1;
  cache->texts[(record->textDigest >> 6) & 3] |= uint64_t{1} << (record->textDigest & 63);
  cache->used += static_cast<uint32_t>(size);
  ++cache->kept;
}

}  // namespace qvpp
