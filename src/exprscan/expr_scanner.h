// The expression scanner and parser behind the extent finders. Both work on
// Ctx().scan: the text in its buffer between the read cursor and the limit.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qvpp {

// Token codes shared by the scanner and the parser; any other token is the
// code of its single character.
enum ExprTokenCode : int {
  TOK_END = 0,  // ";" outside a bracket string, a NUL, or the end of the input
  TOK_NUMBER = 257,
  TOK_STRING = 258,
  TOK_LOGICAL = 259,
  TOK_NIL = 260,
  TOK_REAL = 261,
  TOK_RESERVED = 262,  // known to the parser, never scanned
  TOK_IDENT = 263,
  TOK_MACRO = 264,
  TOK_PATHWORD = 265,
  TOK_PARAMLIST = 266,
  TOK_ASSIGN = 267,  // :=
  TOK_PLUS_ASSIGN = 268,
  TOK_MINUS_ASSIGN = 269,
  TOK_MULT_ASSIGN = 270,
  TOK_DIV_ASSIGN = 271,
  TOK_MOD_ASSIGN = 272,
  TOK_POWER_ASSIGN = 273,  // **= ^=
  TOK_OR = 274,
  TOK_AND = 275,
  TOK_EQUAL = 276,
  TOK_EXACT_EQUAL = 277,
  TOK_NOT_EQUAL = 278,  // != <> #
  TOK_LESS_EQUAL = 279,
  TOK_GREATER_EQUAL = 280,
  TOK_NOT = 281,    // .NOT. !
  TOK_POWER = 282,  // ** ^
  TOK_INCREMENT = 283,
  TOK_DECREMENT = 284,
  TOK_ALIAS = 285,  // ->
};

// Next token request starts from a clean scanner; an operand is expected.
void ResetScanner();
// Code of the next token; sets the token start and end.
int NextExprToken();
// The same for the parser, which is in the given state with stack states on
// its stack, having taken the token before. Of the first parse of a list
// element over a tail of the group scope's text, the end token when that
// token is a bracket another parse over the text found open to its end.
int NextExprTokenAfter(int state, int stack);
// Points the scanner at the first `limit` bytes of the buffer and resets it;
// the tokens of the next parse are recorded in the marks.
void BeginScan(uint32_t limit);
// The same over the first sourceLength bytes of source, followed by ";" up to
// the limit; source is read in place and must stay unchanged during the parse.
void BeginScanOf(const char* source, uint32_t sourceLength, uint32_t limit);
// 0 when the tokens up to the end token form one expression, 1 otherwise.
int ExprParse();
// After a parse of the buffer (the text followed by ";"), shortens the text
// from its end until a prefix parses; 1 if one does, with the token start
// where that parse ended, else 0 with the token start 0. Cuts of failAbove
// characters or more are known not to parse.
int ShrinkToExpression(uint32_t failAbove = UINT32_MAX);

// Where a dotted word (text, length characters) is cut before a logical
// operator, 0 for none. ".OR." is looked for first, so a.and.b.or.c is cut
// after a.and.b.
size_t LogicalCut(const char* text, size_t length);

// One scanned token, for testing the scanner on its own.
struct ExprToken {
  int code;        // token code
  uint32_t start;  // offset of its first character
  uint32_t end;    // offset after it
};
// Scans text (no ";" appended) into tokens up to the end token, which is not
// stored; returns the number stored, at most max. 0 if text does not fit.
uint32_t ScanExprText(const char* text, ExprToken* tokens, uint32_t max);

}  // namespace qvpp
