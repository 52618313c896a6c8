// Word comparison by rule kind: abbreviations, whole words, exact names,
// logical tokens, and the ordering the rule tables are built on.
#include <gtest/gtest.h>

#include "rules/keyword.h"
#include "rules/rule_model.h"

namespace qvpp {
namespace {

// One node of the given rule kind, owned by its list.
class OneNode {
 public:
  // The kind is given to the list, yet Matches and Compare receive just the node, so the
  // comparison rule has to be reached through the list the node was appended to.
  OneNode(uint16_t ruleKind, const char* word) : list_(ListCreate(ruleKind)) {
    node_ = ListAppendText(list_, PAT_STRING, word);
  }
  // Tokens such as TOK_TRUE are stored as character nodes too, which is why the value is wider
  // than a char.
  OneNode(uint16_t ruleKind, uint32_t ch) : list_(ListCreate(ruleKind)) {
    node_ = ListAppendChar(list_, PAT_CHAR, ch);
  }
  // The node goes with its list, so a pointer from get() must not be used after this object ends.
  ~OneNode() { ListRelease(list_); }
  // A copy would hold the same list and release it a second time.
  OneNode(const OneNode&) = delete;
  OneNode& operator=(const OneNode&) = delete;
  const PatternNode* get() const { return node_; }

 private:
  PatternList* list_;
  PatternNode* node_;
};

struct WordCase {
  uint16_t kind;
  const char* word;
  const char* text;
  int matches;
};

// Command and translate kinds accept abbreviations, the X kinds want the whole word in any case,
// and defines also compare case. The shortest accepted form varies: DISP is enough for DISPLAY,
// but COLOUR needs COLOU and TO needs both letters. Text after the word, as in "disp(", does no
// harm.
TEST(KeywordMatches, WordsByRuleKind) {
  const WordCase cases[] = {
      // abbreviation to four characters, nothing longer than the word
      {RK_COMMAND, "DISPLAY", "DISP", 1},
      {RK_COMMAND, "DISPLAY", "displ all", 1},
      {RK_COMMAND, "DISPLAY", "DISPLAY", 1},
      {RK_COMMAND, "DISPLAY", "DIS", 0},
      {RK_COMMAND, "DISPLAY", "DISPX", 0},
      {RK_COMMAND, "DISPLAY", "DISPLAYS", 0},
      {RK_TRANSLATE, "DISPLAY", "disp(", 1},
      {RK_COMMAND, "COLOUR", "COLOU", 1},
      {RK_COMMAND, "COLOUR", "COLO", 0},
      {RK_COMMAND, "TO", "to", 1},
      {RK_COMMAND, "TO", "T", 0},
      // whole word in any case
      {RK_XCOMMAND, "DISPLAY", "display", 1},
      {RK_XCOMMAND, "DISPLAY", "DiSpLaY(x)", 1},
      {RK_XCOMMAND, "DISPLAY", "DISP", 0},
      {RK_XTRANSLATE, "DISPLAY", "DISPLAYS", 0},
      // exact name
      {RK_DEFINE, "MAX", "MAX", 1},
      {RK_DEFINE, "MAX", "MAX(1,2)", 1},
      {RK_DEFINE, "MAX", "max", 0},
      {RK_DEFINE, "MAX", "MAXI", 0},
      // a word that does not begin with an identifier character has a leading
      // length of 1 in the text: never reached by abbreviation, whole word works
      {RK_COMMAND, "'x'", "'x'", 0},
      {RK_XCOMMAND, "'x'", "'x' y", 1},
      {RK_XCOMMAND, "->", "->a", 1},
  };
  for (const auto& c : cases) {
    OneNode node(c.kind, c.word);
    EXPECT_EQ(Matches(node.get(), c.text), c.matches) << "kind " << c.kind << " " << c.word << " / " << c.text;
  }
}

// KeywordCompare uses this struct as well; there the last field holds the expected sign, so it can
// be -1.
struct CharCase {
  uint32_t value;
  const char* text;
  int matches;
};

// One token covers its spellings in any case, so TOK_TRUE takes both .Y. and .t., but a blank
// inside, as in ": =", breaks the match.
TEST(KeywordMatches, CharactersAndLogicalTokens) {
  const CharCase cases[] = {
      {TOK_ASSIGN, ":=", 1},    {TOK_ASSIGN, ": =", 0},  {TOK_TRUE, ".Y.", 1},   {TOK_TRUE, ".t.", 1},
      {TOK_TRUE, ".f.", 0},     {TOK_FALSE, ".n.", 1},   {TOK_FALSE, ".F.x", 1}, {TOK_AND, ".And.", 1},
      {TOK_AND, ".an", 0},      {TOK_OR, ".OR.", 1},     {TOK_NOT, ".not.x", 1}, {TOK_NOT, ".no.", 0},
      {'?', "?", 1},            {'?', "!", 0},           {'a', "A", 1},          {'.', ".5", 1},
  };
  for (const auto& c : cases) {
    OneNode node(RK_COMMAND, c.value);
    EXPECT_EQ(Matches(node.get(), c.text), c.matches) << c.value << " / " << c.text;
  }
}

// Reduces a result to -1, 0 or 1, so the tests fix the direction of an ordering and not its size.
int Sign(int v) { return (v > 0) - (v < 0); }

struct OrderCase {
  uint16_t kind;
  const char* word;
  const char* text;
  int sign;
};

// Positive means the rule's word sorts after the text: DISPLAY against DIR first differs at S and
// R, giving 1. For abbreviating kinds 0 only means that the text's leading word agrees as far as
// it goes, so Matches must still confirm a hit.
TEST(KeywordCompare, OrdersTheWordAgainstTheTextsLeadingWord) {
  const OrderCase cases[] = {
      // over the text's own length only: equal although Matches says no
      {RK_COMMAND, "DISPLAY", "DI", 0},
      {RK_COMMAND, "DISPLAY", "DISP", 0},
      {RK_COMMAND, "DISPLAY", "DIR", 1},
      {RK_COMMAND, "DISPLAY", "e", -1},
      {RK_XCOMMAND, "DISPLAY", "DISP", 1},
      {RK_XCOMMAND, "DISP", "display", -1},
      {RK_XCOMMAND, "use", "USE x", 0},
      {RK_DEFINE, "MAX", "MAX(1)", 0},
      {RK_DEFINE, "MAX", "MAXI", -1},
      {RK_DEFINE, "MAX", "MA", 1},
      {RK_DEFINE, "MAX", "max", -1},
  };
  for (const auto& c : cases) {
    OneNode node(c.kind, c.word);
    EXPECT_EQ(Sign(Compare(node.get(), c.text)), c.sign) << "kind " << c.kind << " " << c.word << " / " << c.text;
  }
  // With '?' as 63, "@" (64) gives -1 and "+" (43) gives 1. TOK_TRUE is equal to both its
  // spellings, but against ".u." it gives 1, as Y sorts after U while T would sort before it.
  const CharCase chars[] = {
      {'?', "?", 0}, {'?', "@", -1}, {'?', "+", 1}, {TOK_TRUE, ".t.", 0}, {TOK_TRUE, ".Y.", 0},
      {TOK_TRUE, ".u.", 1}, {TOK_ASSIGN, ":=", 0}, {TOK_ASSIGN, "::", 1}, {TOK_NOT, ".NOT.", 0},
  };
  for (const auto& c : chars) {
    OneNode node(RK_COMMAND, c.value);
    EXPECT_EQ(Sign(Compare(node.get(), c.text)), c.matches) << c.value << " / " << c.text;
  }
}

// Compare answers -1 and not 0 for such nodes, so a search by order does not take them for equal.
// A null node gives -1 as well, and a null text matches nothing.
TEST(KeywordMatches, NodesWithoutAWordNeverMatch) {
  PatternList* list = ListCreate(RK_DEFINE);
  PatternNode* param = ListAppendText(list, PAT_PARAM, "x");
  PatternNode* marker = ListAppendMarker(list, MarkerCreate(MM_REGULAR));
  for (const PatternNode* n : {param, marker}) {
    EXPECT_EQ(Matches(n, "x"), 0);
    EXPECT_EQ(Compare(n, "x"), -1);
  }
  OneNode word(RK_COMMAND, "X");
  EXPECT_EQ(Matches(word.get(), nullptr), 0);
  EXPECT_EQ(Compare(nullptr, "X"), -1);
  // Released by hand because OneNode builds only word and character nodes; the EXPECT checks above
  // do not return early, so a failed one still gets here.
  ListRelease(list);
}

}  // namespace
}  // namespace qvpp
