// File-system queries and whole-file replacement.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

namespace qvpp {

int FileExists(const char* path) {
  struct stat st;
  return (path && stat(path, &st) == 0 && !S_ISDIR(st.st_mode)) ? 1 : 0;
}

int FileIsRegular(const char* path) {
  struct stat st;
  return (path && stat(path, &st) == 0 && S_ISREG(st.st_mode)) ? 1 : 0;
}

namespace {

// The file that receives the text: the target, or the file a link target points to,
// so that writing through a link replaces the file and keeps the link.
const char* ResolveTarget(const char* target, char* resolved) {
  struct stat st;
  if (lstat(target, &st) == 0 && S_ISLNK(st.st_mode) && realpath(target, resolved)) return resolved;
  return target;
}

// "<dir>/.<base>.<pid>-<n>.tmp" beside the target; 0 when it does not fit.
int TempName(const char* target, unsigned n, char* work, uint32_t size) {
  const char* slash = std::strrchr(target, '/');
  int dirLength = slash ? static_cast<int>(slash - target + 1) : 0;
  const char* base = slash ? slash + 1 : target;
  int written = std::snprintf(work, size, "%.*s.%.*s.%ld-%u.tmp", dirLength, target, 32, base,
                              static_cast<long>(getpid()), n);
  return written > 0 && static_cast<uint32_t>(written) < size;
}

}  // namespace

namespace {

FILE* OpenReplacement(const char* target, char* work, uint32_t size, bool direct) {
  if (!target || !*target || !work || size == 0) return nullptr;
  work[0] = '\0';
  char resolvedBuffer[PATH_MAX];
  const char* file = ResolveTarget(target, resolvedBuffer);
  struct stat st;
  bool exists = stat(file, &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return nullptr;
  if (exists && !S_ISREG(st.st_mode)) return direct ? std::fopen(file, "w") : nullptr;  // device or pipe
  if (exists && access(file, W_OK) != 0) return nullptr;  // as an open for writing would refuse
  for (unsigned n = 0; n < 100; ++n) {
    if (!TempName(file, n, work, size)) break;
    int fd = open(work, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    if (exists) fchmod(fd, st.st_mode & 07777);
    FILE* stream = fdopen(fd, "w");
    if (stream) return stream;
    close(fd);
    unlink(work);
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
  char resolvedBuffer[PATH_MAX];
  if (ok && std::rename(work, ResolveTarget(target, resolvedBuffer)) == 0) return 1;
  unlink(work);
  return 0;
}

}  // namespace qvpp
