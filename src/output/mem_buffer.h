// Growable byte store in fixed steps; keeps no terminating NUL.
#pragma once
#include <cstdint>

namespace qvpp {

struct MemBuffer {
  char* data;        // the data block
  uint32_t length;   // bytes in use
  uint32_t limit;    // capacity - 1: the highest index a string append may fill
  uint32_t capacity; // size of the data block
  uint32_t growBy;   // growth step; the initial capacity
};

MemBuffer* MemBufferCreate(uint32_t capacity);
void MemBufferAppend(MemBuffer* buffer, const char* bytes, uint32_t count);
void MemBufferAppendChar(MemBuffer* buffer, int byte);
void MemBufferGrow(MemBuffer* buffer, uint32_t extra);
void MemBufferFree(MemBuffer** buffer);

}  // namespace qvpp
