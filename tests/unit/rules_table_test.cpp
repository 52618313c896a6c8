// Rule tables: newest definition first, older ones as fallbacks, #undef,
// abbreviated lookups and growth of the key index.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/rule_model.h"
#include "rules/rule_table.h"

namespace qvpp {
namespace {

class Table : public ::testing::Test {
 protected:
  void TearDown() override { RuleTableRelease(&table_); }

  // Stores a rule whose pattern is the one word (or character), or the word
  // and a second one, and returns it.
  Rule* Add(uint16_t kind, const char* word, const char* second = nullptr) {
    Rule* rule = RuleCreate(kind);
    rule->match = ListCreate(kind);
    rule->result = ListCreate(kind);
    ListAppendText(rule->match, PAT_STRING, word);
    if (second) ListAppendText(rule->match, PAT_STRING, second);
    EXPECT_EQ(RuleTableInsert(table_, rule->match->first, rule), 1);
    return rule;
  }
  Rule* AddChar(uint16_t kind, uint32_t ch) {
    Rule* rule = RuleCreate(kind);
    rule->match = ListCreate(kind);
    rule->result = ListCreate(kind);
    ListAppendChar(rule->match, PAT_CHAR, ch);
    EXPECT_EQ(RuleTableInsert(table_, rule->match->first, rule), 1);
    return rule;
  }
  // Every candidate for the text in the order a stage tries them.
  std::vector<Rule*> Candidates(const char* text) {
    std::vector<Rule*> out;
    RuleEntry* cursor = nullptr;
    for (Rule* r = FirstCandidate(table_, text, &cursor); r; r = NextCandidate(table_, text, &cursor))
      out.push_back(r);
    return out;
  }

  RuleTable* table_ = RuleTableCreate();
};

TEST_F(Table, NewestDefinitionFirstThenOlderOnes) {
  Rule* x1 = Add(RK_DEFINE, "X", "1");
  Add(RK_DEFINE, "Y");
  Rule* x2 = Add(RK_DEFINE, "X", "2");
  Rule* x3 = Add(RK_DEFINE, "X", "3");
  EXPECT_EQ(RuleTableFind(table_, "X")->rule, x3);
  EXPECT_EQ(Candidates("X"), (std::vector<Rule*>{x3, x2, x1}));
  EXPECT_EQ(Candidates("x"), std::vector<Rule*>{});
  EXPECT_EQ(IsDefined(table_, "X"), 1);
}

TEST_F(Table, UndefHidesTheKeyAndInactiveEntriesAreNeverCandidates) {
  Rule* x1 = Add(RK_DEFINE, "X");
  Add(RK_DEFINE, "X");
  EXPECT_EQ(Undefine(table_, "X"), 1);
  EXPECT_EQ(IsDefined(table_, "X"), 0);
  EXPECT_EQ(Candidates("X"), std::vector<Rule*>{});  // the older X is not used either

  // A deactivated middle entry is passed over.
  Rule* x3 = Add(RK_DEFINE, "X");
  EXPECT_EQ(Candidates("X"), (std::vector<Rule*>{x3, x1}));
  EXPECT_EQ(Undefine(table_, "NOPE"), 0);
}

// A definition repeated with the same pattern matches wherever the newer one
// does: once the newer one was handed out in a walk and the walk went on (it
// matched nothing), the older one is passed over. Only then: a walk that
// begins below the newer one still meets the older one.
TEST_F(Table, RepeatedPatternsAreTriedOncePerWalk) {
  Add(RK_DEFINE, "X");
  Rule* x2 = Add(RK_DEFINE, "X");
  Rule* x3 = Add(RK_DEFINE, "X");
  EXPECT_EQ(Candidates("X"), std::vector<Rule*>{x3});
  EXPECT_EQ(Undefine(table_, "X"), 1);  // an inactive newer one proves nothing
  EXPECT_EQ(Candidates("X"), std::vector<Rule*>{});
  Rule* x4 = Add(RK_DEFINE, "X", "4");
  EXPECT_EQ(Candidates("X"), (std::vector<Rule*>{x4, x2}));

  Rule* disp = Add(RK_COMMAND, "DISP");
  Rule* older = Add(RK_COMMAND, "DISPLAY");
  Rule* disp2 = Add(RK_COMMAND, "DISP");
  Rule* newer = Add(RK_COMMAND, "DISPLAY");
  // The index finds the second DISP for DISP: the walk starts below the
  // newer DISPLAY, so the older one is tried; the first DISP repeats the second.
  EXPECT_EQ(Candidates("DISP"), (std::vector<Rule*>{disp2, older}));
  EXPECT_EQ(Candidates("DISPLAY"), std::vector<Rule*>{newer});
  (void)disp;
}

TEST_F(Table, AbbreviatedLookupAndOlderKeysThatMatch) {
  Rule* display = Add(RK_COMMAND, "DISPLAY");
  Add(RK_COMMAND, "USE");
  Rule* dir = Add(RK_COMMAND, "DIR");
  Rule* query = AddChar(RK_COMMAND, '?');
  Rule* xdisplay = Add(RK_XCOMMAND, "DISPLAY");
  // The index finds the newest DISPLAY by the abbreviating key; the older
  // entry is a candidate only because its own key accepts the text.
  EXPECT_EQ(Candidates("DISP ALL"), (std::vector<Rule*>{xdisplay, display}));
  EXPECT_EQ(Candidates("display"), (std::vector<Rule*>{xdisplay, display}));
  EXPECT_EQ(Candidates("dir"), std::vector<Rule*>{dir});
  EXPECT_EQ(Candidates("? x"), std::vector<Rule*>{query});
  // DI compares equal to DISPLAY, which the walk meets before DIR (defined
  // later, it hangs below DISPLAY); no key accepts DI itself.
  EXPECT_EQ(RuleTableFind(table_, "DI")->rule, xdisplay);
  EXPECT_EQ(Candidates("DI"), std::vector<Rule*>{xdisplay});

  // A cursor on an entry of another first letter goes on with the older entries.
  RuleEntry* use = table_->first->next;
  EXPECT_EQ(NextCandidate(table_, "DISPLAY", &use), display);
}

TEST_F(Table, IndexGrowsAtThe512thKeyAndKeepsEveryKey) {
  std::vector<Rule*> rules;
  std::vector<std::string> names;
  for (int i = 0; i < 700; ++i) {
    // Scrambled order so that the tree is not one long chain.
    names.push_back("K" + std::to_string((i * 389) % 700));
    rules.push_back(Add(RK_DEFINE, names.back().c_str()));
    EXPECT_EQ(table_->index.capacity, i < 511 ? 512u : 1024u) << "after key " << i + 1;
  }
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(RuleTableFind(table_, names[i].c_str())->rule, rules[i]);
  EXPECT_EQ(RuleTableFind(table_, "K700"), nullptr);
}

TEST_F(Table, MissingArgumentsChangeNothing) {
  Rule* rule = RuleCreate(RK_DEFINE);
  EXPECT_EQ(RuleTableInsert(table_, nullptr, rule), 0);
  EXPECT_EQ(RuleTableInsert(nullptr, nullptr, rule), 0);
  RuleRelease(rule);
  EXPECT_EQ(table_->first, nullptr);
  EXPECT_EQ(RuleTableFind(table_, nullptr), nullptr);
  EXPECT_EQ(IsDefined(nullptr, "X"), 0);
}

}  // namespace
}  // namespace qvpp
