/*
 * Counts a report in the context, then lets switch NOERROR decide whether it is printed under the
 * current file name. With the switch off, Report can return to its caller, whereas ReportFatal
 * prints and still throws.
 */
#include "diag/report.h"

#include <cstdio>

#include "api/context.h"
#include "api/switches.h"
#include "diag/print.h"

namespace qvpp {

namespace {
bool NoError() { return SwitchGet(SW_NOERROR) != 0; }
}  // namespace

void Report(uint32_t number, int32_t line, const char* detail) {
  ++Ctx().reportsMade;
  // Thrown before any printing, so only the number survives; line and detail are lost.
  if (NoError()) throw FatalError{number};
  std::fflush(stdout);
  PrintError(number, Ctx().currentFileName, line, detail, 0);
}

void ReportFatal(uint32_t number, int32_t line, const char* detail) {
  ++Ctx().reportsMade;
  if (!NoError()) {
    std::fputc('\n', stdout);
    PrintError(number, Ctx().currentFileName, line, detail, 0);
    std::fputc('\n', stdout);
  }
  throw FatalError{number};
}

void ReportWarning(uint32_t number, int32_t line, const char* detail) {
  ++Ctx().reportsMade;
  if (NoError()) return;
  std::fflush(stdout);
  PrintWarning(number, Ctx().currentFileName, line, detail, 0);
}

}  // namespace qvpp
