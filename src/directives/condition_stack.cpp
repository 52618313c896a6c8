/*
 * Keeps the nesting of conditional directives as an array indexed by depth, above a base level
 * that is never popped. #ifdef and #ifndef push a level, #else flips the top one and #endif pops
 * it. ConditionFinish and ConditionFree release the stack and clear the caller's pointer.
 */
#include "directives/condition_stack.h"

#include "api/context.h"
#include "diag/alloc.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "directives/directives.h"
#include "input/logical_lines.h"
#include "input/source_file.h"
#include "rules/rule_table.h"

namespace qvpp {

ConditionStack* ConditionCreate() {
  auto* stack = static_cast<ConditionStack*>(CheckedAllocZero(1, sizeof(ConditionStack)));
  stack->state[0] = 1;
  return stack;
}

int ConditionCurrent(const ConditionStack* stack) { return stack->state[stack->depth]; }

// With no level open the base serves as its own enclosing level, which keeps the index from
// reaching -1.
int ConditionEnclosing(const ConditionStack* stack) {
  return stack->depth > 0 ? stack->state[stack->depth - 1] : stack->state[0];
}

int ConditionIsEmpty(const ConditionStack* stack) { return stack->depth <= 0; }

int ConditionPush(ConditionStack* stack, int32_t value) {
  // At depth 254 a push still fits, filling state[255], the last element; at 255 the stack is left
  // unchanged.
  if (stack->depth >= CONDITION_LEVELS - 1) {
    Report(MSG_CONDITIONAL_TOO_DEEP, 0, nullptr);
    return 0;
  }
  stack->state[++stack->depth] = value;
  return 1;
}

int ConditionPop(ConditionStack* stack) {
  if (stack->depth <= 0) return 0;
  --stack->depth;
  return 1;
}

// An empty stack also gives 0, so the result alone does not tell it from a popped inactive level.
int32_t ConditionPopValue(ConditionStack* stack) {
  if (stack->depth <= 0) return 0;
  return stack->state[stack->depth--];
}

int ConditionToggle(ConditionStack* stack) {
  if (stack->depth <= 0) return 0;
  stack->state[stack->depth] = stack->state[stack->depth] == 0 ? 1 : 0;
  return 1;
}

int ConditionFinish(ConditionStack** stack) {
  // A pointer that is already null counts as finished and gives 1.
  if (*stack && (*stack)->depth > 0) return 0;
  ConditionFree(stack);
  return 1;
}

void ConditionFree(ConditionStack** stack) {
  if (!stack || !*stack) return;
  CheckedFree(*stack);
  *stack = nullptr;
}

int IfdefDirective(SourceFile* source, ConditionStack* stack, bool ifndef) {
  const bool active = ConditionActiveRegion(stack) != 0;
  char name[DIRECTIVE_NAME_MAX + 1];
  ReadDirectiveName(source, name, DIRECTIVE_NAME_MAX);
  int32_t value = 0;
  // In an inactive region the name is read but not looked up, and 0 is pushed all the same, so
  // that the matching #endif has its own level to pop.
  if (active) {
    const int defined = IsDefined(Ctx().defines, name) != 0;
    value = ifndef ? !defined : defined;
  }
  return ConditionPush(stack, value);
}

// Toggles only under an active enclosing level, so both branches of a
// conditional nested in an inactive block stay inactive. Reads nothing.
int ElseDirective(SourceFile*, ConditionStack* stack) {
  if (ConditionEnclosing(stack) != 0) ConditionToggle(stack);
  return 1;
}

int EndifDirective(SourceFile* source, ConditionStack* stack) {
  if (!ConditionPop(stack)) Report(MSG_ENDIF_WITHOUT_IF, source->line, nullptr);
  SkipToLineEnd(source);
  return 1;
}

}  // namespace qvpp
