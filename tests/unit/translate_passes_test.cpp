// Lines that take several passes: each pass must see the line as it now is,
// also where a replacement changes how the tokens before it read, or lets a
// rule that failed on an earlier token match after all.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/context.h"
#include "qvpp18.h"

namespace qvpp {
namespace {

std::string Translate(const std::string& text, int* code = nullptr) {
  EXPECT_EQ(PreProcessorInstall(nullptr), 0);
  std::vector<char> buffer(1 << 16);
  const int result = PreProcessLine(text.c_str(), buffer.data(), static_cast<unsigned>(buffer.size()));
  PreProcessorUninstall();
  if (code) *code = result;
  return result == 0 ? std::string(buffer.data()) : std::string();
}

struct PassCase {
  const char* text;      // rules and the line, one per line
  const char* expected;  // the whole output
};

TEST(Passes, ReplacementsChangeWhatComesBeforeThem) {
  const PassCase cases[] = {
      // ":" before the replaced word becomes ":=".
      {"#define A =\n#xtranslate := => ASSIGN\nx :A", "\n\nx ASSIGN"},
      // A dot before it becomes ".and.".
      {"#define B and.\n#xtranslate .and. => AND\nx .B y", "\n\nx AND y"},
      // A number before it grows: "1" and "28" read as "128".
      {"#define K 28\n#xtranslate 128 => BIG\nx 1K", "\n\nx BIG"},
      // A pseudo-function name that failed matches once its argument appears.
      {"#define F(x) [x]\n#define G (1)\nF G", "\n\n[1]"},
      {"#xtranslate W(<a>) => w<a>\n#xtranslate G => (2)\nW G", "\n\nw2"},
      // The ';' before a replaced word still makes the command stage run.
      {"#define A 1\n#command Z => zz\nZ ; A A", "\n\nzz;1 1"},
      {"#define D .\n#define E T.\nD E", "\n\n. T."},
      // A replacement as long as what it replaces, or beginning with it,
      // changes the line; one that writes what it replaced leaves it, and
      // the stage, as they were.
      {"#xtranslate A => Z\nA A", "\nZ Z"},
      {"#xtranslate A => AB\nA", "\nAB"},
      {"#xtranslate A => A\n#xtranslate B => C\nB A B", "\n\nC A B"},
  };
  for (const PassCase& c : cases) EXPECT_EQ(Translate(c.text), c.expected) << c.text;
}

TEST(Passes, RulesThatFailedOnWhereTheLineEndedAreTriedAgain) {
  // A follower looked for to the end of the line, found once a replacement
  // further on writes it.
  EXPECT_EQ(Translate("#xtranslate W <a> ! => w<a>\n#xtranslate G => !\nW 1       G"), "\n\nw1");
  // Too short for the rule at its key, then longer after a replacement out of
  // the key's reach.
  EXPECT_EQ(Translate("#xtranslate LONGKEY <x> ABCDEFGHIJ => ok\n#xtranslate Z => 1 ABCDEFGHIJ\nLONGKEY     Z"),
            "\n\nok");
  // A parameter too long to measure (the line runs on for more than the
  // extent finders take), then short enough once a replacement beyond what
  // its attempt read shortens the line: the pseudo-function matches after all.
  std::string line = "F(1)          DROP a";
  for (int i = 0; i < 1000; ++i) line += "+a";
  line += " END ";
  while (line.size() < 4099) line += "y ";
  EXPECT_EQ(Translate("#define F(a) [a]\n#xtranslate DROP <x> END => w\n" + line).substr(0, 17), "\n\n[1]          w ");
  // The same with a marker that measured the argument.
  EXPECT_EQ(Translate("#xtranslate F(<a>) => g(<a>)\n#xtranslate DROP <x> END => w\n" + line).substr(0, 18),
            "\n\ng(1)          w ");
  // A rule that matched, but whose result could not be written for a marker
  // that stood for nothing captured, once a replacement further on closes
  // the bracket the capture's measurement looked for a closer of.
  EXPECT_EQ(Translate("#xtranslate Q <x,...> => q<x>\n#xtranslate G => ]\nQ [ , 1 G"), "\n\nq[ , 1 ]");
  // While it stays so, the walk jumps over its matched text on every pass
  // (here every pass begins before it, at a token tried again after every
  // change): a token in there that a rule would match is never tried.
  std::string gap;
  for (int i = 0; i < 100; ++i) gap += " + x";
  EXPECT_EQ(Translate("#xtranslate W <a:ON,OFF> => w\n#xtranslate Q <x,...> ) <y> => q<x><y>\n#xtranslate R => r\n"
                      "#xtranslate G => done\nW Q ) R )" +
                      gap + " G"),
            "\n\n\n\nW Q ) R )" + gap + " done");
}

TEST(Passes, RulesThatFailedForWantOfAWordOrCharactersAreTriedAgainOnceTheyAreWritten) {
  // Far enough from the key that its attempt, which failed before it
  // measured the argument, read none of the changed text.
  std::string gap;
  for (int i = 0; i < 100; ++i) gap += " + x";
  std::string window, tail;
  for (int i = 0; i < 1017; ++i) window += " + x";
  for (int i = 0; i < 30; ++i) tail += " + x";
  const struct {
    std::string rules;
    std::string line;
  } cases[] = {
      // The word a rule needs after its key, written by a replacement further on.
      {"#xtranslate W <a> FAST => w<a>\n#xtranslate G => FAST\n", "W 1" + gap + " G"},
      // Or made by it together with the text before or after it.
      {"#xtranslate W <a> FAST => w<a>\n#xtranslate @ => FA\n", "W 1" + gap + " @ST"},
      {"#xtranslate W <a> FAST => w<a>\n#xtranslate @ => ST\n", "W 1" + gap + " FA@"},
      // A character needed more often than the line held it.
      {"#xtranslate W <a> ! ! ! ! ! ! ! ! => w<a>\n#xtranslate G => ! ! ! ! ! ! !\n", "W 1" + gap + " ! G"},
      // The word following a marker, found nowhere, written further on.
      {"#xtranslate W <a> 'FAST' => w<a>\n#xtranslate G => 'FAST'\n", "W 1" + gap + " G"},
      // The word of a restricted marker that follows a marker, before a rest
      // of the line longer than the marker measures without a follower.
      {"#xtranslate W <a> <b:FAST> => w<a>\n#xtranslate G => FAST\n", "W 1" + gap + " G" + window},
      // Written by a define.
      {"#xtranslate W <a> FAST => w<a>\n#define G FAST\n", "W 1" + gap + " G"},
      // A logical constant following a marker, in either spelling.
      {"#xtranslate W <a> .T. => w<a>\n#xtranslate G => .T.\n", "W 1" + gap + " G"},
      {"#xtranslate W <a> .T. => w<a>\n#xtranslate G => .Y.\n", "W 1" + gap + " G"},
      // A follower found nowhere within the window it is looked for in, which
      // the line runs past, brought into it by a change that shortens the
      // line (only then does it follow an expression the marker can take).
      {"#xtranslate W <a> .AND. => w<a>\n#xtranslate LONGNAMEXXXXXXXXXX => y\n",
       "W 1" + window + " + LONGNAMEXXXXXXXXXX + x .AND." + tail},
      // Or one that the line held only inside quotes, further on.
      {"#xtranslate W <a> .T. => w<a>\n#xtranslate G => .T.\n", "W 1" + gap + " G '.T.'"},
      // A follower word written before the follower that was found, nearer.
      {"#xtranslate W <a> ['NO'] ! Z => w<a>\n#xtranslate G => 'NO' ! Z\n", "W 1" + gap + " G !"},
      // A character the pattern needs after an argument, which would be
      // measured first (here the comma and the closer of a call).
      {"#define W(a,b) w1\n#define G , 2) + x + x\n", "W(1" + gap + " G"},
      {"#xtranslate W(<a>) => w1\n#xtranslate G => ) + x + x\n", "W(1" + gap + " G"},
      // The closer of a bracket an argument ran to the end through.
      {"#define W(a) w1\n#define G }) + x + x\n", "W('' {1" + gap + " G"},
      // Or of one it took up to a closer further on, written before that.
      {"#define W(a) w1\n#define G }) + x + x\n", "W('' {1" + gap + " G }"},
  };
  for (const auto& c : cases) {
    const std::string out = Translate(c.rules + c.line);
    EXPECT_EQ(out.substr(0, 10), "\n\nw1 + x +") << c.line;
  }
  // A restricted marker's word that a change right after it completes: the
  // comparison read as far as the word is long.
  EXPECT_EQ(Translate("#xtranslate W <x:ONWARDS> => w\n#xtranslate @ => DS\nW ONWAR@"), "\n\nw");
  // A character needed several more times, brought in by several changes.
  const std::string counted = Translate(
      "#xtranslate W <a> ! ! ! ! ! ! ! ! => w<a>\n#xtranslate G => ! H\n#xtranslate H => ! ! ! ! ! !\nW 1" + gap + " ! G");
  EXPECT_EQ(counted.substr(0, 11), "\n\n\nw1 + x +");
  // The same of a word the pattern holds many times, brought in by several
  // changes, the last one making one of them together with the text before it.
  const std::string eight = " FAST FAST FAST FAST FAST FAST FAST FAST";
  const std::string words = Translate("#xtranslate W <a>" + eight + " => w<a>\n#xtranslate G => FAST H\n" +
                                      "#xtranslate H => FAST FAST FAST FAST FA@\n#xtranslate @ => ST FAST\nW 1" + gap +
                                      " FAST G");
  EXPECT_EQ(words.substr(0, 12), "\n\n\n\nw1 + x +");
  // Tokens that need different numbers more of one word: the one that needs
  // fewer, noted after the other, is tried again once as many are brought in.
  std::string chain;  // eight changes, one word each
  for (char c = 'G'; c < 'O'; ++c)
    chain += std::string("#xtranslate ") + c + " => FAST " + static_cast<char>(c + 1) + "\n";
  const std::string fewer = Translate("#xtranslate W <a>" + eight + eight + " => w\n#xtranslate V <a>" + eight +
                                      " => v<a>\n" + chain + "W 1 V 1" + gap + " G");
  EXPECT_EQ(fewer.substr(0, 22), std::string(10, '\n') + "W 1 v1 + x +");
  // Tokens that relied on different absences: once the one noted first was
  // brought in, the token that relied on the other is tried again when that
  // is brought in.
  const std::string two = Translate(
      "#xtranslate V <a> FOO => v\n#xtranslate W <a> ! ! ! ! ! ! ! ! => w<a>\n#xtranslate G => H FOO\n"
      "#xtranslate H => ! ! ! ! ! ! !\nV 1 W 1" +
      gap + " ! G");
  EXPECT_EQ(two.substr(0, 16), "\n\n\n\nV 1 w1 + x +");
  // A token after a change that brought in what it lacked is tried again:
  // what it lacks must stay known for the changes after it.
  const std::string out = Translate("#define W(a,b) w1\n#xtranslate A => ,\n#xtranslate G => , 2) + x + x\nA W(1" + gap +
                                    " G");
  EXPECT_EQ(out.substr(0, 13), "\n\n\n, w1 + x +");
}

// A pseudo-function of many parameters is matched without captures first;
// the match that follows captures every argument.
TEST(Passes, CallsOfManyParametersCaptureEveryArgument) {
  const std::string rules = "#define F(a,b,c,d,e,f,g,h,i,j) [j i h g f e d c b a]\n";
  EXPECT_EQ(Translate(rules + "F(1,2,3,4,5,6,7,8,{9},(10)) + F(1,2"), "\n[(10) {9} 8 7 6 5 4 3 2 1] + F(1,2");
  EXPECT_EQ(Translate(rules + "F(1,2,3,4,5,6,7,8,9) F(,,,,,,,,,x)"), "\nF(1,2,3,4,5,6,7,8,9) [x         ]");
  // A body names parameters of a long list by name; of a name given twice, the first.
  EXPECT_EQ(Translate("#define G(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,a,q) [q p a x]\n"
                      "G(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18)"),
            "\n[18 16 1 x]");
}

TEST(Passes, TokensTriedInVainAreNotTriedAgainOnEveryPass) {
  // Each pass adds a pseudo-function call that cannot match before the name
  // that grows the line. Only the calls whose argument's measurement read as
  // far as the changed text (the scanner reads ahead in pieces) are tried
  // again: a few per pass, not all the calls made so far (some 130,000).
  // So with a rule whose marker measured the argument, with arguments that
  // run to the end of the line through a bracket left open, with ones that
  // take a bracket up to its closer at the end of the line, and with a
  // marker that ends its pattern (the end of the line follows it).
  std::string longRest;
  while (longRest.size() < 4200) longRest += " y";
  std::string manyCalls;
  for (int i = 0; i < 100; ++i) manyCalls += "Q ";
  std::string manyWords = "#xtranslate Q";
  for (int i = 0; i < 600; ++i) manyWords += " Q";
  manyWords += " => q\n#xtranslate G => Q G\n";
  const struct {
    const char* rules;
    std::string line;
  } growing[] = {
      {"#define F(a,b) [a b]\n#define G F(1) G\n", "G"},
      {"#define F(a) [a]\n#define G F('' {1, G\n", "G"},
      {"#define F(a) [a]\n#define G F('' {1, G\n", "G }"},
      // Two pseudo-functions of one name whose arguments take the same
      // group: what neither attempt read is where their gaps meet.
      {"#define F(a) [a]\n#define F(a,b,c,d,e,f,g,h,i) [i]\n#define G F('' {1, G\n", "G } x )"},
      {"#xtranslate F(<a>,<b>) => [<a> <b>]\n#xtranslate G => F(1) G\n", "G"},
      // Calls nested around the name, whose arguments' measurements all read
      // the changed text, where the line holds no comma for a second argument.
      {"#define F(a,b) [a b]\n#xtranslate G => F( G )\n", "G"},
      {"#xtranslate Q <x> => q\n#xtranslate G => Q , G\n", "G"},
      // A marker whose follower word (a string of an x-rule) the line holds nowhere.
      {"#xtranslate Q <x> 'NO' => q\n#xtranslate G => Q , G\n", "G"},
      // Or that the line holds only where the walk for it does not get to.
      {"#xtranslate Q <x> 'NO' => q\n#xtranslate G => Q , G\n", "G 'NO'"},
      // Rules of one key, each of whose follower words the line holds nowhere,
      // or a marker of several such followers.
      {"#xtranslate Q <x> 'NO' => q\n#xtranslate Q <x> 'NEVER' => q\n#xtranslate G => Q , G\n", "G"},
      {"#xtranslate Q <x> ['NO'] 'NEVER' => q\n#xtranslate G => Q , G\n", "G"},
      // An optional clause, which the line does not hold or holds. Where it
      // holds it, the clause's marker lacks its follower 'NO' everywhere but
      // finds the clause's TO after it, except on the last call: every change
      // brings in a TO, which only that call relied on lacking.
      {"#xtranslate Q [TO <y>] 'NO' => q\n#xtranslate G => Q , G\n", "G"},
      {"#xtranslate Q [TO <y>] 'NO' => q\n#xtranslate G => Q TO 1 , G\n", "G"},
      // Five follower words of a marker, none of which the line holds.
      {"#xtranslate Q <x> [A] [B] [C] [D] 'NO' => q\n#xtranslate G => Q , G\n", "G"},
      // A character the rule needs many more times than the line holds it,
      // where every other change brings in one and the next takes it away:
      // the calls are tried again only once enough were brought in.
      {"#xtranslate Q , + + + + + + + + + + + + + + + + => q\n#xtranslate K + => L\n#xtranslate L => K +\n",
       manyCalls + "K +"},
      // A word the rule needs more times than the line will ever hold it: the
      // calls are not tried again for the word every change brings in.
      {manyWords.c_str(), "G" + longRest},
      // A restricted marker, compared with its words only where it stands,
      // and one as a follower, whose words the line holds nowhere.
      {"#xtranslate Q <x:ON,OFF> => q\n#xtranslate G => Q , G\n", "G"},
      {"#xtranslate Q <x> <y:ON,OFF> => q\n#xtranslate G => Q , G\n", "G"},
      // A logical constant after the marker that the line holds in no spelling.
      {"#xtranslate Q <x> .T. => q\n#xtranslate G => Q , G\n", "G"},
      // The same before a rest of the line longer than a follower is looked for within.
      {"#xtranslate Q <x> 'NO' => q\n#xtranslate G => Q , G\n", "G" + longRest},
      // So with a follower character found nowhere in that window.
      {"#xtranslate Q <x> ! => q\n#xtranslate G => Q , G\n", "G" + longRest},
      // Or that holds the follower only beyond that window, the first
      // spelling of a logical constant there, or a logical operator nowhere.
      {"#xtranslate Q <x> 'NO' => q\n#xtranslate G => Q , G\n", "G" + longRest + " 'NO'"},
      {"#xtranslate Q <x> .T. => q\n#xtranslate G => Q , G\n", "G" + longRest + " .T."},
      {"#xtranslate Q <x> .AND. => q\n#xtranslate G => Q , G\n", "G" + longRest},
      // A marker cut at a "]" follower that only the end of the line holds,
      // whose measurement stops at a ";" long before it: where the "]" stands
      // is not what it depends on. So also where the text measured starts
      // with a "[" that no "]" in it closes (no bracket string).
      {"#xtranslate Q \\[ <x> \\] => q\n#xtranslate G => Q \\[ ; G\n", "G ]"},
      {"#xtranslate Q \\[ <x> \\] => q\n#xtranslate G => Q \\[\\[; G\n", "G ]"},
      // A rule that matches but whose result cannot be written (the list's
      // first element is empty): the walk goes on after the matched text.
      {"#xtranslate Q <x,...> => q<x>\n#xtranslate G => Q ) G\n", "G"},
      // The same before an optional clause that would report the clause
      // nested in it: writing stops before it, and reports nothing.
      {"#xtranslate Q <x,...> => q<x> [<x> [z]]\n#xtranslate G => Q ) G\n", "G"},
      // The same where the match ends inside the token (two bytes of a run of
      // them): the walk goes on there.
      {"#translate \xFF\xFF<x,...> => q<x>\n#translate G => \xFF\xFF\xFF\xFF\xFFOut( G\n", "G"},
  };
  // One whose character a change brings into that window is tried again.
  EXPECT_EQ(Translate("#xtranslate Q <x> ! => q<x>\n#xtranslate W => )!\nQ f(1 W" + longRest), "\n\nqf(1 )" + longRest);
  for (const auto& c : growing) {
    const uint32_t before = Ctx().tokensTried;
    int code = 0;
    Translate(c.rules + c.line, &code);
    EXPECT_EQ(code, 21);
    EXPECT_LT(Ctx().tokensTried - before, 20u * TRANSLATION_LIMIT) << c.rules << c.line.substr(0, 40);
  }
  // Tokens after the change, which the define stage tried in vain on the
  // pass before (the translate stage made the change): they read only text
  // that moved along with the change, and are passed over.
  // So calls that lack a comma, and ones whose arguments run to the end.
  std::string calls, open;
  for (int i = 0; i < 200; ++i) {
    calls += " F(1)";
    open += " F({1";
  }
  const struct {
    const char* rules;
    std::string line;
  } behind[] = {
      {"#define F(a,b) [a b]\n#xtranslate G => x G\n", "G" + calls},
      {"#define F(a) [a]\n#xtranslate G => x G\n", "G" + open},
  };
  for (const auto& c : behind) {
    const uint32_t before = Ctx().tokensTried;
    int code = 0;
    Translate(c.rules + c.line, &code);
    EXPECT_EQ(code, 21);
    EXPECT_LT(Ctx().tokensTried - before, 20u * TRANSLATION_LIMIT) << c.rules;
  }
  // The same behind a token whose rule failed for want of a word the line
  // does not hold, or one whose attempt read the whole line (a wild marker):
  // only that token is tried again on every pass.
  for (const char* first : {"#xtranslate W <a> FAST => w\n", "#xtranslate W <*a*> FAST => w\n"}) {
    const uint32_t before = Ctx().tokensTried;
    int code = 0;
    Translate(std::string(first) + "#xtranslate F(<a>,<b>) => [<a> <b>]\n#xtranslate G => F(1) G\nW G", &code);
    EXPECT_EQ(code, 21);
    EXPECT_LT(Ctx().tokensTried - before, 20u * TRANSLATION_LIMIT) << first;
  }
}

TEST(Passes, TokensNoRuleBeginsAreNotLookedUpAgainOnEveryPass) {
  // Tokens that start like a key but are none (the table's first two
  // characters pass them), after one whose attempt read the whole line (a
  // wild marker) and before a name that grows the line on every pass: the
  // walk from that token on looks up only the changed text again, not every
  // token (some 150,000).
  std::string line;
  for (int i = 0; i < 300; ++i) line += "ABD ";
  const uint32_t before = Ctx().tokensLookedUp;
  int code = 0;
  Translate("#xtranslate Q <*a*> <b> => q\n#xtranslate ABC => Z\n#xtranslate W => W V\nQ " + line + "W", &code);
  EXPECT_EQ(code, 21);
  EXPECT_LT(Ctx().tokensLookedUp - before, 20u * TRANSLATION_LIMIT);
  // One that a change makes a key is looked up again ("1" and "28" read as
  // "128" once K is replaced).
  EXPECT_EQ(Translate("#xtranslate 128 => BIG\n#define K 28\n" + line + "1K"), "\n\n" + line + "BIG");
}

std::string Repeated(const char* piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// How much a counter of the context grew over a text whose line ends at the
// pass limit.
uint32_t GrowthToPassLimit(uint32_t Context::*counter, const std::string& text) {
  const uint32_t before = Ctx().*counter;
  int code = 0;
  Translate(text, &code);
  EXPECT_EQ(code, 21) << text.substr(0, 80);
  return Ctx().*counter - before;
}

TEST(Passes, TokensAfterTheChangeAreNotWalkedAgainOnEveryPass) {
  // A name that grows the line on every pass before 1,200 tokens: the define
  // stage, which walks every token it may look up or record, walks the
  // changed text and passes over the tokens after it, which read as they did,
  // on every pass (without: it walks them all).
  const std::string xs = Repeated("x K ", 300);
  EXPECT_GT(GrowthToPassLimit(&Context::tokensPassedOver, "#define K(a) a\n#xtranslate W => V W\nW " + xs),
            1000u * TRANSLATION_LIMIT);
  // The translate stage before the change, after a token it tries again on
  // every pass (a wild marker reads the whole line): 600 tokens none of which
  // it looks up.
  EXPECT_GT(GrowthToPassLimit(&Context::tokensPassedOver,
                              "#xtranslate Q <*a*> <b> => q\n#xtranslate W => V W\nQ " + Repeated("x ", 300) + "W"),
            500u * TRANSLATION_LIMIT);
  // A define among them is replaced, one they do not complete is not.
  EXPECT_EQ(Translate("#define K(a) [a]\n#xtranslate W => V(\nW " + xs + "K(1) K"), "\n\nV( " + xs + "[1] K");
}

TEST(Passes, StatementsNoCommandMatchesAreNotTriedAgainOnEveryPass) {
  // A command writes 100 statements no command matches and one that a
  // command changes on every pass: each of the 100 is tried once, not on
  // every pass (some 100,000 places of the optional clause), and the token
  // stages go on from the changed text (without: every K looked up again on
  // every pass, some 50,000 times).
  const std::string text = "#command GO => " + Repeated("SET Y TO K X Q; ", 100) +
                           "W 1\n#command W <x> => W <x>+1\n#command SET Y [TO <v>] X => sx\n#define K(a) a\nGO";
  EXPECT_LT(GrowthToPassLimit(&Context::clauseSweepSteps, text), 10u * TRANSLATION_LIMIT);
  EXPECT_LT(GrowthToPassLimit(&Context::tokensLookedUp, text), 10u * TRANSLATION_LIMIT);
  // A statement tried in vain is tried again once a rule is defined.
  EXPECT_EQ(Translate("#command SET Y [TO <v>] Z => sz\nSET Y TO 1 X\n#command SET Y [TO <v>] X => sx\nSET Y TO 1 X"),
            "\nSET Y TO 1 X\n\nsx");
}

TEST(Passes, SweepStepsBeforeTheChangeAreCarriedToTheNextPass) {
  // Every token of the line begins a rule whose optional clause sweeps along
  // the line up to the name that grows it on every pass: the tokens are tried
  // again on every pass, their attempts reading the changed text where the
  // sweep ends, but the steps of the sweep before it read as they did and
  // are not tried again (without: some 150,000 places).
  const std::string ys = Repeated("y ", 300);
  EXPECT_LT(GrowthToPassLimit(&Context::clauseSweepSteps, "#xtranslate y [y] + => q\n#xtranslate W => W V\n" + ys + "W +"),
            10u * TRANSLATION_LIMIT);
  // A step that read the changed text is tried again: the clause takes the
  // y the change writes.
  EXPECT_EQ(Translate("#xtranslate Q [y] + => q\n#xtranslate W => y +\nQ y y W"), "\n\nq");
}

TEST(Passes, TokensTheTranslateStageTriedAreKnownAfterADefineChangesTheLine) {
  // A define and a translation that give each other's name, after 300
  // tokens the translate stage tries in vain: they are tried once, not on
  // every pass that follows a define's change (without: some 75,000 lookups).
  EXPECT_LT(GrowthToPassLimit(&Context::tokensLookedUp,
                              "#define D Q\n#xtranslate Q => D\n#xtranslate T Z => t\n" + Repeated("T x ", 300) + "D"),
            10u * TRANSLATION_LIMIT);
}

TEST(Passes, LogicalsAPatternNeedsAreLookedForBeforeItMeasures) {
  // Every pass adds four tokens that begin a rule whose clause takes the rest
  // of the line, but the line holds no ".F." the rule needs after it: no
  // token's clause is tried (without: a million places).
  EXPECT_LT(GrowthToPassLimit(&Context::clauseSweepSteps,
                              "#xtranslate ? [<list>] .F. => f\n#xtranslate (<a,...>) => ? ? ? ?(a)\nx := (1, 2)"),
            10u * TRANSLATION_LIMIT);
  EXPECT_EQ(Translate("#xtranslate ? [<list>] .F. => f\n? a .n."), "\nf");
}

TEST(Passes, SweepsOverOptionalClausesAreTakenUpWhereAnotherPassed) {
  // Every token of the line begins a rule whose optional clause matches at
  // each token after it, up to the change every pass makes: each sweep from
  // a place another sweep passed ends as that one did. Some 45,000 places
  // tried on each pass without taking them up.
  std::string ys;
  for (int i = 0; i < 300; ++i) ys += "y ";
  int code = 0;
  uint32_t before = Ctx().clauseSweepSteps;
  Translate("#xtranslate y [y] + => q\n#xtranslate W => W V\n" + ys + "W +", &code);
  EXPECT_EQ(code, 21);
  EXPECT_LT(Ctx().clauseSweepSteps - before, 4u * 300 * TRANSLATION_LIMIT);
  // The same where the element after the clauses begins where the sweep
  // ended but the pattern fails after it, at what every pass changes: the
  // attempts capture nothing on the way (without: a capturing sweep of its
  // own for every token tried, some 180,000 places).
  before = Ctx().clauseSweepSteps;
  Translate("#xtranslate y [y] + ! => q\n#xtranslate W => V W\n" + ys + "+ W !", &code);
  EXPECT_EQ(code, 21);
  EXPECT_LT(Ctx().clauseSweepSteps - before, 20u * 300);
  // A sweep along more places than are kept for one notes its first ones;
  // the sweeps from there end at once (without: a full sweep for every token
  // up to the last places kept, some four million places).
  std::string many;
  for (int i = 0; i < 5000; ++i) many += "y ";
  before = Ctx().clauseSweepSteps;
  EXPECT_EQ(Translate("#xtranslate y [y] + => q\n#xtranslate W => V\n" + many + "W +").substr(0, 6), "\n\ny y ");
  EXPECT_LT(Ctx().clauseSweepSteps - before, 4u * 5000 * 3);
  // What a sweep found missing goes to every token that took it up: a change
  // that brings it in tries them again. Here a follower word and a follower
  // character of a marker in the clause, and the closer of a bracket the
  // marker's text ran to the end through.
  std::string gap;
  for (int i = 0; i < 100; ++i) gap += " + x";
  const struct {
    const char* rules;
    std::string line;
    const char* expected;
  } cases[] = {
      {"#xtranslate y [y] [<a> 'END'] + => q<a>\n#xtranslate G => 'END' +\n", "y y y 1" + gap + " G", "\n\nq1 + x +"},
      {"#xtranslate y [y] [<a> !] + => q<a>\n#xtranslate G => ! +\n", "y y y 1" + gap + " G", "\n\nq1 + x +"},
      {"#xtranslate y [y] [<a> ]] + => q<a>\n#xtranslate G => }) ] +\n", "y y y f({1" + gap + " G", "\n\nqf({1 + x"},
  };
  for (const auto& c : cases) {
    const std::string out = Translate(c.rules + c.line);
    EXPECT_EQ(out.substr(0, strlen(c.expected)), c.expected) << c.rules;
  }
}

TEST(Passes, AttemptsThatReadOnlyTheUnchangedLineAreKnownFromTheLastPass) {
  // Every token begins a rule whose optional clause sweeps along the line up
  // to the name that grows it on every pass, and a rule that fails on the
  // token after it: the tokens are tried again on every pass, but of their
  // attempts only the first token's sweep is made again; the others are
  // resumed where they took that sweep up, and the second rule fails as it
  // did (some ten a pass, more where notes share a slot; without: some
  // 150,000 attempts).
  const std::string ys = Repeated("y ", 300);
  EXPECT_LT(GrowthToPassLimit(&Context::ruleAttempts,
                              "#xtranslate y [y] + => q\n#xtranslate y z => r\n#xtranslate W => W V\n" + ys + "W +"),
            20u * TRANSLATION_LIMIT);
  // Resumed, the probes come out as they would have: where the change ends
  // the sweep where the pattern goes on, the rule matches.
  EXPECT_EQ(Translate("#xtranslate y [y] + => q\n#xtranslate W => V\n#xtranslate V => +\nz y y y W"), "\n\n\nz q");
}

TEST(Passes, TokensPassedOverAsTriedInVainAreNotedAsWalked) {
  // The call left open at the start reads up to the change on every pass, so
  // each pass tries it again, then passes over the calls tried in vain after
  // it (and the translate keys among them) at once. The line must come out
  // as the same line given already grown does.
  std::string rules = "#define F(a,b) [a b]\n#xtranslate Q => q\n#command F(<x>) <*y*> => cmd <x>\n";
  std::string grown = "F({1, ";
  for (int i = 1; i <= 40; ++i) {
    const std::string body = "+ F(1) + Q";
    rules += "#define G" + std::to_string(i) + " " + body + " G" + std::to_string(i + 1) + "\n";
    grown += body + " ";
  }
  rules += "#define G41 end\n";
  grown += "end";
  const std::string direct = Translate(rules + grown);
  const std::string walked = Translate(rules + "F({1, G1");
  ASSERT_FALSE(direct.empty());
  EXPECT_EQ(walked.substr(walked.rfind('\n') + 1), direct.substr(direct.rfind('\n') + 1));
}

TEST(Passes, WordsARuleNeedsAreLookedForFromItsKeyOn) {
  const PassCase cases[] = {
      // Found in any case, and as the abbreviation a command allows.
      {"#translate := <x> TO <y> => := R(<x>,<y>)\na := 1 to 2", "\na := R(1,2)"},
      {"#command SET <x> DISPLAY <y> => S(<x>,<y>)\nSET 1 disp 2", "\nS(1,2)"},
      {"#xtranslate GO <x> FAST => G(<x>)\ngo 1 fast", "\nG(1)"},
      // Only before the key, or shorter than the abbreviation: no match.
      {"#translate := <x> TO <y> => := R(<x>,<y>)\nto := 1 + 2", "\nto := 1 + 2"},
      {"#command SET <x> DISPLAY <y> => S(<x>,<y>)\nSET 1 DIS 2", "\nSET 1 DIS 2"},
      // The word of one key's rule sought again for another key further on.
      {"#translate := <x> TO <y> => = R(<x>,<y>)\na := b, c := d TO e", "\na := b, c = R(d,e)"},
      // Two rules that look for one word: what the search for one found
      // serves the other from where it was looked for on, and only there.
      {"#xtranslate GO <x> FAST => G(<x>)\n#xtranslate GO <x> ! FAST => H(<x>)\ngo 1 fast go 2", "\n\nG(1) go 2"},
      {"#xtranslate GO <x> ! FAST => H(<x>)\n#xtranslate GO <x> FAST => G(<x>)\ngo 1 ! fast go 2 fast",
       "\n\nH(1) G(2)"},
  };
  for (const PassCase& c : cases) EXPECT_EQ(Translate(c.text), c.expected) << c.text;
  // Eight rules of one word, each tried at fifty keys the word follows: the
  // word is looked for once at each key, not once for every rule (400).
  std::string rules, line;
  for (int i = 1; i <= 8; ++i) rules += "#xtranslate GO <x> FAST " + std::string(i, '!') + " => g\n";
  for (int i = 0; i < 50; ++i) line += "GO 1 FAST ";
  const uint32_t before = Ctx().wordSearches;
  EXPECT_EQ(Translate(rules + line), std::string(8, '\n') + line);
  EXPECT_LE(Ctx().wordSearches - before, 50u);
}

TEST(Passes, LookupsFollowDefinitionsMadeBetweenLines) {
  EXPECT_EQ(Translate("FOO\n#define FOO 1\nFOO\n#undef FOO\nFOO\n#define FOO 2\nFOO"), "FOO\n\n1\n\nFOO\n\n2");
}

TEST(Passes, SelfFeedingDefinitionsEndAtThePassLimit) {
  int code = 0;
  Translate("#define T T.\n#define X .T\nX T x", &code);
  EXPECT_EQ(code, 21);
}

TEST(Passes, ListCapturesLargerThanOneBlockOfCaptureMemory) {
  // Two thousand capture nodes: more than the capture memory kept at hand.
  std::string line = "LST ";
  std::string list;
  for (int i = 0; i < 1000; ++i) {
    if (i) list += ',';
    list += "a" + std::to_string(i % 10);
  }
  EXPECT_EQ(Translate("#command LST <x,...> => Q(<x>)\n" + line + list), "\nQ(" + list + ")");
  // And the next attempt starts from empty capture lists.
  EXPECT_EQ(Translate("#command LST <x,...> => Q(<x>)\n" + line + list + "\nLST b"), "\nQ(" + list + ")\nQ(b)");
}

// A line of many passes given again under rules of the same fingerprint is
// as the stages made it the first time, without its passes; under other
// rules it is translated anew. Rules defined again (a file read again) keep
// the fingerprint from their second definition on.
TEST(Passes, LinesOfManyPassesGivenAgainUnderTheSameRulesAreNotTranslatedAgain) {
  std::string chain;
  for (int i = 0; i < 40; ++i) chain += "#define A" + std::to_string(i) + " A" + std::to_string(i + 1) + "\n";
  chain += "#define A40 done\n";
  const std::string line = "x := A0 + A0\n";
  const std::string blanks(41, '\n');
  const auto tried = [](const std::string& text, const std::string& expected) {
    const uint32_t before = Ctx().tokensTried;
    EXPECT_EQ(Translate(text), expected);
    return Ctx().tokensTried - before;
  };
  const uint32_t once = tried(chain + line, blanks + "x := done + done\n");
  EXPECT_GT(once, 80u);
  const std::string done = "x := done + done\n";
  EXPECT_EQ(tried(chain + line + line + chain + line + chain + line,
                  blanks + done + done + blanks + done + blanks + done),
            2 * once);
  // A definition, an #undef and a rule of another table between them.
  EXPECT_GE(tried(chain + line + "#define A40 other\n" + line, blanks + "x := done + done\n\nx := other + other\n"),
            once + once / 2);
  EXPECT_GE(tried(chain + line + "#undef A40\n" + line, blanks + "x := done + done\n\nx := A40 + A40\n"),
            once + once / 2);
  EXPECT_GE(tried(chain + line + "#xtranslate done => finished\n" + line,
                  blanks + "x := done + done\n\nx := finished + finished\n"),
            once + once / 2);

  // Kept for later runs too, also a line that takes more passes than allowed:
  // it is reported again.
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  std::vector<char> buffer(1 << 16);
  EXPECT_EQ(PreProcessLine("#define G (G)\nG", buffer.data(), static_cast<unsigned>(buffer.size())), 21);
  const uint32_t before = Ctx().tokensTried;
  EXPECT_EQ(PreProcessLine("G", buffer.data(), static_cast<unsigned>(buffer.size())), 21);
  EXPECT_EQ(Ctx().tokensTried, before);
  EXPECT_EQ(PreProcessLine("#undef G\nG", buffer.data(), static_cast<unsigned>(buffer.size())), 0);
  EXPECT_STREQ(buffer.data(), "\nG");
  PreProcessorUninstall();

  // More kept lines than their memory holds: it is emptied and fills again.
  std::string wide = "w";
  while (wide.size() < 15000) wide += " w";
  std::string text = chain + "#define done " + wide + "\n";
  std::string lines, expected = blanks + "\n";
  for (int i = 0; i < 150; ++i) {
    lines += "x" + std::to_string(i) + " := A0\n";
    expected += "x" + std::to_string(i) + " := " + wide + "\n";
  }
  std::vector<char> big(1 << 23);
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  ASSERT_EQ(PreProcessLine((text + lines + lines).c_str(), big.data(), static_cast<unsigned>(big.size())), 0);
  EXPECT_EQ(std::string(big.data()), expected + expected.substr(blanks.size() + 1));
  PreProcessorUninstall();
}

}  // namespace
}  // namespace qvpp
