// The rule model: abbreviation lengths, follow lists, and the release of
// markers shared with follow-list copies.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/context.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "qvpp18.h"
#include "rules/rule_model.h"
#include "rules_pattern_text.h"

namespace qvpp {
namespace {

using testing_support::PatternText;

TEST(RuleModel, MinimumLengthsOfWords) {
  struct {
    uint16_t kind;
    uint16_t nodeKind;
    const char* text;
    int minLength;
  } cases[] = {
      {RK_COMMAND, PAT_STRING, "DISPLAY", 4}, {RK_COMMAND, PAT_STRING, "colour", 5},
      {RK_COMMAND, PAT_STRING, "COLOU", 5},   {RK_COMMAND, PAT_STRING, "TO", 2},
      {RK_TRANSLATE, PAT_PARAM, "ALTERNATE", 4}, {RK_XCOMMAND, PAT_STRING, "COLOUR", 6},
      {RK_XCOMMAND, PAT_STRING, "DISPLAY", 7}, {RK_DEFINE, PAT_STRING, "COLOUR", 6},
  };
  for (const auto& c : cases) {
    PatternList* list = ListCreate(c.kind);
    PatternNode* n = ListAppendText(list, c.nodeKind, c.text);
    EXPECT_EQ(n->minLength, c.minLength) << c.text << " kind " << c.kind;
    EXPECT_EQ(n->type, c.nodeKind | c.kind);
    ListRelease(list);
  }
}

// Builds match patterns by hand: words, markers and clauses.
PatternNode* Word(PatternList* l, const char* w) { return ListAppendText(l, PAT_STRING, w); }
PatternNode* Mark(PatternList* l, const char* name, uint8_t type = MM_REGULAR) {
  Marker* m = MarkerCreate(type);
  std::strncpy(m->name, name, MARKER_NAME_MAX);
  return ListAppendMarker(l, m);
}
PatternList* Clause(PatternList* l) {
  PatternList* clause = ListCreate(l->kind);
  return clause;
}
PatternNode* Close(PatternList* l, PatternList* clause) {
  PatternNode* option = ListAppendOption(l, clause);
  SetParent(clause, option);
  return option;
}
std::string Follow(PatternList* pattern, const char* name) {
  return PatternText(FindMatchMarker(pattern, name)->value.marker->follow);
}

TEST(RuleModel, FollowListsThroughClauses) {
  // X <a> [[B] C] D [E <b> <c,...>] <*w*>
  PatternList* p = ListCreate(RK_COMMAND);
  Word(p, "X");
  Mark(p, "a");
  PatternList* outer = Clause(p);
  PatternList* inner = Clause(outer);
  Word(inner, "B");
  Close(outer, inner);
  Word(outer, "C");
  Close(p, outer);
  Word(p, "D");
  PatternList* last = Clause(p);
  Word(last, "E");
  Mark(last, "b");
  Mark(last, "c", MM_LIST);
  Close(p, last);
  Mark(p, "w", MM_WILD);
  ComputeFollowLists(p);

  EXPECT_EQ(Follow(p, "a"), "B C D");
  EXPECT_EQ(Follow(p, "b"), "E <c:2>");       // its clause may repeat: E can follow
  EXPECT_EQ(Follow(p, "c"), "E <w:4>");       // beyond the clause: what follows it
  EXPECT_EQ(FindMatchMarker(p, "w")->value.marker->follow, nullptr);  // wild markers need none
  ListRelease(p);
}

TEST(RuleModel, EndOfStatementOnlyWhereTheMarkerCanCloseThePattern) {
  // FOO <x> [TO <y>]
  PatternList* p = ListCreate(RK_COMMAND);
  Word(p, "FOO");
  Mark(p, "x");
  PatternList* clause = Clause(p);
  Word(clause, "TO");
  Mark(clause, "y");
  Close(p, clause);
  ComputeFollowLists(p);
  EXPECT_EQ(Follow(p, "x"), "TO");  // a last clause adds no end of statement
  EXPECT_EQ(Follow(p, "y"), "TO END");
  ListRelease(p);
}

TEST(RuleModel, SharedMarkersAreReleasedOnceWhicheverGoesFirst) {
  // FOO [<x> <y>] <z>: y's follow list holds a copy of x's node (its clause's
  // first element), x's holds a copy of y's. Whichever marker is released
  // first, its copy in the other's list must not touch it.
  PatternList* p = ListCreate(RK_COMMAND);
  Word(p, "FOO");
  PatternList* clause = Clause(p);
  PatternNode* x = Mark(clause, "x");
  PatternNode* y = Mark(clause, "y");
  Close(p, clause);
  Mark(p, "z");
  ComputeFollowLists(p);
  const PatternNode* copyOfX = y->value.marker->follow->first;
  ASSERT_EQ(copyOfX->value.marker, x->value.marker);
  EXPECT_TRUE(copyOfX->sharesValue);
  EXPECT_FALSE(x->sharesValue);
  EXPECT_EQ(Follow(p, "x"), "<x:1> <y:1>");
  EXPECT_EQ(Follow(p, "y"), "<x:1> <z:1>");

  // Captures left on the markers go with the rule as well.
  Rule* rule = RuleCreate(RK_COMMAND);
  rule->match = p;
  rule->result = ListCreate(RK_COMMAND);
  x->link = ListCreate(RK_COMMAND);
  ListAppendText(static_cast<PatternList*>(x->link), PAT_STRING, "captured");
  RuleRelease(rule);  // under ASan: no double release, no read of a released marker, no leak
}

TEST(RuleModel, CaptureListsOfOneAttemptGoTogether) {
  PatternList* p = ListCreate(RK_COMMAND);
  Word(p, "FOO");
  PatternNode* x = Mark(p, "x");
  PatternList* q = ListCreate(RK_COMMAND);
  PatternNode* y = Mark(q, "y");
  const std::string text(200, 'a');
  auto fill = [&](PatternNode* node, int n) {
    for (int i = 0; i < n; ++i) ListAppendText(EnsureCaptureList(node), PAT_STRING, text.c_str());
  };

  // More than the memory kept at hand: clearing the attempt empties all of it.
  BeginCaptureAttempt(p);
  fill(x, 1000);
  EXPECT_TRUE(CaptureList(x)->pooled);
  EXPECT_STREQ(CaptureList(x)->last->value.text, text.c_str());
  ClearCaptures(p);
  EXPECT_EQ(x->link, nullptr);
  EXPECT_EQ(Ctx().captureArenaUsed, 0u);
  EXPECT_EQ(Ctx().captureChunks, nullptr);

  // An attempt whose captures are still there when the next one begins keeps
  // them: the next one's come from the heap, and either may be cleared first.
  BeginCaptureAttempt(p);
  fill(x, 3);
  BeginCaptureAttempt(q);
  fill(y, 3);
  EXPECT_FALSE(CaptureList(y)->pooled);
  ClearCaptures(q);
  EXPECT_STREQ(CaptureList(x)->first->value.text, text.c_str());
  ClearCaptures(p);
  EXPECT_EQ(x->link, nullptr);
  // Cleared out of turn, the first attempt still gives its memory back, so
  // the next attempt pools again.
  EXPECT_EQ(Ctx().captureArenaUsed, 0u);
  BeginCaptureAttempt(q);
  fill(y, 1);
  EXPECT_TRUE(CaptureList(y)->pooled);
  ClearCaptures(q);

  // Captures made outside an attempt are plain heap lists.
  fill(y, 2);
  EXPECT_FALSE(CaptureList(y)->pooled);
  ClearCaptures(q);
  ListRelease(p);
  ListRelease(q);
}

// An attempt that gives more nodes capture lists than the log holds, some of
// them inside a clause: every list is pooled, keeps its text, and clearing
// lets go of all of them and of the memory.
TEST(RuleModel, CapturesBeyondTheLogArePooledAndCleared) {
  PatternList* p = ListCreate(RK_DEFINE);
  PatternList* clause = Clause(p);
  std::vector<PatternNode*> nodes;
  for (uint32_t i = 0; i < CAPTURE_LOG_SIZE + 40; ++i) {
    PatternList* into = i % 3 == 2 ? clause : p;
    nodes.push_back(ListAppendText(into, PAT_PARAM, ("p" + std::to_string(i)).c_str()));
  }
  Close(p, clause);
  for (int round = 0; round < 2; ++round) {
    BeginCaptureAttempt(p);
    for (size_t i = 0; i < nodes.size(); ++i) {
      const std::string text = "v" + std::to_string(i) + std::string(i % 7 * 40, 'x');
      ListAppendTextN(EnsureCaptureList(nodes[i]), PAT_STRING, (text + "cut").c_str(), text.size());
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      PatternList* list = CaptureList(nodes[i]);
      ASSERT_NE(list, nullptr);
      EXPECT_TRUE(list->pooled) << i;
      EXPECT_EQ(list->first, list->last);
      EXPECT_EQ(std::string(list->first->value.text), "v" + std::to_string(i) + std::string(i % 7 * 40, 'x'));
    }
    ClearCaptures(p);
    for (PatternNode* n : nodes) EXPECT_EQ(n->link, nullptr);
    EXPECT_EQ(Ctx().captureArenaUsed, 0u);
    EXPECT_EQ(Ctx().captureChunks, nullptr);
  }
  ListRelease(p);
}

// A text of known length is copied as ListAppendText copies the whole text.
TEST(RuleModel, TextOfKnownLength) {
  PatternList* list = ListCreate(RK_COMMAND);
  PatternNode* whole = ListAppendText(list, PAT_STRING, "COLOUR");
  PatternNode* cut = ListAppendTextN(list, PAT_STRING, "COLOURS", 6);
  PatternNode* empty = ListAppendTextN(list, PAT_STRING, "X", 0);
  PatternNode* col = ListAppendTextN(list, PAT_STRING, "COLOUR", 3);  // "COL": not the COLOUR word
  EXPECT_STREQ(cut->value.text, whole->value.text);
  EXPECT_EQ(cut->minLength, whole->minLength);
  EXPECT_EQ(cut->type, whole->type);
  EXPECT_STREQ(empty->value.text, "");
  EXPECT_EQ(empty->minLength, 0);
  EXPECT_STREQ(col->value.text, "COL");
  EXPECT_EQ(col->minLength, 3);
  ListRelease(list);  // under ASan: the copies are whole blocks of their own
}

// A #define with more parameters than the capture log holds, called twice on
// a line: every argument lands where its parameter stands.
TEST(RuleModel, DefineWithManyParameters) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  constexpr int kParams = 300;
  std::string params, args;
  for (int i = 0; i < kParams; ++i) {
    params += (i ? "," : "") + std::string("p") + std::to_string(i);
    args += (i ? "," : "") + std::string("a") + std::to_string(i);
  }
  const std::string text = "#define F(" + params + ") p299+p150+p0\nx := F(" + args + ") - F(" + args + ")";
  static char buffer[1 << 16];
  ASSERT_EQ(PreProcessLine(text.c_str(), buffer, sizeof buffer), 0);
  EXPECT_NE(std::string(buffer).find("x := a299+a150+a0 - a299+a150+a0"), std::string::npos) << buffer;
  EXPECT_EQ(Ctx().captureArenaUsed, 0u);
  PreProcessorUninstall();
}

TEST(RuleModel, ListEditing) {
  PatternList* a = ListCreate(RK_DEFINE);
  PatternList* b = ListCreate(RK_DEFINE);
  Word(a, "A");
  ListAppendChar(b, PAT_CHAR, '(');
  ListAppendText(b, PAT_PARAM, "p");
  ListSplice(a, b);
  EXPECT_EQ(PatternText(a), "A '(' $p");
  EXPECT_EQ(b->first, nullptr);
  EXPECT_EQ(b->last, nullptr);
  EXPECT_EQ(FindParameter(a, "p"), a->last);
  EXPECT_EQ(FindParameter(a, "P"), nullptr);
  ListDropLast(a);
  ListDropLast(a);
  EXPECT_EQ(PatternText(a), "A");
  EXPECT_EQ(a->first, a->last);

  // A list with a first and no last node is corrupt: copying into it is
  // fatal (installed, so the error ends the run instead of the process).
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  b->first = a->first;
  EXPECT_THROW(
      {
        try {
          ListAppendCopy(b, a->first);
        } catch (const FatalError& e) {
          EXPECT_EQ(e.number, MSG_BAD_PATTERN);
          throw;
        }
      },
      FatalError);
  b->first = nullptr;
  PreProcessorUninstall();
  ListRelease(a);
  ListRelease(b);
}

}  // namespace
}  // namespace qvpp
