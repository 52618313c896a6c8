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

// Installs a fresh context, reading `header` (may be empty) as a standard
// header file. Returns the install code.
int Reinstall(const std::string& header);

}  // namespace fuzz
