// SET PATH quoting, TEXT markers and fields, TEXT block output.
#include <gtest/gtest.h>

#include <string>

#include "api/context.h"
#include "diag/report.h"
#include "input/source_file.h"
#include "output/mem_buffer.h"
#include "output/output_file.h"
#include "qvpp18.h"
#include "translate/builtins.h"

namespace qvpp {
namespace {

// One leading delimiter is skipped, so ",cVar,CRLF" gives "cVar" but ",,x" gives an empty field.
// Blanks are dropped anywhere, not just at the ends. The capacity includes the terminator, and the
// result is the length actually copied.
TEST(CopyFieldTest, DropsBlanksAndStopsAtTheDelimiter) {
  const struct {
    const char* src;
    uint32_t capacity;
    const char* field;
  } cases[] = {
      {",cVar,CRLF", 32, "cVar"}, {"a b ,c", 32, "ab"}, {",,x", 32, ""}, {" ,x", 32, ""},
      {"", 32, ""},               {"abcdef", 4, "abc"}, {",abcdef,g", 4, "abc"},
  };
  for (const auto& c : cases) {
    char dest[32];
    EXPECT_EQ(CopyField(dest, c.src, ',', c.capacity), strlen(c.field)) << c.src;
    EXPECT_STREQ(dest, c.field) << c.src;
  }
  // With a capacity of 0 there is no room even for a terminator, so the destination must stay as
  // it was.
  char untouched = 'x';
  EXPECT_EQ(CopyField(&untouched, "abc", ',', 0), 0u);
  EXPECT_EQ(untouched, 'x');
}

struct Marker {
  int found;
  int offset;  // of the marker in the text, -1 when none
  const char* f1;
  const char* f2;
  const char* f3;
};

Marker Find(const std::string& text) {
  // Marker holds only pointers to these static buffers, so a result is valid until the next call
  // of Find.
  static char f1[TEXT_FIELD1_SIZE], f2[TEXT_FIELD2_SIZE], f3[TEXT_FIELD3_SIZE];
  const char* pos = nullptr;
  Marker m{FindTextMarker(text.c_str(), &pos, f1, f2, f3), -1, f1, f2, f3};
  if (pos) m.offset = static_cast<int>(pos - text.c_str());
  return m;
}

// The search is case-sensitive, so "Text QOut" is not a marker. For a marker inside quotes the
// position is set (offset 10) although the result is 0; a caller therefore has to go by the return
// value and not by the position.
TEST(FindTextMarkerTest, MarkersAndFields) {
  const struct {
    const char* text;
    Marker expected;
  } cases[] = {
      {"text QOut, QQOut", {1, 0, "", "", ""}},
      {"x := 1;  text QOut", {1, 9, "", "", ""}},
      {"text literal,cVar,CRLF,ltrim", {1, 0, "cVar", "CRLF", "ltrim"}},
      {"text literal, cVar , CRLF", {1, 0, "cVar", "CRLF", ""}},
      {"text literal", {1, 0, "", "", ""}},
      {"text literal,cVar", {1, 0, "cVar", "", ""}},
      {"cText := 'text QOut'", {0, 10, "", "", ""}},
      {"Text QOut", {0, -1, "", "", ""}},
      {"? 1", {0, -1, "", "", ""}},
  };
  for (const auto& c : cases) {
    const Marker m = Find(c.text);
    EXPECT_EQ(m.found, c.expected.found) << c.text;
    EXPECT_EQ(m.offset, c.expected.offset) << c.text;
    EXPECT_STREQ(m.f1, c.expected.f1) << c.text;
    EXPECT_STREQ(m.f2, c.expected.f2) << c.text;
    EXPECT_STREQ(m.f3, c.expected.f3) << c.text;
  }
}

// Overlong fields are cut without an error to 255, 31 and 15 characters, and the scan still goes
// on to the next comma, so the fields behind a cut one are found.
TEST(FindTextMarkerTest, LongFieldsAreCutToTheirBuffers) {
  const std::string v(300, 'v'), e(40, 'e'), o(20, 'o');
  const Marker m = Find("text literal," + v + "," + e + "," + o);
  EXPECT_EQ(m.found, 1);
  EXPECT_EQ(std::string(m.f1), v.substr(0, 255));
  EXPECT_EQ(std::string(m.f2), e.substr(0, 31));
  EXPECT_EQ(std::string(m.f3), o.substr(0, 15));
}

// The in-memory output and a source over the rest of the physical line.
class Builtins : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PreProcessorInstall(nullptr), 0);
    output_ = OutputCreate(nullptr);
    Ctx().currentOutput = output_;
  }
  // Undoes SetUp in reverse: the context drops the output, the output is freed, and only then is
  // the context itself uninstalled.
  void TearDown() override {
    Ctx().currentOutput = nullptr;
    OutputFree(&output_);
    PreProcessorUninstall();
  }
  std::string Output() const { return std::string(output_->text->data, output_->text->length); }
  OutputFile* output_ = nullptr;
};

// The operand may go on in the source, because the statement reader stops at a ';' that is part of
// the path: "C:\A;" is joined with "C:\B" up to, but not including, the line feed. An operand that
// starts with a parenthesis, an ampersand or a quote is left alone, and so is the source. The
// words must be separated by single blanks, so "SET  PATH" is not recognised.
TEST_F(Builtins, SetPathQuotesItsOperand) {
  const struct {
    const char* line;  // as the statement reader delivered it
    const char* rest;  // the source from there on
    const char* result;
    const char* restAfter;
  } cases[] = {
      {"SET PATH TO C:\\A;", "C:\\B\nnext", "SET PATH TO \"C:\\A;C:\\B\"", "\nnext"},
      {"set default to d:\\data  ", "\n", "SET DEFAULT TO \"d:\\data\"", "\n"},
      {"Set Path To  x y", "", "SET PATH TO \"x y\"", ""},
      {"SET PATH TO (cPath)", "tail\n", "SET PATH TO (cPath)", "tail\n"},
      {"SET PATH TO &cDir", "\n", "SET PATH TO &cDir", "\n"},
      {"SET PATH TO 'a'", "\n", "SET PATH TO 'a'", "\n"},
      {"SET PATH TO \"a\"", "\n", "SET PATH TO \"a\"", "\n"},
      {"SET  PATH TO x", "\n", "SET  PATH TO x", "\n"},
      {"SET PATH TO   ", "\n", "SET PATH TO   ", "\n"},
      {"SET PATHS", "\n", "SET PATHS", "\n"},
  };
  for (const auto& c : cases) {
    char line[LINE_BUFFER_SIZE];
    snprintf(line, sizeof line, "%s", c.line);
    SourceHolder source(SourceFromText(c.rest, 1));
    QuoteSetPath(line, source.get());
    EXPECT_STREQ(line, c.result) << c.line;
    EXPECT_STREQ(source.get()->pos, c.restAfter) << c.line;
  }
}

TEST_F(Builtins, SetPathTextIsBounded) {
  // "SET PATH TO ", the quotes and the terminator leave 1009 characters of 1024.
  for (const size_t n : {1009u, 1010u}) {
    std::string statement = "SET PATH TO " + std::string(n, 'p');
    char line[LINE_BUFFER_SIZE];
    snprintf(line, sizeof line, "%s", statement.c_str());
    SourceHolder source(SourceFromText("", 1));
    // The 12 characters before the operand, 1009 of operand and 2 quotes make 1023, plus the
    // terminator. With 1010 the unquoted statement still fits the line, so only the quoting can
    // fail, and it must leave the line unchanged.
    if (n == 1009) {
      QuoteSetPath(line, source.get());
      EXPECT_EQ(strlen(line), 1023u);
    } else {
      EXPECT_THROW(QuoteSetPath(line, source.get()), FatalError);
      EXPECT_EQ(std::string(line), statement);
    }
  }
}

// Each block line becomes an output call, or an assignment when a variable is named: ":=" for the
// first line and "+=" for the next ones. The quote is chosen by the content of the line, and
// "ltrim" strips its leading blanks and tabs. The end mark may be indented, in lower case or
// followed by more letters, as "ENDTEXTS more" shows. Blocks with an end mark write as many line
// feeds as they consume, which keeps later lines at their numbers.
TEST_F(Builtins, TextBlockLines) {
  const struct {
    const char* name;
    const char* statement;  // final text of the TEXT statement
    const char* source;     // rest of the TEXT line and the block
    const char* output;
    const char* restAfter;
  } cases[] = {
      {"output calls", "text QOut, QQOut", " ignored\nHello\nsay 'hi'\nsay \"hi\"\nit's \"x\"\nENDTEXT\nnext",
       "Qout(\"Hello\")\nQout(\"say 'hi'\")\nQout('say \"hi\"')\nQout([it's \"x\"])\n QQOut()\n\n", "next"},
      {"variable", "text literal,cVar,CRLF,ltrim", "\n  a\n\tb\n   endtext\n",
       "cVar := \"a\" + CRLF\ncVar += \"b\" + CRLF\n\n\n", ""},
      {"variable, no option", "text literal,cVar", "\n  a\nENDTEXTS more\nx",
       "cVar := \"  a\"\n\n\n", "x"},
      {"no closing routine", "text QOut", "\nx\n", "Qout(\"x\")\n()\n\n", ""},
      {"empty variable field", "text literal,,CRLF", "\nx\nENDTEXT\n", "Qout(\"x\")\n,CRLF()\n\n", ""},
  };
  for (const auto& c : cases) {
    output_->text->length = 0;
    char f1[TEXT_FIELD1_SIZE], f2[TEXT_FIELD2_SIZE], f3[TEXT_FIELD3_SIZE];
    // The marker found below points into this buffer. For "text QOut, QQOut" the three fields stay
    // empty, so the routine names can only be read from there, and the text must remain in place
    // until the block is translated.
    char* final = Ctx().lineB;
    snprintf(final, LINE_BUFFER_SIZE, "%s", c.statement);
    const char* marker = nullptr;
    ASSERT_EQ(FindTextMarker(final, &marker, f1, f2, f3), 1) << c.name;
    SourceHolder source(SourceFromText(c.source, 1));
    TranslateTextBlock(source.get(), marker, f1, f2, f3);
    EXPECT_EQ(Output(), c.output) << c.name;
    EXPECT_STREQ(source.get()->pos, c.restAfter) << c.name;
  }
}

}  // namespace
}  // namespace qvpp
