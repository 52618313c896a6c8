// Where an expression and a list element end, as the matcher asks for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "api/context.h"
#include "exprscan/expr_scanner.h"
#include "exprscan/extent.h"
#include "text/char_class.h"

namespace qvpp {
namespace {

using Finder = int (*)(const char*, char*, uint32_t, uint32_t*);

// The extent as a string; checks the contract on the way: a terminated
// prefix of the text whose length is the count.
std::string Extent(Finder find, const std::string& text, uint32_t capacity = 20480) {
  std::string out(capacity + 1, '\x7f');
  uint32_t count = 12345;
  EXPECT_EQ(find(text.c_str(), out.data(), capacity, &count), 1);
  EXPECT_LE(count, capacity);
  EXPECT_EQ(out[count], '\0');
  EXPECT_EQ(out.compare(0, count, text, 0, count), 0) << "not a prefix of " << text;
  return out.substr(0, count);
}

// The places of a text of length characters from the first on, from the
// last back, and shuffled: what a group scope remembers must not depend on
// the order its tails are measured in.
std::vector<std::vector<uint32_t>> PlacesInOrders(uint32_t length, unsigned seed) {
  std::vector<uint32_t> order;
  for (uint32_t at = 0; at < length; ++at) order.push_back(at);
  std::vector<std::vector<uint32_t>> orders{order};
  std::reverse(order.begin(), order.end());
  orders.push_back(order);
  std::mt19937 random(seed);
  std::shuffle(order.begin(), order.end(), random);
  orders.push_back(order);
  return orders;
}

struct ExtentCase {
  const char* text;
  const char* expression;  // FindExpressionEnd
  const char* element;     // FindListElementEnd
};

TEST(Extent, ExpressionAndListElement) {
  const ExtentCase cases[] = {
      {"a + b c", "a + b", "a + b"},
      {"x := 5 TO 10", "x := 5", "x := 5"},
      {"f(a", "f(a", "f"},
      {"a, b", "a", "a"},
      {"1 (2) , 3", "1", "1 (2)"},
      {"a <b>, c", "a", "a <b>"},
      {"a {|x| x}", "a", "a {|x| x}"},
      {"x := f(a, b c)", "x := f(a, b", "x := f"},
      {" x, y", " x", " x"},
      {"  ", " ", ""},
      {"", "", ""},
      {"\"abc", "", ""},
      // the argument that closes a call
      {"a+1) + b", "a+1", "a+1"},
      {"n ) , x", "n", "n"},
      // a group after the expression runs to its first closer or a ";"
      {"f(a) (b (c)) d", "f(a)", "f(a) (b (c)"},
      {"x [1", "x [1", "x"},
      {"x {1; 2}", "x", "x {1"},
      // operands of a comparison cannot start with .NOT.
      {"x = .NOT. y", "x =", "x"},
      {".NOT. a .AND. b, c", ".NOT. a .AND. b", ".NOT. a .AND. b"},
      {"a.and.b.or.c d", "a.and.b.or.c", "a.and.b.or.c"},
      {"x := [a;b] y", "x := [a;b]", "x := [a;b]"},
      {"x[1] y", "x[1]", "x[1]"},
      {"a ; b", "a", "a"},
      {"1 2", "1", "1"},
      {"+ -", "+ -", ""},
      {"'s' :", "'s' :", "'s'"},
  };
  for (const ExtentCase& c : cases) {
    EXPECT_EQ(Extent(FindExpressionEnd, c.text), c.expression) << "text: " << c.text;
    EXPECT_EQ(Extent(FindListElementEnd, c.text), c.element) << "text: " << c.text;
  }
}

TEST(Extent, AcceptedWhole) {
  const char* whole[] = {
      "alias->(dbSeek(x))", "f(a)[1]:x", "{|| 1}", "@x", "&(cExpr)", "a:b:c()", "C:\\DATA\\X.DBF",
      "{|a, b| a + b}", "{1, , 3}", "{}", "f(, x)", "::x", "x := y += 2", "-a ** -b ^ 2",
      "++a->b", "(a, b)[2]++", "&(x)->&(y)", "a->(b)", "1->x", "o:m(1):n", ".T. .OR. !x",
      "x[1][2](3)", "a $ b .AND. c <> d", "&cVar.ext", "<x> + 1",
  };
  for (const char* text : whole) {
    EXPECT_EQ(Extent(FindExpressionEnd, text), text);
    EXPECT_EQ(Extent(FindListElementEnd, text), text);
  }
}

TEST(Extent, CapacityAndMissingArguments) {
  EXPECT_EQ(Extent(FindExpressionEnd, "a + b c", 3), "a +");
  EXPECT_EQ(Extent(FindListElementEnd, "abc, d", 0), "");

  char out[4] = "xyz";
  uint32_t count = 7;
  for (Finder find : {FindExpressionEnd, FindListElementEnd}) {
    EXPECT_EQ(find(nullptr, out, 3, &count), 0);
    EXPECT_EQ(find("a", nullptr, 3, &count), 0);
    EXPECT_EQ(find("a", out, 3, nullptr), 0);
  }
  EXPECT_STREQ(out, "xyz");
  EXPECT_EQ(count, 7u);
}

TEST(Extent, ScannerReleasedAndMadeAgain) {
  EXPECT_EQ(Extent(FindListElementEnd, "f(a, b c)"), "f");
  ReleaseExprScanner();
  ReleaseExprScanner();
  EXPECT_EQ(Extent(FindListElementEnd, "f(a, b c)"), "f");
  EXPECT_EQ(Extent(FindExpressionEnd, "x := [a;b] y"), "x := [a;b]");
}

// The scan buffer holds the text, ";" and a NUL. A longer text is not
// measured: its extent is empty, so a marker cannot capture a cut expression.
TEST(Extent, TextThatDoesNotFitTheScanBuffer) {
  std::string fits = "x" + std::string(SCAN_TEXT_MAX - 1, '1');
  std::string longer = fits + "1";
  for (Finder find : {FindExpressionEnd, FindListElementEnd}) {
    EXPECT_EQ(Extent(find, fits), fits);
    EXPECT_EQ(Extent(find, fits + " y").size(), 0u);
    EXPECT_EQ(Extent(find, longer), "");
    EXPECT_EQ(Extent(find, std::string(20479, 'a')), "");
  }
}

// The parser holds at most 200 states: the start state, one per open
// parenthesis, the list inside and the ")" closing it.
TEST(Extent, NestingBeyondTheParserStack) {
  auto nested = [](int depth) { return std::string(depth, '(') + "1" + std::string(depth, ')'); };
  for (Finder find : {FindExpressionEnd, FindListElementEnd}) EXPECT_EQ(Extent(find, nested(197)), nested(197));
  // The push of the innermost ")" fails; no prefix closes all the groups.
  EXPECT_EQ(Extent(FindExpressionEnd, nested(198)), std::string(198, '(') + "1");
  EXPECT_EQ(Extent(FindListElementEnd, nested(198)), "");
}

// ShrinkToExpression parses only some of the cuts of the text; it must end
// exactly where trying every cut from the longest down ends.
int PlainShrink() {
  ExprScanState& s = Ctx().scan;
  for (uint32_t cut = s.limit - 1; cut > 0;) {
    --cut;
    s.buffer[cut] = ';';
    s.buffer[cut + 1] = '\0';
    BeginScan(cut + 1);
    if (ExprParse() == 0) return 1;
  }
  return 0;
}

void LoadAndParse(const std::string& text) {
  ExprScanState& s = Ctx().scan;
  std::memcpy(s.buffer, text.c_str(), text.size());
  std::memcpy(s.buffer + text.size(), ";", 2);
  BeginScan(static_cast<uint32_t>(text.size() + 1));
  ExprParse();
}

::testing::AssertionResult ShrinksAsPlain(const std::string& text) {
  LoadAndParse(text);
  int fast = ShrinkToExpression();
  uint32_t fastEnd = Ctx().scan.tokenStart;
  LoadAndParse(text);
  int plain = PlainShrink();
  uint32_t plainEnd = Ctx().scan.tokenStart;
  if (fast == plain && fastEnd == plainEnd) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "text: [" << text << "] fast " << fast << "@" << fastEnd << ", plain "
                                       << plain << "@" << plainEnd;
}

TEST(Extent, ShrinkingEndsWhereTryingEveryCutEnds) {
  const char* seeds[] = {
      "a.and.b.or.c) x",  "x := [a;b] + f(1, 'q;r' c", "C:\\*.DBF ?a?b <x,y> .t. 1.5e+3 &m.x",
      "{|a| a+1}[1]:b(2) ++ y", "n + 1.5E+3) , x <= .NOT. y", "a; b c",
      "f(g(1), {2, [3]}) \"s;t\" z", "1.and.2 ..or. 0x1F-> y",
      // open brackets, closers inside strings and bracket strings, blank runs
      "f(a, (b + c) d", "x := {|a| (a + x[1]) } b", "a +   \t  b  ) ", "f( [ ) ) ] x)",
      "(a.and.b) .or. (c ", "g(x[1]( y, 'a)' ]", "{ [a] , {1, (2}}) }", "x[ [1] ](2) y",
      // the parse stopping at an identifier, some of whose starts spell NIL
      "5NILx", "5 nilNIL_1", "@NIL2 x", "@ab.and.c", "a.b.c.d e f", "1 a$b", "f(1 abc_9 d", "{|a| b c}",
      // or at a macro or path word, some starting like NIL or CONTEXT.PARAMLIST
      "f() ab.c?d.or.e x", "a) NIL*x.y z", "a) nil&m.b c", "(1) Context.ParamList_2 x", "x] _a\\b.c d",
      "1 w&m.&n.x y", "a) NIL?b", "b c:\\x*.y", "'' NILcQNILcQ\\3 x", "1 nil.x.y", "'' NILab&c.d", "1 Nil*\\x",
      "1 CONTEXT.x y", "'' contextab\\c", "1 NIL&x", "'' nIl$a",
      // or at a name cut off a dotted word before a logical operator
      "f() __q.or.b.or.c*", "(a) b.and.c.or.d x", "1 a.not.b.and.c", "f(x) A.Or.B.oR x", "1 a.b.and.",
      // or at a dotted word starting with a digit, "$" or "?"
      "'a' 0.y.0.y.0 x", "1 $a.b.c", "f(x) ?a.b?c.d", "'' 12e5.y.and.c", "1 0x1.F", "'q' 9.or.b.not.c",
      "'' 3N.3N.\\2*.b c", "1 4.a\\.or.b x", "'q' 7\\a.b", "1 $.x*\\y",
      // or at a path word without a dot before its backslash
      "f(1) ?\\\\a?\\b x", "1 $a\\b*\\c", "'' *\\x.y", "a) \\\\b\\c d", "1 9?\\.and.\\", "'' ?:\\a\\b",
      // or at a macro starting with "&"
      "'' &SET&SET&S x", "1 &m.x.&n y", "f() &a1&&b", "'' &_.&(x)",
      // or at a number
      "'' 333 x", "a 0x1F", "'' 1234.5", "x 12e3 y", "'' 0012",
      // or at an identifier ending a dotted run that was cut before a logical operator
      "5#praQ.or..T.QQQ x", "a.and..f.QQ", "1 x.or.y.not.zz", "'' b.OR..t.nilQ", "f() q$.not.r.Y.ab_1 c",
      "1 a.or.b\\QQ", "x.or..T.QQ.z",
      // or at that operator, right after the name
      "0q.notq.not.r.s x", "a + $b.not.c.d", "{|a.and.b| b}", "{|q.Or.z.OR.w| 1} x", "?x.not.y", "a.NOT.b.not.c",
      // with tokens no expression ends with before blanks: operators, openers, separators
      "f(1) + - * / % ** := += , x'", "a ++ b -- c -> d: e", "x := 1 .and. .not. ! y '", "{1, [2] @ &( x",
      "b $ < > = == # != <= >= ^ y\"", "n[1] ++ + + + 'q", "{|a, b| a ||",
  };
  for (const char* seed : seeds) {
    std::string all = seed;
    for (size_t from = 0; from < all.size(); ++from) {
      for (size_t to = from; to <= all.size(); ++to) ASSERT_TRUE(ShrinksAsPlain(all.substr(from, to - from)));
    }
  }
}

// Long runs the scanner takes at once (path characters, path words, names,
// dotted words), which the cuts of the shrinking parses end inside or after,
// in texts that start alike and differ further on: each cut sees its own run.
TEST(Extent, ShrinkingEndsWhereTryingEveryCutEndsOnLongRuns) {
  std::string dotted;
  for (int i = 0; i < 30; ++i) dotted += "a.b";
  const std::string name(80, 'n');
  const std::string seeds[] = {
      "x " + name + "\\" + std::string(10, 'b') + " y",
      "f(1) " + std::string(80, '*') + "?c " + name + "*\\c x",
      "1 " + name + ".b.or.c z",
      "'' " + dotted + ".and.c x " + dotted,
      "a) " + name + " q " + name + ".q",
      "{1, (2 " + dotted + " x",
  };
  for (const std::string& seed : seeds) {
    for (size_t n = 0; n <= seed.size(); ++n) {
      ASSERT_TRUE(ShrinksAsPlain(seed.substr(0, n)));
      ASSERT_TRUE(ShrinksAsPlain(seed.substr(n)));
    }
  }
}

// Random texts, from single characters and from fragments of expressions,
// rich in brackets, quotes, dots and blanks.
TEST(Extent, ShrinkingEndsWhereTryingEveryCutEndsOnRandomTexts) {
  const char chars[] = "()[]{}<>'\".,;:&?!+-*=|@$\\ \tab1e";
  const char* pieces[] = {"ab", " + ", "(", ")", "[", "]", "{|", "|", "{", "}", "'", "\"", " ", "   ",
                          ".and.", ".OR.", "?", "&", "<", ">", "<x>", ",", ";", "x", "1", "1.5", ":",
                          "->", "!", "++", "\t", "f(", "[a]", "0x1F", ".t.", ":=", "a.b", "C:\\",
                          "NIL", "nil", "CONTEXT.PARAMLIST", "&m.", "_w", "b?", ".not.", "0q", "$"};
  std::mt19937 random(20240611);
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    size_t length = random() % 48;
    bool fromPieces = round % 2 == 1;
    while (text.size() < length) {
      if (fromPieces) text += pieces[random() % (sizeof pieces / sizeof pieces[0])];
      else text += chars[random() % (sizeof chars - 1)];
    }
    ASSERT_TRUE(ShrinksAsPlain(text));
  }
}

// A long argument with a group left open far before the token that stops the
// parse: each cut in between would be a parse of its own, and so would each
// cut into a long run of blanks, into a long path word (with a dot or a
// backslash) or into the long dotted word a name, or the logical operator
// after it, was cut off.
TEST(Extent, LongArgumentsNeedFewParses) {
  auto repeat = [](const char* piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  std::string open = "x := " + repeat("ab + ", 320) + "ab +?(?/+ " + repeat("ab + ", 300) + "ab +F(0) " +
                     repeat("ab + ", 200);
  open.resize(SCAN_TEXT_MAX, 'a');
  std::string blanks = "a + b +" + std::string(SCAN_TEXT_MAX - 8, ' ') + "]";
  std::string path = "f(x) _" + repeat("W3.2PARAMLIST1_", 250) + "*2";
  std::string dotted = repeat("t3", 450) + "(<x>)__Q" + repeat(".or.__Q", 400) + ".*";
  std::string signs = "x := (1*2) " + repeat("+ ", 400) + "+'a";
  std::string nots = "0" + repeat("QQ.not", 300) + ".not." + repeat("QQ.", 300) + "Q";
  std::string digits = "''" + repeat("0.Y.", 500);
  std::string digitPath = "''" + repeat("3N.", 500) + "\\2";
  std::string macro = "''" + repeat("&SET", 500);
  std::string number = "''" + std::string(2000, '3');
  std::string nilPath = "''" + repeat("NILcQ", 400) + "\\3";
  std::string afterRun = "5" + repeat("#praQQQ.or..T.", 100) + std::string(2000, 'Q');
  std::string slashes = "f(a, b)?" + repeat("\\\\\\?", 600);
  const struct {
    const std::string& text;
    std::string element;
  } cases[] = {{open, open.substr(0, open.find('('))}, {blanks, "a + b"}, {path, "f(x)"},
               {dotted, dotted.substr(0, dotted.find(')') + 1)}, {signs, "x := (1*2)"},
               {nots, nots.substr(0, nots.find(".not.") + 4)}, {digits, "''"}, {digitPath, "''"}, {macro, "''"}, {number, "''"}, {nilPath, "''"},
               {afterRun, afterRun.substr(0, afterRun.rfind('.') + 1)}, {slashes, "f(a, b)"}};
  for (const auto& c : cases) {
    uint32_t before = Ctx().scan.parses;
    EXPECT_EQ(Extent(FindListElementEnd, c.text), c.element);
    EXPECT_LE(Ctx().scan.parses - before, 8u) << c.element;
  }
}

}  // namespace
}  // namespace qvpp

namespace qvpp {
namespace {

uint32_t DropBlanks(const std::string& text, uint32_t end) {
  while (end > 1 && IsBlank(UChar(text[end - 1]))) --end;
  return end;
}

// The plain expression extent: one parse of the text loaded into the scan
// buffer, blanks before the stop dropped.
std::string PlainExpression(const std::string& text) {
  LoadAndParse(text);
  return text.substr(0, DropBlanks(text, Ctx().scan.tokenStart));
}

// The plain list element: a bracketed group after the expression joins it; a
// text that does not parse is cut one character at a time until a prefix does.
std::string PlainListElement(const std::string& text) {
  ExprScanState& s = Ctx().scan;
  std::memcpy(s.buffer, text.c_str(), text.size());
  std::memcpy(s.buffer + text.size(), ";", 2);
  BeginScan(static_cast<uint32_t>(text.size() + 1));
  bool accepted = ExprParse() == 0;
  uint32_t end = s.tokenStart;
  const char c = s.buffer[end];
  const char* opener = c ? std::strchr("({[<", c) : nullptr;
  if (opener) {
    const char closer = ")}]>"[opener - "({[<"];
    while (end < text.size() && s.buffer[end] != ';') {
      if (s.buffer[end++] == closer) break;
    }
  } else if (!accepted && c != ',') {
    LoadAndParse(text);
    end = PlainShrink() ? Ctx().scan.tokenStart : 0;
  }
  return text.substr(0, DropBlanks(text, end));
}

// Measurements are remembered by address: a text changed in place, anywhere,
// must be measured afresh, also where the change is only in what the scanner
// looked ahead at (a backslash after a run of path characters, the end).
TEST(Extent, TextsChangedInPlaceAreMeasuredAfresh) {
  const char* seeds[] = {"a*b*c d",    "a*b*c\\d e", "x := f(1, 2) y", "abc",     "a.and.b c",
                         "[a;b] c",    "x[1] + 2",   "'q' + r s",      "1.5 x",   "a  ",
                         "C:\\x y z",  "&m.x + 1",   "{|a| a} b",      "a ? b c", "f(a"};
  // Past the scanner's first read: what decides lies further on.
  const std::string pad(70, 'a');
  const std::string longSeeds[] = {"x " + pad + " (b) c", "f(" + pad + " + (b c", "x := " + pad + "*b\\c d",
                                   "y " + pad + "[1] ; z", "(" + pad + ") ) e",
                                   "x := 1+1+1+1 (" + std::string(180, 'b') + ") c",
                                   // Dependences longer than a small memo slot holds.
                                   std::string(120, '!') + "b a) " + pad + pad + "(c",
                                   "f(" + pad + pad + pad + pad + " + (b c"};
  std::vector<char> buffer(512);
  auto measure = [&](const std::string& text) {
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    char out[513];
    uint32_t count = 0;
    FindExpressionEnd(buffer.data(), out, sizeof out - 1, &count);
    if (std::string(out, count) != PlainExpression(text)) return false;
    FindListElementEnd(buffer.data(), out, sizeof out - 1, &count);
    return std::string(out, count) == PlainListElement(text);
  };
  const char replacements[] = " \\.;,*(x";
  std::vector<std::string> texts(std::begin(seeds), std::end(seeds));
  texts.insert(texts.end(), std::begin(longSeeds), std::end(longSeeds));
  for (const std::string& text : texts) {
    // Changes from offset 60 on (the last 40 characters of the longest).
    size_t from = text.size() > 200 ? text.size() - 40 : text.size() > 64 ? 60 : 0;
    for (size_t at = from; at <= text.size(); ++at) {
      for (char c : replacements) {
        if (!c) continue;
        ASSERT_TRUE(measure(text)) << text;
        std::string changed = text;
        if (at < changed.size()) changed[at] = c;
        else changed += c;
        ASSERT_TRUE(measure(changed)) << changed;
        ASSERT_TRUE(measure(changed.substr(0, at))) << changed.substr(0, at);
      }
    }
  }
}

// A measurement that depended on a long text is remembered too: measuring the
// same text again runs no parse.
TEST(Extent, LongDependencesAreRemembered) {
  const std::string texts[] = {std::string(95, '!') + "b a)" + std::string(700, '_') + " (c",
                               "f(" + std::string(600, 'a') + " + (b c"};
  for (const std::string& text : texts) {
    char out[1024];
    uint32_t count = 0;
    FindListElementEnd(text.c_str(), out, sizeof out - 1, &count);
    const std::string first(out, count);
    const uint32_t before = Ctx().scan.parses;
    FindListElementEnd(text.c_str(), out, sizeof out - 1, &count);
    EXPECT_EQ(std::string(out, count), first);
    EXPECT_EQ(Ctx().scan.parses, before) << text;
  }
}

// The memo knows a text by its characters: the same text elsewhere (a line a
// pass rewrote, an included file read again) is not parsed again, and a
// longer text that starts with it is only when the first measurement read its end.
TEST(Extent, TextsFoundElsewhereAreRecalled) {
  const std::string c300(300, 'c');
  const struct {
    std::string text, element, longerElement;
  } cases[] = {{"f(a, b) + " + c300 + " d", "f(a, b) + " + c300, "f(a, b) + " + c300},
               {"x := g(1, 2 3", "x := g", "x := g"},
               {"a + b", "a + b", "a + b + e"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Extent(FindListElementEnd, c.text), c.element);
    const std::string moved = "  " + c.text;  // its characters at another address
    const uint32_t before = Ctx().scan.parses;
    char out[1024];
    uint32_t count = 0;
    FindListElementEnd(moved.c_str() + 2, out, sizeof out - 1, &count);
    EXPECT_EQ(std::string(out, count), c.element);
    EXPECT_EQ(Ctx().scan.parses, before) << c.text;
    EXPECT_EQ(Extent(FindListElementEnd, c.text + " + e"), c.longerElement);
  }
}

// Texts that start alike but differ within what their parse read (the places
// along a long list, each followed by the rest of it) are all kept: measuring
// them again, each with more text after it, runs no parse.
TEST(Extent, TextsStartingAlikeAreKeptApart) {
  std::vector<std::string> texts;
  for (int elements = 6; elements < 18; ++elements) {
    std::string text;
    for (int i = 0; i < elements; ++i) text += "ba,";
    for (int i = 0; i < 40; ++i) text += "b x";
    texts.push_back(text);
  }
  for (const std::string& text : texts) EXPECT_EQ(Extent(FindExpressionEnd, text), "ba");
  const uint32_t before = Ctx().scan.parses;
  for (const std::string& text : texts) EXPECT_EQ(Extent(FindExpressionEnd, text + " y"), "ba");
  EXPECT_EQ(Ctx().scan.parses, before);
}

// So are texts alike for longer than the scanner's first read: the places
// along a nest of calls, each followed by the rest of it up to where the nest
// turns bad, as in a line a define keeps growing inside itself.
TEST(Extent, TextsAlikeBeyondTheFirstReadAreKeptApart) {
  std::vector<std::string> texts;
  for (int depth = 14; depth < 40; ++depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "f(a, ";
    text += "b c";
    for (int i = 0; i < 200; ++i) text += " x)";
    texts.push_back(text);
  }
  std::vector<std::string> elements;
  for (const std::string& text : texts) elements.push_back(Extent(FindListElementEnd, text));
  const uint32_t before = Ctx().scan.parses;
  for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(Extent(FindListElementEnd, texts[i] + " y"), elements[i]);
  EXPECT_EQ(Ctx().scan.parses, before);
}

// What a measurement depends on stays near what its parse read: the scanner
// is handed its text in pieces that grow by a quarter (a change past where a
// parse stopped need not measure it again). Here parses that stop at a
// second name after a long sum, and one that fills the parser's stack in a
// nest of calls (some 50 deep), each before a long rest of the text.
TEST(Extent, WhatAMeasurementDependsOnStaysNearWhatItRead) {
  std::string rest;
  for (int i = 0; i < 600; ++i) rest += " x";
  std::vector<std::string> texts;
  for (int terms : {60, 200, 500}) {
    std::string text = "a";
    for (int i = 0; i < terms; ++i) text += " + a";
    texts.push_back(text + " b" + rest);
  }
  std::string nest;
  for (int i = 0; i < 80; ++i) nest += "f(aaaaaaaaaaaaaaa + ";  // the stack is full some 50 calls deep
  texts.push_back(nest + rest);
  for (const std::string& text : texts) {
    uint32_t count = 0;
    uint32_t seen = 0;
    std::vector<char> out(text.size() + 1);
    const auto capacity = static_cast<uint32_t>(text.size());
    ASSERT_EQ(FindExpressionEndN(text.c_str(), text.size(), out.data(), capacity, &count, &seen), 1);
    const uint32_t stop = text.starts_with(nest) ? 55 * 20 : static_cast<uint32_t>(text.find(" b") + 2);
    EXPECT_LE(seen, stop + stop / 4 + SCAN_FIRST_CHUNK) << text.substr(0, 40);
  }
}

// With a length, the text is measured as if it ended there.
TEST(Extent, MeasuringTheStartOfALongerText) {
  const char* seeds[] = {"x := f(a, b c) , d", "a <b>, c [1] (2)", "'a;b' + [c] ]", "f(a, (b + c) d"};
  for (const char* seed : seeds) {
    std::string all = seed;
    for (size_t n = 0; n <= all.size(); ++n) {
      std::string cut = all.substr(0, n);
      char out[64];
      uint32_t count = 0;
      ASSERT_EQ(FindExpressionEndN(all.c_str(), n, out, 63, &count), 1);
      EXPECT_EQ(std::string(out, count), Extent(FindExpressionEnd, cut)) << cut;
      ASSERT_EQ(FindListElementEndN(all.c_str(), n, out, 63, &count), 1);
      EXPECT_EQ(std::string(out, count), Extent(FindListElementEnd, cut)) << cut;
    }
  }
}

// An element that takes a bracketed group depends on what lies in it past
// the parse only for holding neither the closer nor a ";": through a group
// left open it takes the whole text, whatever follows without those, and
// through a closed one it ends at the closer, whatever stands before the
// closer without them. Both are told alike when the measurement is recalled,
// and a text alike up to the parse's end is measured without a parse.
// Within a group scope the closers are looked for with what earlier searches
// of the scope's text found: every tail comes out as it does alone, in
// whatever order the tails are measured.
TEST(Extent, GroupsSearchedInAScopeEndAsAlone) {
  const std::string filler(80, 'c');
  auto element = [&](const char* group) { return "'' " + std::string(1, group[0]) + "a, " + filler + group[1] + ", "; };
  const std::string line = element("{}") + element("()") + element("{}") + element("[]") + element("<>") +
                           element("()") + "1 ; " + element("{}") + "'' (1, (( " + filler + ") + 1, '' {b ";
  const auto length = static_cast<uint32_t>(line.size());
  struct Measured {
    uint32_t count, seen, open, closedAt;
    bool operator==(const Measured&) const = default;
  };
  auto measure = [&](uint32_t at) {
    uint32_t count = 0;
    uint32_t seen = 0;
    ElementGroup group;
    EXPECT_EQ(FindListElementEndN(line.c_str() + at, length - at, nullptr, 20479, &count, &seen, &group), 1);
    return Measured{count, seen, group.open, group.closedAt};
  };
  std::vector<Measured> alone;
  SetGroupScope(nullptr, 0);
  for (uint32_t at = 0; at < length; ++at) alone.push_back(measure(at));
  const auto orders = PlacesInOrders(length, 7);
  for (size_t round = 0; round < orders.size(); ++round) {
    SetGroupScope(line.c_str(), length);
    for (const uint32_t at : orders[round])
      EXPECT_TRUE(measure(at) == alone[at]) << "round " << round << " at " << at;
  }
  SetGroupScope(nullptr, 0);
}

// A parse over a tail of a group scope's text that fails at a token tells
// the parses over later tails that reach one of its openers that stayed open
// in the same parser state where they will fail: they stop there. Every tail
// still comes out as it does alone (depending on at least as many characters,
// and on no "]" from as early on), in whatever order the tails are measured,
// and the tails of a nest of calls left open, measured from the first on,
// take a fraction of the tokens.
TEST(Extent, TailsOfOpenNestsInAScopeEndAsAlone) {
  auto repeat = [](const std::string& piece, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += piece;
    return text;
  };
  const std::string nest = repeat("h+ EIGHT(,,,,,", 30);  // within the parser's stack
  const std::string lines[] = {
      nest + "z",                     // fails at the end
      nest + "z) #x y",               // at an operator
      nest + "z 1 (2)",               // at an opener, whose group the element takes
      nest + "z a b",                 // at a name
      nest + "z, 1 ; 2",              // at a ";"
      nest + "f( 1 <a)> x",           // at a name in angle brackets, which holds a closer
      nest + "z, [1 ; 2",             // at a "[" that no "]" closes, whose group ends at the ";"
      repeat("!+efiC> SUM(  ", 30),   // a call in a comparison in a negation
      repeat("f( '(', g( ')', ", 12) + "x",         // closers in strings
      repeat("{ a, { b, x[ 1, {|a| f( ", 8) + "2",  // braces, subscripts, blocks
      repeat("a(", 150) + "1",        // deeper than the parser's stack
      // Dotted runs cut before logical operators, looked for in the scope's text.
      repeat("ab.cd.and.", 20) + "x",
      repeat("a.b", 40) + ".or.c.and.d .not. e.f" + repeat(".and.x.y", 10),
  };
  auto clearMemo = [] {
    ExprScanState& s = Ctx().scan;
    std::memset(s.extentMemo, 0, sizeof s.extentMemo);
    std::memset(s.extentDepth, 0, sizeof s.extentDepth);
  };
  for (const std::string& line : lines) {
    const auto length = static_cast<uint32_t>(line.size());
    struct Measured {
      uint32_t count, seen, open, closedAt, lack;
    };
    auto measure = [&](uint32_t at) {
      uint32_t count = 0;
      uint32_t seen = 0;
      uint32_t lack = 0;
      ElementGroup group;
      EXPECT_EQ(FindListElementEndN(line.c_str() + at, length - at, nullptr, 20479, &count, &seen, &group, &lack), 1);
      return Measured{count, seen, group.open, group.closedAt, lack};
    };
    std::vector<Measured> alone;
    SetGroupScope(nullptr, 0);
    clearMemo();
    uint32_t tokens = Ctx().scan.tokens;
    for (uint32_t at = 0; at < length; ++at) alone.push_back(measure(at));
    const uint32_t tokensAlone = Ctx().scan.tokens - tokens;
    const auto orders = PlacesInOrders(length, 11);
    for (size_t round = 0; round < orders.size(); ++round) {
      clearMemo();
      SetGroupScope(line.c_str(), length);
      tokens = Ctx().scan.tokens;
      for (const uint32_t at : orders[round]) {
        const Measured m = measure(at);
        const Measured& a = alone[at];
        EXPECT_EQ(m.count, a.count) << line << " at " << at << " round " << round;
        EXPECT_GE(m.seen, a.seen) << line << " at " << at << " round " << round;
        EXPECT_EQ(m.open, a.open) << line << " at " << at << " round " << round;
        EXPECT_EQ(m.closedAt, a.closedAt) << line << " at " << at << " round " << round;
        EXPECT_LE(m.lack, a.lack) << line << " at " << at << " round " << round;
      }
      if (round == 0 && &line == &lines[0]) {
        EXPECT_LT(Ctx().scan.tokens - tokens, tokensAlone / 10);
      }
    }
  }
  SetGroupScope(nullptr, 0);
}

// A "[" that no later "]" closes opens no bracket string: the measurement
// relies on there being none up to the end, which a caller may take apart
// from what it read. A text alike in what was read but holding a "]" further
// on is measured afresh; one that holds none is recalled.
TEST(Extent, NoClosingBracketToTheEndIsToldApart) {
  const std::string filler(100, 'c');
  const std::string text = "[a; " + filler;
  const auto length = static_cast<uint32_t>(text.size());
  uint32_t count = 0;
  uint32_t seen = 0;
  uint32_t lack = 0;
  ASSERT_EQ(FindListElementEndN(text.c_str(), length, nullptr, 511, &count, &seen, nullptr, &lack), 1);
  EXPECT_EQ(count, 2u);  // "[a", up to the ";" the "[" group stops at
  EXPECT_EQ(lack, 1u);
  EXPECT_LT(seen, length);
  ASSERT_EQ(FindListElementEndN(text.c_str(), length, nullptr, 511, &count, &seen), 1);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(seen, length + 1);  // counted as the end of the text
  char out[512];
  ASSERT_EQ(FindExpressionEndN(text.c_str(), length, out, 511, &count, &seen, &lack), 1);
  EXPECT_EQ(lack, 1u);
  EXPECT_LT(seen, length);

  uint32_t parses = Ctx().scan.parses;
  const std::string other = "[a; " + filler + "d e";
  ASSERT_EQ(FindListElementEndN(other.c_str(), other.size(), nullptr, 511, &count, &seen, nullptr, &lack), 1);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(lack, 1u);
  EXPECT_EQ(Ctx().scan.parses, parses);
  const std::string closed = "[a; " + filler + "]";
  EXPECT_EQ(Extent(FindListElementEnd, closed), closed);  // one bracket string
  EXPECT_GT(Ctx().scan.parses, parses);
}

TEST(Extent, ElementsTakingABracketedGroup) {
  const std::string filler(80, 'c');  // reaches past the parser's first read
  const struct {
    std::string text;
    bool taken;  // the element took the group, with a gap after the parse
    bool closed;  // up to its closer, or to a ";" (stop)
    char closer;
    char stop;
  } cases[] = {
      {"'' {a, b " + filler, true, false, '}', 0},
      {"1 (a, 2 " + filler, true, false, ')', 0},
      {"'' {a, " + filler + "}, d", true, true, '}', '}'},
      {"'' (1, (( " + filler + ") + 1", true, true, ')', ')'},
      {"'' (1, (( " + filler + "; 2) + 1", true, true, ')', ';'},
      {"'' {a, b}", false, false, 0, 0},  // short: the parse read all of it
      {"'' {a; b " + filler, false, false, 0, 0},  // the ";" within what the parse read
      {"a + b", false, false, 0, 0},
  };
  const std::string tails[] = {"", "  ", ", c", " + [1] x (", " } ) ] >"};
  const std::string fillings[] = {"", "x", " ((1, [2 ", filler + filler};
  for (const auto& c : cases) {
    for (int recalled = 0; recalled < 2; ++recalled) {
      char out[512];
      uint32_t count = 0;
      ElementGroup group;
      ASSERT_EQ(FindListElementEndN(c.text.c_str(), c.text.size(), out, 511, &count, nullptr, &group), 1);
      EXPECT_EQ(group.open != NO_GROUP, c.taken) << c.text;
      if (!c.taken) continue;
      EXPECT_EQ(group.Closed(), c.closed) << c.text;
      EXPECT_EQ(group.closer, c.closer) << c.text;
      EXPECT_GT(group.before, group.open) << c.text;
      if (!c.closed) {
        EXPECT_EQ(count, c.text.size()) << c.text;
        for (const std::string& tail : tails) {
          if (tail.find(c.closer) != std::string::npos) continue;
          const std::string longer = c.text + tail;
          EXPECT_EQ(Extent(FindListElementEnd, longer), longer.substr(0, longer.find_last_not_of(' ') + 1))
              << longer;
        }
        continue;
      }
      EXPECT_EQ(group.closedAt, c.text.find(c.stop, group.open)) << c.text;
      EXPECT_EQ(count, c.stop == ';' ? group.closedAt : group.closedAt + 1) << c.text;
      for (const std::string& filling : fillings) {
        const std::string kept = c.text.substr(0, group.before) + filling;
        const std::string refilled = kept + c.text.substr(group.closedAt);
        const uint32_t parses = Ctx().scan.parses;
        const std::string element = c.stop == ';' ? kept.substr(0, kept.find_last_not_of(' ') + 1) : kept + c.closer;
        EXPECT_EQ(Extent(FindListElementEnd, refilled), element) << refilled;
        EXPECT_EQ(Ctx().scan.parses, parses) << refilled;
      }
    }
  }
}

}  // namespace
}  // namespace qvpp
