// The three operations that lower rooms call upwards by design: an #include
// runs the main loop again, a directive left by a command result goes back to
// the dispatcher, and #if uses the define stage.
#pragma once
#include <cstdint>

namespace qvpp {

struct SourceFile;
struct ConditionStack;
struct RuleTable;

// Main loop over the statements of one source.
int ProcessSource(SourceFile* source);
// Directive dispatcher; the source is positioned on the '#'.
int DispatchDirective(SourceFile* source, ConditionStack* stack);
// Translation driver for one ordinary statement line.
void TranslateLine(SourceFile* source, ConditionStack* stack);
// One token stage (define or translate) over input into output.
int ApplyTokenRules(const char* input, char* output, uint32_t capacity, RuleTable* table, int wordsOnly);
int ApplyCommandRules(const char* input, char* output, uint32_t capacity);

}  // namespace qvpp
