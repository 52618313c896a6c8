// #include: locating a file (as named, then in the include directories),
// reading it through the main loop and framing its text with two #line
// markers so every output line can be attributed to its file.
#include <cstdio>
#include <cstring>

#include "api/context.h"
#include "api/entry.h"
#include "diag/alloc.h"
#include "diag/message_numbers.h"
#include "diag/report.h"
#include "directives/directives.h"
#include "input/source_file.h"
#include "output/output_file.h"
#include "platform/platform.h"

namespace qvpp {

namespace {

// The name of messages: cut to what the buffer holds.
void SetCurrentFileName(const char* name) {
  char* dest = Ctx().currentFileName;
  const size_t n = strnlen(name, sizeof Ctx().currentFileName - 1);
  std::memmove(dest, name, n);
  dest[n] = '\0';
}

// directory + separator + name; false when it does not fit the path buffer.
bool JoinPath(char* path, const char* directory, const char* name) {
  const int written = std::snprintf(path, PATH_BUFFER_SIZE, "%s%c%s", directory, PATH_SEPARATOR, name);
  return written >= 0 && static_cast<uint32_t>(written) < PATH_BUFFER_SIZE;
}

// The file as named, else the first include directory that has it. A
// directory whose joined path would not fit the buffer does not have it.
bool LocateFile(const char* name, char* path) {
  if (std::strlen(name) < PATH_BUFFER_SIZE && FileExists(name)) {
    std::snprintf(path, PATH_BUFFER_SIZE, "%s", name);
    return true;
  }
  const Context& ctx = Ctx();
  for (int32_t i = 0; i < ctx.includeDirCount; ++i) {
    if (JoinPath(path, ctx.includeDirs[i], name) && FileExists(path)) return true;
  }
  return false;
}

void WriteMarker(const char* prefix, const char* first, const char* second) {
  OutputTrimBlankLines(Ctx().currentOutput);
  OutPutText(prefix);
  OutPutText(first);
  OutPutText(second ? "\"@\"" : "\" ");
  if (second) {
    OutPutText(second);
    OutPutText("\" ");
  }
}

}  // namespace

int IncludeFile(const char* name, const char* parent, int32_t line) {
  Context& ctx = Ctx();
  if (ctx.includeDepth >= INCLUDE_DEPTH_MAX) {
    Report(MSG_INCLUDE_TOO_DEEP, ctx.currentLine, name);
    return 0;
  }
  if (!name) return 0;
  // CurrentFileName, which stands in for a missing parent, is overwritten by
  // the inclusion; any other parent (the including source's name) outlives it.
  char savedName[FILE_NAME_SIZE];
  if (!parent || parent == ctx.currentFileName) {
    const size_t length = strnlen(ctx.currentFileName, sizeof savedName - 1);
    std::memcpy(savedName, ctx.currentFileName, length);
    savedName[length] = '\0';
    parent = savedName;
  }

  char path[PATH_BUFFER_SIZE];
  if (!LocateFile(name, path)) {
    Report(MSG_INCLUDE_NOT_FOUND, ctx.currentLine, name);
    return 0;
  }
  SourceHolder source(SourceFromFile(path));
  if (!SourceOpen(source.get())) {
    Report(MSG_INCLUDE_NOT_LOADED, line, path);
    return 0;
  }

  SetCurrentFileName(path);
  ++ctx.includeDepth;
  ctx.currentLine = 1;
  WriteMarker("#line 1 \"", path, name);

  ProcessSource(source.get());

  --ctx.includeDepth;
  char lineMarker[32];
  std::snprintf(lineMarker, sizeof lineMarker, "#line %ld \"", static_cast<long>(line));
  WriteMarker(lineMarker, parent, nullptr);
  SetCurrentFileName(parent);
  ctx.currentLine = line;
  return 1;
}

void AddIncludeDirectory(const char* path) {
  Context& ctx = Ctx();
  if (!path || ctx.includeDirCount >= INCLUDE_DIR_MAX) return;
  ctx.includeDirs[ctx.includeDirCount++] = CheckedStrDup(path);
}

void ReleaseIncludeDirectories() {
  Context& ctx = Ctx();
  for (int32_t i = 0; i < ctx.includeDirCount; ++i) {
    CheckedFree(ctx.includeDirs[i]);
    ctx.includeDirs[i] = nullptr;
  }
  ctx.includeDirCount = 0;
}

}  // namespace qvpp
