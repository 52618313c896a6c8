#include "api/context.h"
#include "api/entry.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "directives/condition_stack.h"
#include "input/logical_lines.h"
#include "input/source_file.h"
#include "output/output_file.h"

namespace qvpp {

int ProcessSource(SourceFile* source) {
  ConditionHolder conditions(ConditionCreate());
  while (SkipToStatement(source, SKIP_STATEMENT, true)) {
    int c = SourcePeek(source);
    if (c == '#') {
      DispatchDirective(source, conditions.get());
    } else if (c == '\n') {
      // Every source line end, blank and comment-only lines included, ends one output line.
      OutPutChar('\n');
      ClearIndentation();
      SourceGetChar(source);  // the line feed, as a token
      // Empty lines right after it take the same path one by one: take the
      // visible run of them at once.
      const char* run = source->pos;
      while (run < source->end && *run == '\n') ++run;
      if (const auto feeds = static_cast<uint32_t>(run - source->pos)) {
        OutPutChars(source->pos, feeds);
        source->pos += feeds;
        source->line += static_cast<int32_t>(feeds);
      }
    } else {
      TranslateLine(source, conditions.get());
    }
    // Between two statements of the main source nobody holds a position in
    // the output (an included file's loop may run inside a directive that does).
    if (Ctx().includeDepth == 0) OutputFlushIfFull(Ctx().currentOutput);
    // Nor in this source, whose loop this is.
    SourceDropBehind(source);
  }
  if (!ConditionIsEmpty(conditions.get())) Report(MSG_CONDITIONAL_OPEN, source->line, nullptr);
  return 1;
}

}  // namespace qvpp
