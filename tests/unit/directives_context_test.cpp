// Context set-up, the standard header and nested inclusion, driven through
// the entry points.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/context.h"
#include "qvpp18.h"

namespace qvpp {
namespace {

namespace fs = std::filesystem;

// A directory named after the running test, removed with its contents at the end. Clearing it
// first gets rid of files left by a run that was broken off.
class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() / (std::string("qvpp_dir_") + info->name());
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  std::string Write(const std::string& name, const std::string& text) const {
    const fs::path file = path_ / name;
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before its name is returned.
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }
  std::string Path(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Turns a failure into text such as "code 12", so that one comparison covers both the code and the
// output.
std::string Preprocess(const std::string& text) {
  static char buffer[1 << 16];
  const int code = PreProcessLine(text.c_str(), buffer, sizeof buffer);
  return code == 0 ? std::string(buffer) : "code " + std::to_string(code);
}

// Environment variable set for one test.
class ScopedInclude {
 public:
  explicit ScopedInclude(const char* value) {
    // hadValue_ tells a variable that was unset from one that was empty, as the destructor must
    // restore either state.
    if (const char* old = std::getenv("INCLUDE")) saved_ = old, hadValue_ = true;
    setenv("INCLUDE", value, 1);
  }
  ~ScopedInclude() {
    if (hadValue_) {
      setenv("INCLUDE", saved_.c_str(), 1);
    } else {
      unsetenv("INCLUDE");
    }
  }

 private:
  std::string saved_;
  bool hadValue_ = false;
};

TEST(ContextSetUp, IncludeVariableSplitAtSemicolons) {
  struct Case {
    const char* value;
    std::vector<std::string> dirs;
  };
  // Empty parts are dropped and blanks kept: ";a b ;c;" gives "a b " and "c".
  const Case cases[] = {
      {"alpha;;beta", {"alpha", "beta"}},
      {";a b ;c;", {"a b ", "c"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    ScopedInclude include(c.value);
    ASSERT_EQ(PreProcessorInstall(nullptr), 0);
    // Copied into strings while the context is still installed.
    std::vector<std::string> dirs(Ctx().includeDirs, Ctx().includeDirs + Ctx().includeDirCount);
    EXPECT_EQ(dirs, c.dirs) << c.value;
    PreProcessorUninstall();
    EXPECT_EQ(Ctx().includeDirCount, 0);
  }
}

TEST(ContextSetUp, PredefinedSymbolValues) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  // The last two symbols are defined as nothing, so only the bars before them remain at the end.
  EXPECT_EQ(Preprocess("x := QVNVER|__QVN__|__WIN32__|__QUORVAN2__"), "x := 01800283|\"Quorvan (R) 1.80.0283\"||");
  PreProcessorUninstall();
}

TEST(StandardHeader, DefinitionsServeEveryLaterRun) {
  TempDir dir;
  // The header ends with a statement of its own, whose translation must not turn up in the output
  // of main.prg.
  const std::string header = dir.Write("std.ch",
                                       "#command HELLO <x> => Greet( <x> )\n"
                                       "#define GREETING \"hi\"\n"
                                       "HELLO 1\n");
  const std::string source = dir.Write("main.prg", "HELLO GREETING\n");
  const std::string output = dir.Path("main.ppo");
  ASSERT_EQ(PreProcessorInstall(header.c_str()), 0);
  EXPECT_STREQ(Ctx().currentFileName, "UNTITLED");
  EXPECT_EQ(Preprocess("HELLO 2"), "Greet( 2 )");
  ASSERT_EQ(PreProcessFile(source.c_str(), output.c_str()), 0);
  std::ifstream in(output);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "Greet( \"hi\" )\n");
  // The rules from the header outlast the file run as well.
  EXPECT_EQ(Preprocess("HELLO 3"), "Greet( 3 )");
  PreProcessorUninstall();
}

TEST(StandardHeader, FailureLeavesAUsableContext) {
  TempDir dir;
  const std::string nested = dir.Write("nested.ch", "#define BEFORE 1\n#error stop\n#define AFTER 2\n");
  // The error strikes in a file included by the header, so two open files have to be unwound
  // before includeDepth is 0 again.
  const std::string header = dir.Write("std.ch", "#include \"" + nested + "\"\n");
  struct Case {
    std::string header;
    int code;
    const char* probe;
    const char* output;
  };
  // The second header stops between its two definitions: BEFORE is replaced by 1, while AFTER was
  // never defined and stays as written.
  const Case cases[] = {
      {dir.Path("missing.ch"), 7, "x := QVNVER", "x := 01800283"},
      {header, 17, "x := BEFORE + AFTER", "x := 1 + AFTER"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PreProcessorInstall(c.header.c_str()), c.code) << c.header;
    EXPECT_EQ(Ctx().includeDepth, 0);
    EXPECT_EQ(Ctx().mainOutput, nullptr);
    EXPECT_EQ(Preprocess(c.probe), c.output);
    PreProcessorUninstall();
  }
}

// Files n01.ch ... n17.ch, each including the next; the last holds a statement.
class IncludeChain {
 public:
  // Only a reference to the directory is kept, so the TempDir must outlive the chain.
  explicit IncludeChain(const TempDir& dir) : dir_(dir) {
    for (int i = 1; i <= 17; ++i) {
      const std::string body = i < 17 ? "#include \"" + Name(i + 1) + "\"\n" : "leaf\n";
      dir_.Write(FileName(i), body);
    }
  }
  std::string Name(int i) const { return dir_.Path(FileName(i)); }

 private:
  // Two digits throughout: 9 gives n09.ch and 10 gives n10.ch.
  static std::string FileName(int i) { return (i < 10 ? "n0" : "n") + std::to_string(i) + ".ch"; }
  const TempDir& dir_;
};

TEST(Inclusion, SixteenLevelsAndTheSeventeenth) {
  TempDir dir;
  IncludeChain chain(dir);
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  // Entering at n02.ch opens 16 files down to n17.ch; entering at n01.ch opens 17, one more than
  // allowed.
  const std::string sixteen = "#include \"" + chain.Name(2) + "\"\n";
  const std::string seventeen = "#include \"" + chain.Name(1) + "\"\n";
  EXPECT_NE(Preprocess(sixteen).find("leaf"), std::string::npos);
  EXPECT_EQ(Preprocess(seventeen), "code 12");
  EXPECT_EQ(Ctx().includeDepth, 0);
  EXPECT_NE(Preprocess(sixteen).find("leaf"), std::string::npos);  // the failed run reset the depth
  PreProcessorUninstall();
}

TEST(Inclusion, DirectoryPlusNameBeyondThePathBufferIsNotFound) {
  TempDir dir;
  dir.Write("short.ch", "found\n");
  // The directory alone fits the buffer, but with the eight characters of "short.ch" it does not.
  // The search must pass over it and find the file in the second directory.
  const std::string longDir(PATH_BUFFER_SIZE - 4, 'd');
  ScopedInclude include((longDir + ";" + dir.Path("")).c_str());
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  EXPECT_NE(Preprocess("#include \"short.ch\"\n").find("found"), std::string::npos);
  // Too long behind the first directory and absent from the second, so it ends with code 7, the
  // same as a missing file.
  EXPECT_EQ(Preprocess("#include \"" + std::string(40, 'n') + ".ch\"\n"), "code 7");
  PreProcessorUninstall();
}

}  // namespace
}  // namespace qvpp
