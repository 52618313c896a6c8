#include "harness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "api/context.h"
#include "qvpp18.h"

// A "#pragma PPPLUGIN" in an input would load any library of the system and
// call any of its functions with statement text (think of "system"): the
// fuzz targets refuse every library. The loader then fails like one that
// names a missing library, which is a path worth running anyway.
extern "C" void* dlopen(const char*, int) { return nullptr; }

namespace fuzz {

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

const std::string& PrivateDir() {
  static std::string dir;
  if (dir.empty()) {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qvpp-fuzz-XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr, "cannot make a private directory");
    dir = pattern;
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
  int code = PreProcessLine(text, buffer, size);
  if (size > 0 && code == 0) {
    Check(memchr(buffer, 0, size) != nullptr, "PreProcessLine left its result unterminated");
    if (result) result->assign(buffer);
  } else if (result) {
    result->clear();
  }
  free(buffer);
  return code;
}

int Reinstall(const std::string& header) {
  PreProcessorUninstall();
  if (header.empty()) return PreProcessorInstall(nullptr);
  static std::string path;
  if (path.empty()) {
    path = PrivateDir() + "/standard.ch";
    WriteFile(path, header.data(), header.size());
  }
  return PreProcessorInstall(path.c_str());
}

}  // namespace fuzz
