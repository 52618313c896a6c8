// Bounded appends into NUL-terminated buffers. `room` counts the bytes still
// free in the destination, terminator included; an append that does not fit
// is the fatal MSG_BUFFER_FULL and writes nothing.
#pragma once
#include <cstdint>
#include <cstring>

namespace qvpp {

int AppendText(char* dest, const char* src, uint32_t* room);
int AppendChars(char* dest, const char* src, uint32_t n, uint32_t* room);
int AppendChar(char* dest, int c, uint32_t* room);
int AppendFromParen(char* dest, const char* src, uint32_t* room);
// Appends the name of a macro variable (&cName. -> cName), or the whole
// source quoted when a dot inside it continues the text (&cTbl.dbf). May
// shorten src in place.
int AppendMacroName(char* dest, char* src, uint32_t* room);

// The fatal MSG_BUFFER_FULL of an append that does not fit.
[[noreturn]] void AppendOverflow();

// AppendText and AppendChar for a caller that keeps the destination's
// terminator at hand: end points at it, and the new terminator is returned.
// Same bytes, same counting; inline, since results are built from them.
inline char* AppendTextAt(char* end, const char* src, uint32_t* room) {
  const auto n = static_cast<uint32_t>(strlen(src));
  if (n + 1 > *room) AppendOverflow();
  memcpy(end, src, n + 1);
  *room -= n;
  return end + n;
}
// n bytes of a text known to hold no NUL among them (a piece of a line).
inline char* AppendSpanAt(char* end, const char* src, uint32_t n, uint32_t* room) {
  if (n + 1 > *room) AppendOverflow();
  memcpy(end, src, n);
  end[n] = '\0';
  *room -= n;
  return end + n;
}
inline char* AppendCharAt(char* end, int c, uint32_t* room) {
  if (*room < 2) AppendOverflow();
  const char ch = static_cast<char>(c);
  end[0] = ch;
  end[1] = '\0';
  *room -= 1;
  return ch ? end + 1 : end;  // a NUL written ends the text where it was
}

}  // namespace qvpp
