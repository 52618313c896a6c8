// The checked allocator: every block carries its size and a guard word;
// exhaustion prints a fatal diagnostic and ends the process, so callers never
// see a null result.
#pragma once
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

namespace qvpp {

constexpr uint32_t FREED_MARK = 0xDEADBEEF;

void* CheckedAlloc(size_t n);
void* CheckedAllocZero(size_t count, size_t size);
void* CheckedRealloc(void* address, size_t n);
void CheckedFree(void* address);

// Construct a record in checked memory / destroy and release it.
template <class T, class... Args>
T* CheckedNew(Args&&... args) {
  return new (CheckedAlloc(sizeof(T))) T(std::forward<Args>(args)...);
}
template <class T>
void CheckedDelete(T* p) {
  if (p) {
    p->~T();
    CheckedFree(p);
  }
}

// Owned copy of a NUL-terminated text in checked memory.
char* CheckedStrDup(const char* text);

}  // namespace qvpp
