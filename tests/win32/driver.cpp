// Windows host test driver: loads QVPP18.dll the way a host does (LoadLibraryA,
// GetProcAddress by decorated name and by ordinal) and checks what it does.
//   driver exports                  exports resolve by name and ordinal
//   driver api <workdir>            install, line and file runs, CRLF on disk
//   driver plugin <workdir>         a plug-in hook loaded from a DLL
//   driver messages                 QvnErr.dll holds every text of the table
//   driver printed <workdir>        a printed diagnostic takes its text from QvnErr.dll
//   driver golden <area dir>        the golden cases of one area
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qvpp18.h"

namespace {

using LineFn = decltype(&PreProcessLine);
using InstallFn = decltype(&PreProcessorInstall);
using UninstallFn = decltype(&PreProcessorUninstall);
using FileFn = decltype(&PreProcessFile);
using MapFn = decltype(&PPRC2QVN);

// Holds the DLL handle and its five entry points. LoadQvpp fills all of them or ends the process,
// so the tests call through them without null checks.
struct Library {
  HMODULE module = nullptr;
  LineFn line = nullptr;
  InstallFn install = nullptr;
  UninstallFn uninstall = nullptr;
  FileFn file = nullptr;
  MapFn map = nullptr;
};

struct MessageEntry {
  const char* name;
  unsigned number;
  const char* text;
};

// Expands messages.def into one row per message, with the macro name turned into a string so that
// MessageText can search by it.
const MessageEntry kMessages[] = {
#define QVPP_MESSAGE(name, number, text) {#name, number, text},
#include "messages.def"
#undef QVPP_MESSAGE
};

// Counts failed checks over the whole process. Each test returns 1 if it is not zero, while
// trouble in the setup mostly ends with status 2.
int failures = 0;

// Flushes at once, so the line is not lost if a later call into the DLL ends the process.
void Fail(const std::string& what) {
  std::printf("FAIL: %s\n", what.c_str());
  std::fflush(stdout);
  ++failures;
}

void Check(bool ok, const std::string& what) {
  if (!ok) Fail(what);
}

// Ends the process on an unknown name, so callers can use the result without a null check.
const char* MessageText(const char* name) {
  for (const MessageEntry& m : kMessages)
    if (std::strcmp(m.name, name) == 0) return m.text;
  std::printf("no message %s in the table\n", name);
  std::exit(2);
}

// The step through void* keeps compilers from warning about a cast between unrelated function
// types. A missing export stays null.
template <typename Fn>
Fn Proc(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// MAKEINTRESOURCEA puts the ordinal in the low word of an otherwise zero pointer, which
// GetProcAddress reads as a number instead of a name.
template <typename Fn>
Fn ProcOrdinal(HMODULE module, int ordinal) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

Library LoadQvpp() {
  Library lib;
  lib.module = LoadLibraryA("QVPP18.dll");
  if (lib.module == nullptr) {
    std::printf("LoadLibraryA(QVPP18.dll) failed: %lu\n", GetLastError());
    std::exit(2);
  }
  lib.line = Proc<LineFn>(lib.module, "_PreProcessLine");
  lib.install = Proc<InstallFn>(lib.module, "_PreProcessorInstall");
  lib.uninstall = Proc<UninstallFn>(lib.module, "_PreProcessorUninstall");
  lib.file = Proc<FileFn>(lib.module, "_PreProcessFile");
  lib.map = Proc<MapFn>(lib.module, "_PPRC2QVN");
  if (!lib.line || !lib.install || !lib.uninstall || !lib.file || !lib.map) {
    std::printf("QVPP18.dll lacks a decorated export\n");
    std::exit(2);
  }
  return lib;
}

// Reads in binary mode, so CR LF reaches the comparisons unchanged. False means the file could not
// be opened and leaves *text alone; an empty file gives true and an empty text, which RunCase
// relies on for files that matter by their presence.
bool ReadWhole(const std::string& path, std::string* text) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  text->clear();
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text->append(chunk, n);
  std::fclose(f);
  return true;
}

// Binary mode writes the bytes as given, so a test can mix CR LF and LF in one source file.
void WriteWhole(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::printf("cannot write %s\n", path.c_str());
    std::exit(2);
  }
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// A directory counts as existing too, since only the failure value is tested.
bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Creates the directory and its missing parents, then makes it current.
void EnterWorkDirectory(const std::string& path) {
  // For "a\b\c" this makes "a", "a\b" and "a\b\c" in turn. Starting at 1 avoids an empty path
  // before a leading separator. Results of _mkdir are ignored because it also fails for
  // directories that exist; _chdir decides whether the path is usable.
  for (size_t at = 1; at <= path.size(); ++at)
    if (at == path.size() || path[at] == '/' || path[at] == '\\') _mkdir(path.substr(0, at).c_str());
  if (_chdir(path.c_str()) != 0) {
    std::printf("cannot enter %s\n", path.c_str());
    std::exit(2);
  }
}

// Without a line feed, find returns npos and substr takes the whole text. A trailing CR is
// dropped, so case files may have either line ending.
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Adds a CR before each LF, as a text-mode stream does on Windows, including an LF that already
// follows a CR.
std::string ToCrlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Shows where two texts part, with control characters spelt out.
std::string Difference(const std::string& expected, const std::string& actual) {
  // If one text is a prefix of the other, this stops at the shorter length, and that side's
  // excerpt ends there.
  size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  auto show = [at](const std::string& s) {
    std::string out;
    // Shows up to 40 bytes on each side of the difference: for at = 100, bytes 60 to 139. Near the
    // start the window begins at 0, because at - 40 would wrap around.
    size_t from = at > 40 ? at - 40 : 0;
    for (size_t i = from; i < s.size() && i < at + 40; ++i) {
      // With a signed char, bytes from 0x80 up would be negative and pass the test for control
      // characters below.
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '\r') out += "\\r";
      else if (c == '\n') out += "\\n";
      else if (c < 0x20) out += "\\x" + std::to_string(c);
      else out += static_cast<char>(c);
    }
    return out;
  };
  return "first difference at byte " + std::to_string(at) + "\n    expected: " + show(expected) +
         "\n    actual:   " + show(actual);
}

// A file name of this process in the temporary directory: test processes
// run side by side, so names must not be shared.
std::string TempPath(const char* name) {
  char dir[MAX_PATH];
  // GetTempPathA ends its result with a backslash, so the name is appended without a separator.
  GetTempPathA(sizeof dir, dir);
  return std::string(dir) + "qvpp-" + std::to_string(GetCurrentProcessId()) + "-" + name;
}

// Runs fn with the C runtime's standard output (shared with the DLL) sent to
// a file in text mode, as a console or pipe would be; returns its bytes.
template <typename Fn>
std::string CaptureStdout(Fn fn) {
  std::string path = TempPath("stdout.txt");
  // Text still buffered belongs to the real standard output and must leave before descriptor 1 is
  // redirected, or it would land in the captured file.
  std::fflush(stdout);
  int saved = _dup(1);
  int fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_TEXT, 0600);
  _dup2(fd, 1);
  // Descriptor 1 now refers to the file as well, so the file stays open for fn.
  _close(fd);
  fn();
  // Must come before descriptor 1 is restored; otherwise what fn left in the buffer would go to
  // the real output and be missing from the result.
  std::fflush(stdout);
  _dup2(saved, 1);
  _close(saved);
  std::string text;
  ReadWhole(path, &text);
  DeleteFileA(path.c_str());
  return text;
}

// ---------------------------------------------------------------------------

int TestExports() {
  HMODULE module = LoadLibraryA("QVPP18.dll");
  if (module == nullptr) {
    std::printf("LoadLibraryA(QVPP18.dll) failed: %lu\n", GetLastError());
    return 1;
  }
  const char* const names[] = {"PreProcessLine", "PreProcessorInstall", "PreProcessorUninstall",
                               "PreProcessFile", "PPRC2QVN"};
  for (int i = 0; i < 5; ++i) {
    std::string decorated = std::string("_") + names[i];
    FARPROC byName = GetProcAddress(module, decorated.c_str());
    // Ordinals start at 1 and follow the order of names, so that array must not be reordered.
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(i + 1));
    FARPROC plain = GetProcAddress(module, names[i]);
    Check(byName != nullptr, decorated + " is exported");
    Check(byOrdinal == byName, "ordinal " + std::to_string(i + 1) + " is " + decorated);
    Check(plain == byName, std::string(names[i]) + " is the same function");
  }
  auto map = ProcOrdinal<MapFn>(module, 5);
  auto line = ProcOrdinal<LineFn>(module, 1);
  auto install = ProcOrdinal<InstallFn>(module, 2);
  auto uninstall = ProcOrdinal<UninstallFn>(module, 3);
  // A failed lookup has already been reported by the loop above, so the calls are simply skipped.
  if (map && line && install && uninstall) {
    // The values fit adding 4000 in 32-bit arithmetic, with 0 kept as success: 25 gives 4025, and
    // 0xFFFFFFFF wraps around to 3999.
    Check(map(0) == 0 && map(25) == 4025 && map(0xFFFFFFFFu) == 3999, "PPRC2QVN through ordinal 5");
    char out[64] = "x";
    // Has to run before install, since it checks the refusal while nothing is installed.
    Check(line("? 1\n", out, sizeof out) == 4015, "not installed: 4015");
    Check(install(nullptr) == 0, "install through ordinal 2");
    Check(line("? 1\n", out, sizeof out) == 0 && std::strcmp(out, "? 1\n") == 0, "a line through ordinal 1");
    Check(uninstall() == 0, "uninstall through ordinal 3");
  }
  return failures != 0;
}

int TestApi(const std::string& work) {
  Library q = LoadQvpp();
  EnterWorkDirectory(work);

  Check(q.install(nullptr) == 0, "install");
  // The refused install must leave the first one working, which the line runs below depend on.
  Check(q.install(nullptr) == 4015, "second install refused");

  char out[256];
  Check(q.line("#define N 7\n? N\n", out, sizeof out) == 0, "line run");
  // The directive line still yields its line feed, so the output keeps the line count of the
  // input.
  Check(std::strcmp(out, "\n? 7\n") == 0, std::string("in memory, got: ") + out);
  // A capacity of 3 holds two characters and the terminator. The cut is not reported: the code is
  // still 0.
  Check(q.line("? N\n", out, 3) == 0 && std::strcmp(out, "? ") == 0, "output cut to the buffer");

  // A file run: CR LF in, text-mode output out (CR LF on disk).
  WriteWhole("crlf.prg", "#define GREETING \"hi\"\r\n? GREETING\r\n\r\n? 2\n");
  // Removes the output of an earlier run in the same directory, so that the file read below can
  // only come from this run.
  DeleteFileA("crlf.ppo");
  Check(q.file("crlf.prg", "crlf.ppo") == 0, "file run");
  std::string disk;
  Check(ReadWhole("crlf.ppo", &disk), "output written");
  std::string expected = "\r\n? \"hi\"\r\n\r\n? 2\r\n";
  Check(disk == expected, "output on disk: " + Difference(expected, disk));

  Check(q.file("missing.prg", "missing.ppo") == 4014 && !Exists("missing.ppo"), "missing source: 4014");
  WriteWhole("bad.prg", "? \"open\n");
  DeleteFileA("bad.ppo");
  int code = q.file("bad.prg", "bad.ppo");
  // The run returns the raw number 25, which PPRC2QVN maps to 4025. The refusals 4014 and 4015
  // come back in the 4000 range already.
  Check(code == 25 && q.map(code) == 4025 && !Exists("bad.ppo"), "fatal error leaves no output file");

  // A file found in an include directory is named with a backslash, in its
  // own marker and in the marker of returning from a file it includes.
  q.uninstall();
  _mkdir("sub");
  WriteWhole("sub\\a.ch", "#include \"b.ch\"\n? 'a'\n");
  WriteWhole("sub\\b.ch", "? 'b'\n");
  WriteWhole("inc.prg", "#include \"a.ch\"\n? 'main'\n");
  // The first entry does not exist, so the search has to go on to the second.
  _putenv("INCLUDE=nothing-here;sub");
  Check(q.install(nullptr) == 0, "install with INCLUDE");
  // Emptied before the run: the headers are still found, so the search path must have been taken
  // at install.
  _putenv("INCLUDE=");
  DeleteFileA("inc.ppo");
  Check(q.file("inc.prg", "inc.ppo") == 0 && ReadWhole("inc.ppo", &disk), "include run");
  // The first two markers enter a file and give the path found, then "@" and the name as written.
  // The last two carry only the path, as on return to the including file. The blank at the end is
  // part of each marker.
  for (const char* marker : {"#line 1 \"sub\\a.ch\"@\"a.ch\" ", "#line 1 \"sub\\b.ch\"@\"b.ch\" ",
                             "#line 1 \"sub\\a.ch\" ", "#line 1 \"inc.prg\" "})
    Check(disk.find(marker) != std::string::npos, std::string("marker ") + marker + " in: " + disk);
  Check(q.uninstall() == 0, "uninstall");

  // A header named at install: its definitions serve every run.
  WriteWhole("std.ch", "#define FROM_HEADER 42\r\n");
  // Confirms that the uninstall took effect, so that FROM_HEADER below can come only from the new
  // install.
  Check(q.line("? 1\n", out, sizeof out) == 4015, "uninstalled: 4015");
  Check(q.install("std.ch") == 0, "install with a header");
  Check(q.line("? FROM_HEADER\n", out, sizeof out) == 0 && std::strcmp(out, "? 42\n") == 0,
        "header definitions stay");
  q.uninstall();
  return failures != 0;
}

int TestPlugin(const std::string& work) {
  Library q = LoadQvpp();
  EnterWorkDirectory(work);
  Check(q.install(nullptr) == 0, "install");
  // The hook is found in the test plug-in beside the driver (system search order).
  char out[512];
  int code = q.line("#pragma PPPLUGIN(\"qvpp_test_plugin.dll\", \"TestHook\")\n"
                    "SHOUT\n"
                    "VERBATIM\n"
                    "? 1\n"
                    "REENTER\n",
                    out, sizeof out);
  Check(code == 0, "plug-in run: " + std::to_string(code));
  // A run started from inside a run is refused (4015), the outer run goes on.
  Check(std::strcmp(out, "\n? \"hooked\"\nverbatim text\n? 1\n? 4015\n") == 0,
        std::string("hook results, got: ") + out);
  q.uninstall();
  return failures != 0;
}

int TestMessages() {
  HMODULE module = LoadLibraryA("QvnErr.dll");
  if (module == nullptr) {
    std::printf("LoadLibraryA(QvnErr.dll) failed: %lu\n", GetLastError());
    return 1;
  }
  char text[6000];
  for (const MessageEntry& m : kMessages) {
    // IGNORE_INSERTS leaves %1 and its like in place, so the stored text can be compared with the
    // table without supplying arguments.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, module, m.number, 1, text,
                             sizeof text, nullptr);
    if (n == 0) {
      Fail(std::string(m.name) + ": no text in language 1 (error " + std::to_string(GetLastError()) + ")");
      continue;
    }
    // Line ends after the message are not part of the table's text and are cut before comparing.
    std::string got(text, n);
    while (!got.empty() && (got.back() == '\n' || got.back() == '\r')) got.pop_back();
    // Literal percent signs are stored doubled; FormatMessage undoubles them
    // only when it formats inserts.
    std::string want;
    // Rebuilds the stored form: "%1" stays as it is because a digit from 1 to 9 follows, while
    // "50% of" becomes "50%% of".
    for (const char* p = m.text; *p; ++p) {
      want += *p;
      if (*p == '%' && (p[1] < '1' || p[1] > '9')) want += '%';
    }
    Check(got == want, std::string(m.name) + ": " + Difference(want, got));
  }
  // Inserts are filled from an array of text pointers.
  const DWORD_PTR inserts[] = {reinterpret_cast<DWORD_PTR>("ext.dll")};
  // With ARGUMENT_ARRAY the last parameter is read as an array of pointer-sized values instead of
  // a va_list, hence the cast.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY, module, 0xC000020E, 1, text,
                           sizeof text, reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(inserts)));
  std::string want = MessageText("MSG_PLUGIN_NOT_LOADED");
  want.replace(want.find("%1"), 2, "ext.dll");
  // rfind from position 0 tests for a prefix only, which allows for the line end after the text.
  Check(n != 0 && std::string(text, n).rfind(want, 0) == 0, "insert %1 filled");
  return failures != 0;
}

// The child of TestPrinted: a failing plug-in load prints an error, which
// (with an error limit of 0) ends the process.
int PrintedChild(bool loadMessages) {
  // The codes 90, 91 and 92 tell the parent how far the child came. The parent expects 1, the
  // status with which the printer ends the process.
  if (loadMessages && LoadLibraryA("QvnErr.dll") == nullptr) return 90;
  Library q = LoadQvpp();
  if (q.install(nullptr) != 0) return 91;
  char out[64];
  q.line("#pragma PPPLUGIN(\"no_such_plugin.dll\", \"Hook\")\n", out, sizeof out);
  return 92;  // not reached: the printer ends the process
}

struct ChildResult {
  DWORD status = 0;
  std::string out;
  std::string err;
};

// Starts this executable again with other arguments, waits for it, and returns its exit status and
// both output streams. A separate process is needed because the printed error ends the one it
// occurs in.
ChildResult RunSelf(const std::string& work, const char* arguments) {
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string outPath = work + "\\child.out";
  std::string errPath = work + "\\child.err";
  // The TRUE here makes the two file handles inheritable; CreateProcessA must also be told to
  // inherit handles, or the child could not write to them.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  // This flag makes the child take all three standard handles from the structure, so standard
  // input has to be filled in as well.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = out;
  si.hStdError = err;
  PROCESS_INFORMATION pi = {};
  // The quotes keep a program path with spaces in one piece. CreateProcessA takes the command line
  // as a writable buffer, hence &command[0] below.
  std::string command = std::string("\"") + self + "\" " + arguments;
  ChildResult result;
  if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    std::printf("CreateProcessA failed: %lu\n", GetLastError());
    std::exit(2);
  }
  // The files are read only after the child has ended, when everything it flushed on exit is in
  // them.
  WaitForSingleObject(pi.hProcess, INFINITE);
  GetExitCodeProcess(pi.hProcess, &result.status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  CloseHandle(out);
  CloseHandle(err);
  ReadWhole(outPath, &result.out);
  ReadWhole(errPath, &result.err);
  return result;
}

int TestPrinted(const std::string& work) {
  EnterWorkDirectory(work);
  std::string loadText = MessageText("MSG_PLUGIN_NOT_LOADED");
  // Puts the library name from PrintedChild into the text, so the two names must stay the same.
  loadText.replace(loadText.find("%1"), 2, "no_such_plugin.dll");
  const std::string tooMany = MessageText("MSG_TOO_MANY_ERRORS");

  ChildResult with = RunSelf(work, "printed-child 1");
  Check(with.status == 1, "with QvnErr.dll: exit status 1, got " + std::to_string(with.status));
  // The line end must follow the text directly, which shows that nothing was inserted between
  // them.
  Check(with.out.find(loadText + "\r\n") != std::string::npos, "with QvnErr.dll: the text, one line: " + with.out);
  Check(with.out.find("FormatMessage error") == std::string::npos, "with QvnErr.dll: no service failure");
  Check(with.err.find(tooMany) != std::string::npos, "with QvnErr.dll: the limit line on stderr: " + with.err);

  // The same child without the message library: the process must still end with status 1, but the
  // service failure is printed in place of the text.
  ChildResult without = RunSelf(work, "printed-child 0");
  Check(without.status == 1, "without QvnErr.dll: exit status 1, got " + std::to_string(without.status));
  Check(without.out.find(loadText) == std::string::npos, "without QvnErr.dll: no text");
  Check(without.out.find("FormatMessage error: ") != std::string::npos,
        "without QvnErr.dll: the service failure is shown: " + without.out);
  return failures != 0;
}

// ---------------------------------------------------------------------------
// Golden cases, written for the LF world: on Windows the output file is in
// text mode (CR LF) and a file found in an include directory is named with a
// backslash between the directory and the name.

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Works in two passes: the markers with "@" show which paths were found in an include directory,
// then each such path is rewritten wherever a marker names it. For "sub/a.ch"@"a.ch" the path
// becomes "sub\a.ch".
std::string WindowsPaths(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> renames;
  const std::string marker = "#line 1 \"";
  for (size_t at = 0; (at = text.find(marker, at)) != std::string::npos; at += marker.size()) {
    size_t start = at + marker.size();
    size_t close = text.find("\"@\"", start);
    if (close == std::string::npos) continue;
    size_t nameEnd = text.find('"', close + 3);
    if (nameEnd == std::string::npos) continue;
    std::string found = text.substr(start, close - start);
    std::string written = text.substr(close + 3, nameEnd - close - 3);
    // The path found must be longer than the name as written, end with it, and have a slash just
    // before it. For "sub/a.ch" and "a.ch" that is 8 - 4 - 1 = 3, the slash. The length test comes
    // first because it keeps the index from wrapping. Only this joint changes; slashes inside the
    // written name stay.
    if (found.size() > written.size() && found.compare(found.size() - written.size(), written.size(), written) == 0 &&
        found[found.size() - written.size() - 1] == '/') {
      std::string windows = found;
      windows[found.size() - written.size() - 1] = '\\';
      renames.emplace_back(found, windows);
    }
  }
  std::string out = text;
  for (const auto& rename : renames) {
    // Both markers of an inclusion name the file: "#line 1" and the one
    // returning from a file it includes.
    const std::string from = Quoted(rename.first);
    const std::string to = Quoted(rename.second);
    for (size_t at = 0; (at = out.find(from, at)) != std::string::npos; at += to.size()) {
      // The nearest '#' before the match must begin "#line ", so a path quoted in another
      // directive, such as #include, is left as it is.
      size_t lineStart = out.rfind('#', at);
      if (lineStart != std::string::npos && out.compare(lineStart, 6, "#line ") == 0) out.replace(at, from.size(), to);
    }
  }
  return out;
}

// Runs one case directory. The files in it are optional settings: a missing code or install_code
// means 0, and the presence of "text" selects an in-memory run of its contents instead of a file
// run of main.prg.
void RunCase(const Library& q, const std::string& dir, const std::string& name) {
  std::string header, include, codeText, installCodeText, expected, expectedStdout, text;
  bool hasHeader = ReadWhole(dir + "\\header", &header);
  bool hasInclude = ReadWhole(dir + "\\include", &include);
  int code = ReadWhole(dir + "\\code", &codeText) ? std::atoi(codeText.c_str()) : 0;
  int installCode = ReadWhole(dir + "\\install_code", &installCodeText) ? std::atoi(installCodeText.c_str()) : 0;
  bool hasExpected = ReadWhole(dir + "\\expected.ppo", &expected);
  bool hasStdout = ReadWhole(dir + "\\expected.stdout", &expectedStdout);
  bool isText = ReadWhole(dir + "\\text", &text);

  // Set for each case, even to nothing, so that a search path from the previous case does not
  // carry over.
  std::string setting = "INCLUDE=" + (hasInclude ? FirstLine(include) : std::string());
  _putenv(setting.c_str());
  // main.prg, the header and relative include entries are resolved from here. dir is absolute, so
  // the change made by the previous case does not matter.
  if (_chdir(dir.c_str()) != 0) {
    Fail(name + ": cannot enter the case directory");
    return;
  }
  std::string outPath = TempPath("out.ppo");
  DeleteFileA(outPath.c_str());
  std::string headerName = hasHeader ? FirstLine(header) : std::string();
  int gotInstall = 0, gotCode = 0;
  std::string gotStdout, result;
  // A line run gets 4 MiB for its output; a file run never uses the buffer.
  std::vector<char> buffer(isText ? 1 << 22 : 1);
  // Install is inside the capture too, so what it prints is compared as well. The run is attempted
  // even after a failed install, so "code" must hold what that call then returns.
  gotStdout = CaptureStdout([&] {
    gotInstall = q.install(hasHeader ? headerName.c_str() : nullptr);
    if (isText)
      gotCode = q.line(text.c_str(), buffer.data(), static_cast<unsigned>(buffer.size()));
    else
      gotCode = q.file("main.prg", outPath.c_str());
    q.uninstall();
  });

  if (gotInstall != installCode)
    Fail(name + ": install code " + std::to_string(gotInstall) + ", expected " + std::to_string(installCode));
  if (gotCode != code)
    Fail(name + ": result code " + std::to_string(gotCode) + ", expected " + std::to_string(code));
  bool written = !isText && ReadWhole(outPath, &result);
  if (isText && gotCode == 0) result = buffer.data();
  if (!isText && code != 0 && written) Fail(name + ": output file written although the run failed");
  DeleteFileA(outPath.c_str());

  // A wrong code has been reported above, and after an expected failure there is no output to
  // compare.
  if (code == 0 && gotCode == 0) {
    std::string want = WindowsPaths(expected);
    // The file passed through text mode and has CR LF, while a line run returns plain LF in
    // memory.
    if (!isText) want = ToCrlf(want);
    if (!hasExpected) Fail(name + ": expected.ppo is missing");
    else if (result != want) Fail(name + ": output differs, " + Difference(want, result));
  }
  // Printed output is compared only if the case supplies expected.stdout; otherwise it is dropped.
  if (hasStdout && gotStdout != ToCrlf(expectedStdout))
    Fail(name + ": standard output differs, " + Difference(ToCrlf(expectedStdout), gotStdout));
}

int TestGolden(const std::string& area) {
  // As a host does, so that printed diagnostics find their texts.
  LoadLibraryA("QvnErr.dll");
  Library q = LoadQvpp();
  char full[MAX_PATH];
  // Made absolute once, before RunCase starts to change the current directory.
  if (GetFullPathNameA(area.c_str(), sizeof full, full, nullptr) == 0) return 2;
  std::string root = full;
  std::vector<std::string> cases;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((root + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    std::printf("no cases in %s\n", root.c_str());
    return 2;
  }
  do {
    // Skips plain files and names beginning with a dot, which covers "." and "..".
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && found.cFileName[0] != '.')
      cases.emplace_back(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  // The order of a directory search depends on the file system; sorting keeps the report in the
  // same order.
  std::sort(cases.begin(), cases.end());
  for (const std::string& name : cases) RunCase(q, root + "\\" + name, name);
  std::printf("%s: %zu cases, %d failed\n", root.c_str(), cases.size(), failures);
  return failures != 0;
}

}  // namespace

// Returns 0 when all checks pass, 1 when one fails and 2 for wrong usage. A mode that needs a
// directory but gets none falls through to the usage line.
int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  std::string arg = argc > 2 ? argv[2] : "";
  // No error boxes: a failure must end in a status, not a dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  if (mode == "exports") return TestExports();
  if (mode == "api" && !arg.empty()) return TestApi(arg);
  if (mode == "plugin" && !arg.empty()) return TestPlugin(arg);
  if (mode == "messages") return TestMessages();
  if (mode == "printed" && !arg.empty()) return TestPrinted(arg);
  // Used by RunSelf only, so the usage line does not list it. An argument other than "1" runs
  // without the message library.
  if (mode == "printed-child") return PrintedChild(arg == "1");
  if (mode == "golden" && !arg.empty()) return TestGolden(arg);
  std::printf("usage: driver exports|api DIR|plugin DIR|messages|printed DIR|golden AREA\n");
  return 2;
}
