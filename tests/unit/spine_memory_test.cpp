/*
 * Checks the block layout and failure handling of the checked allocator, then the growth of
 * MemBuffer. A block carries its size 20 bytes before the user pointer and, right after the user
 * bytes, a guard equal to the low 32 bits of that pointer. Releasing depends on the guard being
 * intact.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "diag/alloc.h"
#include "output/mem_buffer.h"

namespace qvpp {
namespace {

// Copies bytewise because the guard may be unaligned, as after 13 user bytes.
uint32_t WordAt(const void* p) {
  uint32_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}
uint32_t LowBits(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST(CheckedAlloc, SizeWordBeforeAndGuardAfterTheUserBytes) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{13}, size_t{4096}}) {
    auto* p = static_cast<char*>(CheckedAlloc(n));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << n;
    EXPECT_EQ(WordAt(p - 20), n);
    EXPECT_EQ(WordAt(p + n), LowBits(p)) << "guard directly after " << n << " user bytes";
    std::memset(p, 0xAB, n);
    CheckedFree(p);
  }
}

TEST(CheckedAlloc, ZeroedAndResizedBlocks) {
  auto* z = static_cast<unsigned char*>(CheckedAllocZero(3, 5));
  EXPECT_EQ(WordAt(z - 20), 15u);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(z[i], 0) << i;

  std::memcpy(z, "abcdefghijklmno", 15);
  auto* grown = static_cast<char*>(CheckedRealloc(z, 100000));
  EXPECT_EQ(std::memcmp(grown, "abcdefghijklmno", 15), 0);
  // The guard depends on the address, so a resize must write it anew at the new end.
  EXPECT_EQ(WordAt(grown + 100000), LowBits(grown));
  auto* shrunk = static_cast<char*>(CheckedRealloc(grown, 4));
  EXPECT_EQ(std::memcmp(shrunk, "abcd", 4), 0);
  EXPECT_EQ(WordAt(shrunk + 4), LowBits(shrunk));
  CheckedFree(shrunk);
  CheckedFree(nullptr);
}

TEST(CheckedAlloc, OverrunBlockIsNotReleased) {
  auto* p = static_cast<char*>(CheckedAlloc(8));
  char saved = p[8];
  // XOR with a nonzero value changes the byte whatever the address put there.
  p[8] ^= 0x5A;  // one byte past the user bytes, into the guard
  CheckedFree(p);
  EXPECT_EQ(WordAt(p - 20), 8u) << "the block was left alone";
  p[8] = saved;
  CheckedFree(p);  // intact again: released now
}

TEST(CheckedAlloc, ImpossibleSizesEndTheProcess) {
  // Adding the bytes around the block to this size would overflow, as does the product in the next
  // case. Each call runs in a child process, so the exit does not end the tests.
  EXPECT_EXIT(CheckedAlloc(SIZE_MAX - 8), testing::ExitedWithCode(1), "");
  EXPECT_EXIT(CheckedAllocZero(SIZE_MAX / 2, 4), testing::ExitedWithCode(1), "");
  // Unlike realloc, a null block is fatal here.
  EXPECT_EXIT(CheckedRealloc(nullptr, 8), testing::ExitedWithCode(1), "");
}

// A string append must stay within limit, capacity - 1: 7 bytes fit in 8, while 8 need 16. Single
// characters may use the last byte, so growth waits for the ninth.
TEST(MemBuffer, GrowsInWholeStepsOnlyWhenNeeded) {
  struct Step {
    bool single;      // single-byte appends, else one string append
    uint32_t count;   // bytes appended
    uint32_t capacity;// expected capacity afterwards
  };
  const struct {
    const char* what;
    Step step;
  } cases[] = {
      {"7 bytes as a string fit", {false, 7, 8}},
      {"8 bytes as a string keep one byte free", {false, 8, 16}},
      {"8 single bytes fill the block", {true, 8, 8}},
      {"the ninth single byte grows it", {true, 9, 16}},
      {"a long string grows several steps at once", {false, 30, 32}},
      {"nothing appended", {false, 0, 8}},
  };
  char bytes[64];
  for (int i = 0; i < 64; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  for (const auto& c : cases) {
    MemBuffer* b = MemBufferCreate(8);
    if (c.step.single)
      for (uint32_t i = 0; i < c.step.count; ++i) MemBufferAppendChar(b, bytes[i]);
    else
      MemBufferAppend(b, bytes, c.step.count);
    EXPECT_EQ(b->capacity, c.step.capacity) << c.what;
    EXPECT_EQ(b->limit, b->capacity - 1) << c.what;
    EXPECT_EQ(b->growBy, 8u) << c.what;
    ASSERT_EQ(b->length, c.step.count) << c.what;
    EXPECT_EQ(std::memcmp(b->data, bytes, c.step.count), 0) << c.what;
    MemBufferFree(&b);
    EXPECT_EQ(b, nullptr);
  }
}

}  // namespace
}  // namespace qvpp
