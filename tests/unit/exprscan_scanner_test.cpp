// The expression scanner token by token: kinds, where each token starts and
// ends, the dotted-word split and the two meanings of "[".
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

#include "exprscan/expr_scanner.h"

namespace qvpp {
namespace {

const char* KindName(int code) {
  switch (code) {
    case TOK_NUMBER: return "NUMBER";
    case TOK_STRING: return "STRING";
    case TOK_LOGICAL: return "LOGICAL";
    case TOK_NIL: return "NIL";
    case TOK_REAL: return "REAL";
    case TOK_IDENT: return "IDENT";
    case TOK_MACRO: return "MACRO";
    case TOK_PATHWORD: return "PATHWORD";
    case TOK_PARAMLIST: return "PARAMLIST";
    case TOK_ASSIGN: return "ASSIGN";
    case TOK_PLUS_ASSIGN: return "PLUS_ASSIGN";
    case TOK_MINUS_ASSIGN: return "MINUS_ASSIGN";
    case TOK_MULT_ASSIGN: return "MULT_ASSIGN";
    case TOK_DIV_ASSIGN: return "DIV_ASSIGN";
    case TOK_MOD_ASSIGN: return "MOD_ASSIGN";
    case TOK_POWER_ASSIGN: return "POWER_ASSIGN";
    case TOK_OR: return "OR";
    case TOK_AND: return "AND";
    case TOK_EQUAL: return "EQUAL";
    case TOK_EXACT_EQUAL: return "EXACT_EQUAL";
    case TOK_NOT_EQUAL: return "NOT_EQUAL";
    case TOK_LESS_EQUAL: return "LESS_EQUAL";
    case TOK_GREATER_EQUAL: return "GREATER_EQUAL";
    case TOK_NOT: return "NOT";
    case TOK_POWER: return "POWER";
    case TOK_INCREMENT: return "INCREMENT";
    case TOK_DECREMENT: return "DECREMENT";
    case TOK_ALIAS: return "ALIAS";
    default: return nullptr;
  }
}

// "KIND<text>" per token, a single character as 'c' (or its code), blank
// separated; the text is the slice between the token's start and end.
std::string Scanned(const char* text) {
  ExprToken tokens[256];
  uint32_t n = ScanExprText(text, tokens, 256);
  std::string all;
  for (uint32_t i = 0; i < n; ++i) {
    if (i) all += ' ';
    std::string slice(text + tokens[i].start, tokens[i].end - tokens[i].start);
    if (const char* name = KindName(tokens[i].code)) {
      all += std::string(name) + "<" + slice + ">";
    } else if (tokens[i].code >= 32 && tokens[i].code < 127) {
      all += std::string("'") + static_cast<char>(tokens[i].code) + "'";
      if (slice.size() != 1 || slice[0] != static_cast<char>(tokens[i].code)) all += "?" + slice;
    } else {
      all += "#" + std::to_string(tokens[i].code);
    }
  }
  return all;
}

struct ScanCase {
  const char* text;
  const char* tokens;
};

TEST(ExprScanner, LongestMatchAndEarlierRule) {
  const ScanCase cases[] = {
      // numbers against dotted words
      {"1.5", "PATHWORD<1.5>"},
      {"1.", "PATHWORD<1.>"},
      {".5", "REAL<.5>"},
      {"1e5", "REAL<1e5>"},
      {"1.5E+3", "REAL<1.5E+3>"},
      {"1.5e3", "PATHWORD<1.5e3>"},
      {".5e-2", "REAL<.5e-2>"},
      {"0x1F 0x", "NUMBER<0x1F> NUMBER<0> IDENT<x>"},
      {"12ab", "NUMBER<12> IDENT<ab>"},
      // names, paths and wildcards
      {"x.y", "PATHWORD<x.y>"},
      {"x->y", "IDENT<x> ALIAS<->> IDENT<y>"},
      {"a$", "IDENT<a> '$'"},
      {"a$b.c", "PATHWORD<a$b.c>"},
      {"*.DBF", "'*' '.' IDENT<DBF>"},
      {"\\*.DBF", "PATHWORD<\\*.DBF>"},
      {"C:\\*.DBF", "PATHWORD<C:\\*.DBF>"},
      {"C:\\DATA\\X.DBF", "PATHWORD<C:\\DATA\\X.DBF>"},
      {"*.*\\x", "PATHWORD<*.*\\x>"},
      {"a?b", "PATHWORD<a?b>"},
      {"a?b?c", "PATHWORD<a?b> PATHWORD<?c>"},
      {"?? ?a? a?", "PATHWORD<?" "?> PATHWORD<?a?> PATHWORD<a?>"},
      {"NIL nil1 Nil", "NIL<NIL> IDENT<nil1> NIL<Nil>"},
      {".paramlist Context.ParamList context.paramlistx",
       "PARAMLIST<.paramlist> PARAMLIST<Context.ParamList> PATHWORD<context.paramlistx>"},
      {"<x,...> <x>y <>", "IDENT<<x,...>> IDENT<<x>> IDENT<y> NOT_EQUAL<<>>"},
      {"&cVar.ext &(x)", "MACRO<&cVar.ext> '&' '(' IDENT<x> ')'"},
      {"cPre&cVar..x&y", "MACRO<cPre&cVar..x&y>"},
      // logical words
      {".t. .N. .tx", "LOGICAL<.t.> LOGICAL<.N.> '.' IDENT<tx>"},
      {"!x", "NOT<!> IDENT<x>"},
      {"a # b", "IDENT<a> NOT_EQUAL<#> IDENT<b>"},
      {"a .AND. b", "IDENT<a> AND<.AND.> IDENT<b>"},
      {"a.and.b", "IDENT<a> AND<.and.> IDENT<b>"},
      {"a.and.b.or.c", "IDENT<a.and.b> OR<.or.> IDENT<c>"},
      {"x.Not.y.z", "IDENT<x> NOT<.Not.> PATHWORD<y.z>"},
      {"a.andb", "PATHWORD<a.andb>"},
      // operators
      {"a**=b^=c**d^e", "IDENT<a> POWER_ASSIGN<**=> IDENT<b> POWER_ASSIGN<^=> IDENT<c> POWER<**> IDENT<d> POWER<^> IDENT<e>"},
      {"i++ --j += 1 -= 2", "IDENT<i> INCREMENT<++> DECREMENT<--> IDENT<j> PLUS_ASSIGN<+=> NUMBER<1> MINUS_ASSIGN<-=> NUMBER<2>"},
      {"a==b!=c<=d>=e", "IDENT<a> EXACT_EQUAL<==> IDENT<b> NOT_EQUAL<!=> IDENT<c> LESS_EQUAL<<=> IDENT<d> GREATER_EQUAL<>=> IDENT<e>"},
      {"*= /= %= =", "MULT_ASSIGN<*=> DIV_ASSIGN</=> MOD_ASSIGN<%=> EQUAL<=>"},
      // strings
      {"'it''s'", "STRING<'it'> STRING<'s'>"},
      {"\"a;b\" c", "STRING<\"a;b\"> IDENT<c>"},
      {"\"abc", "'\"' IDENT<abc>"},
      {"'a\nb'", "STRING<'a\nb'>"},
      // other characters, blanks, the end
      {"a\nb", "IDENT<a> #10 IDENT<b>"},
      {"a\xE9" "b\r", "IDENT<a> #233 IDENT<b> #13"},
      {"a ;b", "IDENT<a>"},
  };
  for (const ScanCase& c : cases) EXPECT_EQ(Scanned(c.text), c.tokens) << "text: " << c.text;
}

// After an operand "[" is a subscript; where an operand is expected it opens
// a bracket string, and without a closing "]" the characters come one by one
// (";" among them, which then does not end the input).
TEST(ExprScanner, BracketIsSubscriptOrString) {
  const ScanCase cases[] = {
      {"x := [a;b]", "IDENT<x> ASSIGN<:=> STRING<[a;b]>"},
      {"x[1]", "IDENT<x> '[' NUMBER<1> ']'"},
      {"{ [a] }", "'{' STRING<[a]> '}'"},
      {"f()[1] a[b][c]", "IDENT<f> '(' ')' '[' NUMBER<1> ']' IDENT<a> '[' IDENT<b> ']' '[' IDENT<c> ']'"},
      {"i++[1]", "IDENT<i> INCREMENT<++> STRING<[1]>"},
      {"[a [b]", "STRING<[a [b]>"},
      {"+[a;b", "'+' '[' 'a' ';' 'b'"},
      {"[x] [y]", "STRING<[x]> '[' IDENT<y> ']'"},
      {"+[a [b", "'+' '[' 'a' ' ' '[' 'b'"},
      {"+[[a] [b", "'+' STRING<[[a]> '[' IDENT<b>"},
      // quotes closed later or never
      {"'a 'b' c", "STRING<'a '> IDENT<b> ''' IDENT<c>"},
      {"a \"b 'c\" 'd", "IDENT<a> STRING<\"b 'c\"> ''' IDENT<d>"},
      {"'' ' \" \"", "STRING<''> ''' STRING<\" \">"},
  };
  for (const ScanCase& c : cases) EXPECT_EQ(Scanned(c.text), c.tokens) << "text: " << c.text;
}

// A string, path word or name longer than the scanner's first read is taken
// whole, wherever it starts, and the scan goes on right after it; where it
// cannot be one, its characters scan as they do in a short text.
TEST(ExprScanner, LongTokensScanAsShortOnesDo) {
  const std::string body = "a" + std::string(70, ' ') + "; b";
  const std::string run(58, 'n');
  std::string slashes;
  for (int i = 0; i < 30; ++i) slashes += "\\a$";
  const std::string as(40, 'a');
  const std::string bs(40, 'b');
  const std::string name = "eight" + std::string(64, 'h') + "9";
  // A long run of names, numbers and "$", and its tokens.
  std::string plain, plainTokens;
  for (int i = 0; i < 6; ++i) {
    plain += "x1$0x1F$2e5$NIL$7e$";
    plainTokens += "IDENT<x1> '$' NUMBER<0x1F> '$' REAL<2e5> '$' NIL<NIL> '$' NUMBER<7> IDENT<e> '$' ";
  }
  struct LongCase {
    std::string text;
    std::string tokens;
  };
  const LongCase cases[] = {
      {"x := [" + body + "] + 1", "IDENT<x> ASSIGN<:=> STRING<[" + body + "]> '+' NUMBER<1>"},
      {" \t'" + body + "' c", "STRING<'" + body + "'> IDENT<c>"},
      {"\"" + body + "\"\"" + body + "\"", "STRING<\"" + body + "\"> STRING<\"" + body + "\">"},
      {"x [" + body + "]", "IDENT<x> '[' IDENT<a>"},
      {"[" + body + "][" + body + "]", "STRING<[" + body + "]> '[' IDENT<a>"},
      {"'" + body, "''' IDENT<a>"},
      {run + " + '" + body + "' - " + run + " * " + run,
       "IDENT<" + run + "> '+' STRING<'" + body + "'> '-' IDENT<" + run + "> '*' IDENT<" + run + ">"},
      {"x + " + slashes + " y", "IDENT<x> '+' PATHWORD<" + slashes + "> IDENT<y>"},
      {"e?" + slashes + "(1)", "PATHWORD<e?" + slashes + "> '(' NUMBER<1> ')'"},
      {as + ".and." + bs + "\\c", "PATHWORD<" + as + ".and." + bs + "\\c>"},
      {as + ".and." + bs, "IDENT<" + as + "> AND<.and.> IDENT<" + bs + ">"},
      {as + ":" + slashes, "PATHWORD<" + as + ":" + slashes + ">"},
      {"[" + slashes + "]", "STRING<[" + slashes + "]>"},
      {name + "(1) " + name, "IDENT<" + name + "> '(' NUMBER<1> ')' IDENT<" + name + ">"},
      {name + ".x " + name + "&y", "PATHWORD<" + name + ".x> MACRO<" + name + "&y>"},
      {name + "$ " + name + "?", "IDENT<" + name + "> '$' PATHWORD<" + name + "?>"},
      {name + ":\\x " + name + ".and.b", "PATHWORD<" + name + ":\\x> IDENT<" + name + "> AND<.and.> IDENT<b>"},
      // Long dotted words: whole, cut before a logical operator, and before
      // what a path word, a macro or a real number would go on with.
      {name + "." + name + " " + as + "?.1", "PATHWORD<" + name + "." + name + "> PATHWORD<" + as + "?.1>"},
      {as + "." + bs + ".or.c", "IDENT<" + as + "." + bs + "> OR<.or.> IDENT<c>"},
      // Cut again and again along one run: at each ".and." when it holds no
      // ".or.", else before the ".or." first.
      {as + ".and." + bs + ".and." + as, "IDENT<" + as + "> AND<.and.> IDENT<" + bs + "> AND<.and.> IDENT<" + as + ">"},
      {as + ".and." + bs + ".or." + as + ".and." + bs,
       "IDENT<" + as + ".and." + bs + "> OR<.or.> IDENT<" + as + "> AND<.and.> IDENT<" + bs + ">"},
      {as + "." + bs + ".x*2", "PATHWORD<" + as + "." + bs + ".x> '*' NUMBER<2>"},
      {as + "." + bs + "*\\c", "PATHWORD<" + as + "." + bs + "*\\c>"},
      {as + "." + bs + "&c", "PATHWORD<" + as + "." + bs + "> MACRO<&c>"},
      {"?." + as + bs + ":\\c", "PATHWORD<?." + as + bs + "> ':' PATHWORD<\\c>"},
      {std::string(70, '1') + ".5E+3 " + std::string(70, '1') + ".5E", "REAL<" + std::string(70, '1') + ".5E+3> PATHWORD<" + std::string(70, '1') + ".5E>"},
      // Every token of a long run of names, numbers and "$" by its own rule,
      // up to the end or another character; with what a path word, a dotted
      // word or a real number goes on with after it, the rules they take.
      {plain + "z", plainTokens + "IDENT<z>"},
      {plain + "NIL) + 1", plainTokens + "NIL<NIL> ')' '+' NUMBER<1>"},
      {plain + "3e+4", plainTokens + "REAL<3e+4>"},
      {std::string(70, '3') + "e+4 " + std::string(70, '3') + "e4",
       "REAL<" + std::string(70, '3') + "e+4> REAL<" + std::string(70, '3') + "e4>"},
      {plain + "z?", "PATHWORD<" + plain + "z?>"},
      {plain + "z.b", "PATHWORD<" + plain + "z.b>"},
      {plain + "z*\\c", "PATHWORD<" + plain + "z*\\c>"},
      {"a" + plain + ":\\c", "PATHWORD<a" + plain + ":\\c>"},
  };
  for (const LongCase& c : cases) EXPECT_EQ(Scanned(c.text.c_str()), c.tokens) << "text: " << c.text;
  ExprToken tokens[4];
  const std::string blanks = "  \t'" + body + "'x";
  ASSERT_EQ(ScanExprText(blanks.c_str(), tokens, 4), 2u);
  EXPECT_EQ(tokens[0].start, 3u);
  EXPECT_EQ(tokens[0].end, 5u + body.size());
  EXPECT_EQ(tokens[1].start, 5u + body.size());
}

TEST(ExprScanner, BlanksMoveThePositionsAndResetRestartsCleanly) {
  ExprToken tokens[8];
  ASSERT_EQ(ScanExprText("  a\t+ 12", tokens, 8), 3u);
  EXPECT_EQ(tokens[0].start, 2u);
  EXPECT_EQ(tokens[1].start, 4u);
  EXPECT_EQ(tokens[2].start, 6u);
  EXPECT_EQ(tokens[2].end, 8u);
  // A scan left inside a bracket string does not leak into the next one.
  EXPECT_EQ(Scanned("-[a"), "'-' '[' 'a'");
  EXPECT_EQ(Scanned("a[1]"), "IDENT<a> '[' NUMBER<1> ']'");
}

// Where a dotted word is cut before a logical operator: the first ".OR.",
// else the first ".AND.", else the first ".NOT." after its first character,
// compared without regard to case; runs of dots included.
size_t CutByEveryDot(const std::string& text) {
  auto at = [&](size_t i, const char* op) {
    for (size_t k = 0; op[k]; ++k)
      if (i + k >= text.size() || std::toupper(static_cast<unsigned char>(text[i + k])) != op[k]) return false;
    return true;
  };
  size_t firstAnd = 0;
  size_t firstNot = 0;
  for (size_t i = 1; i < text.size(); ++i) {
    if (text[i] != '.') continue;
    if (at(i, ".OR.")) return i;
    if (!firstAnd && at(i, ".AND.")) firstAnd = i;
    if (!firstNot && at(i, ".NOT.")) firstNot = i;
  }
  return firstAnd ? firstAnd : firstNot;
}

TEST(ExprScanner, DottedWordsAreCutBeforeTheirFirstLogicalOperator) {
  const struct {
    const char* text;
    size_t cut;
  } cases[] = {
      {"a.and.b.or.c", 7}, {"a...or.b", 3}, {".or.b", 0}, {"a....", 0}, {"a..NOT.b.AND.c", 8},
      {"x.o.r.or.", 5},    {"a.an.d.and.", 6},
  };
  for (const auto& c : cases) EXPECT_EQ(LogicalCut(c.text, strlen(c.text)), c.cut) << c.text;
  std::mt19937 random(5);
  const char letters[] = "..........aoOrRAnNdDtT";
  for (int round = 0; round < 20000; ++round) {
    std::string text(1 + random() % 24, ' ');
    for (char& ch : text) ch = letters[random() % (sizeof letters - 1)];
    ASSERT_EQ(LogicalCut(text.c_str(), text.size()), CutByEveryDot(text)) << text;
  }
  const std::string dots = "a" + std::string(3000, '.') + ".or.";  // one long run, looked at once
  EXPECT_EQ(LogicalCut(dots.c_str(), dots.size()), 3001u);
}

}  // namespace
}  // namespace qvpp
