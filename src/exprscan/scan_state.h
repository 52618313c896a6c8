// State of the expression scanner, held in the context.
#pragma once
#include <cstdint>

namespace qvpp {

// Text being measured, the ";" appended to it and a NUL; so a text of at most
// SCAN_TEXT_MAX characters can be measured.
constexpr uint32_t SCAN_BUFFER_SIZE = 4096;
constexpr uint32_t SCAN_TEXT_MAX = SCAN_BUFFER_SIZE - 2;

struct ExprScanState {
  char buffer[SCAN_BUFFER_SIZE];  // ScanBuffer: text being measured, ";" and NUL
  uint32_t cursor;                // read cursor: next offset handed to the scanner
  uint32_t limit;                 // read limit: the scanner's input ends here
  uint32_t tokenStart;            // offset of the most recent token
  uint32_t tokenEnd;              // offset after it
  uint32_t reach;                 // furthest offset any match of this parse covered
  int operandExpected;            // next token begins an operand ("[" opens a string)
  int restart;                    // ResetScanner asked for a clean scanner state
  void* scanner;                  // generated scanner's own state, created on first use
};

}  // namespace qvpp
