// Result generation: every result marker kind at the top level and inside
// optional clauses, over captures made by matching a statement.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/context.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "qvpp18.h"
#include "rules/matcher.h"
#include "rules/result_gen.h"
#include "rules_match_builder.h"
#include "installed_context.h"

namespace qvpp {
namespace {

using testing_support::Pattern;

// Checks the text that GenerateResult writes from captures. A statement is matched against a
// pattern, which keeps what its markers captured; a result pattern linked to it by LinkTo then
// picks up those captures and appends text to a buffer, while a counter keeps the free bytes.
// Tables of cases go through CheckResults, which does these steps for each row. The later tests do
// them by hand, because they match twice, expect a FatalError, use a define with parameters or
// look into the capture list itself.
class GenerateResultTest : public testing_support::InstalledContext {};

Pattern Cmd() { return Pattern(RK_COMMAND); }

// Patterns are held by value and stay changeable, because CheckResults finishes and links them in
// place. Captures stay in the match pattern, so each row needs a pattern of its own.
struct Case {
  const char* name;
  Pattern match;
  const char* statement;
  Pattern result;
  const char* expected;  // null: the generation fails
};

// A statement that does not match ends the whole table, since ASSERT_EQ returns from this
// function; a wrong result is reported and the next row still runs. The array is not const because
// Done, matching and LinkTo work on the patterns in it.
void CheckResults(Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    Case& c = cases[i];
    c.match.Done();
    const char* pos = c.statement;
    ASSERT_EQ(MatchSequence(c.match.first(), &pos, 0), 1) << c.name;
    // Linking works after the match as here, or before it as in the tests that do these steps by
    // hand.
    c.result.LinkTo(c.match);
    // The text already there shows that generation appends: it is handed the start of the buffer
    // and has to write behind "pre:".
    char out[LINE_BUFFER_SIZE] = "pre:";
    uint32_t room = sizeof out - 4;  // free bytes, the terminator's included
    int ok = GenerateResult(c.result.list(), out, &room);
    EXPECT_EQ(ok, c.expected ? 1 : 0) << c.name;
    // A failed generation must leave no partial text. In "marker naming nothing fails" the word ok
    // comes before the bad marker, yet the buffer must hold just "pre:" again.
    std::string expected = std::string("pre:") + (c.expected ? c.expected : "");
    EXPECT_EQ(out, expected) << c.name;
    // The counter follows the text, also after a failure.
    EXPECT_EQ(room, sizeof out - strlen(out)) << c.name;
  }
}

// FOO followed by one list marker, over «a, b».
Pattern ListFoo() { return Cmd().Word("FOO").Mark(MM_LIST, "x"); }
Pattern RegularFoo() { return Cmd().Word("FOO").Mark(MM_REGULAR, "x"); }

// One captured list goes through several marker kinds to set them apart: regular gives a,b without
// the blanks of the statement, dumb makes one literal of the whole list, stringify and blockify
// treat each element, and logify gives a single .T. for all of it. A regular marker whose list was
// captured empty fails, whereas one whose clause never matched writes nothing and succeeds, as
// "logify uncaptured" shows.
TEST_F(GenerateResultTest, TopLevelMarkers) {
  Case cases[] = {
      {"regular list", ListFoo(), "FOO a , b", Cmd().Mark(RM_REGULAR, "x"), "a,b"},
      {"dumb list", ListFoo(), "FOO a , b", Cmd().Mark(RM_DUMB_STRINGIFY, "x"), "\"a, b\""},
      {"stringify list", ListFoo(), "FOO a , b", Cmd().Mark(RM_STRINGIFY, "x"), "\"a\", \"b\""},
      {"blockify list", ListFoo(), "FOO a , b", Cmd().Mark(RM_BLOCKIFY, "x"), "{|| a}, {|| b}"},
      {"logify list", ListFoo(), "FOO a , b", Cmd().Mark(RM_LOGIFY, "x"), ".T."},
      {"regular empty list fails", Cmd().Word("FOO").Mark(MM_LIST, "x").Word("TO").Mark(MM_REGULAR, "y"),
       "FOO TO 1", Cmd().Word("Bar").Char('(').Mark(RM_REGULAR, "x").Char(')'), nullptr},
      {"stringify empty list", Cmd().Word("FOO").Mark(MM_LIST, "x").Word("TO").Mark(MM_REGULAR, "y"),
       "FOO TO 1", Cmd().Char('[').Mark(RM_STRINGIFY, "x").Mark(RM_DUMB_STRINGIFY, "x").Char(']'), "[\"\"]"},
      {"marker naming nothing fails", RegularFoo(), "FOO a", Cmd().Word("ok").Mark(RM_REGULAR, "zz"),
       nullptr},
      {"smart: parenthesised", RegularFoo(), "FOO (n)", Cmd().Mark(RM_SMART_STRINGIFY, "x"), "(n)"},
      {"smart: quoted", RegularFoo(), "FOO 's'", Cmd().Mark(RM_SMART_STRINGIFY, "x"), "'s'"},
      {"smart: bracket string", RegularFoo(), "FOO [s]", Cmd().Mark(RM_SMART_STRINGIFY, "x"), "[s]"},
      {"smart: name", RegularFoo(), "FOO n", Cmd().Mark(RM_SMART_STRINGIFY, "x"), "\"n\""},
      {"smart: macro variable", RegularFoo(), "FOO &v.", Cmd().Mark(RM_SMART_STRINGIFY, "x"), "v"},
      {"smart: macro expression", RegularFoo(), "FOO &(e)", Cmd().Mark(RM_SMART_STRINGIFY, "x"), "(e)"},
      {"smart: double quote inside", RegularFoo(), "FOO f(\"k\")", Cmd().Mark(RM_SMART_STRINGIFY, "x"),
       "'f(\"k\")'"},
      {"smart: both quotes inside", RegularFoo(), "FOO f(\"k\", 'j')", Cmd().Mark(RM_SMART_STRINGIFY, "x"),
       "[f(\"k\", 'j')]"},
      {"stringify: quoted stays a string of it", RegularFoo(), "FOO 's'", Cmd().Mark(RM_STRINGIFY, "x"),
       "\"'s'\""},
      {"blockify a block", RegularFoo(), "FOO {|| a}", Cmd().Mark(RM_BLOCKIFY, "x"), "{|| a}"},
      {"logify uncaptured", Cmd().Word("FOO").Opt(Cmd().Word("TO").Mark(MM_REGULAR, "x")), "FOO",
       Cmd().Mark(RM_LOGIFY, "x").Mark(RM_DUMB_STRINGIFY, "x").Mark(RM_REGULAR, "x"), ".F.\"\""},
      // The captured text is not changed by stringifying it, so a later marker
      // still writes it as it was.
      {"macro name, then the text", RegularFoo(), "FOO &cName.",
       Cmd().Mark(RM_STRINGIFY, "x").Char(' ').Mark(RM_REGULAR, "x"), "cName &cName."},
      // The delimiter suits the whole literal, not just its first element.
      {"dumb over mixed quotes", ListFoo(), "FOO 'a', \"b\"", Cmd().Mark(RM_DUMB_STRINGIFY, "x"),
       "['a', \"b\"]"},
  };
  CheckResults(cases, std::size(cases));
}

// A match marker in an optional clause that matched several times gives a
// result marker outside clauses its first capture only.
TEST_F(GenerateResultTest, TopLevelMarkerWritesTheFirstOfSeveralCaptures) {
  auto match = [] {
    return Cmd()
        .Word("CMD")
        .Opt(Cmd().Word("A").Mark(MM_REGULAR, "a"))
        .Opt(Cmd().Word("L").Mark(MM_LIST, "l"));
  };
  // For a list marker the first capture is the whole first group: "L p, q L r" gives p,q and not
  // just p.
  Case cases[] = {
      {"regular", match(), "CMD A 1 A 'x' A 3", Cmd().Mark(RM_REGULAR, "a"), "1"},
      {"dumb", match(), "CMD A 1 A 'x' A 3", Cmd().Mark(RM_DUMB_STRINGIFY, "a"), "\"1\""},
      {"stringify", match(), "CMD A 1 A 'x' A 3", Cmd().Mark(RM_STRINGIFY, "a"), "\"1\""},
      {"blockify", match(), "CMD A 1 A 'x' A 3", Cmd().Mark(RM_BLOCKIFY, "a"), "{|| 1}"},
      {"list regular", match(), "CMD L p, q L r", Cmd().Mark(RM_REGULAR, "l"), "p,q"},
      {"list stringify", match(), "CMD L p, q L r", Cmd().Mark(RM_STRINGIFY, "l"), "\"p\", \"q\""},
  };
  CheckResults(cases, std::size(cases));
}

// A result clause is written once for each capture of the markers it names, the n-th time with
// their n-th captures. With captures 1, 2, 3 for a and only x for b it is written three times, and
// x is repeated. A clause with only literal text has nothing to count and is written zero times.
TEST_F(GenerateResultTest, OptionalClauses) {
  auto say = [] {
    return Cmd().Word("SAY").Mark(MM_REGULAR, "x").Opt(Cmd().Char(',').Mark(MM_REGULAR, "y"));
  };
  // Both forms must give the same text. A regular marker in a clause puts a blank before its
  // value, as in "F( 1, x)", but adds none when the clause has just written one.
  auto sayResult = [](bool blank) {
    Pattern clause = Cmd().Char(',');
    if (blank) clause.Char(' ');
    clause.Mark(RM_REGULAR, "y");
    return Cmd().Word("Say").Char('(').Mark(RM_REGULAR, "x").Opt(std::move(clause)).Char(')');
  };
  auto ab = [] {
    return Cmd()
        .Word("CMD")
        .Opt(Cmd().Word("A").Mark(MM_REGULAR, "a"))
        .Opt(Cmd().Word("B").Mark(MM_REGULAR, "b"));
  };
  // The angle brackets show where each repetition starts and ends: two captured groups give two
  // bracketed parts, however many elements each group holds.
  auto clauseOf = [](uint8_t type) { return Cmd().Opt(Cmd().Char('<').Mark(type, "y").Char('>')); };
  auto listInClause = [] { return Cmd().Word("CMD").Opt(Cmd().Word("TO").Mark(MM_LIST, "y")); };
  // List elements in a clause are joined by a bare comma, so dumb gives "a,b" here but "a, b" at
  // the top level. Logify also differs: it writes one .T. per element, so the groups "a, b" and
  // "c" become <.T.,.T.><.T.>.
  Case cases[] = {
      {"blank from the clause", say(), "SAY 1, 2, 3", sayResult(true), "Say(1, 2, 3)"},
      {"blank from the marker", say(), "SAY 1, 2, 3", sayResult(false), "Say(1, 2, 3)"},
      {"count is the largest capture", ab(), "CMD A 1 A 2 B x A 3",
       Cmd().Opt(Cmd().Word("F").Char('(').Mark(RM_REGULAR, "a").Char(',').Mark(RM_REGULAR, "b").Char(')')),
       "F( 1, x)F( 2, x)F( 3, x)"},
      {"clause without captures disappears", ab(), "CMD A 1",
       Cmd().Word("G").Opt(Cmd().Char(',').Mark(RM_REGULAR, "b")).Opt(Cmd().Word("lit")), "G"},
      {"clause naming nothing is skipped", ab(), "CMD A 1",
       Cmd().Word("G").Opt(Cmd().Mark(RM_REGULAR, "a").Mark(RM_REGULAR, "zz")).Word("H"), "GH"},
      {"lists as matched", listInClause(), "CMD TO a, b TO c",
       Cmd().Word("X").Char('(').Opt(Cmd().Mark(RM_REGULAR, "y")).Char(')'), "X( a,b c)"},
      {"dumb list", listInClause(), "CMD TO a, b TO c", clauseOf(RM_DUMB_STRINGIFY), "<\"a,b\"><\"c\">"},
      {"stringify list", listInClause(), "CMD TO a, &b TO c", clauseOf(RM_STRINGIFY), "<\"a\",b><\"c\">"},
      {"smart list", listInClause(), "CMD TO (a), 'b'", clauseOf(RM_SMART_STRINGIFY), "<(a),'b'>"},
      {"blockify list", listInClause(), "CMD TO a, {||b}", clauseOf(RM_BLOCKIFY), "<{||a},{||b}>"},
      {"logify list", listInClause(), "CMD TO a, b TO c", clauseOf(RM_LOGIFY), "<.T.,.T.><.T.>"},
      {"dumb value", ab(), "CMD A 1 A 2", Cmd().Opt(Cmd().Char('<').Mark(RM_DUMB_STRINGIFY, "a").Char('>')),
       "<\"1\"><\"2\">"},
      {"uncaptured beside captured", ab(), "CMD A 1 A 2",
       Cmd().Opt(Cmd().Mark(RM_REGULAR, "a").Mark(RM_LOGIFY, "b").Mark(RM_DUMB_STRINGIFY, "b")),
       " 1.F.\"\" 2.F.\"\""},
      {"empty list in a clause", Cmd().Char('?').Opt(Cmd().Mark(MM_LIST, "list")), "?",
       Cmd().Word("QOut").Char('(').Char(' ').Mark(RM_REGULAR, "list").Char(' ').Char(')'), "QOut(  )"},
  };
  CheckResults(cases, std::size(cases));
}

TEST_F(GenerateResultTest, NestedResultClauseIsAnErrorOnlyWhenWritten) {
  Pattern match = Cmd().Word("CMD").Opt(Cmd().Word("A").Mark(MM_REGULAR, "a"));
  match.Done();
  Pattern result = Cmd().Opt(Cmd().Mark(RM_REGULAR, "a").Opt(Cmd().Word("inner")));
  result.LinkTo(match);
  char out[64] = "";
  uint32_t room = sizeof out;

  // Without an A clause, marker a has no capture, so the outer result clause is repeated zero
  // times and the nested one is never reached.
  const char* pos = "CMD";
  ASSERT_EQ(MatchSequence(match.first(), &pos, 0), 1);
  EXPECT_EQ(GenerateResult(result.list(), out, &room), 1);  // written 0 times
  // Captures live in the match pattern, which is about to be matched again, so it is emptied
  // first.
  ClearCaptures(match.list());

  // One capture of a makes the outer clause run once, which reaches the nested clause and raises
  // the error.
  pos = "CMD A 1";
  ASSERT_EQ(MatchSequence(match.first(), &pos, 0), 1);
  try {
    GenerateResult(result.list(), out, &room);
    FAIL() << "nested clause accepted";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.number, MSG_NESTED_RESULT_OPTION);
  }
}

// The argument is put in as it was written, with no parentheses added, so SQ(a+1) gives a+1*a+1.
// The blanks around the plus come from the body's own blank characters.
TEST_F(GenerateResultTest, DefineBodyWithParameters) {
  Pattern match = Pattern(RK_DEFINE).Word("SQ").Char('(').Param("x").Char(')');
  Pattern body = Pattern(RK_DEFINE);
  body.Param("x").Char('*').Param("x").Char(' ').Word("+").Char(' ');
  // This identifier is appended to the list directly. It names no parameter, so it comes out as
  // plain text.
  ListAppendText(body.list(), PAT_IDENT, "y");
  body.LinkTo(match);
  const char* pos = "SQ(a+1)";
  ASSERT_EQ(MatchSequence(match.first(), &pos, 0), 1);
  char out[64] = "";
  uint32_t room = sizeof out;
  ASSERT_EQ(GenerateResult(body.list(), out, &room), 1);
  EXPECT_STREQ(out, "a+1*a+1 + y");
}

TEST_F(GenerateResultTest, ItemsOfCaptureLists) {
  Pattern match = Cmd().Word("CMD").Opt(Cmd().Word("L").Mark(MM_LIST, "l"));
  match.Done();
  // The first L still counts as a matched clause, because the word itself was consumed although
  // its list is empty.
  const char* pos = "CMD L L a";  // an empty group, then one with a
  ASSERT_EQ(MatchSequence(match.first(), &pos, 0), 1);
  PatternList* captures = CaptureList(match.Find("l"));
  EXPECT_EQ(CountItems(captures), 1);  // empty groups are no items
  // ItemAt counts every group: item 1 starts at the second opening bracket.
  PatternNode* second = ItemAt(captures, 1);
  // The captures run: opening bracket, closing bracket, opening bracket, a, closing bracket. Item
  // 1 is therefore the third node, and the text is in the node after it.
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(NodeKind(second), PAT_LIST);
  EXPECT_STREQ(second->next->value.text, "a");
  // An index past the last group gives the last node, not null, so null cannot be used to detect
  // the end; only a null list gives null.
  EXPECT_EQ(ItemAt(captures, 7), captures->last);
  EXPECT_EQ(ItemAt(nullptr, 0), nullptr);
  EXPECT_EQ(CountItems(nullptr), 0);
}

TEST_F(GenerateResultTest, OverflowIsFatal) {
  Pattern match = RegularFoo();
  match.Done();
  Pattern result = Cmd().Word("Bar").Char('(').Mark(RM_BLOCKIFY, "x").Char(')');
  result.LinkTo(match);
  const char* pos = "FOO abc";
  ASSERT_EQ(MatchSequence(match.first(), &pos, 0), 1);
  char out[32] = "";
  // The limit is this counter, not the size of the array. The 32 bytes would hold the text, so the
  // error must come from the 12 passed in.
  uint32_t room = 12;  // "Bar({|| abc})" needs 14 with its terminator
  try {
    GenerateResult(result.list(), out, &room);
    FAIL() << "overflow accepted";
  } catch (const FatalError& e) {
    // Running out of room is thrown as a fatal error, unlike a marker that names nothing, for
    // which GenerateResult returns 0.
    EXPECT_EQ(e.number, MSG_BUFFER_FULL);
  }
}

}  // namespace
}  // namespace qvpp
