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

void OutputWriteFile(OutputFile* output) {
  const char* target = output->path ? output->path : output->name;
  auto workSize = ReplacementWorkSize(static_cast<uint32_t>(std::strlen(target)));
  char* work = static_cast<char*>(CheckedAlloc(workSize));
  output->stream = ReplacementOpen(target, work, workSize);
  int written = 0;
  if (output->stream) {
    const MemBuffer* t = output->text;
    int ok = std::fwrite(t->data, 1, t->length, output->stream) == t->length;
    written = ReplacementCommit(output->stream, target, work, ok);
    output->stream = nullptr;
  }
  CheckedFree(work);
  if (!written) Report(MSG_OUTPUT_NOT_CREATED, 0, output->name);
}

void OutputFree(OutputFile** output) {
  if (!output || !*output) return;
  OutputFile* o = *output;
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
