// Character classes: the plain "C" classes, bytes 128 to 255 in none.
// Our own table so that neither the locale nor the sign of char matters.
#pragma once
#include <cstdint>
#include <initializer_list>

namespace qvpp {

enum : uint8_t {
  CC_BLANK = 1,   // space, tab, line feed, vertical tab, form feed, carriage return
  CC_DIGIT = 2,   // 0-9
  CC_HEX = 4,     // 0-9 a-f A-F
  CC_LETTER = 8,  // A-Z a-z
  CC_UNDER = 16,  // _
  CC_PUNCT = 32,  // the 31 characters that end an "other" rule token
};

struct CharClassTable {
  uint8_t bits[256];
  constexpr CharClassTable() : bits() {
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'}) bits[c] |= CC_BLANK;
    for (int c = '0'; c <= '9'; ++c) bits[c] |= CC_DIGIT | CC_HEX;
    for (int c = 'a'; c <= 'f'; ++c) bits[c] |= CC_HEX;
    for (int c = 'A'; c <= 'F'; ++c) bits[c] |= CC_HEX;
    for (int c = 'a'; c <= 'z'; ++c) bits[c] |= CC_LETTER;
    for (int c = 'A'; c <= 'Z'; ++c) bits[c] |= CC_LETTER;
    bits[static_cast<int>('_')] |= CC_UNDER;
    const char* p = "\n()[]{}|;:*+-/%&.,\"'!=?<>^~\\@$#";
    for (; *p; ++p) bits[static_cast<unsigned char>(*p)] |= CC_PUNCT;
  }
};
inline constexpr CharClassTable kCharClass{};

inline bool ClassHas(int c, uint8_t bit) { return c >= 0 && c < 256 && (kCharClass.bits[c] & bit) != 0; }
inline bool IsBlank(int c) { return ClassHas(c, CC_BLANK); }
inline bool IsSpaceOrTab(int c) { return c == ' ' || c == '\t'; }
inline bool IsDigit(int c) { return ClassHas(c, CC_DIGIT); }
inline bool IsHexDigit(int c) { return ClassHas(c, CC_HEX); }
inline bool IsLetter(int c) { return ClassHas(c, CC_LETTER); }
inline bool IsAlnum(int c) { return ClassHas(c, CC_LETTER | CC_DIGIT); }
inline bool IsIdentStart(int c) { return ClassHas(c, CC_LETTER | CC_UNDER); }
inline bool IsIdentChar(int c) { return ClassHas(c, CC_LETTER | CC_DIGIT | CC_UNDER); }
// A character of a dotted word of the expression scanner: [$_A-Za-z0-9.?].
inline bool IsDottedWordChar(int c) { return IsIdentChar(c) || c == '$' || c == '.' || c == '?'; }
inline bool IsPunct(int c) { return ClassHas(c, CC_PUNCT); }
// Upper case of a to z only; every other byte unchanged.
inline int ToUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
inline unsigned char UChar(char c) { return static_cast<unsigned char>(c); }

}  // namespace qvpp
