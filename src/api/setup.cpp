// Filling a freshly installed context: the switches, the predefined symbols,
// the include directories of "INCLUDE" and the optional standard header,
// whose definitions stay while its text is discarded.
#include "api/setup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "api/context.h"
#include "api/switches.h"
#include "diag/alloc.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "directives/directives.h"
#include "output/output_file.h"

namespace qvpp {

namespace {

constexpr int VERSION_MAJOR = 1;
constexpr int VERSION_MINOR = 80;
constexpr int VERSION_BUILD = 283;

void DefineSwitches() {
  SwitchReset();
  SwitchDefine(SW_NOERROR, "NOERROR", 1, 0);
  SwitchDefine(SW_ERR, "ERR:", 0, 1);
  SwitchDefine(SW_M, "M", 0, 0);
  SwitchDefine(SW_P, "P", 0, 0);
  SwitchDefine(SW_Q, "Q", 1, 0);
  SwitchDefine(SW_U, "U", 0, 1);
}

void DefinePredefinedSymbols() {
  char product[64];
  char version[16];
  std::snprintf(product, sizeof product, "\"Quorvan (R) %d.%02d.%04d\"", VERSION_MAJOR, VERSION_MINOR,
                VERSION_BUILD);
  std::snprintf(version, sizeof version, "%02d%02d%04d", VERSION_MAJOR, VERSION_MINOR, VERSION_BUILD);
  DefineSymbol("__QUORVAN2__", nullptr);
  DefineSymbol("__QVN__", product);
  DefineSymbol("QVNVER", version);
  DefineSymbol("__WIN32__", nullptr);
}

// "INCLUDE" split at ';'; empty parts are skipped, blanks kept.
void RegisterIncludeDirectories() {
  const char* value = std::getenv("INCLUDE");
  if (!value) return;
  char* copy = CheckedStrDup(value);
  char* part = copy;
  for (char* p = copy;; ++p) {
    const bool last = *p == 0;
    if (*p == ';' || last) {
      *p = 0;
      if (*part) AddIncludeDirectory(part);
      part = p + 1;
    }
    if (last) break;
  }
  CheckedFree(copy);
}

// The header's in-memory output, released (and the context's pointers
// cleared) on every path.
class HeaderOutput {
 public:
  HeaderOutput() : output_(OutputCreate("UNTITLED.PPO")) {
    Ctx().mainOutput = output_.get();
    Ctx().currentOutput = output_.get();
  }
  ~HeaderOutput() {
    Ctx().mainOutput = nullptr;
    Ctx().currentOutput = nullptr;
  }
  HeaderOutput(const HeaderOutput&) = delete;
  HeaderOutput& operator=(const HeaderOutput&) = delete;

 private:
  OutputHolder output_;
};

// Reads the standard header like an #include of the file "UNTITLED". This
// is a recovery point of its own: a fatal error ends the header, not the
// install, and leaves the definitions made before it.
int32_t ReadStandardHeader(const char* name) {
  Context& ctx = Ctx();
  try {
    HeaderOutput output;
    std::snprintf(ctx.currentFileName, sizeof ctx.currentFileName, "%s", "UNTITLED");
    ctx.currentLine = 1;
    IncludeFile(name, ctx.currentFileName, 1);
  } catch (const FatalError& error) {
    ctx.includeDepth = 0;
    ctx.optionDepth = 0;
    return FatalCodeOf(error.number);
  }
  return 0;
}

}  // namespace

int32_t SetUpContext(const char* standardHeader) {
  DefineSwitches();
  DefinePredefinedSymbols();
  RegisterIncludeDirectories();
  return standardHeader ? ReadStandardHeader(standardHeader) : 0;
}

}  // namespace qvpp
