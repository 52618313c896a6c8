// Handlers of the directive processor.
#pragma once
#include <cstdint>

namespace qvpp {

struct SourceFile;

// Names read by #define, #undef, #ifdef and #ifndef are cut to this length.
constexpr uint32_t DIRECTIVE_NAME_MAX = 128;

// Directive lookup: code 1-17 of the directive table, 0 if none.
int LookupDirective(const char* word);

// ReadToken in identifier mode that never consumes the line end: a lone line
// feed is stepped back over and gives an empty buffer; a string left open at
// the end of the line keeps its text and gives its line feed back. Returns
// ReadToken's result (0 at the line end).
int ReadLineToken(SourceFile* source, char* buffer, uint32_t size);

int DefineDirective(SourceFile* source);
int UndefDirective(SourceFile* source);
// Stores a predefined symbol (value may be null): no output, no warning.
int DefineSymbol(const char* name, const char* value);

int IncludeFile(const char* name, const char* parent, int32_t line);
void AddIncludeDirectory(const char* path);
void ReleaseIncludeDirectories();

int LineDirective(SourceFile* source);
int PragmaDirective(SourceFile* source);
int ErrorDirective(SourceFile* source);
int StdoutDirective(SourceFile* source);
int ProcreqDirective(const char* name, const char* parent, int32_t line);
int LoadPlugin(const char* library, const char* function, int report, SourceFile* source);

}  // namespace qvpp
