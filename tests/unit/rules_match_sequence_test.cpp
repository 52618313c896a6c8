// The matcher over whole patterns: literals, special tokens, parameters and
// runs of optional clauses, with what each marker captured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "qvpp18.h"
#include "rules/match_markers.h"
#include "rules/matcher.h"
#include "rules_match_builder.h"
#include "installed_context.h"

namespace qvpp {
namespace {

using testing_support::Pattern;
using testing_support::RenderAll;

class MatchSequenceTest : public testing_support::InstalledContext {};

Pattern Cmd() { return Pattern(RK_COMMAND); }

struct Case {
  const char* name;
  Pattern pattern;
  const char* text;
  int ok;
  const char* rest;      // text after the match (on failure the position must not move)
  const char* captured;  // RenderAll of the pattern after the match
};

void CheckMatches(Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    Case& c = cases[i];
    c.pattern.Done();
    // What is checked before a pattern is tried: its leading characters, then
    // the rest, take what the whole pattern takes, and a text it accepts
    // holds as much and as many of the character it needs, and after its
    // leading characters every character it needs past a measured element.
    const char* lead = c.text;
    PatternNode* rest = nullptr;
    const int leading = MatchLeadingChars(c.pattern.first(), &lead, &rest);
    uint32_t least = 0;
    uint8_t needed = 0;
    uint32_t times = 0;
    MatchDemandOf(c.pattern.first(), &least, &needed, &times);
    const char* word = nullptr;
    uint32_t wordLength = 0;
    MatchDemandWordOf(c.pattern.first(), &word, &wordLength);
    if (c.ok) {
      ASSERT_EQ(leading, 1) << c.name;
      const std::string afterLead(lead, std::strlen(lead) - std::strlen(c.rest));
      EXPECT_TRUE(!rest || MatchSequence(rest, &lead, 1)) << c.name;
      EXPECT_STREQ(lead, c.rest) << c.name;
      ClearCaptures(c.pattern.list());  // parameters capture even in a probe
      EXPECT_GE(std::strlen(c.text) - std::strlen(c.rest), least) << c.name;
      EXPECT_GE(static_cast<uint32_t>(std::count(c.text, c.text + std::strlen(c.text), static_cast<char>(needed))),
                times)
          << c.name;
      if (wordLength > 0) {
        std::string folded(c.text, std::strlen(c.text) - std::strlen(c.rest));
        std::string want(word, wordLength);
        for (char& ch : folded) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        for (char& ch : want) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(folded.find(want), std::string::npos) << c.name;
      }
      uint8_t needs[RULE_NEEDS];
      const uint32_t needCount = MatchNeedsOf(c.pattern.first(), needs, RULE_NEEDS);
      for (uint32_t i = 0; i < needCount; ++i)
        EXPECT_NE(afterLead.find(static_cast<char>(needs[i])), std::string::npos) << c.name;
    }
    const char* pos = c.text;
    int ok = MatchSequence(c.pattern.first(), &pos, 0);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (!ok) {
      EXPECT_EQ(pos, c.text) << c.name;
      continue;
    }
    EXPECT_STREQ(pos, c.rest) << c.name;
    EXPECT_EQ(RenderAll(c.pattern.list()), c.captured) << c.name;
  }
}

TEST_F(MatchSequenceTest, LiteralsAndSpecialTokens) {
  Case cases[] = {
      {"abbreviation advances by its own length", Cmd().Word("DISPLAY").Mark(MM_WILD, "x"), "disp all", 1, "",
       "x=all"},
      {"too short an abbreviation", Cmd().Word("DISPLAY"), "dis", 0, "", ""},
      {"a pattern dot is no logical's dot", Cmd().Char('.'), ".and. x", 0, "", ""},
      {"a pattern dot before a number", Cmd().Char('.'), ".5", 1, "5", ""},
      {".T. takes .Y.", Cmd().Word("X").Char(TOK_TRUE), "x .y.z", 1, "z", ""},
      {":= is exact", Cmd().Word("X").Char(TOK_ASSIGN), "x : = 1", 0, "", ""},
      {"a logical after a marker", Cmd().Word("X").Mark(MM_REGULAR, "v").Char(TOK_FALSE), "x 1 .n.", 1, "", "v=1"},
      {"characters ignore case", Cmd().Char('a'), "A", 1, "", ""},
      {"tab is skipped", Cmd().Word("FOO").Mark(MM_REGULAR, "x"), "FOO\ta", 1, "", "x=a"},
      {"carriage return is not", Cmd().Word("FOO").Mark(MM_WILD, "x"), "FOO\ra", 1, "", "x=\ra"},
      {"text ends before the pattern", Cmd().Word("FOO").Word("BAR"), "FOO ", 0, "", ""},
      {"rest is the caller's business", Cmd().Word("FOO"), "FOO bar", 1, " bar", ""},
      {"leading characters, then a marker between more",
       Cmd().Char('(').Char('(').Char(TOK_ASSIGN).Mark(MM_REGULAR, "x").Char(')').Char(')'), "( (:= a ) )", 1, "",
       "x=a"},
      {"a leading character missing", Cmd().Char('(').Char('(').Mark(MM_REGULAR, "x"), "( a", 0, "", ""},
      // A word that is not an identifier is compared, and consumed, whole.
      {"quoted word of an x-rule", Pattern(RK_XCOMMAND).Word("FOO").Word("'a'").Mark(MM_REGULAR, "y"),
       "foo 'a' b", 1, "", "y=b"},
      {"quoted word of an abbreviating rule", Cmd().Word("FOO").Word("'a'"), "foo 'a'", 0, "", ""},
  };
  CheckMatches(cases, std::size(cases));
}

TEST_F(MatchSequenceTest, PseudoFunctionParameters) {
  auto sq = [] { return Pattern(RK_DEFINE).Word("SQ").Char('(').Param("x").Char(')'); };
  auto f2 = [] { return Pattern(RK_DEFINE).Word("F").Char('(').Param("a").Char(',').Param("b").Char(')'); };
  Case cases[] = {
      {"blanks around the argument", sq(), "SQ( a ) + 1", 1, " + 1", "x=a"},
      {"argument is one list element", sq(), "SQ(f(1, 2)[3])", 1, "", "x=f(1, 2)[3]"},
      {"empty argument", sq(), "SQ()", 1, "", "x="},
      {"no arguments at all", sq(), "SQ + 1", 0, "", ""},
      {"exact name", sq(), "sq(1)", 0, "", ""},
      {"two parameters", f2(), "F(1,{2,3})", 1, "", "a=1 b={2,3}"},
      // Parameters side by side (a list without commas): each takes the next
      // element, and every one after an empty element takes an empty one.
      {"parameters side by side",
       Pattern(RK_DEFINE).Word("F").Char('(').Param("a").Param("b").Param("c").Param("d").Char(')'), "F(1 2) x", 1,
       " x", "a=1 b=2 c= d="},
      // An argument that runs through a bracket left open takes the rest of
      // the line, so the call cannot close.
      {"argument through an open bracket", sq(), "SQ('' {1, 2) ", 0, "", ""},
      {"the same before a second parameter", f2(), "F('' {1, 2), 3) ", 0, "", ""},
  };
  CheckMatches(cases, std::size(cases));
}

TEST_F(MatchSequenceTest, OptionalClauses) {
  // Runs long enough to measure more places than one match keeps at hand.
  std::string says = "SAY 1", sayCaptures = "x=1 y=";
  std::string list = "FOO", listCaptures = "x=<";
  for (int i = 2; i <= 40; ++i) {
    says += ", " + std::to_string(i);
    sayCaptures += (i > 2 ? "|" : "") + std::to_string(i);
    list += (i > 2 ? " ," : " ") + std::string("e") + std::to_string(i);
    listCaptures += (i > 2 ? "|,|e" : "e") + std::to_string(i);
  }
  list += " TO z";
  listCaptures += "|>";
  for (int i = 2; i <= 40; ++i) listCaptures += (i > 2 ? ",e" : "e") + std::to_string(i);
  listCaptures += " y=z";
  Case cases[] = {
      {"many repetitions", Cmd().Word("SAY").Mark(MM_REGULAR, "x").Opt(Cmd().Char(',').Mark(MM_REGULAR, "y")),
       says.c_str(), 1, "", sayCaptures.c_str()},
      {"long list before a clause",
       Cmd().Word("FOO").Mark(MM_LIST, "x").Opt(Cmd().Word("TO").Mark(MM_REGULAR, "y")), list.c_str(), 1, "",
       listCaptures.c_str()},
      {"follower stops the marker",
       Cmd().Word("FOO").Mark(MM_REGULAR, "x").Opt(Cmd().Word("TO").Mark(MM_REGULAR, "y")), "FOO a TO b", 1,
       "", "x=a y=b"},
      {"clauses in any order and any number",
       Cmd().Word("CMD").Opt(Cmd().Word("A").Mark(MM_WORD, "a")).Opt(Cmd().Word("B").Mark(MM_WORD, "b")),
       "CMD b 1 a 2 b 3", 1, "", "a=2 b=1|3"},
      {"no clause at all", Cmd().Word("CMD").Opt(Cmd().Word("A")).Opt(Cmd().Word("B")), "CMD", 1, "", ""},
      // The clause fails at the end of the text; the blank before TO was passed
      // when the clause was reached.
      {"clause that cannot finish", Cmd().Word("SET").Word("X").Opt(Cmd().Word("TO").Mark(MM_REGULAR, "v")),
       "SET X TO", 1, "TO", ""},
      {"repeated clause", Cmd().Word("SAY").Mark(MM_REGULAR, "x").Opt(Cmd().Char(',').Mark(MM_REGULAR, "y")),
       "SAY 1, 2, 3", 1, "", "x=1 y=2|3"},
      {"list in a clause",
       Cmd().Char('?').Opt(Cmd().Mark(MM_LIST, "list")), "? a, b", 1, "", "list=<a|,|b|>a,b"},
      {"list in a clause, nothing there", Cmd().Char('?').Opt(Cmd().Mark(MM_LIST, "list")), "?", 1, "", ""},
      // A clause that consumes nothing does not count, so it captures nothing.
      {"empty clause is no match",
       Cmd().Word("CMD").Opt(Cmd().Mark(MM_LIST, "x")).Word("TO").Mark(MM_REGULAR, "y"), "CMD TO b", 1, "",
       "y=b"},
      // The run is given back when what follows it cannot start where it ended.
      {"run given back at the end", Cmd().Word("CMD").Opt(Cmd().Word("A")).Mark(MM_REGULAR, "x"), "CMD A", 1,
       "", "x=A"},
      {"run kept when the next element fits", Cmd().Word("CMD").Opt(Cmd().Word("A")).Mark(MM_REGULAR, "x"),
       "CMD A b", 1, "", "x=b"},
      {"next element after a run fails",
       Cmd().Word("FOO").Opt(Cmd().Word("TO").Mark(MM_REGULAR, "x")).Word("BAR"), "FOO TO a", 0, "", ""},
      {"nested clauses",
       Cmd().Word("CMD").Opt(Cmd().Word("A").Mark(MM_WORD, "a").Opt(Cmd().Char(',').Mark(MM_WORD, "b"))),
       "CMD A 1 ,2 ,3 A 4", 1, "", "a=1|4 b=2|3"},
  };
  CheckMatches(cases, std::size(cases));
}

// A run of optional clauses probed over the text of a follower scope is taken
// up where the sweep of an earlier probe passed: it ends as a sweep of its own
// from there would, and tells of at least what that one read and found
// missing (here the follower word, logical constant or restricted words of a
// marker in a clause, and a clause nested in a clause).
TEST_F(MatchSequenceTest, SweepsTakenUpTellAtLeastWhatTheirOwnWould) {
  auto x = [] { return Pattern(RK_XTRANSLATE); };
  struct {
    Pattern pattern;
    const char* text;
  } cases[] = {
      {x().Word("y").Opt(x().Word("y")).Opt(x().Mark(MM_REGULAR, "a").Word("'END'")).Char('+'), "y y y 1, + x"},
      {x().Word("y").Opt(x().Word("y")).Opt(x().Mark(MM_REGULAR, "a").Char(TOK_TRUE)).Char('+'), "y y y 1, + x"},
      {x().Word("y")
           .Opt(x().Word("y"))
           .Opt(x().Mark(MM_REGULAR, "a").Mark(MM_RESTRICTED, "b", {"ON", "OFF"}))
           .Char('+'),
       "y y y 1, + x"},
      {x().Word("y").Opt(x().Word("y").Opt(x().Word("z"))).Mark(MM_REGULAR, "a").Word("'END'"), "y y z y z z 1, x"},
  };
  for (auto& c : cases) {
    c.pattern.Done();
    const char* later = c.text + 2;  // the second y
    auto probe = [&](const char* at, MatchReach* reach, const char** end) {
      *end = at;
      return MatchSequence(c.pattern.first(), end, 1, reach);
    };
    MatchReach own(c.text);
    const char* ownEnd = nullptr;
    int ownResult = 0;
    {
      FollowerScope scope(c.text);
      ownResult = probe(later, &own, &ownEnd);
    }
    FollowerScope scope(c.text);
    MatchReach first(c.text);
    const char* firstEnd = nullptr;
    probe(c.text, &first, &firstEnd);
    MatchReach taken(c.text);
    const char* takenEnd = nullptr;
    EXPECT_EQ(probe(later, &taken, &takenEnd), ownResult) << c.text;
    EXPECT_EQ(takenEnd, ownEnd) << c.text;
    EXPECT_GE(taken.read, own.read) << c.text;
    EXPECT_GE(taken.endsFrom, own.endsFrom) << c.text;
    EXPECT_LE(taken.endsBy, own.endsBy) << c.text;
    if (taken.everything) continue;
    EXPECT_FALSE(own.everything) << c.text;
    EXPECT_GT(own.lackCount + own.lackWordCount, 0u) << c.text;  // the case tells something
    for (uint32_t i = 0; i < own.lackCount; ++i)
      EXPECT_NE(std::find(taken.lacks, taken.lacks + taken.lackCount, own.lacks[i]), taken.lacks + taken.lackCount)
          << c.text;
    for (uint32_t i = 0; i < own.lackWordCount; ++i) {
      bool kept = false;
      for (uint32_t j = 0; j < taken.lackWordCount; ++j)
        kept = kept || (taken.lackWordLengths[j] == own.lackWordLengths[i] &&
                        std::memcmp(taken.lackWords[j], own.lackWords[i], own.lackWordLengths[i]) == 0);
      EXPECT_TRUE(kept) << c.text;
    }
  }
}

// A probe matches as far as the capturing match does, with markers, clauses
// and parameters (side by side too), and captures nothing.
TEST_F(MatchSequenceTest, ProbeCapturesNothing) {
  struct {
    Pattern pattern;
    const char* text;
    const char* rest;
  } cases[] = {
      {Cmd().Word("FOO").Mark(MM_REGULAR, "x").Opt(Cmd().Word("TO").Mark(MM_LIST, "y")), "FOO a TO b, c", ""},
      {Pattern(RK_DEFINE).Word("F").Char('(').Param("a").Char(',').Param("b").Param("c").Param("d").Char(')'),
       "F(1, 2 3) x", " x"},
  };
  for (auto& c : cases) {
    c.pattern.Done();
    const char* pos = c.text;
    ASSERT_EQ(MatchSequence(c.pattern.first(), &pos, 1), 1) << c.text;
    EXPECT_STREQ(pos, c.rest);
    EXPECT_EQ(RenderAll(c.pattern.list()), "") << c.text;
  }
  const char* pos = cases[0].text;
  EXPECT_EQ(MatchSequence(nullptr, &pos, 0), 0);
  EXPECT_EQ(MatchSequence(cases[0].pattern.first(), nullptr, 0), 0);
}

}  // namespace
}  // namespace qvpp
