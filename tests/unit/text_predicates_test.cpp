// Yes/no tests on texts and the leading-unit length.
#include <gtest/gtest.h>

#include "text/text_tests.h"

namespace qvpp {
namespace {

struct Yes {
  const char* text;
  int expected;
};

// A null text is printed as the word "null", since a null char pointer must not be streamed.
void Check(int (*test)(const char*), const char* name, std::initializer_list<Yes> cases) {
  for (const Yes& c : cases) EXPECT_EQ(test(c.text), c.expected) << name << "(\"" << (c.text ? c.text : "null") << "\")";
}

TEST(TextTests, Predicates) {
  Check(IsIdentifier, "IsIdentifier",
        {{"a", 1}, {"_x9", 1}, {"", 0}, {"9a", 0}, {"a b", 0}, {"a-b", 0}, {"\xe9t\xe9", 0}});
  Check(HasMoreText, "HasMoreText", {{"", 0}, {" \t\r\n", 0}, {"  x", 1}});
  // The ampersand has to be in the first word: "ab&c" passes and "ab &c" does not. Leading blanks
  // and tabs are skipped, a line feed is not.
  Check(StartsWithMacroWord, "StartsWithMacroWord",
        {{"&x", 1}, {"ab&c", 1}, {"x1&", 1}, {" \t&x", 1}, {"ab &c", 0}, {"_a&b", 0}, {"\n&x", 0}, {"x := 1", 0},
         {"", 0}});
  Check(IsMacroExpression, "IsMacroExpression",
        {{"&(cVar)", 1}, {" & ( x )", 1}, {"&cVar", 0}, {"(&x)", 0}, {"", 0}, {"  ", 0}, {nullptr, 0}});
  Check(IsCodeBlockText, "IsCodeBlockText", {{"{||x}", 1}, {" { |a| a}", 1}, {"{1}", 0}, {"", 0}, {nullptr, 0}});
  Check(IsMacroVariable, "IsMacroVariable",
        {{"&cName", 1}, {"&cName.", 1}, {"&a.b", 1}, {"&", 1}, {" &x  ", 1}, {"&cName + 1", 0}, {"x", 0}, {"", 0},
         {nullptr, 0}});
  // The first matching closer must also be the last character before trailing blanks, which rules
  // out "a" + "b".
  Check(IsQuotedString, "IsQuotedString",
        {{"\"abc\"", 1}, {" 'a\"b'  ", 1}, {"[x'y\"]", 1}, {"\"\"", 1}, {"\"a\" + \"b\"", 0}, {"\"abc", 0},
         {"[abc[", 0}, {"abc", 0}, {"", 0}, {nullptr, 0}});
}

// Double quotes are preferred, then single quotes, and brackets serve when the text contains both.
TEST(TextTests, ChooseQuote) {
  EXPECT_EQ(ChooseQuote("plain"), '"');
  EXPECT_EQ(ChooseQuote(nullptr), '"');
  EXPECT_EQ(ChooseQuote("say \"hi\""), '\'');
  EXPECT_EQ(ChooseQuote("it's \"x\""), '[');
  EXPECT_EQ(ChooseQuote("it's \"x]\""), '[');
  EXPECT_EQ(QuoteCloser('['), ']');
  EXPECT_EQ(QuoteCloser('\''), '\'');
}

// A dotted word counts only when it is known and closed: ".T.x" gives 3, ".an" just 1. The result
// is 1 even for an empty text, so a caller that advances by it must test for the end first.
TEST(TextTests, LeadingWordLength) {
  const struct {
    const char* text;
    int length;
  } cases[] = {{".T.x", 3}, {".n.", 3}, {".And.", 5}, {".NOT.y", 5}, {".or.", 4}, {".x.", 1}, {".an", 1},
               {"+=", 1},   {"", 1},    {" a", 1},    {"abc_+", 4}, {"x9 y", 2}, {"\"s\"", 1}};
  for (const auto& c : cases) EXPECT_EQ(LeadingWordLength(c.text), c.length) << c.text;
}

}  // namespace
}  // namespace qvpp
