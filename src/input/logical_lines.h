// Readers that skip comments and assemble statements and tokens from a source.
#pragma once
#include <cstdint>

namespace qvpp {

struct SourceFile;

// How blanks and comments are treated.
enum SkipMode : int {
  SKIP_PLAIN = 0,      // inside a line: blanks and comments skipped
  SKIP_STATEMENT = 1,  // statement start: a leading '*' makes the line a comment
  SKIP_PATTERN = 2,    // inside a rule pattern; as SKIP_PLAIN
  SKIP_KEEP_BLANKS = 3 // blanks are tokens; comments still skipped
};

constexpr uint32_t LINE_BUFFER_SIZE = 20480;
constexpr uint32_t INDENT_BUFFER_SIZE = 512;
// Most blanks and tabs recorded as one statement's indentation; more are dropped.
constexpr uint32_t INDENT_RECORD_MAX = INDENT_BUFFER_SIZE - 2;

int SkipToStatement(SourceFile* source, int mode, bool record);
int SkipBlanks(SourceFile* source, int mode, bool record);
int SkipToLineEnd(SourceFile* source);
int SkipBlockComment(SourceFile* source);
int ReadStatement(SourceFile* source, char* buffer, uint32_t size);
int ReadToken(SourceFile* source, char* buffer, uint32_t size, int mode);
// Writes the pending indentation to the current output and clears it.
void WriteIndentation();
void ClearIndentation();

// Reads a name operand of a directive (ReadToken, identifier mode) into dest
// (at most size characters plus NUL). Missing: MSG_NAME_EXPECTED; not an
// identifier: MSG_NOT_IDENTIFIER. Returns 1.
int ReadDirectiveName(SourceFile* source, char* dest, uint32_t size);
// Discards the rest of the logical line (a final ';' continues it).
void SkipRestOfLine(SourceFile* source);

}  // namespace qvpp
