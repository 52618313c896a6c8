#include "output/output_file.h"

#include <cstring>

#include "api/context.h"
#include "diag/alloc.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "output/mem_buffer.h"
#include "platform/platform.h"

namespace qvpp {

namespace {
constexpr uint32_t OUTPUT_STEP = 65536;
}  // namespace

OutputFile* OutputCreate(const char* name) {
  auto* o = static_cast<OutputFile*>(CheckedAllocZero(1, sizeof(OutputFile)));
  if (name) {
    size_t n = std::strlen(name);
    if (n > sizeof o->name - 1) n = sizeof o->name - 1;
    std::memcpy(o->name, name, n);
    o->name[n] = '\0';
    o->path = CheckedStrDup(name);
  }
  o->text = MemBufferCreate(OUTPUT_STEP);
  return o;
}

void OutputPutChar(OutputFile* output, int c) {
  if (output) MemBufferAppendChar(output->text, c);
}

void OutputPutText(OutputFile* output, const char* text) {
  if (output && text) MemBufferAppend(output->text, text, static_cast<uint32_t>(std::strlen(text)));
}

int OutputTrimBlankLines(OutputFile* output) {
  MemBuffer* t = output->text;
  uint32_t count = 0;
  while (count < t->length && t->data[t->length - 1 - count] == '\n') ++count;
  if (count >= 2) t->length -= count - 1;
  return static_cast<int>(count);
}

namespace {

const char* TargetOf(const OutputFile* output) { return output->path ? output->path : output->name; }

// Closes the temporary: with ok, it takes the target's place. 1 when it did.
int CloseTemporary(OutputFile* output, int ok) {
  int done = ReplacementCommit(output->stream, TargetOf(output), output->work, ok);
  output->stream = nullptr;
  CheckedFree(output->work);
  output->work = nullptr;
  return done;
}

}  // namespace

void OutputEnableSpooling(OutputFile* output) {
  if (output && output->path && output->spool == OS_HOLD) output->spool = OS_READY;
}

void OutputFlush(OutputFile* output) {
  if (!output || output->spool == OS_HOLD) return;
  MemBuffer* t = output->text;
  // Text is only appended or loses line feeds at its end between two calls,
  // so a start known to be line feeds stays so and is not scanned again.
  const uint32_t feeds = output->feeds < t->length ? output->feeds : t->length;
  uint32_t n = t->length;
  while (n > feeds && t->data[n - 1] == '\n') --n;
  if (n == feeds) {
    output->feeds = t->length;
    return;
  }
  if (output->spool == OS_READY) {
    const char* target = TargetOf(output);
    auto workSize = ReplacementWorkSize(static_cast<uint32_t>(std::strlen(target)));
    output->work = static_cast<char*>(CheckedAlloc(workSize));
    output->stream = ReplacementOpenTemporary(target, output->work, workSize);
    if (!output->stream) {
      // Held whole, to be written at the end exactly as if never spooled.
      CheckedFree(output->work);
      output->work = nullptr;
      output->spool = OS_HOLD;
      return;
    }
    output->spool = OS_SPOOLING;
  }
  if (output->spool == OS_SPOOLING && std::fwrite(t->data, 1, n, output->stream) != n) {
    CloseTemporary(output, 0);
    output->spool = OS_FAILED;
  }
  // After a failure the text is of no further use: the run cannot write its file.
  std::memmove(t->data, t->data + n, t->length - n);
  t->length -= n;
  output->feeds = t->length;
}

void OutputWriteFile(OutputFile* output) {
  int written = 0;
  if (output->spool == OS_SPOOLING) {
    const MemBuffer* t = output->text;
    int ok = std::fwrite(t->data, 1, t->length, output->stream) == t->length;
    written = CloseTemporary(output, ok);
    output->spool = OS_HOLD;
  } else if (output->spool != OS_FAILED) {
    const char* target = TargetOf(output);
    auto workSize = ReplacementWorkSize(static_cast<uint32_t>(std::strlen(target)));
    char* work = static_cast<char*>(CheckedAlloc(workSize));
    output->stream = ReplacementOpen(target, work, workSize);
    if (output->stream) {
      const MemBuffer* t = output->text;
      int ok = std::fwrite(t->data, 1, t->length, output->stream) == t->length;
      written = ReplacementCommit(output->stream, target, work, ok);
      output->stream = nullptr;
    }
    CheckedFree(work);
  }
  if (!written) Report(MSG_OUTPUT_NOT_CREATED, 0, output->name);
}

void OutputFree(OutputFile** output) {
  if (!output || !*output) return;
  OutputFile* o = *output;
  // A run that did not finish leaves no file: its temporary goes.
  if (o->work) CloseTemporary(o, 0);
  if (o->stream) std::fclose(o->stream);
  MemBufferFree(&o->text);
  CheckedFree(o->path);
  CheckedFree(o);
  *output = nullptr;
}

void OutPutChar(int c) { OutputPutChar(Ctx().currentOutput, c); }

void OutPutText(const char* text) { OutputPutText(Ctx().currentOutput, text); }

void OutPutChars(const char* text, uint32_t count) {
  if (OutputFile* output = Ctx().currentOutput) MemBufferAppend(output->text, text, count);
}

}  // namespace qvpp
