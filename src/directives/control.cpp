// Control directives: #line and #pragma pass through, #error stops the run,
// #stdout talks to the console, #procreq checks for a required file, and the
// PPPLUGIN pragma installs a plug-in's line hook.
#include <cstdio>
#include <cstring>

#include "api/context.h"
#include "api/switches.h"
#include "diag/message_numbers.h"
#include "diag/print.h"
#include "diag/report.h"
#include "directives/directives.h"
#include "input/source_file.h"
#include "output/output_file.h"
#include "platform/platform.h"
#include "text/char_class.h"

namespace qvpp {

namespace {

constexpr uint32_t ERROR_TEXT_SIZE = 2048;
constexpr uint32_t PLUGIN_NAME_SIZE = 512;  // library and function names: 511 characters

// End of the physical line at the cursor: its line feed or the end of the text.
char* LineEnd(const SourceFile* source) {
  char* p = source->pos;
  while (p < source->end && *p != '\n') ++p;
  return p;
}

// Moves the cursor to `to` (within the current line) and consumes the line
// feed there, if any.
void ConsumeLineThrough(SourceFile* source, char* to) {
  source->pos = to;
  if (source->pos < source->end) SourceGetChar(source);
}

const char* MessageFile(const SourceFile* source) {
  return (source && source->name) ? source->name : Ctx().currentFileName;
}

// Parser of «PPPLUGIN ( "library" , "function" )» over one line.
class PluginCall {
 public:
  PluginCall(const char* begin, const char* end) : p_(begin), end_(end) {}

  bool Parse(char* library, char* function) {
    p_ += 8;  // "PPPLUGIN", checked by the caller
    return Expect('(') && QuotedName(library) && Expect(',') && QuotedName(function) && Expect(')');
  }

 private:
  void SkipBlanks() {
    while (p_ < end_ && IsSpaceOrTab(UChar(*p_))) ++p_;
  }
  bool Expect(char c) {
    SkipBlanks();
    if (p_ >= end_ || *p_ != c) return false;
    ++p_;
    return true;
  }
  // A name runs to its closing quote or to the end of the line; longer names
  // are cut to the buffer.
  bool QuotedName(char* name) {
    SkipBlanks();
    if (p_ >= end_ || *p_ != '"') return false;
    ++p_;
    uint32_t length = 0;
    while (p_ < end_ && *p_ != '"') {
      if (length < PLUGIN_NAME_SIZE - 1) name[length++] = *p_;
      ++p_;
    }
    name[length] = 0;
    if (p_ < end_) ++p_;
    return true;
  }

  const char* p_;
  const char* end_;
};

bool StartsWithIgnoringCase(const char* p, const char* end, const char* word) {
  for (; *word; ++word, ++p) {
    if (p >= end || ToUpper(UChar(*p)) != ToUpper(UChar(*word))) return false;
  }
  return true;
}

void PluginPragma(SourceFile* source, const char* start, const char* lineEnd) {
  char library[PLUGIN_NAME_SIZE];
  char function[PLUGIN_NAME_SIZE];
  PluginCall call(start, lineEnd);
  if (call.Parse(library, function)) {
    LoadPlugin(library, function, 1, source);
  } else {
    PrintError(MSG_BAD_PLUGIN_PRAGMA, MessageFile(source), source->line, nullptr, 0);
  }
}

}  // namespace

// The marker and the rest of its line; the line end is consumed and not
// written, so the next source line continues this output line. A line
// comment is left out: copied, it would swallow that next line's text.
int LineDirective(SourceFile* source) {
  OutPutText("#line");
  char* lineEnd = LineEnd(source);
  int quote = 0;
  for (const char* p = source->pos; p < lineEnd; ++p) {
    const int c = UChar(*p);
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if ((c == '/' || c == '&') && p + 1 < lineEnd && p[1] == c) {
      break;
    }
    OutPutChar(c);
  }
  ConsumeLineThrough(source, lineEnd);
  return 1;
}

int PragmaDirective(SourceFile* source) {
  char* lineEnd = LineEnd(source);
  const char* start = source->pos;
  while (start < lineEnd && IsSpaceOrTab(UChar(*start))) ++start;
  if (StartsWithIgnoringCase(start, lineEnd, "PPPLUGIN")) {
    PluginPragma(source, start, lineEnd);
  } else {
    OutPutText("#pragma");
    for (const char* p = source->pos; p < lineEnd; ++p) OutPutChar(UChar(*p));
  }
  ConsumeLineThrough(source, lineEnd);
  OutPutChar('\n');
  return 1;
}

// The text is cut to the buffer; the rest of the line is still consumed.
int ErrorDirective(SourceFile* source) {
  const int32_t line = source->line;
  char* lineEnd = LineEnd(source);
  char text[ERROR_TEXT_SIZE];
  uint32_t length = static_cast<uint32_t>(lineEnd - source->pos);
  if (length > ERROR_TEXT_SIZE - 1) length = ERROR_TEXT_SIZE - 1;
  std::memcpy(text, source->pos, length);
  text[length] = 0;
  ConsumeLineThrough(source, lineEnd);
  OutPutChar('\n');
  Report(MSG_USER_ERROR, line, text);
  return 1;
}

int StdoutDirective(SourceFile* source) {
  if (SourcePeek(source) == ' ') SourceGetChar(source);
  char* lineEnd = LineEnd(source);
  std::fwrite(source->pos, 1, static_cast<size_t>(lineEnd - source->pos), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  ConsumeLineThrough(source, lineEnd);
  OutPutChar('\n');
  return 1;
}

int ProcreqDirective(const char* name, const char*, int32_t line) {
  if (!name || SwitchGet(SW_M)) return 1;
  // Both separators count, so a dot in a directory name is not taken for
  // the file's extension on either platform.
  const char* base = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  char path[PATH_BUFFER_SIZE + 8];
  std::snprintf(path, sizeof path, "%s%s", name, std::strchr(base, '.') ? "" : ".prg");
  if (!FileExists(path)) ReportWarning(MSG_PROCREQ_MISSING, line, path);
  return 1;
}

int LoadPlugin(const char* library, const char* function, int report, SourceFile* source) {
  const int32_t line = source ? source->line : Ctx().currentLine;
  void* handle = LibraryLoad(library);
  if (!handle) {
    if (report) PrintError1(MSG_PLUGIN_NOT_LOADED, MessageFile(source), line, 0, library);
    return 0;
  }
  void* symbol = LibrarySymbol(handle, function);
  if (!symbol) {
    if (report) PrintError2(MSG_PLUGIN_FUNCTION_MISSING, MessageFile(source), line, 0, function, library);
    return 0;
  }
  LineHookFn hook;
  static_assert(sizeof hook == sizeof symbol);
  std::memcpy(&hook, &symbol, sizeof hook);
  Context& ctx = Ctx();
  ctx.hookLibrary = handle;
  ctx.lineHook = hook;
  return 1;
}

}  // namespace qvpp
