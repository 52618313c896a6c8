// Rule tokens and statements of a line.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "diag/message_numbers.h"
#include "diag/report.h"
#include "qvpp18.h"
#include "text/rule_tokens.h"
#include "installed_context.h"

namespace qvpp {
namespace {

// Errors only throw while a context is installed.
class InstalledContext : public testing_support::InstalledContext {};

struct Tok {
  std::string text;
  int isWord;
  bool operator==(const Tok&) const = default;
};

// Splits a whole text by calling NextRuleToken until it returns 0, advancing by the returned
// length each time.
std::vector<Tok> Tokens(const std::string& text) {
  std::vector<Tok> out;
  // The longest possible token is the entire text, which needs one more byte for its terminator.
  std::vector<char> buf(text.size() + 2);
  const char* p = text.c_str();
  // Starting from -1 shows that the final call sets the flag to 0 itself, even for an empty text.
  int isWord = -1;
  while (uint32_t n = NextRuleToken(p, buf.data(), static_cast<uint32_t>(buf.size()), &isWord)) {
    // A token is an exact copy of the bytes it covers; only then is stepping on by its length
    // correct.
    EXPECT_EQ(std::string(buf.data()), std::string(p, n));
    out.push_back({buf.data(), isWord});
    p += n;
  }
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(isWord, 0);
  return out;
}

// GoogleTest finds this by argument-dependent lookup and uses it to show tokens in failure
// messages.
void PrintTo(const Tok& t, std::ostream* os) { *os << "{\"" << t.text << "\", " << t.isWord << "}"; }

// A dot belongs to a word only when the word starts with an ampersand: "&cVar.ext" stays whole,
// "a&b.c" splits into three. Known dotted operators and logical values form one token in either
// case of letters, while ".and" without its closing dot falls apart. Numbers are split at the
// point, and a quoted string stays whole even when it is not closed.
TEST(RuleTokens, SplitsTextIntoTokens) {
  const struct {
    const char* text;
    std::vector<Tok> tokens;
  } cases[] = {
      {"x:=1.5", {{"x", 1}, {":=", 0}, {"1", 0}, {".", 0}, {"5", 0}}},
      {"a.AND.b", {{"a", 1}, {".AND.", 0}, {"b", 1}}},
      {".not.x .Or.y", {{".not.", 0}, {"x", 1}, {" ", 0}, {".Or.", 0}, {"y", 1}}},
      {".T..f..Y..n.", {{".T.", 0}, {".f.", 0}, {".Y.", 0}, {".n.", 0}}},
      {".tx .and", {{".", 0}, {"tx", 1}, {" ", 0}, {".", 0}, {"and", 1}}},
      {"&cVar.ext+1", {{"&cVar.ext", 1}, {"+", 0}, {"1", 0}}},
      {"a&b.c", {{"a&b", 1}, {".", 0}, {"c", 1}}},
      {"a&&b &1", {{"a&&b", 1}, {" ", 0}, {"&", 0}, {"1", 0}}},
      {"_x1 12ab", {{"_x1", 1}, {" ", 0}, {"12", 0}, {"ab", 1}}},
      {"\"a;b\" c", {{"\"a;b\"", 0}, {" ", 0}, {"c", 1}}},
      {"'it\"s'x", {{"'it\"s'", 0}, {"x", 1}}},
      {"\"open", {{"\"open", 0}}},
      {"a;;b", {{"a", 1}, {";", 0}, {";", 0}, {"b", 1}}},
      {"  \t", {{" ", 0}, {" ", 0}, {"\t", 0}}},
      {"(a)[1]", {{"(", 0}, {"a", 1}, {")", 0}, {"[", 0}, {"1", 0}, {"]", 0}}},
      {"a:b", {{"a", 1}, {":", 0}, {"b", 1}}},
      {"x\n", {{"x", 1}, {"\n", 0}}},
      // Bytes outside the punctuation set glue to what follows.
      {"a`b c", {{"a", 1}, {"`b ", 0}, {"c", 1}}},
      {"\x80x+y", {{"\x80x+", 0}, {"y", 1}}},
      {"\x01;b", {{"\x01", 0}, {";", 0}, {"b", 1}}},
      {"`:=1", {{"`:=", 0}, {"1", 0}}},
      {"`.and.x", {{"`.and.", 0}, {"x", 1}}},
      {"`'q;' z", {{"`'q;'", 0}, {" ", 0}, {"z", 1}}},
      {"\x7f", {{"\x7f", 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(Tokens(c.text), c.tokens) << "text: " << c.text;
}

TEST(RuleTokens, ConcatenationReproducesAnyText) {
  // Every byte but NUL, weighted towards the characters with rules of their own.
  std::string alphabet = "aZ_9&.;:=\"' \t[]()`\x80\xff\x01tTfFnNyYoOrR";
  for (int c = 1; c < 256; ++c) alphabet += static_cast<char>(c);
  // The fixed seed lets a failing text be produced again.
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), len(0, 40);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (size_t n = len(rng); n; --n) text += alphabet[pick(rng)];
    std::string joined;
    for (const Tok& t : Tokens(text)) {
      ASSERT_FALSE(t.text.empty());
      joined += t.text;
    }
    ASSERT_EQ(joined, text);
  }
}

TEST_F(InstalledContext, TokenMustLeaveRoomForItsTerminator) {
  std::vector<char> buf(4096);
  int isWord;
  // Each first character leads to another kind of token: a word, digits, a quoted string and a run
  // outside the punctuation set.
  for (const char first : {'a', '1', '"', '`'}) {
    // The string case is filled with x, because a second quote would close the string early. 4095
    // characters and the terminator fill the buffer exactly.
    std::string fits(4095, first == '"' ? 'x' : first), full(4096, first == '"' ? 'x' : first);
    fits[0] = full[0] = first;
    EXPECT_EQ(NextRuleToken(fits.c_str(), buf.data(), 4096, &isWord), 4095u) << first;
    // Emptied after the successful call, so that any text found after the failure must come from
    // the failing one.
    buf[0] = '\0';
    try {
      NextRuleToken(full.c_str(), buf.data(), 4096, &isWord);
      ADD_FAILURE() << "no overflow for " << first;
    } catch (const FatalError& e) {
      EXPECT_EQ(e.number, MSG_BUFFER_FULL);
      EXPECT_EQ(buf[0], '\0') << "nothing is written";
    }
  }
}

// Collects each statement with the value returned for it. A return of 0 marks the last one, which
// may be empty, and the cursor must then be at the end of the text. The guard keeps a cursor that
// does not move from looping forever.
std::vector<std::pair<std::string, int>> Statements(const char* text, uint32_t capacity = 64) {
  std::vector<std::pair<std::string, int>> out;
  std::vector<char> buf(capacity);
  const char* p = text;
  for (int guard = 0; guard < 20; ++guard) {
    int r = NextStatement(&p, buf.data(), capacity);
    out.emplace_back(buf.data(), r);
    if (!r) break;
  }
  EXPECT_EQ(*p, '\0');
  return out;
}

// A separator is returned as a statement of its own, and one inside quotes does not split. Leading
// blanks are dropped but trailing ones kept: "a ;  b;" gives "a ", ";", "b", ";" and, as the text
// ended on a separator, an empty statement with 0.
TEST(NextStatementTest, SplitsAtSeparators) {
  using S = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(Statements("a ;  b;"), (S{{"a ", 1}, {";", 1}, {"b", 1}, {";", 1}, {"", 0}}));
  EXPECT_EQ(Statements("  x := 1"), (S{{"x := 1", 0}}));
  EXPECT_EQ(Statements(";;"), (S{{";", 1}, {";", 1}, {"", 0}}));
  EXPECT_EQ(Statements("? \"a;b\";c"), (S{{"? \"a;b\"", 1}, {";", 1}, {"c", 0}}));
  EXPECT_EQ(Statements(""), (S{{"", 0}}));
}

TEST_F(InstalledContext, StatementFitsItsBufferOrIsFatal) {
  // "abc de" has 6 characters and fits 7 bytes with its terminator; "abc def" below is one too
  // long.
  EXPECT_EQ(Statements("abc de;x", 7)[0].first, "abc de");
  try {
    Statements("abc def;x", 7);
    ADD_FAILURE() << "no overflow";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.number, MSG_BUFFER_FULL);
  }
  // The token buffer of a statement holds 1023 characters.
  std::string longWord(1024, 'w');
  // The destination is large enough for the 1024 characters, so the failure can only come from the
  // token buffer inside.
  char big[2048];
  const char* p = longWord.c_str();
  EXPECT_THROW(NextStatement(&p, big, sizeof big), FatalError);
}

}  // namespace
}  // namespace qvpp
