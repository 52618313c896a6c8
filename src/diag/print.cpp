/*
 * Turns message numbers into text on the standard streams and keeps the error and warning counts
 * in the context. The error, warning and fatal printers first raise their counter, then go through
 * PrintFramed, which prints a location message and the message proper by way of PrintMessage and
 * PrintTo. Errors then pass CheckErrorLimit, which may end the process; a warning just returns,
 * and a fatal error exits.
 */
#include "diag/print.h"

#include <cstdio>
#include <cstdlib>

#include "api/context.h"
#include "diag/message_numbers.h"
#include "platform/platform.h"

namespace qvpp {

namespace {

constexpr uint32_t MESSAGE_BUFFER_SIZE = 5281;
constexpr int MAX_INSERTS = 9;
// File shown when a printer is given none; nothing in this library names one.
constexpr const char* DEFAULT_FILE_NAME = "";

int PrintTo(FILE* out, uint32_t number, int count, const char* const* inserts) {
  Context& ctx = Ctx();
  // Looked up on first use and kept in the context; while the lookup yields null, the next message
  // tries again.
  if (!ctx.messageModule) ctx.messageModule = MessageModuleLookup();
  // Without an insert array the count drops to 0, so the formatter is not told of inserts that do
  // not exist.
  if (count < 0 || !inserts) count = 0;
  if (count > MAX_INSERTS) count = MAX_INSERTS;
  char text[MESSAGE_BUFFER_SIZE];
  uint32_t error = 0;
  uint32_t length = MessageFormat(ctx.messageModule, number, inserts, count, text, sizeof text, &error);
  if (length == 0) {
    std::printf("FormatMessage error: %d", static_cast<int>(error));
    return 0;
  }
  if (length > MESSAGE_BUFFER_SIZE - 1) return 1;
  // Trailing line ends of whatever form become one '\n': "abc\r\n" has length 5, keeps 3 and gets
  // a single line feed. A text without one gets none, so later output continues on its line.
  uint32_t kept = length;
  while (kept > 0 && (text[kept - 1] == '\r' || text[kept - 1] == '\n')) --kept;
  std::fwrite(text, 1, kept, out);
  if (kept != length) std::fputc('\n', out);
  return 1;
}

// The location line, the message, and for printers with a detail its detail and caret lines.
void PrintFramed(uint32_t frame, uint32_t number, const char* file, int32_t line, int column, int count,
                 const char* const* inserts, bool withDetail, const char* detail) {
  char lineText[16];
  char columnText[16];
  std::snprintf(lineText, sizeof lineText, "%d", static_cast<int>(line));
  std::snprintf(columnText, sizeof columnText, "%d", column);
  const char* location[3] = {file ? file : DEFAULT_FILE_NAME, lineText, columnText};
  PrintMessage(frame, 3, location);
  PrintMessage(number, count, inserts);
  if (withDetail) {
    if (detail) std::printf("        %s\n", detail);
    // The caret is right-aligned in a field after the same eight blanks as the detail: column 5
    // puts it under the fifth character, and column 85 wraps to the same place.
    if (column != 0) std::printf("        %*s\n", column % 80, "^");
    std::fflush(stdout);
  }
}

void CheckErrorLimit() {
  Context& ctx = Ctx();
  // The limit itself is still allowed: with a limit of 10, a count of 10 returns and 11 exits with
  // status 11.
  if (ctx.errorCount > ctx.errorLimit) {
    PrintMessageErr(MSG_TOO_MANY_ERRORS, 0, nullptr);
    std::exit(ctx.errorCount);
  }
  std::fflush(stdout);
}

}  // namespace

int PrintMessage(uint32_t number, int count, const char* const* inserts) {
  return PrintTo(stdout, number, count, inserts);
}

int PrintMessageErr(uint32_t number, int count, const char* const* inserts) {
  int result = PrintTo(stderr, number, count, inserts);
  std::fflush(stdout);
  return result;
}

void PrintError(uint32_t number, const char* file, int32_t line, const char* detail, int column) {
  ++Ctx().errorCount;
  PrintFramed(MSG_ERROR_AT, number, file, line, column, 0, nullptr, true, detail);
  CheckErrorLimit();
}

void PrintError1(uint32_t number, const char* file, int32_t line, int column, const char* insert1) {
  ++Ctx().errorCount;
  const char* inserts[1] = {insert1 ? insert1 : ""};
  PrintFramed(MSG_ERROR_AT, number, file, line, column, 1, inserts, false, nullptr);
  CheckErrorLimit();
}

void PrintError2(uint32_t number, const char* file, int32_t line, int column, const char* insert1,
                 const char* insert2) {
  ++Ctx().errorCount;
  const char* inserts[2] = {insert1 ? insert1 : "", insert2 ? insert2 : ""};
  PrintFramed(MSG_ERROR_AT, number, file, line, column, 2, inserts, false, nullptr);
  CheckErrorLimit();
}

void PrintWarning(uint32_t number, const char* file, int32_t line, const char* detail, int column) {
  ++Ctx().warningCount;
  PrintFramed(MSG_WARNING_AT, number, file, line, column, 0, nullptr, true, detail);
}

void PrintFatal(uint32_t number, const char* file, int32_t line, const char* detail, int column) {
  // Counted before printing, so the exit status below includes this error.
  ++Ctx().errorCount;
  PrintFramed(MSG_FATAL_AT, number, file, line, column, 0, nullptr, true, detail);
  PrintMessage(MSG_ABORTED, 0, nullptr);
  std::fflush(stdout);
  std::exit(Ctx().errorCount);
}

}  // namespace qvpp
