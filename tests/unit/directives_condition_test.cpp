/*
 * Checks the stack of conditional levels: what it answers when empty, nested, toggled and
 * finished, and that it refuses one level too many. Each test works on a stack owned by a
 * ConditionHolder. Only the depth test installs a context, because it waits for a thrown error.
 */
#include <gtest/gtest.h>

#include "diag/message_numbers.h"
#include "diag/report.h"
#include "directives/condition_stack.h"
#include "qvpp18.h"

namespace qvpp {
namespace {

TEST(ConditionStack, LevelsToggleAndFinish) {
  ConditionHolder holder(ConditionCreate());
  ConditionStack* s = holder.get();
  EXPECT_TRUE(ConditionIsEmpty(s));
  EXPECT_EQ(ConditionCurrent(s), 1);
  EXPECT_EQ(ConditionToggle(s), 0);  // nothing open: no change
  EXPECT_EQ(ConditionCurrent(s), 1);
  EXPECT_EQ(ConditionPop(s), 0);
  EXPECT_EQ(ConditionPopValue(s), 0);

  ConditionPush(s, 0);
  EXPECT_EQ(ConditionCurrent(s), 0);
  EXPECT_EQ(ConditionEnclosing(s), 1);
  EXPECT_FALSE(ConditionActiveRegion(s));
  ConditionPush(s, 1);
  EXPECT_EQ(ConditionEnclosing(s), 0);  // the level below the top
  EXPECT_EQ(ConditionToggle(s), 1);
  EXPECT_EQ(ConditionCurrent(s), 0);

  // Finish takes the address of a pointer, so it gets a copy, and the test can see that the
  // pointer was left alone.
  ConditionStack* open = s;
  EXPECT_EQ(ConditionFinish(&open), 0);  // levels open: kept
  EXPECT_EQ(open, s);
  // The top level was pushed as 1 and toggled to 0, hence 0; the 1 from the next call reports a
  // level removed, against 0 on the empty stack above.
  EXPECT_EQ(ConditionPopValue(s), 0);
  EXPECT_EQ(ConditionPop(s), 1);
  EXPECT_TRUE(ConditionIsEmpty(s));
}

TEST(ConditionStack, TwoHundredFiftyFiveLevelsAtMost) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);  // errors throw only in an installed context
  ConditionHolder holder(ConditionCreate());
  for (int i = 0; i < CONDITION_LEVELS - 1; ++i) ASSERT_EQ(ConditionPush(holder.get(), 1), 1);
  try {
    ConditionPush(holder.get(), 1);
    ADD_FAILURE() << "256th level accepted";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.number, MSG_CONDITIONAL_TOO_DEEP);
  }
  // The refused push must not have counted.
  EXPECT_EQ(holder.get()->depth, CONDITION_LEVELS - 1);
  PreProcessorUninstall();
}

}  // namespace
}  // namespace qvpp
