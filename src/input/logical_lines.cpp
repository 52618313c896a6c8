#include "input/logical_lines.h"

#include <cstring>

#include "api/context.h"
#include "diag/message_numbers.h"
#include "diag/print.h"
#include "diag/report.h"
#include "input/source_file.h"
#include "output/output_file.h"
#include "text/char_class.h"

namespace qvpp {

namespace {

constexpr int END = -1;

// Steps back over a look-ahead character; one that met the end of the text was never read.
void StepBack(SourceFile* s, int c) {
  if (c != END) SourceUngetChar(s);
}

void RecordIndent(int c) {
  Context& ctx = Ctx();
  if (ctx.indentLength < INDENT_RECORD_MAX) {
    ctx.indent[ctx.indentLength++] = static_cast<char>(c);
    ctx.indent[ctx.indentLength] = '\0';
  }
}

// Bounded store into a statement or token buffer: a text may hold size - 1
// characters; the character that would use the last byte is the fatal overflow.
struct Store {
  char* buffer;
  uint32_t size;
  uint32_t count = 0;
  void Put(int c) {
    if (count + 1 >= size) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
    buffer[count++] = static_cast<char>(c);
  }
  // n characters at once; fails exactly when putting them one by one would.
  void PutRun(const char* from, uint32_t n) {
    if (count + n >= size) ReportFatal(MSG_BUFFER_FULL, 0, nullptr);
    memcpy(buffer + count, from, n);
    count += n;
  }
  void Finish() { buffer[count] = '\0'; }
};

// Last non-white-space character stored, or -1.
int LastSignificant(const Store& st) {
  for (uint32_t i = st.count; i > 0; --i) {
    int c = UChar(st.buffer[i - 1]);
    if (!IsBlank(c)) return c;
  }
  return -1;
}

constexpr bool IsIllegalControl(int c) {
  switch (c) {
    case 3: case 4: case 5: case 6: case 14: case 15: case 18: case 19: case 20: case 22: case 23:
      return true;
    default:
      return false;
  }
}

// Characters the statement reader stores as they come, outside strings: not
// a separator, line end, quote, bracket, comment start, NUL or illegal control.
struct PlainTable {
  bool plain[256];
  constexpr PlainTable() : plain() {
    for (int c = 0; c < 256; ++c) plain[c] = c != 0 && !IsIllegalControl(c);
    for (int c : {';', '\n', '"', '\'', '[', '/', '&'}) plain[c] = false;
  }
};
inline constexpr PlainTable kPlain{};

// Where the run of characters from p that the reader would store one by one
// ends: plain characters in code, anything but the closer or a line end in a string.
const char* RunEnd(const SourceFile* s, const char* p, int closer) {
  const char* end = s->end;
  if (closer) {
    while (p < end && UChar(*p) != closer && *p != '\n') ++p;
  } else {
    while (p < end && kPlain.plain[UChar(*p)]) ++p;
  }
  return p;
}

// String token after its opening quote was stored; 0 when it is unterminated.
int ReadStringToken(SourceFile* s, Store& st, int quote) {
  for (;;) {
    int c = SourceGetChar(s);
    if (c == END || c == '\n') return 0;  // the line feed is consumed
    st.Put(c);
    if (c == quote) return 1;
  }
}

// The characters after a number's first digit, by a small state machine.
void ReadNumberToken(SourceFile* s, Store& st) {
  enum { INTEGER, FRACTION, HEXADECIMAL, EXPONENT } state = INTEGER;
  for (;;) {
    int c = SourceGetChar(s);
    bool exponent = c == 'e' || c == 'E';
    bool take = true;
    if (state == INTEGER && c == '.') state = FRACTION;
    else if (state == INTEGER && (c == 'x' || c == 'X')) state = HEXADECIMAL;
    else if ((state == INTEGER || state == FRACTION) && exponent) state = EXPONENT;
    else if (state == HEXADECIMAL) take = IsHexDigit(c);
    else if (state == EXPONENT) take = IsDigit(c) || c == '+' || c == '-';
    else take = IsDigit(c);
    if (!take) {
      StepBack(s, c);
      return;
    }
    st.Put(c);
  }
}

}  // namespace

// Blanks and tabs from the cursor on, recorded as indentation when asked,
// in one step: the same characters RecordIndent would take one by one.
void SkipSpaceRun(SourceFile* s, bool record) {
  const char* p = s->pos;
  if (!p) return;
  const char* run = p;
  while (p < s->end && IsSpaceOrTab(UChar(*p))) ++p;
  Context& ctx = Ctx();
  if (record && p > run && ctx.indentLength < INDENT_RECORD_MAX) {
    uint32_t n = static_cast<uint32_t>(p - run);
    if (n > INDENT_RECORD_MAX - ctx.indentLength) n = INDENT_RECORD_MAX - ctx.indentLength;
    memcpy(ctx.indent + ctx.indentLength, run, n);
    ctx.indentLength += n;
    ctx.indent[ctx.indentLength] = '\0';
  }
  s->pos = const_cast<char*>(p);
}

int SkipBlanks(SourceFile* s, int mode, bool record) {
  for (;;) {
    if (mode != SKIP_KEEP_BLANKS) SkipSpaceRun(s, record);
    int c = SourceGetChar(s);
    if (c == END) return 0;
    if (IsSpaceOrTab(c)) {
      if (mode == SKIP_KEEP_BLANKS) {
        SourceUngetChar(s);
        return 1;
      }
      if (record) RecordIndent(c);
      continue;
    }
    if (c == '/') {
      int next = SourceGetChar(s);
      if (next == '*') {
        if (!SkipBlockComment(s)) return 0;
        continue;
      }
      StepBack(s, next);
      SourceUngetChar(s);
      return 1;
    }
    SourceUngetChar(s);
    return 1;
  }
}

int SkipToStatement(SourceFile* s, int mode, bool record) {
  for (;;) {
    SkipBlanks(s, mode, record);
    int c = SourceGetChar(s);
    if (c == END) return 0;
    if (c == '*') {
      if (mode == SKIP_STATEMENT) {
        SkipToLineEnd(s);
        continue;
      }
      SourceUngetChar(s);
      return 1;
    }
    if (c == '/' || c == '&') {
      int next = SourceGetChar(s);
      if (c == '/' && next == '*') {
        SkipBlockComment(s);
        continue;
      }
      if (next == c) {
        SkipToLineEnd(s);
        continue;
      }
      StepBack(s, next);
    }
    SourceUngetChar(s);
    return 1;
  }
}

int SkipToLineEnd(SourceFile* s) {
  for (;;) {
    int c = SourceGetChar(s);
    if (c == END) return 0;
    if (c == '\n') {
      SourceUngetChar(s);
      return 1;
    }
  }
}

int SkipBlockComment(SourceFile* s) {
  for (;;) {
    int c = SourceGetChar(s);
    if (c == END) {
      PrintWarning(MSG_UNCLOSED_COMMENT, s->name, s->line, nullptr, 0);
      return 0;
    }
    if (c == '\n') {
      OutPutChar('\n');
    } else if (c == '*') {
      int next = SourceGetChar(s);
      if (next == '/') return 1;
      StepBack(s, next);
    }
  }
}

int ReadStatement(SourceFile* s, char* buffer, uint32_t size) {
  if (!s || !buffer || size == 0) return 0;
  buffer[0] = '\0';
  if (!SkipToStatement(s, SKIP_STATEMENT, false)) return 0;
  Store st{buffer, size};
  int closer = 0;  // closing character of the string being read; 0 in code
  for (bool done = false; !done;) {
    int c = SourceGetChar(s);
    if (c == END) break;
    if (closer) {
      if (c == '\n') {
        SourceUngetChar(s);
        st.Finish();
        Report(MSG_UNTERMINATED_STRING, s->line, nullptr);
        break;
      }
      if (c == closer) {
        st.Put(c);
        closer = 0;
        continue;
      }
      const char* run = s->pos - 1;
      s->pos = const_cast<char*>(RunEnd(s, s->pos, closer));
      st.PutRun(run, static_cast<uint32_t>(s->pos - run));
      continue;
    }
    if (IsIllegalControl(c)) ReportFatal(MSG_ILLEGAL_CHARACTER, s->line, nullptr);
    switch (c) {
      case ';': {
        int next = SourceGetChar(s);
        if (next != ';') StepBack(s, next);
        SkipToStatement(s, SKIP_PATTERN, false);
        if (SourcePeek(s) == '\n') {
          // A ";" at the end of a line continues the statement on the next one.
          SourceGetChar(s);
          SkipToStatement(s, SKIP_PATTERN, false);
          st.Put(' ');
          OutPutChar('\n');
        } else {
          st.Put(';');
          done = true;
        }
        break;
      }
      case '\n':
        SourceUngetChar(s);
        done = true;
        break;
      case '"':
      case '\'':
        st.Put(c);
        closer = c;
        break;
      case '[': {
        int last = LastSignificant(st);
        if (last >= 0 && !IsIdentChar(last)) closer = ']';
        st.Put(c);
        break;
      }
      case '/': {
        int next = SourceGetChar(s);
        if (next == '/') {
          SkipToLineEnd(s);
          done = true;
        } else if (next == '*') {
          // The comment begins at that '*': "/*/" is already closed here.
          SourceUngetChar(s);
          SkipBlockComment(s);
        } else {
          StepBack(s, next);
          st.Put(c);
        }
        break;
      }
      case '&': {
        int next = SourceGetChar(s);
        if (next == '&') {
          SkipToLineEnd(s);
          done = true;
        } else {
          StepBack(s, next);
          st.Put(c);
        }
        break;
      }
      default: {
        const char* run = s->pos - 1;
        if (kPlain.plain[c]) s->pos = const_cast<char*>(RunEnd(s, s->pos, 0));
        st.PutRun(run, static_cast<uint32_t>(s->pos - run));
      }
    }
  }
  st.Finish();
  return 1;
}

int ReadToken(SourceFile* s, char* buffer, uint32_t size, int mode) {
  if (!s || !buffer || size == 0) return 0;
  buffer[0] = '\0';
  SkipToStatement(s, mode, false);
  int c = SourcePeek(s);
  if (c == 0) return 0;
  Store st{buffer, size};
  SourceGetChar(s);
  st.Put(c);
  int result = 1;
  if (c == '"' || c == '\'') {
    result = ReadStringToken(s, st, c);
  } else if (mode == SKIP_KEEP_BLANKS && IsSpaceOrTab(c)) {
    int next;
    while (IsSpaceOrTab(next = SourceGetChar(s))) {
    }
    StepBack(s, next);
  } else if (IsIdentStart(c)) {
    int next;
    while (IsIdentChar(next = SourceGetChar(s))) st.Put(next);
    StepBack(s, next);
  } else if (IsDigit(c)) {
    ReadNumberToken(s, st);
  }
  st.Finish();
  return result;
}

void WriteIndentation() {
  if (Ctx().indentLength > 0) OutPutText(Ctx().indent);
  ClearIndentation();
}

void ClearIndentation() {
  Ctx().indent[0] = '\0';
  Ctx().indentLength = 0;
}

}  // namespace qvpp
