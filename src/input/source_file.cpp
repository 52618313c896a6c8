#include "input/source_file.h"

#include <cstddef>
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
#ifndef QVPP_SOURCE_WINDOW
#define QVPP_SOURCE_WINDOW 262144
#endif
// Window of a file source; a file up to this size is read whole at once.
constexpr uint32_t SOURCE_WINDOW = QVPP_SOURCE_WINDOW;
// Characters kept before the cursor when the window drops what lies behind:
// the readers step back two at most.
constexpr uint32_t KEEP_BEHIND = 64;
// Bytes after the data a buffer always has room for: a line feed and a NUL.
constexpr uint32_t TAIL_ROOM = 3;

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

// Bytes that give way at the end of a file: end-of-file marks, line feeds, NULs.
bool TrailingByte(char c) { return c == EOF_MARK || c == '\n' || c == '\0'; }

// The whole file is read: trailing marks, line feeds and NULs give way to
// exactly one line feed, and everything becomes visible.
void FinishText(SourceFile* s) {
  char* n = s->fill;
  // Visible text never ends in bytes that give way (see ShowLines).
  while (n > s->end && TrailingByte(n[-1])) --n;
  n[0] = '\n';
  n[1] = '\0';
  s->end = s->fill = n + 1;
  CloseStream(s);
}

// Makes visible the whole lines read so far. The bytes that could still give
// way at the end of the file stay behind end, so that the last visible line
// end is never one that the end of the file takes back.
// Bytes from fresh on are new since the last call; the run of bytes that give
// way before fresh is known from then (trailing), so a long run is walked once.
void ShowLines(SourceFile* s, const char* fresh) {
  const char* t = s->fill;
  // A carriage return may still fold away with a line feed of the next piece.
  if (t > s->end && t[-1] == '\r') --t;
  const char* runEnd = t;
  while (t > s->end && t > fresh && TrailingByte(t[-1])) --t;
  if (t == fresh) t = fresh - s->end > static_cast<std::ptrdiff_t>(s->trailing) ? fresh - s->trailing : s->end;
  s->trailing = static_cast<uint32_t>(runEnd - t);
  // The held bytes before quiet were searched already.
  const char* floor = s->end + s->quiet <= t ? s->end + s->quiet : s->end;
  const char* q = t;
  while (q > floor && q[-1] != '\n') --q;
  if (q > floor) s->end = const_cast<char*>(q);
  s->quiet = static_cast<uint32_t>(t - s->end);
  if (s->end < s->fill) {
    s->held = *s->end;
    *s->end = '\0';
  } else {
    *s->end = '\0';
  }
}

// Reads the next piece of the file behind fill. 0 when nothing more could be read.
int ReadMore(SourceFile* s) {
  if (!s->stream) return 0;
  if (s->end < s->fill) *s->end = s->held;  // the held line goes on
  if (s->unread == 0) {
    FinishText(s);
    return 0;
  }
  auto used = static_cast<uint32_t>(s->fill - s->buffer);
  uint32_t want = s->window / 4 > 0 ? s->window / 4 : 1;
  if (want > s->unread) want = s->unread;
  if (s->capacity - used - TAIL_ROOM == 0) {
    // A line longer than the window: the buffer grows (and may move).
    uint64_t grown = static_cast<uint64_t>(s->capacity) * 2;
    if (grown < static_cast<uint64_t>(used) + want + TAIL_ROOM) grown = static_cast<uint64_t>(used) + want + TAIL_ROOM;
    if (grown > static_cast<uint64_t>(s->length) + TAIL_ROOM) grown = static_cast<uint64_t>(s->length) + TAIL_ROOM;
    const auto pos = s->pos - s->buffer;
    const auto end = s->end - s->buffer;
    s->buffer = static_cast<char*>(CheckedRealloc(s->buffer, static_cast<size_t>(grown)));
    s->capacity = static_cast<uint32_t>(grown);
    s->pos = s->buffer + pos;
    s->end = s->buffer + end;
    s->fill = s->buffer + used;
  }
  if (want > s->capacity - used - TAIL_ROOM) want = s->capacity - used - TAIL_ROOM;
  size_t got = std::fread(s->fill, 1, want, s->stream);
  // A carriage return that ended the last piece may meet its line feed now.
  char* from = (s->fill > s->end && s->fill[-1] == '\r') ? s->fill - 1 : s->fill;
  s->fill = from + FoldLineEnds(from, static_cast<uint32_t>(s->fill + got - from));
  s->unread -= static_cast<uint32_t>(got);
  // A file that yields less than it measured ends there.
  if (got < want) s->unread = 0;
  if (s->unread == 0) {
    FinishText(s);
    return got > 0;
  }
  ShowLines(s, from);
  return 1;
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
  s->end = s->fill = s->buffer + n;
  s->capacity = static_cast<uint32_t>(n + 2);
  s->line = line;
  return s;
}

int SourceOpen(SourceFile* s) { return SourceOpenWindow(s, SOURCE_WINDOW); }

int SourceOpenWindow(SourceFile* s, uint32_t window) {
  if (!s || !s->name) return 0;
  // Only regular files: a directory or a pipe would have no size or block the run.
  if (!FileIsRegular(s->name)) return 0;
  CloseStream(s);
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
  s->buffer = nullptr;
  if (size == 0) {
    CloseStream(s);
    s->buffer = CheckedStrDup(EMPTY_TEXT);
    s->fileSize = 5;
    s->length = 0;
    s->end = s->fill = s->buffer + sizeof EMPTY_TEXT - 1;
    s->capacity = sizeof EMPTY_TEXT;
  } else {
    auto fileSize = static_cast<uint32_t>(size);
    s->window = window > 0 ? window : 1;
    const uint32_t first = fileSize <= s->window ? fileSize : s->window;
    s->capacity = first + TAIL_ROOM;
    s->buffer = static_cast<char*>(CheckedAlloc(s->capacity));
    s->length = fileSize;
    s->fileSize = fileSize;
    size_t got = std::fread(s->buffer, 1, first, s->stream);
    if (got == 0) {
      CheckedFree(s->buffer);
      s->buffer = nullptr;
      s->pos = s->end = s->fill = nullptr;
      CloseStream(s);
      return 0;
    }
    s->end = s->buffer;
    s->quiet = 0;
    s->trailing = 0;
    s->fill = s->buffer + FoldLineEnds(s->buffer, static_cast<uint32_t>(got));
    s->unread = fileSize - static_cast<uint32_t>(got);
    if (got < first) s->unread = 0;
    if (s->unread == 0) {
      FinishText(s);
    } else {
      ShowLines(s, s->buffer);
    }
  }
  s->flags |= SF_LOADED;
  s->pos = s->buffer;
  s->line = 1;
  return 1;
}

int SourceFill(SourceFile* s) {
  if (!s || !s->pos) return 0;
  while (s->pos >= s->end && s->stream) ReadMore(s);
  return s->pos < s->end;
}

void SourceDropConsumed(SourceFile* s) {
  if (!s || !s->pos || !s->stream) return;
  auto behind = static_cast<uint32_t>(s->pos - s->buffer);
  if (behind <= KEEP_BEHIND) return;
  const uint32_t drop = behind - KEEP_BEHIND;
  // The NUL (or held byte's stand-in) at end moves along; fill always has a byte of room after it.
  std::memmove(s->buffer, s->buffer + drop, static_cast<size_t>(s->fill - s->buffer) - drop + 1);
  s->pos -= drop;
  s->end -= drop;
  s->fill -= drop;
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
  if (size < 2 || !s || !buffer || !s->pos || (s->pos >= s->end && !SourceFill(s))) return 0;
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
