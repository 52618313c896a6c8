// Reporting by message number. While switch NOERROR is on (always, in this
// library) an error throws FatalError to the entry point's recovery point and
// a warning is dropped.
#pragma once
#include <cstdint>

namespace qvpp {

// Thrown by the reporters; caught only by the entry points.
struct FatalError {
  uint32_t number;  // the MessageNumber that ended the run
};

// An error after which the caller would carry on (it does not, under NOERROR).
void Report(uint32_t number, int32_t line, const char* detail);
// An error after which continuing is impossible.
[[noreturn]] void ReportFatal(uint32_t number, int32_t line, const char* detail);
// A notice; dropped under NOERROR.
void ReportWarning(uint32_t number, int32_t line, const char* detail);

}  // namespace qvpp
