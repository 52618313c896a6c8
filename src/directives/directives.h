// Handlers of the directive processor.
#pragma once
#include <cstdint>

namespace qvpp {

struct SourceFile;

// Directive lookup: code 1-17 of the directive table, 0 if none.
int LookupDirective(const char* word);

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
