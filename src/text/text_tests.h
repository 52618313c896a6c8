// Yes/no tests on NUL-terminated texts (1 true, 0 false).
#pragma once

#include "text/char_class.h"

namespace qvpp {

int IsIdentifier(const char* text);
int HasMoreText(const char* text);
int StartsWithMacroWord(const char* statement);
int IsMacroExpression(const char* text);
int IsCodeBlockText(const char* text);
int IsMacroVariable(const char* text);
int IsQuotedString(const char* text);
// The delimiter that turns the text into a string literal: '"', '\'' or '['.
int ChooseQuote(const char* text);
// Closing character for a delimiter chosen by ChooseQuote.
inline int QuoteCloser(int quote) { return quote == '[' ? ']' : quote; }
// LeadingWordLength of a text that starts with '.'.
int DottedWordLength(const char* text);
// Length of the unit that starts the text (logical constant/operator, word, or 1).
// Inline: the matcher and the table lookups ask it for every word compared.
inline int LeadingWordLength(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  if (*p == '.') return DottedWordLength(text);
  if (!IsIdentChar(*p)) return 1;
  int n = 1;
  while (IsIdentChar(p[n])) ++n;
  return n;
}

}  // namespace qvpp
