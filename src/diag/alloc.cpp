#include "diag/alloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "diag/message_numbers.h"
#include "diag/print.h"

namespace qvpp {

namespace {

// Block layout: [pad 12][header 20: size word + 16 reserved][user n][guard 4].
// The header sits directly before the user bytes; the pad in front keeps the
// user bytes at the heap's own alignment on 64-bit hosts, where a bare 20-byte
// header would leave them only 4-byte aligned.
constexpr size_t HEADER_SIZE = 20;
constexpr size_t HEADER_PAD = 12;
constexpr size_t FRONT = HEADER_PAD + HEADER_SIZE;
constexpr size_t GUARD_SIZE = 4;
constexpr size_t OVERHEAD = FRONT + GUARD_SIZE;

// The guard holds the (low 32 bits of the) address of the first user byte.
uint32_t GuardOf(const char* user) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(user)); }

uint32_t ReadWord(const char* at) {
  uint32_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}
void WriteWord(char* at, uint32_t w) { std::memcpy(at, &w, sizeof w); }

[[noreturn]] void Exhausted() { PrintFatal(MSG_OUT_OF_MEMORY, nullptr, 0, nullptr, 0); }

// Stamps size and guard on a fresh heap block and returns its user address.
void* Stamp(void* block, size_t n) {
  char* user = static_cast<char*>(block) + FRONT;
  WriteWord(user - HEADER_SIZE, static_cast<uint32_t>(n));
  WriteWord(user + n, GuardOf(user));
  return user;
}

bool TooLarge(size_t n) { return n > SIZE_MAX - OVERHEAD || n > UINT32_MAX; }

}  // namespace

void* CheckedAlloc(size_t n) {
  void* block = TooLarge(n) ? nullptr : std::malloc(n + OVERHEAD);
  if (!block) Exhausted();
  return Stamp(block, n);
}

void* CheckedAllocZero(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) Exhausted();
  size_t n = count * size;
  void* block = TooLarge(n) ? nullptr : std::calloc(1, n + OVERHEAD);
  if (!block) Exhausted();
  return Stamp(block, n);
}

void* CheckedRealloc(void* address, size_t n) {
  if (!address || TooLarge(n)) Exhausted();
  void* block = std::realloc(static_cast<char*>(address) - FRONT, n + OVERHEAD);
  if (!block) Exhausted();
  return Stamp(block, n);
}

void CheckedFree(void* address) {
  if (!address) return;
  char* user = static_cast<char*>(address);
  uint32_t size = ReadWord(user - HEADER_SIZE);
  if (size == FREED_MARK) return;  // released before
  // A block that is not ours, or whose guard was overwritten, is left alone.
  if (ReadWord(user + size) != GuardOf(user)) return;
  WriteWord(user - HEADER_SIZE, FREED_MARK);
  WriteWord(user + size, FREED_MARK);
  std::free(user - FRONT);
}

char* CheckedStrDup(const char* text) {
  if (!text) text = "";
  size_t n = std::strlen(text) + 1;
  return static_cast<char*>(std::memcpy(CheckedAlloc(n), text, n));
}

}  // namespace qvpp
