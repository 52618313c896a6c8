// The token and command stages of the driver, on their own.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "api/context.h"
#include "api/entry.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "directives/directives.h"
#include "qvpp18.h"

namespace qvpp {
namespace {

// Puts the context through a full install and uninstall around each test, with no standard header
// and with the pending text in lineD emptied, so that no test sees symbols or directives left by
// another. The tests then call the stage functions directly on that context.
class Stages : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PreProcessorInstall(nullptr), 0);
    Ctx().lineD[0] = '\0';
  }
  void TearDown() override { PreProcessorUninstall(); }
};

// Turns a thrown FatalError into its number and a normal return into 0, so one expectation can
// cover both outcomes.
uint32_t FatalNumber(const std::function<void()>& run) {
  try {
    run();
  } catch (const FatalError& e) {
    return e.number;
  }
  return 0;
}

TEST_F(Stages, TokenStageWithoutRulesCopiesAnyTextExactly) {
  // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
  std::mt19937 rng(7);
  // Quotes and brackets are drawn without regard to pairing, and \x80 is negative where char is
  // signed.
  const std::string alphabet = "aZ_9&.;:=\"' \t[](){}`+-*/\x80";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1), len(0, 60);
  std::vector<char> out(128);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    for (size_t n = len(rng); n; --n) text += alphabet[pick(rng)];
    for (RuleTable* table : {Ctx().defines, Ctx().translates}) {
      ASSERT_EQ(ApplyTokenRules(text.c_str(), out.data(), 128, table, table == Ctx().defines), 0) << text;
      ASSERT_EQ(std::string(out.data()), text);
    }
  }
}

TEST_F(Stages, OutputCapacityIsHonouredForAnyCapacity) {
  // The output holds capacity - 1 characters, whether copied or substituted.
  ASSERT_EQ(DefineSymbol("LONG", "0123456789"), 1);
  std::vector<char> out(64, 'x');
  // The capacities straddle both limits: the 11-character copy fails at 11 and fits at 12, while
  // the 12-character substitution fails at 12 and fits at 13.
  for (uint32_t capacity : {1u, 5u, 11u, 12u, 13u, 20u}) {
    const bool copyFits = capacity > 11;  // "abcde fghij"
    EXPECT_EQ(FatalNumber([&] { ApplyTokenRules("abcde fghij", out.data(), capacity, Ctx().defines, 1); }),
              copyFits ? 0u : MSG_BUFFER_FULL)
        << capacity;
    const bool resultFits = capacity > 12;  // "0123456789 +"
    EXPECT_EQ(FatalNumber([&] { ApplyTokenRules("LONG +", out.data(), capacity, Ctx().defines, 1); }),
              resultFits ? 0u : MSG_BUFFER_FULL)
        << capacity;
    if (resultFits) {
      EXPECT_STREQ(out.data(), "0123456789 +");
    }
    EXPECT_EQ(FatalNumber([&] { ApplyCommandRules("abcde fghij", out.data(), capacity); }),
              copyFits ? 0u : MSG_BUFFER_FULL)
        << capacity;
  }
}

TEST_F(Stages, DefineStageSubstitutesOneWordPerCall) {
  // The cases show what stops a match: a quoted string, a leading &, a longer identifier, or
  // different case.
  ASSERT_EQ(DefineSymbol("X", "1"), 1);
  char out[128];
  const struct {
    const char* in;
    int changed;
    const char* out;
  } cases[] = {
      {"X + X", 1, "1 + X"},
      {"\"X\" + X", 1, "\"X\" + 1"},
      {"&X + xX + X_ + X", 1, "&X + xX + X_ + 1"},
      {"x", 0, "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ApplyTokenRules(c.in, out, sizeof out, Ctx().defines, 1), c.changed) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

// Directives leave the output and wait in lineD. Of two in one line the last stays pending:
// "#undef A; #undef B" gives an empty output and "#undef B".
TEST_F(Stages, CommandStageSplitsStatementsAndKeepsDirectives) {
  char out[128];
  const struct {
    const char* in;
    int changed;
    const char* out;
    const char* pending;
  } cases[] = {
      {"a;  b", 1, "a;b", ""},
      {"a ;b", 0, "a ;b", ""},
      {"x; #define Z 1; y", 1, "x;y", "#define Z 1"},
      {"#undef A; #undef B", 1, "", "#undef B"},
      {"#line 1", 1, "", "#line 1"},
      {"&cCmd; x", 1, "&cCmd;x", ""},
  };
  for (const auto& c : cases) {
    // SetUp clears lineD once per test, so without this a pending "#define Z 1" would carry over
    // into the next case.
    Ctx().lineD[0] = '\0';
    EXPECT_EQ(ApplyCommandRules(c.in, out, sizeof out), c.changed) << c.in;
    EXPECT_STREQ(out, c.out) << c.in;
    EXPECT_STREQ(Ctx().lineD, c.pending) << c.in;
  }
}

}  // namespace
}  // namespace qvpp
