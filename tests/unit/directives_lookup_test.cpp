/*
 * Runs a table of words through LookupDirective and compares the codes: case is ignored, four
 * letters suffice as an abbreviation, and 0 means no match.
 */
#include <gtest/gtest.h>

#include "directives/directives.h"

namespace qvpp {
namespace {

TEST(DirectiveLookup, WordsAbbreviationsAndUnknowns) {
  struct Case {
    const char* word;
    int code;
  };
  // "ifd" is too short for "ifdef" and "defines" runs past "define", so both give 0; "if\tx" gives
  // 17 because the word ends at the tab.
  const Case cases[] = {
      {"include", 1},    {"INCLUDE", 1},  {"Incl", 1},       {"inc", 0},       {"i", 0},
      {"if", 17},        {"IF", 17},      {"ifdef", 2},      {"ifd", 0},       {"ifnd", 3},
      {"ifndef", 3},     {"else", 4},     {"endi", 5},       {"endif", 5},     {"defi", 6},
      {"define", 6},     {"defines", 0},  {"unde", 7},       {"tran", 8},      {"translates", 0},
      {"xtra", 10},      {"comm", 9},     {"xcom", 11},      {"xcommand", 11}, {"line", 12},
      {"lin", 0},        {"proc", 13},    {"erro", 14},      {"stdo", 15},     {"PRAGMA", 16},
      {"", 0},           {"\n", 0},       {"command  x", 9}, {"if\tx", 17},
  };
  // The quotes keep an empty word visible in a failure message.
  for (const Case& c : cases) EXPECT_EQ(LookupDirective(c.word), c.code) << '"' << c.word << '"';
}

}  // namespace
}  // namespace qvpp
