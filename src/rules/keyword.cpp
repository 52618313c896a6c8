/*
 * Tests and orders one pattern element against the start of a text. Matches and CompareLeading
 * turn away null arguments, then branch on the node's kind to a word helper or a character helper;
 * other kinds give no match, or -1 in an ordering. The word helpers branch again on the rule kind,
 * which decides case sensitivity and whether a shortened word is accepted. An ordering of 0 is
 * weaker than a match, so Matches has the final say on whether an element applies.
 */
#include "rules/keyword.h"

#include <cstddef>
#include <cstring>

#include "rules/rule_model.h"
#include "text/char_class.h"
#include "text/text_tests.h"

namespace qvpp {

int CompareFolded(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int x = ToUpper(UChar(a[i]));
    int y = ToUpper(UChar(b[i]));
    if (x != y) return x - y;
    if (x == 0) return 0;
  }
  return 0;
}

const char* FindFolded(const char* from, const char* end, const char* word, size_t length) {
  // Keeps end - length from pointing before from when the range is shorter than the word.
  if (static_cast<size_t>(end - from) < length) return nullptr;
  const char* stop = end - length + 1;  // a match begins before it
  const int upper = ToUpper(UChar(word[0]));
  const int lower = upper >= 'A' && upper <= 'Z' ? upper - 'A' + 'a' : upper;
  auto next = [stop](const char* at, int c) {
    return at < stop ? static_cast<const char*>(memchr(at, c, static_cast<size_t>(stop - at))) : nullptr;
  };
  const char* u = next(from, upper);
  const char* l = lower == upper ? nullptr : next(from, lower);
  // Each stream holds its next untried hit and the nearer one is tried first, so the earliest
  // match wins. For "ab" in "xAcab" the upper stream stops at 1 and the lower at 3; "Ac" fails,
  // the upper stream runs out, and 3 is returned.
  while (u || l) {
    const bool takeUpper = u && (!l || u < l);
    const char* q = takeUpper ? u : l;
    if (CompareFolded(q + 1, word + 1, length - 1) == 0) return q;
    if (takeUpper)
      u = next(q + 1, upper);
    else
      l = next(q + 1, lower);
  }
  return nullptr;
}

namespace {

// Exact comparison of at most n characters, stopping after the word's terminator.
int CompareExact(const char* word, const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = UChar(word[i]);
    unsigned char y = UChar(text[i]);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
  return 0;
}

size_t Length(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// A text that ends early differs from the prefix at its terminator, so the loop stops there.
bool StartsFolded(const char* text, const char* prefix) {
  for (; *prefix; ++prefix, ++text)
    if (ToUpper(UChar(*text)) != ToUpper(UChar(*prefix))) return false;
  return true;
}

bool IsWordNode(uint16_t kind) { return kind == PAT_STRING || kind == PAT_LIST || kind == PAT_IDENT; }

int MatchesWord(const PatternNode* node, const char* text) {
  const char* word = node->value.text;
  if (!word) return 0;
  size_t m = node->minLength > 0 ? static_cast<size_t>(node->minLength) : 0;
  size_t l = static_cast<size_t>(LeadingWordLength(text));
  switch (NodeRuleKind(node)) {
    case RK_XTRANSLATE:
    case RK_XCOMMAND:
      // Comparing over the longer length rules out both short and overlong words. With SELECT and
      // minLength 6, "sel" fails at the fourth character, and "selects" fails where its last
      // letter meets the word's terminator.
      return CompareFolded(word, text, m > l ? m : l) == 0;
    case RK_TRANSLATE:
    case RK_COMMAND:
      // Accepts abbreviations: with SELECT and minLength 4, leading words of 4 to 6 characters can
      // match, while 3 or 7 cannot.
      return m <= l && l <= Length(word) && CompareFolded(word, text, l) == 0;
    case RK_DEFINE:
      return CompareExact(word, text, m > l ? m : l) == 0;
    default:
      return 0;
  }
}

int CompareWord(const PatternNode* node, const char* text, int leading) {
  const char* word = node->value.text;
  if (!word) return -1;
  size_t m = node->minLength > 0 ? static_cast<size_t>(node->minLength) : 0;
  size_t l = static_cast<size_t>(leading);
  switch (NodeRuleKind(node)) {
    case RK_XTRANSLATE:
    case RK_XCOMMAND:
      return CompareFolded(word, text, m > l ? m : l);
    case RK_TRANSLATE:
    case RK_COMMAND:
      // The minimum length is not applied here: for SELECT with minLength 4, a leading word "sel"
      // orders as 0 although MatchesWord rejects it.
      return CompareFolded(word, text, l);
    case RK_DEFINE:
      return CompareExact(word, text, m > l ? m : l);
    default:
      return -1;
  }
}

int MatchesChar(uint32_t value, const char* text) {
  switch (value) {
    case TOK_ASSIGN:
      return text[0] == ':' && text[1] == '=';
    case TOK_TRUE:
      return StartsFolded(text, ".t.") || StartsFolded(text, ".y.");
    case TOK_FALSE:
      return StartsFolded(text, ".f.") || StartsFolded(text, ".n.");
    case TOK_AND:
      return StartsFolded(text, ".and.");
    case TOK_OR:
      return StartsFolded(text, ".or.");
    case TOK_NOT:
      return StartsFolded(text, ".not.");
    default:
      // Values of 256 and up that have no case above match nothing.
      return value < 256 && ToUpper(static_cast<int>(value)) == ToUpper(UChar(text[0]));
  }
}

int CompareChar(uint32_t value, const char* text) {
  switch (value) {
    case TOK_ASSIGN:
      return CompareExact(":=", text, 2);
    case TOK_TRUE:
      // Either spelling yields 0; any other text is ordered against ".Y." alone.
      return StartsFolded(text, ".t.") ? 0 : CompareFolded(".Y.", text, 3);
    case TOK_FALSE:
      return StartsFolded(text, ".f.") ? 0 : CompareFolded(".N.", text, 3);
    case TOK_AND:
      return CompareFolded(".AND.", text, 5);
    case TOK_OR:
      return CompareFolded(".OR.", text, 4);
    case TOK_NOT:
      return CompareFolded(".NOT.", text, 5);
    default:
      return ToUpper(static_cast<int>(value & 0xFF)) - ToUpper(UChar(text[0]));
  }
}

}  // namespace

int Matches(const PatternNode* node, const char* text) {
  if (!node || !text) return 0;
  uint16_t kind = NodeKind(node);
  if (IsWordNode(kind)) return MatchesWord(node, text);
  if (kind == PAT_CHAR) return MatchesChar(node->value.ch, text);
  return 0;
}

int Compare(const PatternNode* node, const char* text) {
  // Null is tested here as well because LeadingWordLength is given the text before CompareLeading
  // makes its own check.
  if (!node || !text) return -1;
  return CompareLeading(node, text, LeadingWordLength(text));
}

int CompareLeading(const PatternNode* node, const char* text, int leading) {
  if (!node || !text) return -1;
  uint16_t kind = NodeKind(node);
  if (IsWordNode(kind)) return CompareWord(node, text, leading);
  if (kind == PAT_CHAR) return CompareChar(node->value.ch, text);
  return -1;
}

}  // namespace qvpp
