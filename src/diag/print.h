// Printed diagnostics: texts fetched from the message library by number.
#pragma once
#include <cstdint>

namespace qvpp {

// Fetch and print one message text to standard output / standard error.
// Returns 1 when a text was obtained, 0 when the message service failed.
int PrintMessage(uint32_t number, int count, const char* const* inserts);
int PrintMessageErr(uint32_t number, int count, const char* const* inserts);

void PrintError(uint32_t number, const char* file, int32_t line, const char* detail, int column);
void PrintError1(uint32_t number, const char* file, int32_t line, int column, const char* insert1);
void PrintError2(uint32_t number, const char* file, int32_t line, int column, const char* insert1,
                 const char* insert2);
void PrintWarning(uint32_t number, const char* file, int32_t line, const char* detail, int column);
// Prints and ends the process with the error count as exit status.
[[noreturn]] void PrintFatal(uint32_t number, const char* file, int32_t line, const char* detail, int column);

}  // namespace qvpp
