// The run's preprocessed text, collected in memory and written in one piece.
#pragma once
#include <cstdint>
#include <cstdio>

namespace qvpp {

struct MemBuffer;

struct OutputFile {
  char name[256];   // output file name; "UNTITLED.PPO" for in-memory outputs
  FILE* stream;     // open only while OutputWriteFile runs
  MemBuffer* text;  // the collected output, no terminating NUL
  char* path;       // the full name the file is written to (name may be cut); null without a name
};

OutputFile* OutputCreate(const char* name);
void OutputPutChar(OutputFile* output, int c);
void OutputPutText(OutputFile* output, const char* text);
int OutputTrimBlankLines(OutputFile* output);
// Writes the text to the file in one piece: every write and the close are
// checked, and a failure (MSG_OUTPUT_NOT_CREATED) leaves any previous file intact.
void OutputWriteFile(OutputFile* output);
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
