// Match markers: restricted word lists, the follower search and how much text
// each marker kind takes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/context.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "qvpp18.h"
#include "rules/match_markers.h"
#include "rules/matcher.h"
#include "rules_match_builder.h"
#include "installed_context.h"

namespace qvpp {
namespace {

using testing_support::Pattern;
using testing_support::Render;

class MatchMarkers : public testing_support::InstalledContext {};

// The restricted marker's word list of a one-marker pattern.
PatternList* WordsOf(Pattern& p) { return p.first()->value.marker->words; }

TEST_F(MatchMarkers, RestrictedWordsBothVariants) {
  struct Case {
    std::initializer_list<const char*> alternatives;
    const char* text;
    int abbreviate;
    int ok;
    const char* taken;  // the words as the rule writes them
    uint32_t count;     // text consumed, trailing blanks excluded
  };
  const Case cases[] = {
      {{"ON", "OFF"}, "off", 1, 1, "OFF", 3},
      {{"ON", "OFF"}, "On x", 1, 1, "ON", 2},
      {{"ALTERNATE"}, "alte", 1, 1, "ALTERNATE", 4},
      {{"ALTERNATE"}, "alt", 1, 0, "", 0},       // short words compare whole
      {{"ALTERNATE"}, "alternates", 1, 0, "", 0},
      {{"ON"}, "ONX", 1, 1, "ON", 2},            // leaves "X"
      {{"ON"}, "ONLY", 1, 0, "", 0},
      {{"ALTERNATE"}, "alte", 0, 0, "", 0},
      {{"ALTERNATE"}, "ALTERNATE", 0, 1, "ALTERNATE", 9},
      {{"ON"}, "ONX", 0, 0, "", 0},
      {{"NO WAIT", "WAIT"}, "no  wait  rest", 1, 1, "NO  WAIT", 8},
      {{"NO WAIT", "WAIT"}, "wait", 1, 1, "WAIT", 4},
      {{"NO WAIT"}, "no", 1, 0, "", 0},
      // After a word of an alternative fails, the rest of it compares from
      // the start of the text again.
      {{"A B C"}, "c", 1, 1, "C", 1},
      {{"ON", "&"}, "&cVar", 1, 1, "&", 1},
  };
  for (const Case& c : cases) {
    Pattern p(RK_COMMAND);
    p.Mark(MM_RESTRICTED, "x", c.alternatives);
    char dest[64] = "";
    uint32_t count = 99;
    int ok = MatchRestrictedWords(WordsOf(p), c.text, dest, sizeof dest, &count, c.abbreviate);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (ok) {
      EXPECT_STREQ(dest, c.taken) << c.text;
      EXPECT_EQ(count, c.count) << c.text;
    }
  }
}

TEST_F(MatchMarkers, RestrictedWordsOverflowTheirBuffer) {
  Pattern p(RK_COMMAND);
  p.Mark(MM_RESTRICTED, "x", {"ON X"});
  std::string text = "ON" + std::string(600, ' ') + "X";
  char dest[64] = "";
  uint32_t count = 0;
  try {
    MatchRestrictedWords(WordsOf(p), text.c_str(), dest, sizeof dest, &count, 1);
    FAIL() << "no overflow";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.number, MSG_BUFFER_FULL);
  }
}

TEST_F(MatchMarkers, QuotesHideOnlyTheFirstOccurrence) {
  struct Case {
    const char* text;
    const char* word;
    int at;  // offset found, -1 for none
  };
  const Case cases[] = {
      {"a TO b", "to", 2},
      {"'x TO y' TO z", "TO", -1},  // the first TO is quoted; later ones are not looked at
      {"\"it's\" TO z", "TO", 7},   // a single quote inside a double-quoted string
      {"[x TO y] TO z", "TO", 3},   // brackets do not quote here
      {"'open TO", "TO", -1},       // never closed
      {"a.and.b", ".AND.", 1},
  };
  for (const Case& c : cases) {
    const char* found = FindWordOutsideQuotes(c.text, c.word);
    EXPECT_EQ(found ? static_cast<int>(found - c.text) : -1, c.at) << c.text;
  }
  const char* text = "a'b'c";
  EXPECT_EQ(InsideQuotes(text, text + 1), 0);  // the quotes themselves are outside
  EXPECT_EQ(InsideQuotes(text, text + 2), 1);
  EXPECT_EQ(InsideQuotes(text, text + 3), 0);
  EXPECT_EQ(InsideQuotes("", ""), 0);
}

// Within a follower scope the answer comes from the scope's text as a whole:
// it must be the walk's from every place of the text to every later one.
TEST_F(MatchMarkers, InsideQuotesFromTheScopeAsFromAWalk) {
  const char pieces[] = "''\"\"'\"ab ";
  uint32_t seed = 7;
  for (int round = 0; round < 200; ++round) {
    std::string text;
    const int length = round % 40;
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += pieces[(seed >> 16) % (sizeof pieces - 1)];
    }
    const char* t = text.c_str();
    FollowerScope scope(t);
    for (size_t from = 0; from <= text.size(); ++from)
      for (size_t at = from; at < text.size(); ++at)
        ASSERT_EQ(InsideQuotesInScope(t + from, t + at), InsideQuotes(t + from, t + at)) << text << " " << from << " " << at;
  }
}

TEST_F(MatchMarkers, FollowersByKind) {
  struct Case {
    const char* name;
    Pattern follower;  // its first node is the follower
    const char* text;
    int at;  // -1 for not found
  };
  Case cases[] = {
      {"comma never searched", Pattern(RK_COMMAND).Char(','), "a, b", -1},
      {"paren never searched", Pattern(RK_COMMAND).Char(')'), "a) b", -1},
      {"char cuts inside a string", Pattern(RK_COMMAND).Char(':'), "'p:q' : r", 2},
      {"end of statement", Pattern(RK_COMMAND).Char(0), "abc", 3},
      {"assignment", Pattern(RK_COMMAND).Char(TOK_ASSIGN), "a := 1", 2},
      {".Y. when .T. is absent", Pattern(RK_COMMAND).Char(TOK_TRUE), "x .y.", 2},
      {"word as a whole expression", Pattern(RK_COMMAND).Word("TO"), "x := 5 to 10", 7},
      {"word not inside a string", Pattern(RK_COMMAND).Word("TO"), "'x TO y' TO z", 9},
      {"word not as a prefix", Pattern(RK_COMMAND).Word("TO"), "total", -1},
      {"word not past a comma", Pattern(RK_COMMAND).Word("TO"), "a, b TO c", -1},
      {"word nowhere", Pattern(RK_COMMAND).Word("TO"), "a b", -1},
      {"restricted word", Pattern(RK_COMMAND).Mark(MM_RESTRICTED, "m", {"ON", "OFF"}), "x off", 2},
      {"restricted word inside another word",
       Pattern(RK_COMMAND).Mark(MM_RESTRICTED, "m", {"ON", "OFF"}), "MONITOR ON", -1},
      {"regular marker never searched", Pattern(RK_COMMAND).Mark(MM_REGULAR, "m"), "a b", -1},
  };
  for (Case& c : cases) {
    const char* where = nullptr;
    int found = FindFollower(c.text, c.follower.first(), &where);
    EXPECT_EQ(found ? static_cast<int>(where - c.text) : -1, c.at) << c.name;
  }
}

TEST_F(MatchMarkers, MeasureCutsAtTheNearestFollower) {
  Pattern follow(RK_COMMAND);
  follow.Word("TO").Char('=').Char(0);
  char dest[LINE_BUFFER_SIZE];
  uint32_t count = 0;

  ASSERT_EQ(MeasureMarkerText(follow.list(), "a + b = c TO d", dest, sizeof dest, &count, MEASURE_ELEMENT),
            1);
  EXPECT_STREQ(dest, "a + b");
  EXPECT_EQ(count, 5u);
  // A follower right at the start: the marker would be empty.
  EXPECT_EQ(MeasureMarkerText(follow.list(), "TO d", dest, sizeof dest, &count, MEASURE_ELEMENT), 0);
  // The two variants differ where an element ends after an expression.
  ASSERT_EQ(MeasureMarkerText(follow.list(), "1 (2) , 3", dest, sizeof dest, &count, MEASURE_ELEMENT), 1);
  EXPECT_STREQ(dest, "1 (2)");
  ASSERT_EQ(MeasureMarkerText(follow.list(), "1 (2) , 3", dest, sizeof dest, &count, MEASURE_EXPRESSION), 1);
  EXPECT_STREQ(dest, "1");
  // A text as long as the capacity is refused.
  std::string longText(LINE_BUFFER_SIZE - 1, 'a');
  EXPECT_EQ(MeasureMarkerText(follow.list(), longText.c_str(), dest, LINE_BUFFER_SIZE - 1, &count,
                              MEASURE_ELEMENT),
            0);
}

// Each marker kind at the start of a text: what it takes and captures.
TEST_F(MatchMarkers, WhatEachKindTakes) {
  struct Case {
    const char* name;
    Pattern pattern;  // "FOO" then the marker, so that follow lists are real
    const char* text;
    int ok;
    const char* rest;      // text left after the marker
    const char* captured;  // Render of the capture list
  };
  Case cases[] = {
      {"regular up to TO", Pattern(RK_COMMAND).Mark(MM_REGULAR, "x").Word("TO"), "a + 1 TO b", 1,
       " TO b", "a + 1"},
      {"regular empty", Pattern(RK_COMMAND).Mark(MM_REGULAR, "x").Word("TO"), "TO b", 0, "", "-"},
      {"regular whole string", Pattern(RK_COMMAND).Mark(MM_REGULAR, "x").Word("TO"),
       "'x TO y' TO z", 1, " TO z", "'x TO y'"},
      {"list elements", Pattern(RK_COMMAND).Mark(MM_LIST, "x").Word("TO"), "a, b ,c TO d", 1,
       "TO d", "<a|,|b|,|c|>a,b,c"},
      {"list without elements", Pattern(RK_COMMAND).Mark(MM_LIST, "x").Word("TO"), "TO d", 1,
       "TO d", "<>"},
      {"list with an empty element", Pattern(RK_COMMAND).Mark(MM_LIST, "x"), "a, , b", 1, "",
       "<a|,||,|b|>a,,b"},
      {"list ending in a comma", Pattern(RK_COMMAND).Mark(MM_LIST, "x"), "a,", 1, "",
       "<a|,|>a,"},
      {"restricted", Pattern(RK_COMMAND).Mark(MM_RESTRICTED, "x", {"ON", "OFF"}), "off x", 1,
       " x", "OFF"},
      {"restricted digit compares whole", Pattern(RK_COMMAND).Mark(MM_RESTRICTED, "x", {"1"}),
       "10", 0, "", "-"},
      {"restricted macro", Pattern(RK_COMMAND).Mark(MM_RESTRICTED, "x", {"ON", "&"}).Word("TO"),
       "&cMode + 1 TO y", 1, " TO y", "&cMode + 1"},
      {"wild", Pattern(RK_COMMAND).Mark(MM_WILD, "x"), "a b  ", 1, "", "a b"},
      {"word", Pattern(RK_COMMAND).Mark(MM_WORD, "x"), "my.file next", 1, " next", "my.file"},
      {"word at a blank", Pattern(RK_COMMAND).Mark(MM_WORD, "x"), " next", 1, " next", ""},
  };
  for (Case& c : cases) {
    c.pattern.Done();
    PatternNode* node = c.pattern.first();
    const char* pos = c.text;
    int ok = MatchMarkerAt(node->value.marker, node, &pos, 0);
    EXPECT_EQ(ok, c.ok) << c.name;
    if (ok) {
      EXPECT_STREQ(pos, c.rest) << c.name;
      EXPECT_EQ(Render(CaptureList(node)), c.captured) << c.name;
    } else {
      EXPECT_EQ(pos, c.text) << c.name;
    }
    // A probe takes the same text and captures nothing.
    ClearCaptures(c.pattern.list());
    const char* probe = c.text;
    EXPECT_EQ(MatchMarkerAt(node->value.marker, node, &probe, 1), c.ok) << c.name;
    EXPECT_EQ(probe, pos) << c.name;
    EXPECT_EQ(node->link, nullptr) << c.name;
  }
}

// Past what the extent finders measure, a regular marker fails and a list
// ends rather than taking an empty element; wild and word markers do not
// measure.
TEST_F(MatchMarkers, TextsTooLongToMeasure) {
  std::string sum;
  while (sum.size() < 5000) sum += "a+";
  sum += "a";
  const std::string shortSum = sum.substr(sum.size() - 4001);  // starts with "a"
  struct Case {
    uint8_t type;
    std::string text;
    int ok;
    std::string captured;
  };
  const Case cases[] = {
      {MM_REGULAR, shortSum, 1, shortSum},
      {MM_REGULAR, sum, 0, ""},
      {MM_REGULAR, shortSum + " TO x", 1, shortSum},
      // The follower walk cannot measure a long text either, so TO is not found.
      {MM_REGULAR, shortSum + " TO " + sum, 0, ""},
      {MM_LIST, "b, " + sum, 1, "<>"},
      {MM_WILD, sum, 1, sum},
  };
  for (const Case& c : cases) {
    Pattern p(RK_COMMAND);
    p.Mark(c.type, "x").Opt(Pattern(RK_COMMAND).Word("TO").Mark(MM_WILD, "y")).Done();
    PatternNode* node = p.first();
    const char* pos = c.text.c_str();
    EXPECT_EQ(MatchMarkerAt(node->value.marker, node, &pos, 0), c.ok) << c.text.size();
    if (c.ok) {
      EXPECT_EQ(Render(CaptureList(node)), c.captured) << c.text.size();
    }
  }
}

// A list marker searches its followers again for every element, from where
// the element starts: an occurrence passed over by earlier elements, or one
// inside a string, must not stop a later element.
TEST_F(MatchMarkers, ListFollowersFromEachElement) {
  struct Case {
    const char* name;
    Pattern pattern;
    const char* text;
    const char* rest;      // text left after the marker
    const char* captured;  // Render of the capture list
  };
  Case cases[] = {
      {"char far on", Pattern(RK_COMMAND).Mark(MM_LIST, "x").Char(':'), "a, b, c : d", ": d",
       "<a|,|b|,|c|>a,b,c"},
      // Cut inside the string, the element is no expression: it is empty.
      {"char inside an element", Pattern(RK_COMMAND).Mark(MM_LIST, "x").Char(':'), "a, 'p:q', c", "'p:q', c",
       "<a|,||>a,"},
      {"word in a string first", Pattern(RK_COMMAND).Mark(MM_LIST, "x").Word("TO"), "'TO', b TO c", "TO c",
       "<'TO'|,|b|>'TO',b"},
      {"word inside a name", Pattern(RK_COMMAND).Mark(MM_LIST, "x").Word("TO"), "TOTAL, b, to c", "to c",
       "<TOTAL|,|b|,|>TOTAL,b,"},
      {"char after elements", Pattern(RK_COMMAND).Mark(MM_LIST, "x").Char('='), "a, b = 1, c", "= 1, c",
       "<a|,|b|>a,b"},
      {".T. beyond", Pattern(RK_COMMAND).Mark(MM_LIST, "x").Char(TOK_TRUE), "a, '.t.', b .y. c",
       ".y. c", "<a|,|'.t.'|,|b|>a,'.t.',b"},
  };
  for (Case& c : cases) {
    c.pattern.Done();
    PatternNode* node = c.pattern.first();
    const char* pos = c.text;
    EXPECT_EQ(MatchMarkerAt(node->value.marker, node, &pos, 0), 1) << c.name;
    EXPECT_STREQ(pos, c.rest) << c.name;
    EXPECT_EQ(Render(CaptureList(node)), c.captured) << c.name;
  }
}

// Measurements of every tail of a text inside a follower scope, where rules
// share what was found, read exactly as they do outside one. Another rule
// with the same followers measuring the same places runs no parse.
TEST_F(MatchMarkers, ScopeSharesMeasurementsOfTails) {
  std::string terms;
  for (int i = 0; i < 60; ++i) terms += "a" + std::to_string(i) + " + ";
  const std::string texts[] = {
      "x := f(1, 2) = y TO z .T. w",
      terms + "b = c, 'TO' + d TO e, " + terms + "f",
      terms + "(g, h) .t. " + terms,
  };
  Pattern follow(RK_COMMAND);
  follow.Word("TO").Char('=').Char(TOK_TRUE);
  Pattern again(RK_COMMAND);
  again.Word("to").Char('=').Char(TOK_TRUE);
  Pattern nothing(RK_COMMAND);
  struct Result {
    int ok;
    uint32_t count;
    std::string text;
    bool operator==(const Result&) const = default;
  };
  auto measure = [](PatternList* list, const char* p) {
    char dest[LINE_BUFFER_SIZE];
    std::vector<Result> results;
    for (MeasureVariant variant : {MEASURE_ELEMENT, MEASURE_EXPRESSION}) {
      uint32_t count = 0;
      dest[0] = '\0';
      int ok = MeasureMarkerText(list, p, dest, sizeof dest, &count, variant);
      results.push_back({ok, count, ok ? dest : ""});
    }
    return results;
  };
  auto sweep = [&](const char* text, PatternList* list) {
    std::vector<Result> results;
    for (const char* p = text; *p; ++p)
      for (const Result& r : measure(list, p)) results.push_back(r);
    return results;
  };
  for (const std::string& text : texts) {
    const char* t = text.c_str();
    for (PatternList* list : {follow.list(), nothing.list()}) {
      std::vector<Result> alone = sweep(t, list);
      FollowerScope scope(t);
      EXPECT_TRUE(sweep(t, list) == alone) << text;
      EXPECT_TRUE(sweep(t, list) == alone) << text;
    }
    FollowerScope scope(t);
    const char* places[] = {t, t + 1, t + text.size() / 2};
    std::vector<Result> first;
    for (const char* p : places)
      for (const Result& r : measure(follow.list(), p)) first.push_back(r);
    const uint32_t parses = Ctx().scan.parses;
    std::vector<Result> second;
    for (const char* p : places)
      for (const Result& r : measure(again.list(), p)) second.push_back(r);
    EXPECT_TRUE(second == first) << text;
    EXPECT_EQ(Ctx().scan.parses, parses) << text;
  }
}

// What a scope found does not outlive it: the same place of a buffer with
// other characters, in a later scope or in a scope opened inside one, is
// measured anew.
// A word marker tried at the places along a line takes, at each, the run of
// characters up to the next blank: in either order, across runs, and in a
// scope opened over the same buffer with other text.
TEST_F(MatchMarkers, WordsAtPlacesAlongALine) {
  Pattern pattern(RK_COMMAND);
  pattern.Mark(MM_WORD, "x");
  pattern.Done();
  PatternNode* node = pattern.first();
  char line[] = "ab.cd ef.g h";
  auto word = [&](size_t at) {
    ClearCaptures(pattern.list());
    const char* pos = line + at;
    EXPECT_EQ(MatchMarkerAt(node->value.marker, node, &pos, 0), 1) << at;
    return Render(CaptureList(node)) + "|" + pos;
  };
  {
    FollowerScope scope(line);
    const struct {
      size_t at;
      const char* taken;
    } places[] = {{0, "ab.cd| ef.g h"}, {2, ".cd| ef.g h"}, {4, "d| ef.g h"},     {5, "| ef.g h"},
                  {6, "ef.g| h"},       {9, "g| h"},        {1, "b.cd| ef.g h"}, {11, "h|"}, {12, "|"}};
    for (const auto& p : places) EXPECT_EQ(word(p.at), p.taken) << p.at;
  }
  memcpy(line, "ab cd.ef  gh", sizeof line);
  {
    FollowerScope scope(line);
    EXPECT_EQ(word(0), "ab| cd.ef  gh");
    EXPECT_EQ(word(1), "b| cd.ef  gh");
    EXPECT_EQ(word(3), "cd.ef|  gh");
  }
}

TEST_F(MatchMarkers, ScopeForgetsWhenItCloses) {
  Pattern follow(RK_COMMAND);
  follow.Word("TO");
  char line[] = "a + b TO c";
  char dest[LINE_BUFFER_SIZE];
  uint32_t count = 0;
  auto measure = [&](const char* text) {
    dest[0] = '\0';
    return MeasureMarkerText(follow.list(), text, dest, sizeof dest, &count, MEASURE_ELEMENT);
  };
  {
    FollowerScope scope(line);
    ASSERT_EQ(measure(line), 1);
    EXPECT_STREQ(dest, "a + b");
    ASSERT_EQ(measure(line + 4), 1);
    EXPECT_STREQ(dest, "b");
  }
  memcpy(line, "a * b to c", sizeof line);
  {
    FollowerScope scope(line);
    ASSERT_EQ(measure(line + 4), 1);
    EXPECT_STREQ(dest, "b");
    char other[] = "q TO r";
    {
      FollowerScope inner(other);
      ASSERT_EQ(measure(other), 1);
      EXPECT_STREQ(dest, "q");
    }
    // The outer scope goes on; a place of another text outside it is no tail.
    memcpy(other, "q + r ", sizeof other);
    ASSERT_EQ(measure(other), 1);
    EXPECT_STREQ(dest, "q + r");
    ASSERT_EQ(measure(line), 1);
    EXPECT_STREQ(dest, "a * b");
  }
  memcpy(line, "a TO b TO ", sizeof line);
  FollowerScope scope(line);
  EXPECT_EQ(measure(line + 2), 0);  // the follower now stands right there
  ASSERT_EQ(measure(line), 1);
  EXPECT_STREQ(dest, "a");
}

}  // namespace
}  // namespace qvpp
