#include "harness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "api/context.h"
#include "qvpp18.h"

// A "#pragma PPPLUGIN" in an input would load any library of the system and
// call any of its functions with statement text (think of "system"): the
// fuzz targets refuse every library. The loader then fails like one that
// names a missing library, which is a path worth running anyway.
extern "C" void* dlopen(const char*, int) { return nullptr; }

namespace fuzz {

namespace {
Recorder gRecorder = nullptr;
}  // namespace

void SetRecorder(Recorder recorder) { gRecorder = recorder; }

void Record(const char* tag, const void* data, size_t size) {
  if (gRecorder) gRecorder(tag, data, size);
}

void Record(const char* tag, const std::string& text) { Record(tag, text.data(), text.size()); }

void RecordCode(const char* tag, int code) {
  if (gRecorder) {
    char text[16];
    int n = snprintf(text, sizeof text, "%d", code);
    gRecorder(tag, text, static_cast<size_t>(n));
  }
}

void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  // Printed diagnostics (a malformed or failing "#pragma PPPLUGIN") end the
  // process once the error limit is passed; here they must not, or every
  // such input would look like a crash. Install does not touch the limit.
  qvpp::Ctx().errorLimit = INT32_MAX;
  unsetenv("INCLUDE");
}

void Check(bool condition, const char* what) {
  if (!condition) {
    fprintf(stderr, "oracle failed: %s\n", what);
    abort();
  }
}

namespace {

char gMadeDir[4096];  // the private directory, removed at exit

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

void RemovePrivateDir() {
  if (gMadeDir[0]) nftw(gMadeDir, RemoveEntry, 8, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

const std::string& PrivateDir() {
  static std::string dir;
  if (dir.empty()) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvpp-fuzz-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr, "cannot make a private directory");
    dir = pattern;
    // Fork mode starts a process per job: without this, every job would leave
    // a directory behind. A crash leaves its directory for the post-mortem.
    if (dir.size() < sizeof gMadeDir) {
      memcpy(gMadeDir, dir.c_str(), dir.size() + 1);
      atexit(RemovePrivateDir);
    }
  }
  return dir;
}

void WriteFile(const std::string& path, const char* data, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  Check(f != nullptr, "cannot create a file in the private directory");
  Check(fwrite(data, 1, size, f) == size, "cannot write a file in the private directory");
  fclose(f);
}

bool ReadFile(const std::string& path, std::string* content) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  content->clear();
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) content->append(chunk, n);
  fclose(f);
  return true;
}

int RunLine(const char* text, unsigned size, std::string* result) {
  // malloc(0) gives a block that any write overruns.
  char* buffer = static_cast<char*>(malloc(size));
  // A replay also compares what a failed run left in the buffer, so it must
  // not hold leftovers of an earlier run.
  if (gRecorder && size > 0) memset(buffer, 0xA5, size);
  int code = PreProcessLine(text, buffer, size);
  RecordCode("line.code", code);
  if (size > 0 && code == 0) {
    Check(memchr(buffer, 0, size) != nullptr, "PreProcessLine left its result unterminated");
    if (result) result->assign(buffer);
  } else if (result) {
    result->clear();
  }
  if (gRecorder && size > 0) {
    // The text up to its terminator; after a failure, whatever was written.
    size_t length = size;
    if (const void* end = memchr(buffer, 0, size); code == 0 && end) {
      length = static_cast<const char*>(end) - buffer;
    } else {
      while (length > 0 && static_cast<unsigned char>(buffer[length - 1]) == 0xA5) --length;
    }
    Record("line.buffer", buffer, length);
  }
  free(buffer);
  return code;
}

int Reinstall(const std::string& header) {
  PreProcessorUninstall();
  static std::string path;
  if (!header.empty() && path.empty()) {
    path = PrivateDir() + "/standard.ch";
    WriteFile(path, header.data(), header.size());
  }
  int code = PreProcessorInstall(header.empty() ? nullptr : path.c_str());
  RecordCode("install.code", code);
  return code;
}

}  // namespace fuzz
