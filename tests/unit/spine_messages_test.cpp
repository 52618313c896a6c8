/*
 * Captures stdout around the printing calls to check three behaviours: message texts come from a
 * loaded shared library, a warning is counted and shown with its location, and a printed error
 * ends the process. The tests share the context behind Ctx(), and a library opened here is not
 * closed again, so later tests in the same process still find it.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "api/context.h"
#include "diag/message_numbers.h"
#include "diag/print.h"

namespace qvpp {
namespace {

std::string Printed(uint32_t number, int count, const char* const* inserts, int* result) {
  testing::internal::CaptureStdout();
  *result = PrintMessage(number, count, inserts);
  return testing::internal::GetCapturedStdout();
}

TEST(Messages, TextsComeFromTheLoadedMessageLibraryOnly) {
  int ok = 0;
  // RTLD_NOLOAD only probes for the library, so the failure text is checked just when nothing has
  // loaded it before.
  if (!dlopen("libqvnerr.so", RTLD_NOLOAD | RTLD_NOW)) {
    EXPECT_EQ(Printed(MSG_ABORTED, 0, nullptr, &ok), "FormatMessage error: " + std::to_string(ELIBACC));
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(Ctx().messageModule, nullptr);
  }
#ifdef QVPP_MESSAGE_LIBRARY
  ASSERT_NE(dlopen(QVPP_MESSAGE_LIBRARY, RTLD_NOW), nullptr);
  EXPECT_EQ(Printed(MSG_ABORTED, 0, nullptr, &ok), "Preprocessing aborted\n");
  EXPECT_EQ(ok, 1);
  const char* inserts[3] = {"main.prg", "12", "3"};
  EXPECT_EQ(Printed(MSG_ERROR_AT, 3, inserts, &ok), "main.prg(12) error at column 3:\n");
  EXPECT_EQ(Printed(MSG_PLUGIN_FUNCTION_MISSING, 2, inserts, &ok), "Plug-in function main.prg not found in 12\n");
  EXPECT_EQ(Printed(0x40001234, 0, nullptr, &ok), "FormatMessage error: " + std::to_string(ENOMSG));
  EXPECT_EQ(ok, 0);
#endif
}

TEST(Messages, WarningsAreCountedAndPrintedWithTheirLocation) {
#ifdef QVPP_MESSAGE_LIBRARY
  ASSERT_NE(dlopen(QVPP_MESSAGE_LIBRARY, RTLD_NOW), nullptr);
#endif
  // The counter may already be above zero from earlier tests, so only its growth is compared.
  int before = Ctx().warningCount;
  testing::internal::CaptureStdout();
  PrintWarning(MSG_UNCLOSED_COMMENT, "a.prg", 7, "detail text", 5);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Ctx().warningCount, before + 1);
#ifdef QVPP_MESSAGE_LIBRARY
  // The detail is indented by 8 blanks and the caret by 12, which puts it under the fifth
  // character, matching column 5.
  EXPECT_EQ(out,
            "a.prg(7) warning at column 5:\n"
            "Block comment not closed at the end of the file\n"
            "        detail text\n"
            "            ^\n");
#endif
}

TEST(Messages, FirstPrintedErrorEndsTheProcess) {
  // EXPECT_EXIT runs the block in a child process, so neither the exit nor the cleared error
  // counter reaches the other tests.
  EXPECT_EXIT(
      {
        Ctx().errorCount = 0;
        PrintError1(MSG_PLUGIN_NOT_LOADED, "a.prg", 3, 0, "libx.so");
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace qvpp
