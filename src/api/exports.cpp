// The five exported functions: the only way into the library, and the only
// place where a fatal error is caught.
#include <cstring>

#include "api/context.h"
#include "api/entry.h"
#include "api/setup.h"
#include "api/switches.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "directives/directives.h"
#include "exprscan/extent.h"
#include "input/logical_lines.h"
#include "input/source_file.h"
#include "output/mem_buffer.h"
#include "output/output_file.h"
#include "platform/platform.h"
#include "qvpp18.h"
#include "rules/rule_model.h"
#include "rules/rule_table.h"
#include "translate/line_cache.h"

namespace qvpp {

namespace {

constexpr const char* IN_MEMORY_NAME = "UNTITLED.PPO";

// Holds the context lock for one call; released on every way out.
class ContextLockHolder {
 public:
  // Only a return of 1 counts as holding the lock; after any other, the destructor releases
  // nothing and the entry point gives up with QVPP_RESOURCE_FAILURE.
  ContextLockHolder() : held_(MutexAcquire(Ctx().lock) == 1) {}
  ~ContextLockHolder() {
    if (held_) MutexRelease(Ctx().lock);
  }
  // A copy would release the same lock a second time.
  ContextLockHolder(const ContextLockHolder&) = delete;
  ContextLockHolder& operator=(const ContextLockHolder&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

// The run's output as MainOutput and CurrentOutput; released when the run ends.
class RunOutput {
 public:
  explicit RunOutput(const char* name) {
    Context& ctx = Ctx();
    ctx.mainOutput = ctx.currentOutput = OutputCreate(name);
  }
  ~RunOutput() {
    // Both pointers name one object, so it is freed once, through mainOutput; currentOutput is
    // only cleared, so that it does not dangle after the run.
    Context& ctx = Ctx();
    OutputFree(&ctx.mainOutput);
    ctx.currentOutput = nullptr;
  }
  RunOutput(const RunOutput&) = delete;
  RunOutput& operator=(const RunOutput&) = delete;
  OutputFile* get() const { return Ctx().mainOutput; }
};

// A run starts with no indentation left over from an earlier one.
void StartRun() { ClearIndentation(); }

// What a failed run leaves behind besides its definitions: nothing.
int32_t FailRun(uint32_t number) {
  Context& ctx = Ctx();
  // An error thrown inside nested #includes can leave the depth above 0, and ProcessSource flushes
  // the output only at depth 0, so a stale value would carry over into the next run.
  ctx.includeDepth = 0;
  ctx.optionDepth = 0;
  ClearIndentation();
  return FatalCodeOf(number);
}

// Cuts a name that does not fit and terminates it in every case: with size 256, a name of 300
// characters keeps its first 255. size must be at least 1, since size - 1 would wrap at 0.
void CopyName(char* dest, const char* src, size_t size) {
  size_t n = std::strlen(src);
  if (n > size - 1) n = size - 1;
  std::memcpy(dest, src, n);
  dest[n] = '\0';
}

}  // namespace

}  // namespace qvpp

using namespace qvpp;

extern "C" {

QVPP_API int QVPP_CALL PreProcessFile(const char* sourceName, const char* outputName) {
  if (!sourceName) return QVPP_SOURCE_NOT_LOADED;
  try {
    // The source is loaded before the lock is taken, so a missing file gives
    // QVPP_SOURCE_NOT_LOADED even when the library is not installed.
    SourceHolder source(SourceFromFile(sourceName));
    if (!SourceOpen(source.get())) return QVPP_SOURCE_NOT_LOADED;
    ContextLockHolder lock;
    if (!lock.held()) return QVPP_RESOURCE_FAILURE;
    // This try lies inside the lock's scope: a fatal error first unwinds RunOutput, then FailRun
    // resets the shared state while the lock is still held.
    try {
      StartRun();
      Context& ctx = Ctx();
      RunOutput output(outputName ? outputName : IN_MEMORY_NAME);
      if (outputName) {
        OutputEnableSpooling(output.get());
        SwitchDefine(SW_P, "P", 1, 0);
        CopyName(ctx.currentFileName, sourceName, sizeof ctx.currentFileName);
        ctx.currentLine = source.get()->line;
      }
      ProcessSource(source.get());
      source.reset();
      if (outputName) OutputWriteFile(output.get());
      return QVPP_OK;
    } catch (const FatalError& e) {
      return FailRun(e.number);
    }
  } catch (...) {
    return QVPP_RESOURCE_FAILURE;  // nothing may cross the C boundary
  }
}

QVPP_API int QVPP_CALL PreProcessLine(const char* text, char* result, unsigned int size) {
  if (!text || (!result && size != 0)) return QVPP_RESOURCE_FAILURE;
  try {
    SourceHolder source(SourceFromText(text, 0));
    ContextLockHolder lock;
    if (!lock.held()) return QVPP_RESOURCE_FAILURE;
    try {
      StartRun();
      RunOutput output(IN_MEMORY_NAME);
      ProcessSource(source.get());
      source.reset();
      if (size > 0) {
        const MemBuffer* t = output.get()->text;
        // One byte is kept for the terminator: with size 8, a text of 20 bytes is cut to 7 and
        // result[7] is zero, while a text of 3 is copied whole. A failed run never gets here and
        // leaves result untouched.
        uint32_t n = t->length < size - 1 ? t->length : size - 1;
        std::memcpy(result, t->data, n);
        result[n] = '\0';
      }
      return QVPP_OK;
    } catch (const FatalError& e) {
      return FailRun(e.number);
    }
  } catch (...) {
    return QVPP_RESOURCE_FAILURE;
  }
}

QVPP_API int QVPP_CALL PreProcessorInstall(const char* standardHeader) {
  Context& ctx = Ctx();
  if (ctx.lock) return QVPP_RESOURCE_FAILURE;
  // The mutex comes back already owned, which is why the function releases it at the end without
  // having acquired it.
  ctx.lock = MutexCreateOwned();
  if (!ctx.lock) return QVPP_RESOURCE_FAILURE;
  int32_t result = QVPP_OK;
  try {
    ctx.defines = RuleTableCreate();
    ctx.translates = RuleTableCreate();
    ctx.commands = RuleTableCreate();
    ctx.optionDepth = 0;
    ClearIndentation();
    result = SetUpContext(standardHeader);
  } catch (const FatalError& e) {
    result = FailRun(e.number);
  } catch (...) {
    result = QVPP_RESOURCE_FAILURE;
  }
  // Reached after a failed setup too: the lock stays in the context, so another install is refused
  // until PreProcessorUninstall has run.
  MutexRelease(ctx.lock);
  return result;
}

QVPP_API int QVPP_CALL PreProcessorUninstall(void) {
  Context& ctx = Ctx();
  try {
    RuleTableRelease(&ctx.commands);
    RuleTableRelease(&ctx.translates);
    RuleTableRelease(&ctx.defines);
    ReleaseIncludeDirectories();
    ReleaseExprScanner();
    ReleaseCaptureSpare();
    LineCacheRelease(&ctx.lineCache);
  } catch (...) {
  }
  // Done even when a release above threw, because a lock left in place would make the next install
  // fail.
  if (ctx.lock) {
    MutexClose(ctx.lock);
    ctx.lock = nullptr;
  }
  return QVPP_OK;
}

// Code 7, for example, becomes 4007.
QVPP_API unsigned int QVPP_CALL PPRC2QVN(unsigned int code) { return code == 0 ? 0u : code + 4000u; }

}  // extern "C"
