// Every fixed capacity has a defined outcome, shown on both sides of its
// edge: the last size that works and the first that does not.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qvpp18.h"

namespace {

namespace fs = std::filesystem;

std::string Repeat(const std::string& piece, int times, const std::string& separator = "") {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i ? separator : "") + piece;
  return out;
}

struct Result {
  int code;
  std::string text;
};

Result Line(const std::string& text) {
  std::vector<char> buffer(1 << 17);
  int code = PreProcessLine(text.c_str(), buffer.data(), static_cast<unsigned>(buffer.size()));
  return {code, code == 0 ? std::string(buffer.data()) : std::string()};
}

// Statements without the blank lines that directives leave.
std::string Statements(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t eol = text.find('\n', at);
    std::string line = text.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
    if (line.find_first_not_of(' ') != std::string::npos) out += line + "\n";
    if (eol == std::string::npos) break;
    at = eol + 1;
  }
  return out;
}

class ReliabilityLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qvpp-limits-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  }
  void TearDown() override {
    PreProcessorUninstall();
    unsetenv("INCLUDE");
    fs::remove_all(dir_);
  }
  std::string Write(const std::string& path, const std::string& text) const {
    std::string full = dir_ + "/" + path;
    fs::create_directories(fs::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << text;
    return full;
  }
  int File(const std::string& source) const {
    return PreProcessFile(source.c_str(), (dir_ + "/out.ppo").c_str());
  }
  std::string dir_;
};

struct LineCase {
  const char* what;
  std::string text;
  int code;              // expected result
  std::string expected;  // the statements of the output, when code is 0 and this is not empty
};

TEST_F(ReliabilityLimits, TextLimitsEndWhereTheyShould) {
  const std::string body100(100, 'y');
  const std::string fill = Repeat("X", 200, " ") + " ";  // 200 X's: 200 passes, 20199 characters
  const std::string plus2046 = Repeat("a+", 2046);
  const LineCase cases[] = {
      // Words reach the command stage's statement reader, whose tokens hold 1023.
      {"word of 1023 characters", std::string(1023, 'w'), 0, std::string(1023, 'w') + "\n"},
      {"word of 1024 characters", std::string(1024, 'w'), 23, ""},
      // A result that fills the line buffer: 20479 characters, then one more.
      {"results filling 20479 characters", "#define X " + body100 + "\n" + fill + std::string(279, 'z'), 0,
       Repeat(body100, 200, " ") + " " + std::string(279, 'z') + "\n"},
      {"results filling 20480 characters", "#define X " + body100 + "\n" + fill + std::string(280, 'z'), 23, ""},
      // The ScanBuffer holds 4094 characters of text: a longer one is not
      // measured, so a marker that needs its extent does not match.
      {"marker over 4094 characters", "#command FOO <x> => Bar(<x>)\nFOO " + plus2046 + "aa", 0,
       "Bar(" + plus2046 + "aa)\n"},
      {"marker over 4095 characters", "#command FOO <x> => Bar(<x>)\nFOO " + plus2046 + "aaa", 0,
       "FOO " + plus2046 + "aaa\n"},
      // 255 open conditional levels work (the 256th is code 22).
      {"255 conditional levels", Repeat("#ifdef __QVN__\n", 255) + "ok\n" + Repeat("#endif\n", 255), 0, "ok\n"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = Line(c.text);
    ASSERT_EQ(r.code, c.code);
    if (c.code == 0 && !c.expected.empty()) {
      EXPECT_EQ(Statements(r.text), c.expected);
    }
  }
}

TEST_F(ReliabilityLimits, IncludePathsBeyondThePathBufferAreNotFound) {
  // An include directory whose joined path just fits the 1024-byte buffer
  // (1023 characters) is searched; one character more and it is not.
  const std::string name = "h.ch";
  for (size_t total : {size_t{1023}, size_t{1024}}) {
    SCOPED_TRACE(total);
    size_t dirLength = total - name.size() - 1;
    std::string dir = dir_ + "/deep";
    while (dirLength - dir.size() > 201) dir += "/" + std::string(100, 'd');
    dir += "/" + std::string(dirLength - dir.size() - 1, 'd');
    ASSERT_EQ(dir.size(), dirLength);
    fs::create_directories(dir);
    std::ofstream(dir + "/" + name) << "#define FROM_DEEP 1\n";
    setenv("INCLUDE", dir.c_str(), 1);
    PreProcessorUninstall();
    ASSERT_EQ(PreProcessorInstall(nullptr), 0);
    std::string main = Write("main.prg", "#include \"" + name + "\"\n");
    EXPECT_EQ(File(main), total == 1023 ? 0 : 7);
    fs::remove_all(dir_ + "/deep");
  }
  // The name as written is read as one token of at most 1023 characters.
  std::string main = Write("main.prg", "#include \"" + std::string(1500, 'n') + ".ch\"\n");
  EXPECT_EQ(File(main), 23);
}

}  // namespace
