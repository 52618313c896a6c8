// The PPPLUGIN pragma with the example plug-in of examples/plugin.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <string>

#include "api/context.h"
#include "qvpp18.h"

#ifdef QVPP_EXAMPLE_HOOK

namespace qvpp {
namespace {

class PluginRun : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(PreProcessorInstall(nullptr), 0); }
  // The hook outlives uninstall; keep it from reaching other tests.
  void TearDown() override {
    PreProcessorUninstall();
    Ctx().lineHook = nullptr;
  }
  static std::string Preprocess(const std::string& text) {
    static char buffer[4096];
    const int code = PreProcessLine(text.c_str(), buffer, sizeof buffer);
    return code == 0 ? std::string(buffer) : "code " + std::to_string(code);
  }
};

TEST_F(PluginRun, HookReplacesOrWritesStatements) {
  const std::string source = std::string("#pragma ppPlugin ( \"") + QVPP_EXAMPLE_HOOK +
                             "\" , \"Hook\" )\n"
                             "#command ? <x> => QOut( <x> )\n"
                             "#define ONE 1\n"
                             "echo ONE\n"         // replaced, then translated
                             "  RAW x := ONE\n"   // written as it stands
                             "y := ONE\n";        // not the hook's
  EXPECT_EQ(Preprocess(source), "\n\n\nQOut( 1 )\n  x := ONE\ny := 1\n");
  EXPECT_NE(Ctx().lineHook, nullptr);
}

// A plug-in that cannot be installed is a printed error, and the first
// printed error ends the process.
TEST_F(PluginRun, BrokenPluginPragmaEndsTheProcess) {
  const std::string lib = QVPP_EXAMPLE_HOOK;
  const std::string pragmas[] = {
      "#pragma PPPLUGIN(" + lib + ", Hook)\n",                 // names without quotes
      "#pragma PPPLUGIN(\"" + lib + "\", \"Hook\"\n",          // no closing parenthesis
      "#pragma PPPLUGIN(\"" + lib + ".missing\", \"Hook\")\n",  // no such library
      "#pragma PPPLUGIN(\"" + lib + "\", \"NoSuchHook\")\n",   // no such function
  };
  const auto failed = [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; };
  for (const std::string& pragma : pragmas) {
    EXPECT_EXIT(Preprocess(pragma), failed, "") << pragma;
    EXPECT_EQ(Ctx().lineHook, nullptr);
  }
}

}  // namespace
}  // namespace qvpp

#endif
