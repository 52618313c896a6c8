// Pieces shared by the fuzz targets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Once per process: printed diagnostics never end the process, and no
// library named by an input is ever loaded (see harness.cpp).
void Prepare();

// An oracle that does not hold is a crash for the fuzzer.
void Check(bool condition, const char* what);

// A private directory under TMPDIR, made on first use.
const std::string& PrivateDir();
void WriteFile(const std::string& path, const char* data, size_t size);
// Content of a file, or false when it cannot be read.
bool ReadFile(const std::string& path, std::string* content);

// Runs PreProcessLine into a heap buffer of exactly `size` bytes (so an
// overrun is caught) and checks the terminator contract. Returns the code.
int RunLine(const char* text, unsigned size, std::string* result);

// What a run produced (codes, result texts, output files), for the replay
// driver, which compares it between builds. Fuzzing sets no recorder, and
// recording is then a no-op.
using Recorder = void (*)(const char* tag, const void* data, size_t size);
void SetRecorder(Recorder recorder);
void Record(const char* tag, const void* data, size_t size);
void Record(const char* tag, const std::string& text);
void RecordCode(const char* tag, int code);

// Installs a fresh context, reading `header` (may be empty) as a standard
// header file. Returns the install code.
int Reinstall(const std::string& header);

}  // namespace fuzz
