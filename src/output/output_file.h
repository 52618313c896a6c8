// The run's preprocessed text. It is collected in memory; an output bound for
// a regular file may pass finished text on to the file's temporary during the
// run (OutputFlush), so that a long output is never held whole. The file
// itself takes the text only when the run has succeeded.
#pragma once
#include <cstdint>
#include <cstdio>

#include "output/mem_buffer.h"

namespace qvpp {

enum : uint8_t {
  OS_HOLD = 0,     // the text stays in memory until OutputWriteFile
  OS_READY = 1,    // may pass text on to a temporary; none opened yet
  OS_SPOOLING = 2, // stream is the open temporary, work its name
  OS_FAILED = 3,   // a write to the temporary failed; the run's file cannot be written
};

struct OutputFile {
  char name[256];   // output file name; "UNTITLED.PPO" for in-memory outputs
  FILE* stream;     // the temporary while spooling; else open only while OutputWriteFile runs
  MemBuffer* text;  // the output not yet passed to the file, no terminating NUL
  char* path;       // the full name the file is written to (name may be cut); null without a name
  char* work;       // name of the temporary while spooling, else null
  uint8_t spool;    // OS_HOLD, OS_READY, OS_SPOOLING or OS_FAILED
  uint32_t feeds;   // bytes at the start of text known to be line feeds (spooling scans)
};

#ifndef QVPP_OUTPUT_FLUSH_AT
#define QVPP_OUTPUT_FLUSH_AT 49152
#endif
// Text collected before OutputFlush passes any of it on.
constexpr uint32_t OUTPUT_FLUSH_AT = QVPP_OUTPUT_FLUSH_AT;

OutputFile* OutputCreate(const char* name);
void OutputPutChar(OutputFile* output, int c);
void OutputPutText(OutputFile* output, const char* text);
int OutputTrimBlankLines(OutputFile* output);
// Writes the text to the file: every write and the close are checked, and a
// failure (MSG_OUTPUT_NOT_CREATED) leaves any previous file intact.
void OutputWriteFile(OutputFile* output);
// Lets a named output pass its text to the file's temporary before the end of
// the run (devices and pipes still receive it only at the end).
void OutputEnableSpooling(OutputFile* output);
// Passes the text collected so far, up to its last byte that is not a line
// feed, to the temporary. Only where no one holds a position in the text:
// afterwards text->length counts only what is left. Line feeds at the end stay,
// so OutputTrimBlankLines sees them all. A temporary that cannot be created
// leaves the output held in memory; a failed write is reported by
// OutputWriteFile, as a failure at the end would have been.
void OutputFlush(OutputFile* output);
inline void OutputFlushIfFull(OutputFile* output) {
  if (output && output->spool != OS_HOLD && output->text->length >= OUTPUT_FLUSH_AT) OutputFlush(output);
}
void OutputFree(OutputFile** output);

// Shorthands on the context's CurrentOutput.
void OutPutChar(int c);
void OutPutText(const char* text);
void OutPutChars(const char* text, uint32_t count);

// Owner that releases an output on every path.
class OutputHolder {
 public:
  explicit OutputHolder(OutputFile* o = nullptr) : o_(o) {}
  ~OutputHolder() { OutputFree(&o_); }
  OutputHolder(const OutputHolder&) = delete;
  OutputHolder& operator=(const OutputHolder&) = delete;
  OutputFile* get() const { return o_; }

 private:
  OutputFile* o_;
};

}  // namespace qvpp
