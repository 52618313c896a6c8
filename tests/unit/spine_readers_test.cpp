/*
 * Feeds in-memory texts to the statement, token, directive-name and rest-of-line readers and
 * compares the pieces they return, the line feeds they write and the position they leave. The
 * fixture hands each test a fresh in-memory output through Ctx().currentOutput and a reset switch
 * table, and undoes both afterwards. Faults arrive as FatalError, and the tests compare the
 * message number it carries.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/context.h"
#include "api/switches.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "input/logical_lines.h"
#include "input/source_file.h"
#include "output/mem_buffer.h"
#include "output/output_file.h"

namespace qvpp {
namespace {

// Errors end the reader through FatalError, as in a run; line feeds the
// readers write go to a fresh output.
class Readers : public testing::Test {
 protected:
  // The switch table is part of the shared context, so it is copied before the reset and put back
  // in TearDown; otherwise later tests would run with the reset table. Indentation recorded by an
  // earlier test is dropped for the same reason.
  void SetUp() override {
    std::memcpy(savedSwitches_, Ctx().switches, sizeof savedSwitches_);
    SwitchReset();
    SwitchDefine(SW_NOERROR, "NOERROR", 1, 0);
    out_ = OutputCreate(nullptr);
    Ctx().currentOutput = out_;
    ClearIndentation();
  }
  void TearDown() override {
    // The context lets go of the output before it is freed, so it never points at released memory.
    Ctx().currentOutput = nullptr;
    OutputFree(&out_);
    std::memcpy(Ctx().switches, savedSwitches_, sizeof savedSwitches_);
  }
  std::string Output() const { return std::string(out_->text->data, out_->text->length); }

  // Every statement of the text, the main loop's way: a line feed between statements is consumed.
  static std::vector<std::string> Statements(const char* text, uint32_t size = LINE_BUFFER_SIZE) {
    SourceHolder s(SourceFromText(text, 1));
    std::vector<std::string> got;
    std::vector<char> buf(size);
    // ReadStatement stops in front of the line feed that ends a statement. Two statements on one
    // line have none between them: "a; b" gives "a;" and then "b", hence the peek before
    // consuming.
    while (ReadStatement(s.get(), buf.data(), size)) {
      got.emplace_back(buf.data());
      if (SourcePeek(s.get()) == '\n') SourceGetChar(s.get());
    }
    return got;
  }

  // Takes a plain function pointer, so the lambdas passed in cannot capture. A result of 0 means
  // that no fatal error was thrown.
  static uint32_t FatalNumber(void (*run)()) {
    try {
      run();
    } catch (const FatalError& e) {
      return e.number;
    }
    return 0;
  }

  OutputFile* out_ = nullptr;
  SwitchEntry savedSwitches_[SWITCH_COUNT];
};

using Strings = std::vector<std::string>;

// A ';' at the line end, with the blanks that start the next line, becomes one blank, and the
// swallowed line feed goes to the output instead. So "a ;\n b" is read as "a " plus a blank plus
// "b", with one line feed written. An empty line after the ';' ends the statement, which is why
// the last case yields "a  " and then "b".
TEST_F(Readers, StatementsJoinContinuationsAndDropComments) {
  const struct {
    const char* text;
    Strings statements;
    const char* output;  // line feeds written while reading
  } cases[] = {
      {"a ;\n  b ;\n c", {"a  b  c"}, "\n\n"},
      {"a ;;\n b", {"a  b"}, "\n"},
      {"a ; // note\n b", {"a  b"}, "\n"},
      {"a; b", {"a;", "b"}, ""},
      {"a;", {"a;"}, ""},
      {"x // note\ny && note\nz", {"x ", "y ", "z"}, ""},
      {"  * a comment line\na * b", {"", "a * b"}, ""},
      {"a /* c */ b /*/ c", {"a  b  c"}, ""},
      {"/* one\ntwo */ a /* three\nfour */ b", {"a  b"}, "\n\n"},
      {"a / b & c", {"a / b & c"}, ""},
      {"s := 'it;s' + \"x//y\" + \"a&&b\"", {"s := 'it;s' + \"x//y\" + \"a&&b\""}, ""},
      {"x[1] := y [2]", {"x[1] := y [2]"}, ""},
      {"f( [a;b] ), [c//d]", {"f( [a;b] ), [c//d]"}, ""},
      {"[a;b]", {"[a;", "b]"}, ""},
      {"a ;\n\n b", {"a  ", "b"}, "\n"},
  };
  for (const auto& c : cases) {
    // The cases share one output, so it is emptied to leave only the line feeds of the current
    // text.
    out_->text->length = 0;
    EXPECT_EQ(Statements(c.text), c.statements) << c.text;
    EXPECT_EQ(Output(), c.output) << c.text;
  }
}

TEST_F(Readers, StatementFaults) {
  EXPECT_EQ(FatalNumber([] { Statements("x := \"abc\ny"); }), MSG_UNTERMINATED_STRING);
  EXPECT_EQ(FatalNumber([] { Statements("x := [abc\ny"); }), MSG_UNTERMINATED_STRING);
  EXPECT_EQ(FatalNumber([] { Statements("x := \x03"); }), MSG_ILLEGAL_CHARACTER);
  EXPECT_EQ(FatalNumber([] { Statements("x := \"\x03\x17\""); }), 0u) << "control characters inside strings are text";
  EXPECT_EQ(FatalNumber([] { Statements("x := \x07\x1f"); }), 0u) << "other control characters are text";
  // A statement may hold size - 1 characters, continuation blanks included.
  EXPECT_EQ(FatalNumber([] { Statements("abcd", 5); }), 0u);
  EXPECT_EQ(FatalNumber([] { Statements("abcde", 5); }), MSG_BUFFER_FULL);
  // "ab", the continuation blank and "d" are 4 characters, which just fit 5 bytes with the
  // terminator.
  EXPECT_EQ(FatalNumber([] { Statements("ab;\nd", 5); }), 0u);
  // "abcd" already fills the buffer, so the continuation blank is what overflows.
  EXPECT_EQ(FatalNumber([] { Statements("abcd;\nd", 5); }), MSG_BUFFER_FULL);
}

// The mode decides what counts as a token. In SKIP_STATEMENT a star met where a token would start
// drops the rest of the line, so "x * y" yields only "x", while SKIP_PATTERN returns the star.
// SKIP_KEEP_BLANKS folds a run of blanks and tabs into a single " ". A number takes one decimal
// point, so "1.2.3" splits into "1.2", "." and "3".
TEST_F(Readers, Tokens) {
  const struct {
    const char* text;
    int mode;
    Strings tokens;
  } cases[] = {
      {"0x1F 1.5e-3 12 1.2.3 7E+2x", SKIP_PLAIN, {"0x1F", "1.5e-3", "12", "1.2", ".", "3", "7E+2", "x"}},
      {"name_1 := 'a b' + \"c\"\n", SKIP_STATEMENT, {"name_1", ":", "=", "'a b'", "+", "\"c\"", "\n"}},
      {"a \t b/*c*/d // e\nf", SKIP_KEEP_BLANKS, {"a", " ", "b", "d", " ", "\n", "f"}},
      {"* comment\nx * y", SKIP_STATEMENT, {"\n", "x"}},
      {"x * y", SKIP_PATTERN, {"x", "*", "y"}},
  };
  for (const auto& c : cases) {
    SourceHolder s(SourceFromText(c.text, 1));
    Strings got;
    char buf[64];
    while (ReadToken(s.get(), buf, sizeof buf, c.mode)) got.emplace_back(buf);
    EXPECT_EQ(got, c.tokens) << c.text;
  }
}

TEST_F(Readers, UnterminatedStringTokenConsumesTheLineFeed) {
  SourceHolder s(SourceFromText("'abc\nx", 1));
  char buf[64];
  // A return of 0 does not have to mean the end of the text: here the partial token is in the
  // buffer and the next call goes on with the following line.
  EXPECT_EQ(ReadToken(s.get(), buf, sizeof buf, SKIP_PLAIN), 0);
  EXPECT_STREQ(buf, "'abc");
  EXPECT_EQ(s.get()->line, 2);
  EXPECT_EQ(ReadToken(s.get(), buf, sizeof buf, SKIP_PLAIN), 1);
  EXPECT_STREQ(buf, "x");
}

// With 4 bytes a token may have 3 characters plus the terminator, and the quotes of a string
// count: 'a' fits, 'ab' does not.
TEST_F(Readers, TokenFillingItsBufferIsFatal) {
  const struct {
    const char* text;
    uint32_t fatal;
  } cases[] = {{"abc", 0}, {"abcd", MSG_BUFFER_FULL}, {"123", 0}, {"1234", MSG_BUFFER_FULL},
               {"'ab'", MSG_BUFFER_FULL}, {"'a'", 0}};
  for (const auto& c : cases) {
    uint32_t got = 0;
    try {
      SourceHolder s(SourceFromText(c.text, 1));
      char buf[4];
      ReadToken(s.get(), buf, sizeof buf, SKIP_PLAIN);
    } catch (const FatalError& e) {
      got = e.number;
    }
    EXPECT_EQ(got, c.fatal) << c.text;
  }
}

TEST_F(Readers, IndentationIsRecordedUpTo510Blanks) {
  std::string text = std::string(600, ' ') + "x";
  SourceHolder s(SourceFromText(text.c_str(), 1));
  ASSERT_EQ(SkipToStatement(s.get(), SKIP_STATEMENT, true), 1);
  EXPECT_EQ(SourcePeek(s.get()), 'x');
  // All 600 blanks are skipped, but only the first 510 are kept for WriteIndentation, which also
  // clears the record once it has written it.
  EXPECT_EQ(Ctx().indentLength, 510u);
  WriteIndentation();
  EXPECT_EQ(Output(), std::string(510, ' '));
  EXPECT_EQ(Ctx().indentLength, 0u);
}

TEST_F(Readers, TextEndingInsideACommentEnds) {
  for (const char* text : {"a /", "/* open *", "x := 1 /* open", "&"}) {
    SourceHolder s(SourceFromText(text, 1));
    char buf[64];
    testing::internal::CaptureStdout();
    // Each text can yield very few statements, so reaching 10 means the reader no longer advances;
    // the limit turns an endless loop into a failed check.
    int n = 0;
    while (ReadStatement(s.get(), buf, sizeof buf) && n < 10) ++n;
    testing::internal::GetCapturedStdout();
    EXPECT_LT(n, 10) << text;
    EXPECT_EQ(SourceGetChar(s.get()), -1) << text;
  }
}

TEST_F(Readers, DirectiveNamesAndRestOfLine) {
  SourceHolder s(SourceFromText(" NAME_1 rest of ;\n the line\nnext", 1));
  char name[5];
  // The size given here counts characters without the terminator, hence 4 for a buffer of 5;
  // ReadToken takes the full buffer size.
  ReadDirectiveName(s.get(), name, 4);
  EXPECT_STREQ(name, "NAME") << "cut to the size given";
  SkipRestOfLine(s.get());
  char buf[64];
  // SKIP_STATEMENT would return a line feed as a token of its own, so getting "next" at once shows
  // that SkipRestOfLine also consumed the line feed.
  ASSERT_EQ(ReadToken(s.get(), buf, sizeof buf, SKIP_STATEMENT), 1);
  EXPECT_STREQ(buf, "next") << "a ';' at the line end continued the line";

  EXPECT_EQ(FatalNumber([] {
              SourceHolder t(SourceFromText(" 12", 1));
              char n[8];
              ReadDirectiveName(t.get(), n, 7);
            }),
            MSG_NOT_IDENTIFIER);
  EXPECT_EQ(FatalNumber([] {
              SourceHolder t(SourceFromText("   ", 1));
              char n[8];
              ReadDirectiveName(t.get(), n, 7);
            }),
            MSG_NAME_EXPECTED);
}

}  // namespace
}  // namespace qvpp
