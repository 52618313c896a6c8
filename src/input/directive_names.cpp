/*
 * Takes a directive's name operand, or discards the rest of its logical line, one token at a time.
 */
#include <cstring>

#include "diag/message_numbers.h"
#include "diag/report.h"
#include "input/logical_lines.h"
#include "input/source_file.h"
#include "text/text_tests.h"

namespace qvpp {

namespace {
constexpr uint32_t NAME_TOKEN_SIZE = 512;
}  // namespace

int ReadDirectiveName(SourceFile* source, char* dest, uint32_t size) {
  char token[NAME_TOKEN_SIZE];
  if (!ReadToken(source, token, sizeof token, SKIP_STATEMENT)) Report(MSG_NAME_EXPECTED, source->line, token);
  if (!IsIdentifier(token)) Report(MSG_NOT_IDENTIFIER, source->line, token);
  size_t n = std::strlen(token);
  // With size 4, "abcdef" is cut to "abcd" and the NUL goes to dest[4], so dest needs size + 1
  // bytes.
  if (n > size) n = size;
  std::memcpy(dest, token, n);
  dest[n] = '\0';
  return 1;
}

void SkipRestOfLine(SourceFile* source) {
  char token[NAME_TOKEN_SIZE];
  bool afterSemicolon = false;
  // An unterminated string also ends the loop, its line feed already consumed.
  while (ReadToken(source, token, sizeof token, SKIP_STATEMENT)) {
    if (token[0] == '\n' && !afterSemicolon) return;
    // A continued line feed clears this again, so each further line needs its own ';'.
    afterSemicolon = token[0] == ';' && token[1] == '\0';
  }
}

}  // namespace qvpp
