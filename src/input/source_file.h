// A source text read through one cursor with a running line number. A text
// source is held whole; a file is read through a window: the buffer holds the
// text from a little before the cursor up to what has been read, and end
// marks the part made visible so far, always whole lines. The readers extend
// it (SourceGetChar, SourcePeek) as they reach end, and the main loop drops
// what lies well behind the cursor between statements (SourceDropBehind).
#pragma once
#include <cstdint>
#include <cstdio>

namespace qvpp {

enum : uint16_t {
  SF_CLOSED = 1,  // the file is not open; the loader has to open it
  SF_LOADED = 2,  // the text was loaded from the file
};

struct SourceFile {
  char* buffer;      // the text (of a file: its window); a loaded file ends with exactly one line feed and a NUL
  char* pos;         // next character to read
  char* end;         // one past the last visible character (a NUL is stored there)
  uint32_t length;   // text length, or the file size measured before loading
  uint32_t fileSize; // file size as measured by the loader (5 for an empty file); 0 for text
  FILE* stream;      // while a file is not read to its end
  char* name;        // copy of the file name; null for a text source
  int32_t line;      // current line number
  uint16_t flags;    // SF_CLOSED, SF_LOADED
  char* fill;        // end of the bytes read; from end on they wait for their line's end
  uint32_t capacity; // size of the buffer block
  uint32_t unread;   // bytes of the measured file size not read yet
  uint32_t window;   // bytes the window is meant to hold
  uint32_t quiet;    // held bytes from end on known to hold no line end to show
  uint32_t trailing; // bytes that give way just before fill (before its last CR) as last seen
  char held;         // the byte under end's NUL while fill is beyond end
};

SourceFile* SourceFromFile(const char* name);
SourceFile* SourceFromText(const char* text, int32_t line);
int SourceOpen(SourceFile* source);
// SourceOpen with a window of that many bytes (at least 1); a file that fits
// is read whole at once.
int SourceOpenWindow(SourceFile* source, uint32_t window);
void SourceFree(SourceFile** source);
// Makes more of the file visible; 1 when text now follows the cursor.
int SourceFill(SourceFile* source);
// Drops the text well behind the cursor once it has moved far into the
// window. Only where no one holds a position in the text: the buffer moves
// (a few characters before the cursor stay, for the readers' steps back).
void SourceDropConsumed(SourceFile* source);
inline void SourceDropBehind(SourceFile* s) {
  if (s->stream && static_cast<uint32_t>(s->pos - s->buffer) >= s->window / 2) SourceDropConsumed(s);
}
// Next character (0-255), or -1 at the end of the text. Inline: the readers
// take every character of a source through here.
inline int SourceGetChar(SourceFile* s) {
  if (!s->pos || (s->pos >= s->end && !SourceFill(s))) return -1;
  auto c = static_cast<unsigned char>(*s->pos++);
  if (c == '\n') ++s->line;
  return c;
}
// Steps back over the character read last.
inline void SourceUngetChar(SourceFile* s) {
  if (!s->pos || s->pos <= s->buffer) return;
  --s->pos;
  if (*s->pos == '\n') --s->line;
}
int SourceReadRawLine(SourceFile* source, char* buffer, uint32_t size);
// Character under the cursor without consuming it (0 at the end of the text).
inline int SourcePeek(const SourceFile* s) {
  if (s->pos && s->pos >= s->end && s->stream) SourceFill(const_cast<SourceFile*>(s));
  return (s->pos && s->pos < s->end) ? static_cast<unsigned char>(*s->pos) : 0;
}

// Owner that releases a source on every path, the unwinding of a fatal error included.
class SourceHolder {
 public:
  explicit SourceHolder(SourceFile* s = nullptr) : s_(s) {}
  ~SourceHolder() { SourceFree(&s_); }
  SourceHolder(const SourceHolder&) = delete;
  SourceHolder& operator=(const SourceHolder&) = delete;
  SourceFile* get() const { return s_; }
  void reset() { SourceFree(&s_); }

 private:
  SourceFile* s_;
};

}  // namespace qvpp
