// Yes/no tests on NUL-terminated texts (1 true, 0 false).
#pragma once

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
// Length of the unit that starts the text (logical constant/operator, word, or 1).
int LeadingWordLength(const char* text);

}  // namespace qvpp
