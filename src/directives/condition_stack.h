// Conditional compilation state of one source.
#pragma once
#include <cstdint>

namespace qvpp {

struct SourceFile;

constexpr int CONDITION_LEVELS = 256;  // state[0] is the base; 255 open levels at most

struct ConditionStack {
  int32_t state[CONDITION_LEVELS];  // state[0] = 1; a level is active when not 0
  int32_t depth;                    // open levels
};

ConditionStack* ConditionCreate();
int ConditionCurrent(const ConditionStack* stack);
int ConditionEnclosing(const ConditionStack* stack);
int ConditionIsEmpty(const ConditionStack* stack);
// Active region: current and enclosing both not 0.
inline int ConditionActiveRegion(const ConditionStack* s) {
  return ConditionCurrent(s) != 0 && ConditionEnclosing(s) != 0;
}
int ConditionPush(ConditionStack* stack, int32_t value);
int ConditionPop(ConditionStack* stack);
int32_t ConditionPopValue(ConditionStack* stack);
int ConditionToggle(ConditionStack* stack);
// Releases the stack and returns 1 when no level is open; 0 (kept) otherwise.
int ConditionFinish(ConditionStack** stack);
void ConditionFree(ConditionStack** stack);

// Directive handlers.
int IfdefDirective(SourceFile* source, ConditionStack* stack, bool ifndef);
int ElseDirective(SourceFile* source, ConditionStack* stack);
int EndifDirective(SourceFile* source, ConditionStack* stack);
int IfDirective(SourceFile* source, ConditionStack* stack);

// Owner that releases a stack on every path.
class ConditionHolder {
 public:
  explicit ConditionHolder(ConditionStack* s) : s_(s) {}
  ~ConditionHolder() { ConditionFree(&s_); }
  ConditionHolder(const ConditionHolder&) = delete;
  ConditionHolder& operator=(const ConditionHolder&) = delete;
  ConditionStack* get() const { return s_; }

 private:
  ConditionStack* s_;
};

}  // namespace qvpp
