#include "input/source_file.h"

#include <cstring>

#include "diag/alloc.h"
#include "platform/platform.h"

namespace qvpp {

namespace {

constexpr char EOF_MARK = 0x1A;
// Text of an empty file: one line of five blanks.
constexpr char EMPTY_TEXT[] = "     \n";
// Largest file loaded: its size, a line feed and a NUL must fit the 32-bit length.
constexpr long MAX_FILE_SIZE = 0x7FFFFFF0L;

SourceFile* NewSource() {
  auto* s = static_cast<SourceFile*>(CheckedAllocZero(1, sizeof(SourceFile)));
  s->flags = SF_CLOSED;
  return s;
}

void CloseStream(SourceFile* s) {
  if (s->stream) std::fclose(s->stream);
  s->stream = nullptr;
  s->flags |= SF_CLOSED;
}

// Carriage return plus line feed becomes a line feed; a lone carriage return stays.
uint32_t FoldLineEnds(char* text, uint32_t n) {
  // Nothing moves before the first carriage return.
  const void* cr = std::memchr(text, '\r', n);
  if (!cr) return n;
  uint32_t out = static_cast<uint32_t>(static_cast<const char*>(cr) - text);
  for (uint32_t i = out; i < n; ++i) {
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') continue;
    text[out++] = text[i];
  }
  return out;
}

// Measures the open stream; -1 when it cannot be measured.
long MeasureStream(FILE* stream) {
  long start = std::ftell(stream);
  if (start < 0 || std::fseek(stream, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(stream);
  if (std::fseek(stream, start, SEEK_SET) != 0) return -1;
  return size;
}

}  // namespace

SourceFile* SourceFromFile(const char* name) {
  SourceFile* s = NewSource();
  s->name = CheckedStrDup(name);
  s->line = 1;
  return s;
}

SourceFile* SourceFromText(const char* text, int32_t line) {
  SourceFile* s = NewSource();
  if (!text) text = "";
  size_t n = std::strlen(text);
  s->buffer = static_cast<char*>(CheckedAlloc(n + 2));
  std::memcpy(s->buffer, text, n);
  s->buffer[n] = s->buffer[n + 1] = '\0';
  s->length = static_cast<uint32_t>(n);
  s->pos = s->buffer;
  s->end = s->buffer + n;
  s->line = line;
  return s;
}

int SourceOpen(SourceFile* s) {
  if (!s || !s->name) return 0;
  // Only regular files: a directory or a pipe would have no size or block the run.
  if (!FileIsRegular(s->name)) return 0;
  // Binary read; line ends are folded below, the same on every platform.
  s->stream = std::fopen(s->name, "rb");
  if (!s->stream) return 0;
  s->flags &= static_cast<uint16_t>(~SF_CLOSED);
  long size = MeasureStream(s->stream);
  if (size < 0 || size > MAX_FILE_SIZE) {
    CloseStream(s);
    return 0;
  }
  CheckedFree(s->buffer);
  if (size == 0) {
    CloseStream(s);
    s->buffer = CheckedStrDup(EMPTY_TEXT);
    s->fileSize = 5;
    s->length = 0;
    s->end = s->buffer + sizeof EMPTY_TEXT - 1;
  } else {
    auto fileSize = static_cast<uint32_t>(size);
    s->buffer = static_cast<char*>(CheckedAlloc(fileSize + 3));
    s->length = fileSize;
    s->fileSize = fileSize;
    size_t got = std::fread(s->buffer, 1, fileSize, s->stream);
    if (got == 0) {
      CheckedFree(s->buffer);
      s->buffer = nullptr;
      s->pos = s->end = nullptr;
      CloseStream(s);
      return 0;
    }
    CloseStream(s);
    uint32_t n = FoldLineEnds(s->buffer, static_cast<uint32_t>(got));
    // Trailing end-of-file marks, line feeds and NULs give way to exactly one line feed.
    while (n > 0 && (s->buffer[n - 1] == EOF_MARK || s->buffer[n - 1] == '\n' || s->buffer[n - 1] == '\0')) --n;
    s->buffer[n] = '\n';
    s->buffer[n + 1] = '\0';
    s->end = s->buffer + n + 1;
  }
  s->flags |= SF_LOADED;
  s->pos = s->buffer;
  s->line = 1;
  return 1;
}

void SourceFree(SourceFile** source) {
  if (!source || !*source) return;
  SourceFile* s = *source;
  if (s->stream) std::fclose(s->stream);
  CheckedFree(s->buffer);
  CheckedFree(s->name);
  CheckedFree(s);
  *source = nullptr;
}

int SourceReadRawLine(SourceFile* s, char* buffer, uint32_t size) {
  if (size < 2 || !s || !buffer || !s->pos || s->pos >= s->end) return 0;
  uint32_t n = 0;
  while (n < size - 1) {
    int c = SourceGetChar(s);
    if (c < 0 || c == '\n') break;
    buffer[n++] = static_cast<char>(c);
    if (c == 0) break;
  }
  buffer[n] = '\0';
  return 1;
}

}  // namespace qvpp
