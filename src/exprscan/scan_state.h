// State of the expression scanner, held in the context.
#pragma once
#include <cstdint>

namespace qvpp {

constexpr uint32_t SCAN_BUFFER_SIZE = 4096;

struct ExprScanState {
  char buffer[SCAN_BUFFER_SIZE];  // ScanBuffer: text being measured, ";" and NUL
  uint32_t cursor;                // read cursor (offset)
  uint32_t limit;                 // read limit (offset)
  uint32_t tokenStart;            // offset of the most recent token
  uint32_t tokenEnd;              // offset after it
  int operandExpected;            // next token begins an operand
  int restart;                    // restart requested by ResetScanner
  void* scanner;                  // generated scanner's own state (opaque)
};

}  // namespace qvpp
