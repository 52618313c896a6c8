// Bounded appends into NUL-terminated buffers. `room` counts the bytes still
// free in the destination, terminator included; an append that does not fit
// is the fatal MSG_BUFFER_FULL and writes nothing.
#pragma once
#include <cstdint>

namespace qvpp {

int AppendText(char* dest, const char* src, uint32_t* room);
int AppendChars(char* dest, const char* src, uint32_t n, uint32_t* room);
int AppendChar(char* dest, int c, uint32_t* room);
int AppendFromParen(char* dest, const char* src, uint32_t* room);
// Appends the name of a macro variable (&cName. -> cName), or the whole
// source quoted when a dot inside it continues the text (&cTbl.dbf). May
// shorten src in place.
int AppendMacroName(char* dest, char* src, uint32_t* room);

}  // namespace qvpp
