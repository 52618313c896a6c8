// Inputs the fuzzers turned up where the extent finders' shortcuts (the
// shortening of a text that does not parse, the scanner's look at a run of
// path characters) once went wrong or took quadratic time. The expectations
// are those of the plain algorithm: one parse per shorter prefix, one token
// at a time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exprscan/extent.h"
#include "qvpp18.h"

namespace {

std::string Repeat(const std::string& piece, int times, const std::string& separator) {
  std::string out;
  for (int i = 0; i < times; ++i) out += (i ? separator : "") + piece;
  return out;
}

std::string Measure(int (*find)(const char*, char*, uint32_t, uint32_t*), const std::string& text) {
  std::vector<char> out(20481);
  uint32_t count = 0;
  find(text.c_str(), out.data(), 20480, &count);
  return std::string(out.data(), count);
}

TEST(ReliabilityExtent, ShortcutsAgreeWithThePlainAlgorithm) {
  ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  const std::string head = "x := " + Repeat("ab", 400, " + ");
  const std::string run = Repeat("a", 2000, "*");
  struct Case {
    std::string text;
    std::string element;     // FindListElementEnd
    std::string expression;  // FindExpressionEnd, when not empty
  };
  const Case cases[] = {
      // Shortened texts: an unclosed group ahead of the end, a ";" inside.
      {"S/=S/= ", "S/=S", ""},
      {"b := { 1, ; ` / /con", "b", ""},
      {"s ^={|| ^=  []", "s", ""},
      {"x := PAI/(f(1, ,2)r\")", "x := PAI", ""},
      {"b := {!1.oi nm" + std::string(60, 'I') + "t]aft;r  e ", "b", ""},
      {head + " + (" + Repeat("ab", 300, " + "), head, ""},
      // Runs of path characters: a path only with a backslash after the run.
      {"x := " + run, "x := " + run, "x := " + run},
      {"x := a*b*c\\d + 1", "x := a*b*c\\d + 1", "x := a*b*c\\d + 1"},
      {"x := a*b*c \\d", "x := a*b*c", "x := a*b*c"},
      {"x := 2*3.5?*y C:\\*.DBF", "x := 2*3.5?*y", "x := 2*3.5?*y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 60));
    EXPECT_EQ(Measure(qvpp::FindListElementEnd, c.text), c.element);
    if (!c.expression.empty()) {
      EXPECT_EQ(Measure(qvpp::FindExpressionEnd, c.text), c.expression);
    }
  }
  PreProcessorUninstall();
}

}  // namespace
