#include "text/appends.h"

#include <cstring>

#include "diag/message_numbers.h"
#include "diag/report.h"
#include "text/char_class.h"

namespace qvpp {

namespace {

// Every append checks its whole need, terminator included, before it writes.
void Reserve(uint32_t need, const uint32_t* room) {
  if (need > *room) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
}

// Appends n bytes known to be free of NUL; the caller has reserved n + 1.
void Put(char* dest, const char* src, uint32_t n, uint32_t* room) {
  char* end = dest + strlen(dest);
  memcpy(end, src, n);
  end[n] = '\0';
  *room -= n;
}

}  // namespace

void AppendOverflow() { ReportFatal(MSG_BUFFER_FULL, 0, nullptr); }

int AppendText(char* dest, const char* src, uint32_t* room) {
  uint32_t n = static_cast<uint32_t>(strlen(src));
  Reserve(n + 1, room);
  Put(dest, src, n, room);
  return 1;
}

int AppendChars(char* dest, const char* src, uint32_t n, uint32_t* room) {
  // A source shorter than n is appended whole and counted as it is: the
  // counter always equals the bytes actually free.
  uint32_t len = static_cast<uint32_t>(strnlen(src, n));
  Reserve(len + 1, room);
  Put(dest, src, len, room);
  return 1;
}

int AppendChar(char* dest, int c, uint32_t* room) {
  Reserve(2, room);
  char ch = static_cast<char>(c);
  Put(dest, &ch, 1, room);
  return 1;
}

int AppendFromParen(char* dest, const char* src, uint32_t* room) {
  uint32_t len = static_cast<uint32_t>(strlen(src));
  Reserve(len + 3, room);
  const char* paren = strchr(src, '(');
  if (paren) Put(dest, paren, static_cast<uint32_t>(strlen(paren)), room);
  return 1;
}

int AppendMacroName(char* dest, char* src, uint32_t* room) {
  uint32_t len = static_cast<uint32_t>(strlen(src));
  Reserve(len + 3, room);
  char* dot = strchr(src, '.');
  if (dot && dot[1] != '\0' && !IsBlank(UChar(dot[1]))) {
    // A dot that continues the text (&cTbl.dbf): the whole text is the name.
    Put(dest, "\"", 1, room);
    Put(dest, src, len, room);
    Put(dest, "\"", 1, room);
    return 1;
  }
  if (dot) *dot = '\0';
  if (*src) Put(dest, src + 1, static_cast<uint32_t>(strlen(src + 1)), room);
  return 1;
}

}  // namespace qvpp
