// Memory exhaustion: in a child process under a low address-space limit,
// every way of running out ends in the checked allocator's fatal print and
// its exit status, never in a crash or an exception somewhere else.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "qvpp18.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QVPP_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QVPP_SANITIZED 1
#endif
#endif

namespace {

namespace fs = std::filesystem;

// Room left above what the child already uses.
constexpr size_t kHeadroom = size_t{64} << 20;

size_t AddressSpaceInUse() {
  size_t pages = 0;
  if (FILE* f = fopen("/proc/self/statm", "r")) {
    if (fscanf(f, "%zu", &pages) != 1) pages = 0;
    fclose(f);
  }
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

struct ChildResult {
  bool exited;     // ended by exit, not by a signal
  int status;      // exit status, or the signal
  std::string out; // standard output
};

// Runs `work` in a child whose address space is limited to what it uses now
// plus kHeadroom, with standard output captured.
ChildResult RunLimited(const std::function<void()>& work) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {false, -1, "pipe failed"};
  fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipeFds[0]);
    dup2(pipeFds[1], STDOUT_FILENO);
#ifdef QVPP_MESSAGE_LIBRARY
    // As a host would: the message texts come from the loaded message library.
    dlopen(QVPP_MESSAGE_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
#endif
    if (PreProcessorInstall(nullptr) != 0) _exit(101);
    rlimit limit{AddressSpaceInUse() + kHeadroom, RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(102);
    work();
    _exit(100);  // the work was meant not to return
  }
  close(pipeFds[1]);
  std::string out;
  char chunk[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0) out.append(chunk, static_cast<size_t>(n));
  close(pipeFds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (WIFEXITED(wstatus)) return {true, WEXITSTATUS(wstatus), out};
  return {false, WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : -1, out};
}

class ReliabilityMemory : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef QVPP_SANITIZED
    GTEST_SKIP() << "sanitizer runtimes reserve more address space than any low limit allows";
#endif
    char pattern[] = "/tmp/qvpp-memory-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

TEST_F(ReliabilityMemory, ExhaustionEndsInTheAllocatorsFatalPrint) {
  // A source far larger than the memory left: its text buffer cannot be had.
  std::string big = dir_ + "/big.prg";
  {
    int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{1} << 30), 0);
    close(fd);
  }
  // An include tree whose output doubles at every level: fourteen levels of
  // two inclusions over a leaf of 16 KB make 256 MB of output.
  std::string leaf;
  for (int i = 0; i < 16; ++i) leaf += "\"" + std::string(1000, 'x') + "\"\n";
  Write("level14.ch", leaf);
  for (int level = 13; level >= 0; --level) {
    std::string next = "#include \"" + dir_ + "/level" + std::to_string(level + 1) + ".ch\"\n";
    Write("level" + std::to_string(level) + ".ch", next + next);
  }
  std::string tree = dir_ + "/level0.ch";
  // A caller's text larger than the memory left: the library's copy of it.
  static std::string hugeText;
  hugeText.assign(kHeadroom + (size_t{16} << 20), ' ');

  struct Case {
    const char* name;
    std::function<void()> work;
  };
  const Case cases[] = {
      {"source larger than memory", [&] { PreProcessFile(big.c_str(), nullptr); }},
      {"output that outgrows memory", [&] { PreProcessFile(tree.c_str(), (dir_ + "/tree.ppo").c_str()); }},
      {"text larger than memory", [&] {
         static char result[16];
         PreProcessLine(hugeText.c_str(), result, sizeof result);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildResult r = RunLimited(c.work);
    ASSERT_TRUE(r.exited) << "ended by signal " << r.status << "; output:\n" << r.out;
    // The exit status is the count of printed errors: this one.
    EXPECT_EQ(r.status, 1) << r.out;
#ifdef QVPP_MESSAGE_LIBRARY
    EXPECT_NE(r.out.find("(0) fatal error at column 0:\nOut of memory\nPreprocessing aborted\n"), std::string::npos)
        << r.out;
#endif
    EXPECT_FALSE(fs::exists(dir_ + "/tree.ppo"));
  }
}

}  // namespace
