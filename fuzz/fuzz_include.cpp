// PreProcessFile over a small include graph built from the input.
//
// Input: parts separated by the byte 0x01. The first part is main.prg; every
// other part starts with a line naming its file (letters, digits, ".", "_",
// "-", optionally below "inc/", which is the include directory of the run)
// and holds the rest as that file's text; a part without a usable name is
// called <n>.ch. The run writes out.ppo, which held "previous" before: a
// failed run must leave it as it was.
#include <dlfcn.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "qvpp18.h"

namespace {

bool gInRun = false;
int gOpens = 0;
// A file including itself a few times, sixteen deep, is a valid source of
// astronomical size; the limit turns such graphs into a failed load.
constexpr int kOpenLimit = 64;

const char kPrevious[] = "previous\n";

bool UsableName(const std::string& name) {
  std::string base = name.compare(0, 4, "inc/") == 0 ? name.substr(4) : name;
  if (base.empty() || base.size() > 40 || base == "." || base == "..") return false;
  for (unsigned char c : base) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return name != "inc" && name != "out.ppo" && name != "main.prg";
}

}  // namespace

// Counts the sources a run opens and keeps it away from device files.
extern "C" FILE* fopen(const char* path, const char* mode) {
  using Fopen = FILE* (*)(const char*, const char*);
  static Fopen real = reinterpret_cast<Fopen>(dlsym(RTLD_NEXT, "fopen"));
  if (gInRun && mode[0] == 'r') {
    if (++gOpens > kOpenLimit || strncmp(path, "/dev/", 5) == 0 || strncmp(path, "/proc/", 6) == 0 ||
        strncmp(path, "/sys/", 5) == 0) {
      errno = ENOENT;
      return nullptr;
    }
  }
  return real(path, mode);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::Prepare();
  std::string inc = fuzz::PrivateDir() + "/inc";
  mkdir(inc.c_str(), 0700);
  setenv("INCLUDE", "inc", 1);
  char cwd[4096];
  fuzz::Check(getcwd(cwd, sizeof cwd) != nullptr, "getcwd");
  fuzz::Check(chdir(fuzz::PrivateDir().c_str()) == 0, "chdir into the private directory");
  fuzz::Check(fuzz::Reinstall(std::string()) == 0, "install failed");
  fuzz::Check(chdir(cwd) == 0, "chdir back");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const char* data = reinterpret_cast<const char*>(bytes);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= size && parts.size() < 8; ++i) {
    if (i == size || data[i] == '\x01') {
      parts.emplace_back(data + start, i - start);
      start = i + 1;
    }
  }

  char cwd[4096];
  fuzz::Check(getcwd(cwd, sizeof cwd) != nullptr, "getcwd");
  fuzz::Check(chdir(fuzz::PrivateDir().c_str()) == 0, "chdir into the private directory");

  static std::vector<std::string> written;
  for (const std::string& name : written) unlink(name.c_str());
  written.clear();
  for (size_t n = 0; n < parts.size(); ++n) {
    std::string name = "main.prg";
    const std::string* text = &parts[n];
    std::string rest;
    if (n > 0) {
      size_t eol = parts[n].find('\n');
      std::string first = parts[n].substr(0, eol);
      rest = eol == std::string::npos ? std::string() : parts[n].substr(eol + 1);
      if (UsableName(first)) {
        name = first;
        text = &rest;
      } else {
        name = std::to_string(n) + ".ch";
      }
    }
    fuzz::WriteFile(name, text->data(), text->size());
    written.push_back(name);
  }
  fuzz::WriteFile("out.ppo", kPrevious, sizeof kPrevious - 1);

  gInRun = true;
  gOpens = 0;
  int code = PreProcessFile("main.prg", "out.ppo");
  gInRun = false;
  // A fresh context for the next input (see fuzz_rules.cpp for why last).
  fuzz::Check(fuzz::Reinstall(std::string()) == 0, "install failed");

  std::string out;
  bool haveOut = fuzz::ReadFile("out.ppo", &out);
  fuzz::RecordCode("file.code", code);
  fuzz::Record("file.output", haveOut ? out : std::string("(no output file)"));
  if (code == 0) {
    fuzz::Check(haveOut, "a successful run left no output file");
  } else {
    fuzz::Check(haveOut && out == kPrevious, "a failed run changed the previous output");
  }
  fuzz::Check(chdir(cwd) == 0, "chdir back");
  return 0;
}
