/*
 * Collects bytes in a heap block that the appends enlarge by multiples of its initial capacity.
 * Both go through MemBufferGrow, which keeps limit at capacity - 1. Growth may move the block, so
 * a pointer into data must not be kept across an append.
 */
#include "output/mem_buffer.h"

#include <cstring>

#include "diag/alloc.h"
#include "diag/message_numbers.h"
#include "diag/print.h"

namespace qvpp {

MemBuffer* MemBufferCreate(uint32_t capacity) {
  if (capacity == 0) capacity = 1;  // a zero step would never grow
  auto* b = static_cast<MemBuffer*>(CheckedAlloc(sizeof(MemBuffer)));
  b->data = static_cast<char*>(CheckedAlloc(capacity));
  b->length = 0;
  b->capacity = capacity;
  b->limit = capacity - 1;
  b->growBy = capacity;
  return b;
}

void MemBufferGrow(MemBuffer* b, uint32_t extra) {
  // A store beyond 32 bits is as exhausted as the heap.
  if (extra > UINT32_MAX - b->capacity) PrintFatal(MSG_OUT_OF_MEMORY, nullptr, 0, nullptr, 0);
  b->capacity += extra;
  b->data = static_cast<char*>(CheckedRealloc(b->data, b->capacity));
  b->limit = b->capacity - 1;
}

void MemBufferAppend(MemBuffer* b, const char* bytes, uint32_t count) {
  if (count == 0) return;
  if (count > UINT32_MAX - b->length - 1) PrintFatal(MSG_OUT_OF_MEMORY, nullptr, 0, nullptr, 0);
  uint32_t needed = b->length + count;
  // With growBy 4, limit 3 and needed 9, (9 - 3 + 3) / 4 gives 2 steps: capacity 12, limit 11.
  if (b->limit < needed) {
    // Grow by whole steps, once, before the single copy.
    uint32_t steps = (needed - b->limit + b->growBy - 1) / b->growBy;
    // Dividing first keeps steps * growBy from wrapping past 32 bits.
    if (steps > (UINT32_MAX - b->capacity) / b->growBy) PrintFatal(MSG_OUT_OF_MEMORY, nullptr, 0, nullptr, 0);
    MemBufferGrow(b, steps * b->growBy);
  }
  std::memcpy(b->data + b->length, bytes, count);
  b->length = needed;
}

void MemBufferAppendChar(MemBuffer* b, int byte) {
  // A single byte may take the last index, which MemBufferAppend leaves free.
  if (b->length > b->limit) MemBufferGrow(b, b->growBy);
  b->data[b->length++] = static_cast<char>(byte);
}

void MemBufferFree(MemBuffer** buffer) {
  if (!buffer || !*buffer) return;
  CheckedFree((*buffer)->data);
  CheckedFree(*buffer);
  *buffer = nullptr;
}

}  // namespace qvpp
