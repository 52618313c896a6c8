/*
 * Drives the public entry points from installation to removal and checks the codes they return,
 * what reaches the caller's buffer or output file, and what a run leaves in the shared context.
 * Ctx() is global state, so the fixture uninstalls before and after each test; a test that needs a
 * working preprocessor installs it itself. File tests write sources with Spit into a scratch
 * directory, run them, then compare the target through Slurp and look for stray temporaries
 * through Listing. Write failures are provoked by a process-wide file-size limit held just around
 * the runs concerned.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "api/context.h"
#include "api/switches.h"
#include "platform/platform.h"
#include "qvpp18.h"

namespace qvpp {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// fails when the file is missing.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is closed on return, which flushes the text before an entry point opens the file.
void Spit(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Files written while it lives fail once they would pass `bytes`; writes get
// an error instead of the signal.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
    rlimit small = saved_;
    // Only the soft limit is lowered. The hard limit stays, since an unprivileged process could
    // not raise it again in the destructor.
    small.rlim_cur = bytes;
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // code under test can report.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  // Undone in reverse order: the limit goes back first, so the default signal action is not in
  // force while the small limit still applies.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previousHandler_);
  }
  // A copy would restore the limit and the handler a second time, possibly in the middle of
  // another limit's scope.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previousHandler_)(int) = nullptr;
};

class EntryPoints : public testing::Test {
 protected:
  void SetUp() override {
    PreProcessorUninstall();
    // The process id keeps test processes running side by side apart; remove_all then clears what
    // an earlier process with the same id may have left.
    dir_ = fs::temp_directory_path() / ("qvpp-entry-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    PreProcessorUninstall();
    fs::remove_all(dir_);
  }
  std::string Path(const char* name) const { return (dir_ / name).string(); }
  // Names in the directory, to see that no temporary was left behind.
  std::string Listing() const {
    // The directory order is unspecified, so the result is fit for searching, not for comparing as
    // a whole.
    std::string names;
    for (const auto& e : fs::directory_iterator(dir_)) names += e.path().filename().string() + " ";
    return names;
  }

  fs::path dir_;
};

TEST_F(EntryPoints, RefusedWhileNotInstalled) {
  Spit(Path("a.prg"), "x := 1\n");
  char buf[16] = "untouched";
  EXPECT_EQ(PreProcessLine("x", buf, sizeof buf), QVPP_RESOURCE_FAILURE);
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(PreProcessFile(Path("a.prg").c_str(), Path("a.ppo").c_str()), QVPP_RESOURCE_FAILURE);
  EXPECT_FALSE(fs::exists(Path("a.ppo")));
  // Uninstalling with nothing installed succeeds; SetUp and TearDown depend on that.
  EXPECT_EQ(PreProcessorUninstall(), 0);

  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  ASSERT_EQ(PreProcessorUninstall(), 0);
  EXPECT_EQ(PreProcessLine("x", buf, sizeof buf), QVPP_RESOURCE_FAILURE) << "after uninstall";
}

TEST_F(EntryPoints, SecondInstallIsRefusedAndChangesNothing) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  const Context& ctx = Ctx();
  // ctx is a reference and shows later changes, so the pointers are copied here to compare them
  // after the refused install.
  auto* lock = ctx.lock;
  auto* defines = ctx.defines;
  auto* commands = ctx.commands;
  EXPECT_EQ(PreProcessorInstall(nullptr), QVPP_RESOURCE_FAILURE);
  EXPECT_EQ(ctx.lock, lock);
  EXPECT_EQ(ctx.defines, defines);
  EXPECT_EQ(ctx.commands, commands);
  char buf[16];
  EXPECT_EQ(PreProcessLine("x", buf, sizeof buf), 0) << "the lock was released";

  EXPECT_EQ(PreProcessorUninstall(), 0);
  EXPECT_EQ(ctx.lock, nullptr);
  EXPECT_EQ(ctx.defines, nullptr);
  EXPECT_EQ(PreProcessorInstall(nullptr), 0) << "install after uninstall starts afresh";
  EXPECT_EQ(PreProcessLine("x", buf, sizeof buf), 0);
}

TEST_F(EntryPoints, SwitchesOfAnInstalledContext) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  const struct {
    int index;
    int value;
  } installed[] = {{SW_NOERROR, 1}, {SW_Q, 1}, {SW_ERR, 0}, {SW_M, 0}, {SW_P, 0}, {SW_U, 0}};
  for (const auto& s : installed) EXPECT_EQ(SwitchGet(s.index), s.value) << s.index;
  for (int index : {-1, 64, 0, 30}) {
    EXPECT_EQ(SwitchGet(index), 0) << index;
    // Setting reports 0 as the previous value and stores nothing; had an entry been created, the
    // next read would give 1.
    EXPECT_EQ(SwitchSet(index, 1), 0) << index;
    EXPECT_EQ(SwitchGet(index), 0) << "undefined entries stay undefined: " << index;
  }
  EXPECT_EQ(SwitchSet(SW_M, 1), 0);
  EXPECT_EQ(SwitchSet(SW_M, 0), 1) << "the previous value";
  // The two calls above left M at 0, so the 1 read next can come only from this definition.
  SwitchDefine(SW_M, "M", 1, 1);
  EXPECT_EQ(SwitchGet(SW_M), 1);
  EXPECT_EQ(Ctx().switches[SW_M].takesArgument, 1) << "a definition replaces every field";

  Spit(Path("a.prg"), "x\n");
  ASSERT_EQ(PreProcessFile(Path("a.prg").c_str(), Path("a.ppo").c_str()), 0);
  EXPECT_EQ(SwitchGet(SW_P), 1) << "a run with an output name sets P";
}

TEST_F(EntryPoints, PreProcessLineCopiesWhatFits) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  const struct {
    unsigned size;
    const char* result;
  } cases[] = {{64, "abcdef"}, {7, "abcdef"}, {4, "abc"}, {1, ""}, {0, "ZZZZZZZZ"}};
  for (const auto& c : cases) {
    char buf[64];
    std::memset(buf, 'Z', sizeof buf);
    // Ends the fill after eight Zs so that the size 0 case can be compared as a string. The
    // longest result takes bytes 0 to 6 and does not reach it.
    buf[8] = '\0';
    EXPECT_EQ(PreProcessLine("abcdef", buf, c.size), 0) << c.size;
    EXPECT_STREQ(buf, c.result) << c.size;
  }
  char buf[8];
  EXPECT_EQ(PreProcessLine(nullptr, buf, sizeof buf), QVPP_RESOURCE_FAILURE);
  EXPECT_EQ(PreProcessLine("x", nullptr, 8), QVPP_RESOURCE_FAILURE);
  // A null buffer is accepted when the size is 0, since there is nothing to write.
  EXPECT_EQ(PreProcessLine("x", nullptr, 0), 0);
}

TEST_F(EntryPoints, FilesThatCannotBeRead) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  // A directory exists under the source name but has no content to read, so finding the name is
  // not enough to load it.
  fs::create_directories(dir_ / "dir.prg");
  for (const char* name : {"missing.prg", "dir.prg"}) {
    EXPECT_EQ(PreProcessFile(Path(name).c_str(), Path("out.ppo").c_str()), QVPP_SOURCE_NOT_LOADED) << name;
    EXPECT_FALSE(fs::exists(Path("out.ppo"))) << name;
  }
  EXPECT_EQ(PreProcessFile(nullptr, nullptr), QVPP_SOURCE_NOT_LOADED);
}

TEST_F(EntryPoints, OutputIsWrittenWholeOrNotAtAll) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  std::string big;
  for (int i = 0; big.size() < 200000; ++i) big += "x := " + std::to_string(i) + "\n";
  Spit(Path("big.prg"), big);
  Spit(Path("out.ppo"), "previous\n");
  ASSERT_EQ(PreProcessFile(Path("big.prg").c_str(), Path("out.ppo").c_str()), 0);
  EXPECT_EQ(Slurp(Path("out.ppo")), big) << "beyond 64 KiB, replacing the previous content";

  // A failed run leaves the previous file as it was.
  Spit(Path("bad.prg"), "x := 1\ny := \"open\n");
  // The first line is valid and the string opened on the second is not closed, so the run fails
  // after it has already processed a statement.
  EXPECT_EQ(PreProcessFile(Path("bad.prg").c_str(), Path("out.ppo").c_str()), 25);
  EXPECT_EQ(Slurp(Path("out.ppo")), big);

  // Without an output name nothing is written.
  EXPECT_EQ(PreProcessFile(Path("big.prg").c_str(), nullptr), 0);

  // An output in a missing directory.
  std::string missing = Path("no/such/dir/out.ppo");
  EXPECT_EQ(PreProcessFile(Path("big.prg").c_str(), missing.c_str()), 24);
  EXPECT_FALSE(fs::exists(dir_ / "no"));
  EXPECT_EQ(Listing().find(".tmp"), std::string::npos) << Listing();
}

TEST_F(EntryPoints, FailedWritesReport24AndKeepThePreviousFile) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  std::string text(20000, 'x');
  // Breaks the text into lines of about 100 characters. Its 20000 bytes are well beyond the 4096
  // allowed below.
  for (size_t i = 100; i < text.size(); i += 100) text[i] = '\n';
  Spit(Path("a.prg"), text + "\n");
  Spit(Path("out.ppo"), "previous\n");

  // A device that takes no data.
  if (fs::exists("/dev/full")) {
    // On Linux this device opens normally and fails each write as if the disk were full.
    EXPECT_EQ(PreProcessFile(Path("a.prg").c_str(), "/dev/full"), 24);
  }

  // A file-size limit below the output: the write fails part way.
  int code = 0;
  {
    // The limit covers the whole process, including a test log sent to a file, so the code is
    // stored and checked after this scope.
    FileSizeLimit limit(4096);
    code = PreProcessFile(Path("a.prg").c_str(), Path("out.ppo").c_str());
  }
  EXPECT_EQ(code, 24);
  EXPECT_EQ(Slurp(Path("out.ppo")), "previous\n");
  EXPECT_EQ(Listing().find(".tmp"), std::string::npos) << Listing();
}

// Outputs beyond the spooling threshold are passed to the temporary during
// the run; whatever fails, the target keeps its previous content, no
// temporary stays behind, and the code is the one the first failure gives.
TEST_F(EntryPoints, SpooledOutputsFailWithoutTrace) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  std::string big;
  for (int i = 0; big.size() < 400000; ++i) big += "x := " + std::to_string(i) + "\n";
  Spit(Path("big.prg"), big);
  // The error follows 400000 good bytes, so it strikes when part of the output has already been
  // passed to the temporary.
  Spit(Path("late.prg"), big + "y := \"open\n");
  Spit(Path("blank.prg"), big + std::string(100000, '\n') + "#include \"" + Path("h.ch") + "\"\nz\n");
  Spit(Path("h.ch"), "\n\n");
  Spit(Path("out.ppo"), "previous\n");

  EXPECT_EQ(PreProcessFile(Path("late.prg").c_str(), Path("out.ppo").c_str()), 25);
  EXPECT_EQ(Slurp(Path("out.ppo")), "previous\n");
  EXPECT_EQ(Listing().find(".tmp"), std::string::npos) << Listing();

  int full = 0, fullThenLate = 0;
  {
    FileSizeLimit limit(100000);
    full = PreProcessFile(Path("big.prg").c_str(), Path("out.ppo").c_str());
    // This run meets both failures: the write passes 100000 bytes first, the open string comes at
    // the end, and the string's code is the one returned.
    fullThenLate = PreProcessFile(Path("late.prg").c_str(), Path("out.ppo").c_str());
  }
  EXPECT_EQ(full, 24);
  EXPECT_EQ(fullThenLate, 25) << "an error later in the run comes first, as without spooling";
  EXPECT_EQ(Slurp(Path("out.ppo")), "previous\n");
  EXPECT_EQ(Listing().find(".tmp"), std::string::npos) << Listing();

  // Blank lines before an inclusion are trimmed though spooling began before them.
  ASSERT_EQ(PreProcessFile(Path("blank.prg").c_str(), Path("out.ppo").c_str()), 0);
  const std::string out = Slurp(Path("out.ppo"));
  ASSERT_GT(out.size(), big.size());
  EXPECT_EQ(out.compare(0, big.size(), big), 0);
  // big ends in a line feed, so a marker starting at offset big.size() means that all 100000 blank
  // lines are gone.
  EXPECT_EQ(out.substr(big.size(), 9), "#line 1 \"") << "one line feed left before the marker";
}

TEST_F(EntryPoints, RunsLeaveNoRunStateBehind) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  // Plants depths as an interrupted run might leave them; the failing run below must bring both
  // back to 0.
  Ctx().includeDepth = 3;
  Ctx().optionDepth = 2;
  char buf[64];
  // The six leading blanks are indentation read before the error, which must not show up in the
  // next run's output.
  EXPECT_EQ(PreProcessLine("      x := \"open\ny", buf, sizeof buf), 25);
  EXPECT_EQ(Ctx().includeDepth, 0);
  EXPECT_EQ(Ctx().optionDepth, 0);
  EXPECT_EQ(Ctx().mainOutput, nullptr);
  EXPECT_EQ(Ctx().currentOutput, nullptr);
  ASSERT_EQ(PreProcessLine("y", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "y") << "no indentation carried over from the failed run";
  ASSERT_EQ(PreProcessLine("    ", buf, sizeof buf), 0);
  ASSERT_EQ(PreProcessLine("y", buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "y") << "nor from blanks that ended a text";
}

TEST_F(EntryPoints, LockOfAThreadThatEndedRefusesOneRun) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  int acquired = 0;
  // The thread ends while holding the lock, and join makes sure it is gone before the first run
  // asks for it.
  std::thread([&] { acquired = MutexAcquire(Ctx().lock); }).join();
  ASSERT_EQ(acquired, 1);
  char buf[16];
  EXPECT_EQ(PreProcessLine("x", buf, sizeof buf), QVPP_RESOURCE_FAILURE);
  EXPECT_EQ(PreProcessLine("x", buf, sizeof buf), 0) << "the lock was given back and is usable";
}

TEST_F(EntryPoints, RunsOfManyThreadsAreSerialised) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  // Each thread counts in its own element, and the counts are read after the joins, so they need
  // no lock.
  int failures[4] = {};
  std::thread threads[4];
  for (int t = 0; t < 4; ++t)
    threads[t] = std::thread([&failures, t] {
      // The semicolon continues the statement on the next line. The output starts with a line feed
      // and keeps the blanks from both sides of the break, hence two before the plus. The thread
      // number in the name exposes text mixed up between threads.
      std::string text = "t" + std::to_string(t) + " := a ;\n + b";
      std::string expected = "\nt" + std::to_string(t) + " := a  + b";
      char buf[64];
      for (int i = 0; i < 200; ++i)
        if (PreProcessLine(text.c_str(), buf, sizeof buf) != 0 || expected != buf) ++failures[t];
    });
  for (auto& th : threads) th.join();
  for (int f : failures) EXPECT_EQ(f, 0);
}

TEST(ResultCodes, MapToMessageCodes) {
  const struct {
    unsigned code, mapped;
  } cases[] = {{0, 0}, {14, 4014}, {25, 4025}, {0xFFFFFFFFu, 3999}};
  for (const auto& c : cases) EXPECT_EQ(PPRC2QVN(c.code), c.mapped) << c.code;
}

}  // namespace
}  // namespace qvpp
