/* An example plug-in: the preprocessor offers it every statement line
 * before translating it.
 *
 *   ECHO <text>   is replaced by "? <text>" (result 1), which the rules then
 *                 translate like any output statement;
 *   RAW <text>    writes <text> to the output as it stands (result 2): no
 *                 rule sees it.
 *
 * Any other line is left alone (result 0). Load it from a source with
 *   #pragma PPPLUGIN("path/to/library", "Hook")                          */
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#  define HOOK_EXPORT __declspec(dllexport)
#else
#  define HOOK_EXPORT __attribute__((visibility("default")))
#endif

enum { HOOK_UNCHANGED = 0, HOOK_REPLACE = 1, HOOK_WRITE = 2 };

/* The replacement must stay valid after the call; the preprocessor copies it
 * before the next statement is offered. */
static char replacement_text[20480];

/* Length of `word` when the text (after blanks) starts with it in any case and
 * a blank or the end follows; 0 otherwise. */
static size_t leading_word(const char *text, const char *word) {
  size_t i = 0;
  for (; word[i]; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if (c != word[i]) return 0;
  }
  return (text[i] == 0 || text[i] == ' ' || text[i] == '\t') ? i : 0;
}

static const char *skip_blanks(const char *text) {
  while (*text == ' ' || *text == '\t') ++text;
  return text;
}

HOOK_EXPORT int Hook(const char *text, const char **replacement) {
  const char *start;
  size_t n;
  if (!text || !replacement) return HOOK_UNCHANGED;
  start = skip_blanks(text);
  if ((n = leading_word(start, "ECHO")) != 0) {
    snprintf(replacement_text, sizeof replacement_text, "? %s", skip_blanks(start + n));
    *replacement = replacement_text;
    return HOOK_REPLACE;
  }
  if ((n = leading_word(start, "RAW")) != 0) {
    *replacement = skip_blanks(start + n);
    return HOOK_WRITE;
  }
  return HOOK_UNCHANGED;
}
