// A source text held whole in memory, read through one cursor with a
// running line number.
#pragma once
#include <cstdint>
#include <cstdio>

namespace qvpp {

enum : uint16_t {
  SF_CLOSED = 1,  // the file is not open; the loader has to open it
  SF_LOADED = 2,  // the text was loaded from the file
};

struct SourceFile {
  char* buffer;      // the whole text; a loaded file ends with exactly one line feed and a NUL
  char* pos;         // next character to read
  char* end;         // one past the last character (its terminating NUL)
  uint32_t length;   // text length, or the file size measured before loading
  uint32_t fileSize; // file size as measured by the loader (5 for an empty file); 0 for text
  FILE* stream;      // open only inside SourceOpen
  char* name;        // copy of the file name; null for a text source
  int32_t line;      // current line number
  uint16_t flags;    // SF_CLOSED, SF_LOADED
};

SourceFile* SourceFromFile(const char* name);
SourceFile* SourceFromText(const char* text, int32_t line);
int SourceOpen(SourceFile* source);
void SourceFree(SourceFile** source);
// Next character (0-255), or -1 at the end of the text. Inline: the readers
// take every character of a source through here.
inline int SourceGetChar(SourceFile* s) {
  if (!s->pos || s->pos >= s->end) return -1;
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
