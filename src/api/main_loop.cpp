#include "api/context.h"
#include "api/entry.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "directives/condition_stack.h"
#include "input/logical_lines.h"
#include "input/source_file.h"
#include "output/output_file.h"

namespace qvpp {

namespace {
constexpr uint32_t LINE_END_TOKEN_SIZE = 1024;
}  // namespace

int ProcessSource(SourceFile* source) {
  ConditionHolder conditions(ConditionCreate());
  char scratch[LINE_END_TOKEN_SIZE];
  while (SkipToStatement(source, SKIP_STATEMENT, true)) {
    int c = SourcePeek(source);
    if (c == '#') {
      DispatchDirective(source, conditions.get());
    } else if (c == '\n') {
      // Every source line end, blank and comment-only lines included, ends one output line.
      OutPutChar('\n');
      ClearIndentation();
      ReadToken(source, scratch, sizeof scratch, SKIP_STATEMENT);
    } else {
      TranslateLine(source, conditions.get());
    }
  }
  if (!ConditionIsEmpty(conditions.get())) Report(MSG_CONDITIONAL_OPEN, source->line, nullptr);
  return 1;
}

}  // namespace qvpp
