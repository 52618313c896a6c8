// The #command/#translate family compilers: the compiled shape of match and
// result patterns, clause reordering, continuation lines, the output lines a
// definition leaves, and malformed definitions.
#include <gtest/gtest.h>

#include <string>

#include "api/context.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "input/source_file.h"
#include "output/mem_buffer.h"
#include "output/output_file.h"
#include "qvpp18.h"
#include "rules/pattern_compiler.h"
#include "rules/rule_model.h"
#include "rules/rule_table.h"
#include "rules_pattern_text.h"

namespace qvpp {
namespace {

using testing_support::PatternText;

// Compiles rule definitions from text and checks the stored rules, the lines written to the output
// and the error numbers of definitions that fail. Define feeds a text to DefineRule, which adds to
// the command or translate table of the context; Newest reads back the entry at the table's tail.
// Patterns are compared as text through PatternText, where a marker reads as its name and type
// number. The tables and the current output belong to the installed context, so each test runs
// between an install and an uninstall of its own.
class Compiler : public ::testing::Test {
 protected:
  // A failed ASSERT returns at once, so no output is created or attached when the install did not
  // succeed.
  void SetUp() override {
    ASSERT_EQ(PreProcessorInstall(nullptr), 0);
    output_ = OutputCreate("UNTITLED.PPO");
    Ctx().currentOutput = output_;
  }
  // The context drops its pointer before the output is freed, so it never refers to a freed file;
  // the uninstall comes last because Ctx() is still used here.
  void TearDown() override {
    Ctx().currentOutput = nullptr;
    OutputFree(&output_);
    PreProcessorUninstall();
  }

  // Runs the definition handler on the text after the directive word; the
  // result code of DefineRule, or the number of the error that ended it.
  uint32_t Define(const std::string& text, uint16_t kind = RK_COMMAND) {
    SourceHolder source(SourceFromText(text.c_str(), 1));
    // Result codes and error numbers share one return value, so a test that expects 1 also fails,
    // with the number shown, when a FatalError ended the definition.
    try {
      return static_cast<uint32_t>(DefineRule(source.get(), kind));
    } catch (const FatalError& e) {
      return e.number;
    }
  }
  // Null for an empty table. A result of 1 from Define does not prove that this is the rule just
  // defined, since some patterns are accepted without being stored.
  Rule* Newest(RuleTable* table) const { return table->last ? table->last->rule : nullptr; }
  std::string Output() const { return std::string(output_->text->data, output_->text->length); }

  OutputFile* output_ = nullptr;
};

// Clause order is the subtle part: "[<p>] [A] [<q>] [B]" comes out as A, B, p, q, yet "[<x>] [<y>]
// [C]" keeps its order. Tokens with two spellings share a number, as .T. and .y. both give #258,
// and a 20-letter marker name is cut to its first 16.
TEST_F(Compiler, MatchPatternShapes) {
  struct {
    uint16_t kind;
    const char* definition;
    const char* match;
  } cases[] = {
      {RK_COMMAND, "SET COLOR TO <x> => SetColor(<x>)", "SET COLOR TO <x:1>"},
      {RK_XTRANSLATE, ".NOT. <x> => !(<x>)", "#262 <x:1>"},
      {RK_COMMAND, "FOO <a,...> [TO <b>] => Bar(<a>)", "FOO <a:2> [ TO <b:1> ]"},
      {RK_COMMAND, "FOO <(x)> <*w*> <#v> => x", "FOO <x:1> <w:4> <v:5>"},
      {RK_COMMAND, "FOO \\[ <x> ] => x", "FOO '[' <x:1> ']'"},
      {RK_COMMAND, "A := .T. .y. .F. .n. .AND. .or. .Not. . .5 => x",
       "A #257 #258 #258 #259 #259 #260 #261 #262 '.' '.' '5'"},
      {RK_COMMAND, "? a 'str' 12 <= x => y", "'?' a 'str' 12 '<' '=' x"},
      {RK_COMMAND, "X <abcdefghijklmnopqrst> => y", "X <abcdefghijklmnop:1>"},
      // keyword clauses before marker clauses; restricted markers stay
      {RK_COMMAND, "X [A] [<x>] [B] [C] => y", "X [ A ] [ B ] [ C ] [ <x:1> ]"},
      {RK_COMMAND, "X [<p>] [A] [<q>] [B] => y", "X [ A ] [ B ] [ <p:1> ] [ <q:1> ]"},
      {RK_COMMAND, "X [A] [<x: ON>] [B] [C] => y", "X [ A ] [ <x:3> ] [ B ] [ C ]"},
      {RK_COMMAND, "X [<x>] [B] => y", "X [ <x:1> ] [ B ]"},
      {RK_COMMAND, "X [<x>] [<y>] [C] => y", "X [ <x:1> ] [ <y:1> ] [ C ]"},
      // continued on the next line by a final ";"
      {RK_COMMAND, "X ;\n   Y <a> ;\n Z => z", "X Y <a:1> Z"},
  };
  for (const auto& c : cases) {
    // Commands and xcommands share one table, both translate kinds the other, so the kind decides
    // where the new tail is looked for.
    RuleTable* table = (c.kind == RK_COMMAND || c.kind == RK_XCOMMAND) ? Ctx().commands : Ctx().translates;
    RuleEntry* before = table->last;
    ASSERT_EQ(Define(c.definition, c.kind), 1u) << c.definition;
    ASSERT_NE(table->last, before) << c.definition;
    EXPECT_EQ(PatternText(Newest(table)->match), c.match) << c.definition;
    EXPECT_EQ(Newest(table)->kind, c.kind);
    // The entry's key is the pattern's own first node, the same pointer and not an equal copy.
    EXPECT_EQ(table->last->key, Newest(table)->match->first);
  }
}

// For a, either later clause may come next, so TO and c are both listed; b, inside the TO clause,
// lists just the clause after it; c lists its own marker and END.
TEST_F(Compiler, RestrictedWordsAndFollowLists) {
  ASSERT_EQ(Define("FOO <a,...> [TO <b>] [<c: ON, OFF, NO WAIT>] => x"), 1u);
  PatternList* match = Newest(Ctx().commands)->match;
  auto follow = [&](const char* name) { return PatternText(FindMatchMarker(match, name)->value.marker->follow); };
  EXPECT_EQ(follow("a"), "TO <c:3>");
  EXPECT_EQ(follow("b"), "TO <c:3>");
  EXPECT_EQ(follow("c"), "<c:3> END");
  // Commas separate alternatives; NO and WAIT stand without one between them and so form a single
  // alternative of two words.
  EXPECT_EQ(PatternText(FindMatchMarker(match, "c")->value.marker->words), "$ON ',' $OFF ',' $NO $WAIT");
  // Clause nodes know their clause; top-level nodes have none.
  PatternNode* option = match->last->prev;
  // The last node is the clause of c, so the one before it is "[TO <b>]".
  EXPECT_EQ(option->value.list->first->parent, option);
  EXPECT_EQ(match->first->parent, nullptr);
}

// Unlike match patterns, results keep blanks as nodes, a run of them as one, and the blank before
// a dropped comment stays. The way a marker is written selects its type: plain gives 6, a leading
// # gives 7, and both forms closed by "}" give 10.
TEST_F(Compiler, ResultPatternShapes) {
  struct {
    const char* result;
    const char* shape;
  } cases[] = {
      {"SetColor( <x> )", "SetColor '(' ' ' <x:6> ' ' ')'"},
      {"#<x> <\"x\"> <(x)> <{x}> <[x}> <.x.>", "<x:7> ' ' <x:8> ' ' <x:9> ' ' <x:10> ' ' <x:10> ' ' <x:11>"},
      {"QOut( <x> ) ;   QOut( <y> )", "QOut '(' ' ' <x:6> ' ' ')' ' ' ';' QOut '(' ' ' <y:6> ' ' ')'"},
      {"a [, <y>] b", "'a' ' ' [ ',' ' ' <y:6> ] ' ' 'b'"},  // one character, one PAT_CHAR
      {"\\[ ] x#y <= <>", "'[' ' ' ']' ' ' 'x' '#' 'y' ' ' '<' '=' ' ' '<' '>'"},
      {"f(<x>) && a comment", "'f' '(' <x:6> ')' ' '"},
      {"f(<x>) // a comment", "'f' '(' <x:6> ')' ' '"},
      {"", ""},
      // a ";" at the end continues the result; blanks and comments after it are dropped
      {"Fn(<x>) ; // note\n    [ , <y> ]", "Fn '(' <x:6> ')' ' ' [ ' ' ',' ' ' <y:6> ' ' ]"},
  };
  for (const auto& c : cases) {
    // The prefix declares x and y, the two names the results use; a name absent from the match
    // pattern would end in an error.
    ASSERT_EQ(Define(std::string("X <x> [<y>] => ") + c.result), 1u) << c.result;
    EXPECT_EQ(PatternText(Newest(Ctx().commands)->result), c.shape) << c.result;
  }
}

TEST_F(Compiler, ResultMarkersLinkToTheFirstMatchMarkerOfTheirName) {
  ASSERT_EQ(Define("X [A <x>] [B <x>] <y> => <x> [<y>]"), 1u);
  Rule* rule = Newest(Ctx().commands);
  // In "X [A <x>] [B <x>] <y>" the node after X is the A clause, whose last node is the first of
  // the two x markers.
  PatternNode* firstX = rule->match->first->next->value.list->last;
  EXPECT_EQ(rule->result->first->link, firstX);
  // Nesting need not agree: y sits in a clause of the result but links to the top-level y that
  // ends the match pattern.
  EXPECT_EQ(rule->result->last->value.list->first->link, rule->match->last);
  EXPECT_EQ(rule->result->first->parent, nullptr);
}

// One newline is written for each source line the definition takes, whether the line was joined by
// ";" or lies inside a block comment, and one even when the text ends without a line end. Three
// lines thus leave "\n\n\n", and the source stands on the N of NEXT.
TEST_F(Compiler, OutputLinesAndWhatIsLeftInTheSource) {
  struct {
    const char* definition;
    const char* output;
    char next;  // the character the source is left on
  } cases[] = {
      {"X <a> => y\nNEXT", "\n", 'N'},
      {"X ;\n Y => z\nNEXT", "\n\n", 'N'},
      {"X => a ;\n b ;\n c\nNEXT", "\n\n\n", 'N'},
      {"X => a /* one\n two\n */ b\nNEXT", "\n\n\n", 'N'},
      {"X => y", "\n", 0},
  };
  for (const auto& c : cases) {
    // All cases write to the same buffer; resetting its length makes each comparison see its own
    // lines only.
    output_->text->length = 0;
    SourceHolder source(SourceFromText(c.definition, 1));
    EXPECT_EQ(DefineRule(source.get(), RK_COMMAND), 1) << c.definition;
    EXPECT_EQ(Output(), c.output) << c.definition;
    EXPECT_EQ(SourcePeek(source.get()), c.next) << c.definition;
  }
}

TEST_F(Compiler, PatternsThatAreNotStored) {
  // The old tails are the reference, so the check holds whether or not the tables start out empty.
  RuleEntry* commands = Ctx().commands->last;
  RuleEntry* translates = Ctx().translates->last;
  EXPECT_EQ(Define("=> y"), 0u);  // empty pattern
  EXPECT_EQ(Define("<x> Y => y"), 1u);
  EXPECT_EQ(Define("[A] Y => y", RK_TRANSLATE), 1u);
  EXPECT_EQ(Ctx().commands->last, commands);
  EXPECT_EQ(Ctx().translates->last, translates);
  // One newline for each of the three definitions, although none of them was stored.
  EXPECT_EQ(Output(), "\n\n\n");
}

TEST_F(Compiler, MalformedDefinitions) {
  // The 300 brackets on each side balance, so depth alone causes the error. The string must
  // outlive the table of cases, which holds a pointer into it.
  const std::string deep = "X " + std::string(300, '[') + "A" + std::string(300, ']') + " => y";
  struct {
    const char* definition;
    uint32_t error;
  } cases[] = {
      {"X <z> => <q>", MSG_UNKNOWN_RESULT_MARKER},
      {"X <z> => [<q>]", MSG_UNKNOWN_RESULT_MARKER},
      {"X Y", MSG_MISSING_ARROW},
      {"X Y\n=> Z", MSG_MISSING_ARROW},  // the arrow belongs on the pattern's line
      {"X = > Y", MSG_MISSING_ARROW},
      {"X [A => y", MSG_BAD_PATTERN},  // clause still open at the arrow
      {"X [A\nB] => y", MSG_BAD_PATTERN},
      {"X [A] => [y", MSG_BAD_PATTERN},
      {"X <a => y", MSG_BAD_PATTERN},
      {"X <a,...", MSG_BAD_PATTERN},
      {"X <a,\n...> => y", MSG_BAD_PATTERN},
      {"X <*a> => y", MSG_BAD_PATTERN},
      {"X <a*> => y", MSG_BAD_PATTERN},
      {"X <a: ON, OFF\n> => y", MSG_BAD_PATTERN},
      {"X <1> => y", MSG_NOT_IDENTIFIER},
      {"X <", MSG_NAME_EXPECTED},
      {"X <x> => <\"x>", MSG_BAD_PATTERN},
      {"X <x> => <(x>", MSG_BAD_PATTERN},
      {"X <x> => <{x)>", MSG_BAD_PATTERN},
      {"X <x> => <.x>", MSG_BAD_PATTERN},
      {"X <x> => <x", MSG_BAD_PATTERN},
      {deep.c_str(), MSG_BAD_PATTERN},  // nesting deeper than the compilers allow
  };
  for (const auto& c : cases) {
    RuleEntry* before = Ctx().commands->last;
    EXPECT_EQ(Define(c.definition), c.error) << c.definition;
    // A definition that fails must leave the table's tail as it was, with no half-built rule
    // linked in.
    EXPECT_EQ(Ctx().commands->last, before) << c.definition;
  }
  // Every definition starts outside any clause: this "]" is a literal.
  EXPECT_EQ(Define("X ] => y"), 1u);
  // Some cases above stopped inside an open clause; depth left over from them would turn this
  // bracket into a closer.
  EXPECT_EQ(PatternText(Newest(Ctx().commands)->match), "X ']'");
}

// The reader stops on the closer or line end without taking it, so the caller still finds it
// there. Items need not be identifiers: "a, 1" is accepted.
TEST_F(Compiler, CommaListEndsBeforeItsCloserOrTheLineEnd) {
  struct {
    const char* text;
    const char* list;
    char next;
  } cases[] = {
      {"a, b ,c) x", "$a ',' $b ',' $c", ')'},
      {"a , /* c */ b> x", "$a ',' $b", '>'},
      {"a, b\n) x", "$a ',' $b", '\n'},
      {"a, 1", "$a ',' $1", 0},
  };
  for (const auto& c : cases) {
    SourceHolder source(SourceFromText(c.text, 1));
    ListHolder list(ListCreate(RK_DEFINE));
    ReadCommaList(source.get(), list.get());
    EXPECT_EQ(PatternText(list.get()), c.list) << c.text;
    EXPECT_EQ(SourcePeek(source.get()), c.next) << c.text;
    // Still 1 in the case with a line end, because the newline was seen but not consumed.
    EXPECT_EQ(source.get()->line, 1);
  }
}

}  // namespace
}  // namespace qvpp
