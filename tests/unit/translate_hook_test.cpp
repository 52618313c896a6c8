// The plug-in hook as the driver calls it: every statement line, before the
// conditional state is consulted; answer 1 replaces, 2 writes as is.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/context.h"
#include "qvpp18.h"

namespace {

struct HookLog {
  std::vector<std::string> offered;
  std::string longText;
};
HookLog* gLog = nullptr;  // the log of the running test

}  // namespace

extern "C" int TranslateHookTestHook(const char* text, const char** replacement) {
  const std::string line = text;
  gLog->offered.push_back(line);
  if (line == "a") {
    *replacement = "R + 1";
    return 1;
  }
  if (line == "b := 1") {
    *replacement = "RAW R";
    return 2;
  }
  if (line == "long") {
    *replacement = gLog->longText.c_str();
    return 1;
  }
  if (line == "silent") return 1;  // no text: the line stays
  *replacement = "ignored";
  return 7;
}

namespace qvpp {
namespace {

class Hook : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PreProcessorInstall(nullptr), 0);
    gLog = &log_;
    Ctx().lineHook = TranslateHookTestHook;
  }
  void TearDown() override {
    Ctx().lineHook = nullptr;
    gLog = nullptr;
    PreProcessorUninstall();
  }
  std::string Run(const char* text) {
    out_.assign(40000, '\0');
    EXPECT_EQ(PreProcessLine(text, out_.data(), static_cast<unsigned>(out_.size())), 0);
    return out_.c_str();
  }
  HookLog log_;
  std::string out_;
};

TEST_F(Hook, AnswersDecideWhatIsTranslated) {
  const std::string out = Run("#define R 7\na\n  b := 1\nsilent\nR\n#ifdef NOPE\nR + 2\n#endif\n");
  EXPECT_EQ(out, "\n7 + 1\n  RAW R\nsilent\n7\n\n\n\n");
  EXPECT_EQ(log_.offered, (std::vector<std::string>{"a", "b := 1", "silent", "R", "R + 2"}));
}

TEST_F(Hook, ReplacementIsCutToALine) {
  for (int i = 0; i < 15000; ++i) log_.longText += "q ";
  const std::string out = Run("long\n");
  EXPECT_EQ(out, log_.longText.substr(0, 20479) + "\n");
}

}  // namespace
}  // namespace qvpp
