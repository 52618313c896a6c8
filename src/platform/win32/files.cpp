// File-system queries and whole-file replacement. Output streams are in text
// mode, so each line feed lands on disk as carriage return and line feed.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace qvpp {

int FileExists(const char* path) {
  if (!path || !*path) return 0;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

namespace {

enum FileKind { FK_ABSENT, FK_REGULAR, FK_DIRECTORY, FK_OTHER };

// Devices (CON, NUL, COM1...) and pipes answer an attribute query too, so the
// kind is asked of an opened handle.
FileKind KindOf(const char* path) {
  DWORD attributes = GetFileAttributesA(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return FK_DIRECTORY;
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return attributes == INVALID_FILE_ATTRIBUTES ? FK_ABSENT : FK_OTHER;
  FileKind kind = GetFileType(h) == FILE_TYPE_DISK ? FK_REGULAR : FK_OTHER;
  CloseHandle(h);
  return kind;
}

// "<dir>\.<base>.<pid>-<n>.tmp" beside the target; 0 when it does not fit.
int TempName(const char* target, unsigned n, char* work, uint32_t size) {
  const char* base = target;
  for (const char* p = target; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  int dirLength = static_cast<int>(base - target);
  int written = std::snprintf(work, size, "%.*s.%.*s.%lu-%u.tmp", dirLength, target, 32, base,
                              static_cast<unsigned long>(GetCurrentProcessId()), n);
  return written > 0 && static_cast<uint32_t>(written) < size;
}

}  // namespace

int FileIsRegular(const char* path) { return path && *path && KindOf(path) == FK_REGULAR; }

namespace {

FILE* OpenReplacement(const char* target, char* work, uint32_t size, bool direct) {
  if (!target || !*target || !work || size == 0) return nullptr;
  work[0] = '\0';
  FileKind kind = KindOf(target);
  if (kind == FK_DIRECTORY) return nullptr;
  if (kind == FK_OTHER) return direct ? std::fopen(target, "w") : nullptr;  // device or pipe
  if (kind == FK_REGULAR) {
    // As an open for writing would refuse.
    DWORD attributes = GetFileAttributesA(target);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return nullptr;
  }
  for (unsigned n = 0; n < 100; ++n) {
    if (!TempName(target, n, work, size)) break;
    int fd = _open(work, _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEXT | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    FILE* stream = _fdopen(fd, "wt");
    if (stream) return stream;
    _close(fd);
    DeleteFileA(work);
    break;
  }
  work[0] = '\0';
  return nullptr;
}

}  // namespace

FILE* ReplacementOpen(const char* target, char* work, uint32_t size) {
  return OpenReplacement(target, work, size, true);
}

FILE* ReplacementOpenTemporary(const char* target, char* work, uint32_t size) {
  return OpenReplacement(target, work, size, false);
}

int ReplacementCommit(FILE* stream, const char* target, const char* work, int ok) {
  if (!stream) return 0;
  if (std::fflush(stream) != 0 || std::ferror(stream)) ok = 0;
  if (std::fclose(stream) != 0) ok = 0;
  if (!work || !*work) return ok;
  if (ok && MoveFileExA(work, target, MOVEFILE_REPLACE_EXISTING)) return 1;
  DeleteFileA(work);
  return 0;
}

}  // namespace qvpp
