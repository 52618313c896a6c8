/*
 * Checks how source text is loaded, normalised and read character by character. The fixture writes
 * exact bytes to a file, which is then opened either whole or through a window of limited size;
 * both ways must deliver the same characters and line counts. Further tests cover names that
 * cannot be loaded, and the cursor over plain in-memory text: stepping back, counting lines and
 * reading raw lines into a small buffer.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "input/source_file.h"

namespace qvpp {
namespace {

namespace fs = std::filesystem;

class SourceLoad : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's directory.
    dir_ = fs::temp_directory_path() / ("qvpp-source-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Every call writes the same file name, so it replaces the previous contents. The length is
  // passed on explicitly because the bytes may include NULs.
  std::string Write(const std::string& bytes) {
    std::string path = (dir_ / "f.prg").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }

  fs::path dir_;
};

// A run of line feeds, 0x1A marks and NULs at the end shrinks to one line feed, while the same
// bytes inside the text stay. Only the CR directly before a line feed is removed, so "a\r\r\n"
// becomes "a\r\n". Literals with a NUL inside need their length spelled out, or the string would
// end there.
TEST_F(SourceLoad, TextEndsInExactlyOneLineFeed) {
  const struct {
    const char* what;
    std::string file;
    std::string text;
  } cases[] = {
      {"empty file: one line of five blanks", "", "     \n"},
      {"last line without a line feed", "a\nb", "a\nb\n"},
      {"three trailing line feeds", "a\n\n\n", "a\n"},
      {"end-of-file mark", "a\n\x1a", "a\n"},
      {"mixed trailing marks and NULs", std::string("a\n\x1a\0\n\x1a", 6), "a\n"},
      {"only line feeds", "\n\n\n", "\n"},
      {"CR LF becomes LF; a bare CR stays", "a\r\nb\rc\r\n", "a\nb\rc\n"},
      {"CR CR LF keeps the first CR", "a\r\r\n", "a\r\n"},
      {"NUL inside the text is kept", std::string("a\0b\n", 4), std::string("a\0b\n", 4)},
  };
  for (const auto& c : cases) {
    SourceHolder s(SourceFromFile(Write(c.file).c_str()));
    ASSERT_EQ(SourceOpen(s.get()), 1) << c.what;
    SourceFile* f = s.get();
    EXPECT_EQ(std::string(f->buffer, f->end), c.text) << c.what;
    // The terminator lies just behind the text and is not counted in it.
    EXPECT_EQ(*f->end, '\0') << c.what;
    EXPECT_EQ(f->pos, f->buffer) << c.what;
    EXPECT_EQ(f->line, 1) << c.what;
    EXPECT_EQ(f->flags, SF_CLOSED | SF_LOADED) << c.what;
    EXPECT_EQ(f->stream, nullptr) << c.what;
    // The size is that of the file, not of the normalised text: "a\r\nb\rc\r\n" counts 8 although
    // 6 characters remain. An empty file counts as the 5 blanks put in its place.
    EXPECT_EQ(f->fileSize, c.file.empty() ? 5u : c.file.size()) << c.what;
  }
}

// A file read through a window of any size yields, character by character,
// the text a whole load gives: line ends folded across the pieces, trailing
// marks dropped only at the very end, lines counted, steps back exact, and
// nothing lost when the window drops what lies behind the cursor.
TEST_F(SourceLoad, WindowedReadingGivesTheWholeText) {
  std::string longLine(300, 'q');
  const std::string files[] = {
      "a\r\nb\rc\r\n\r\n\r\n",
      "a\r\r\n\r",
      std::string("x\n\x1a\0\n\x1ay\n\n\0", 10),
      "\n\n\nlast",
      "\n\n\n\n",
      "* c\r\n/* a\nb */ x := 1 ;\r\n  y\r\n" + longLine + "\r\n\x1a",
      std::string("a\0b\r\n\r\n\x1a\x1a", 9),
  };
  for (const std::string& file : files) {
    const std::string path = Write(file);
    SourceHolder whole(SourceFromFile(path.c_str()));
    // With the largest window the buffer holds the complete text at once, which makes it the
    // reference for the small windows.
    ASSERT_EQ(SourceOpenWindow(whole.get(), UINT32_MAX), 1);
    const std::string expected(whole.get()->buffer, whole.get()->end);
    // Starting at a window of 1 makes sure that pairs such as CR LF are split between two pieces.
    for (uint32_t window = 1; window <= 9; ++window) {
      SCOPED_TRACE("window " + std::to_string(window) + " file " + testing::PrintToString(file));
      SourceHolder s(SourceFromFile(path.c_str()));
      ASSERT_EQ(SourceOpenWindow(s.get(), window), 1);
      SourceFile* f = s.get();
      std::string read;
      int32_t lines = 1;
      // A NUL in the text is returned as 0, so only a negative value may end the loop.
      for (int c; (c = SourceGetChar(f)) >= 0;) {
        read += static_cast<char>(c);
        if (c == '\n') {
          ++lines;
          // Two steps back and forth, then the safe point of the main loop.
          SourceUngetChar(f);
          EXPECT_EQ(f->line, lines - 1);
          EXPECT_EQ(SourcePeek(f), '\n');
          SourceGetChar(f);
          // The drop has to follow the steps back, because it gives up the text those steps return
          // to.
          SourceDropBehind(f);
          SourceDropConsumed(f);
        }
        EXPECT_EQ(f->line, lines);
      }
      EXPECT_EQ(read, expected);
      EXPECT_EQ(SourceGetChar(f), -1);
      EXPECT_EQ(f->stream, nullptr) << "the file is closed once read";
      EXPECT_EQ(f->fileSize, file.size());
    }
  }
}

// Bytes that may still give way at the end of the file wait unseen while the
// window reads on; a long run of them must be looked at once, not again with
// every piece (a million of them through a 16-byte window would then take
// hours).
TEST_F(SourceLoad, LongRunsOfTrailingBytesReadInOnePass) {
  // The closing "z" turns the whole run before it into ordinary text, so none of the 1,000,004
  // bytes may be dropped.
  std::string file = "a\n";
  for (int i = 0; i < 250000; ++i) file += std::string("\n\x1a\0\n", 4);
  file += "z\n";
  SourceHolder s(SourceFromFile(Write(file).c_str()));
  ASSERT_EQ(SourceOpenWindow(s.get(), 16), 1);
  SourceFile* f = s.get();
  const auto start = std::chrono::steady_clock::now();
  size_t count = 0;
  for (int c; (c = SourceGetChar(f)) >= 0;) {
    ++count;
    if (c == '\n') SourceDropBehind(f);
  }
  EXPECT_EQ(count, file.size());
  // Counting starts at 1; "a\n" adds one line, each of the 250000 blocks two, and "z\n" one more.
  EXPECT_EQ(f->line, 2 + 2 * 250000 + 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_F(SourceLoad, UnloadableNamesFail) {
  // A directory with a source-like name exists and may even be opened for reading, but has no text
  // to load.
  fs::create_directories(dir_ / "sub.prg");
  for (std::string name : {(dir_ / "missing.prg").string(), (dir_ / "sub.prg").string()}) {
    SourceHolder s(SourceFromFile(name.c_str()));
    EXPECT_EQ(SourceOpen(s.get()), 0) << name;
    EXPECT_EQ(s.get()->stream, nullptr) << name;
  }
  EXPECT_EQ(SourceOpen(nullptr), 0);
}

TEST(SourceText, CursorLineCountAndRawLines) {
  SourceHolder s(SourceFromText("abcdef", 0));
  std::string read;
  for (int c; (c = SourceGetChar(s.get())) >= 0;) read += static_cast<char>(c);
  EXPECT_EQ(read, "abcdef") << "a text source gets no line feed";
  EXPECT_EQ(SourceGetChar(s.get()), -1) << "reading past the end stays at the end";

  // Line counting starts at the number given, so after the three characters "ab\n" the count is 8.
  SourceHolder t(SourceFromText("ab\ncdefghijklmn\nx", 7));
  SourceFile* f = t.get();
  SourceGetChar(f);
  SourceGetChar(f);
  SourceGetChar(f);
  EXPECT_EQ(f->line, 8);
  SourceUngetChar(f);
  EXPECT_EQ(f->line, 7) << "stepping back over a line feed";
  SourceGetChar(f);

  char buf[10];
  // Of 10 bytes one is for the terminator, so 9 characters are delivered. The call still returns 1
  // and leaves the rest of the line for the next call; the line count moves only when the line
  // feed is consumed.
  ASSERT_EQ(SourceReadRawLine(f, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "cdefghijk");
  EXPECT_EQ(SourcePeek(f), 'l') << "the cursor stays on the tenth character";
  ASSERT_EQ(SourceReadRawLine(f, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "lmn");
  EXPECT_EQ(f->line, 9) << "the line feed is consumed";
  ASSERT_EQ(SourceReadRawLine(f, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "x");
  EXPECT_EQ(SourceReadRawLine(f, buf, sizeof buf), 0);
  EXPECT_EQ(SourceReadRawLine(f, buf, 1), 0);

  SourceUngetChar(s.get());
  // Eleven steps back from the end of a text of six characters; the surplus ones must have no
  // effect.
  for (int i = 0; i < 10; ++i) SourceUngetChar(s.get());
  EXPECT_EQ(SourceGetChar(s.get()), 'a') << "stepping back stops at the start";
}

}  // namespace
}  // namespace qvpp
