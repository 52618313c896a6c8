// qvpp: preprocess source files, or a text given on the command line, the
// way a host of the library does.
#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../../messages/message_library.h"
#include "qvpp18.h"

#ifdef _WIN32
// On Windows the texts are the message-table resource of QvnErr.dll.
#undef QVN_MESSAGE_MODULE
#define QVN_MESSAGE_MODULE "QvnErr.dll"
#endif

#ifndef QVPP_VERSION
#define QVPP_VERSION "unknown"
#endif

namespace {

constexpr int EXIT_USAGE = 2;
constexpr unsigned int FIRST_FATAL_NUMBER = 0xC00001F4u;
constexpr unsigned int SOURCE_NOT_LOADED_NUMBER = 0xC0000210u;

const char kUsage[] =
    "usage: qvpp [-I DIR]... [-u HEADER] [-o OUT] FILE...\n"
    "       qvpp [-I DIR]... [-u HEADER] -e TEXT\n"
    "\n"
    "Preprocesses each FILE into FILE with the extension .ppo, or into OUT\n"
    "(\"-o -\" writes to standard output). -e prints what the preprocessor\n"
    "makes of TEXT.\n"
    "\n"
    "  -I DIR     search DIR for #include files, before the directories of INCLUDE\n"
    "  -u HEADER  read HEADER first; its definitions apply to every FILE\n"
    "  -o OUT     output file (only with a single FILE); - for standard output\n"
    "  -e TEXT    preprocess TEXT and print the result\n"
    "  --help     show this text\n"
    "  --version  show the version\n";

struct Options {
  std::vector<std::string> includeDirs;
  const char* header = nullptr;
  const char* output = nullptr;
  const char* text = nullptr;
  std::vector<const char*> files;
};

#ifdef _WIN32
// A text of the loaded QvnErr.dll; valid until the next call (the tool is
// single-threaded).
const char* WindowsMessageText(unsigned int number, unsigned int language) {
  static char text[5281];
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS,
                           GetModuleHandleA(QVN_MESSAGE_MODULE), number, language, text, sizeof text, nullptr);
  return n ? text : nullptr;
}
#endif

// The message library, loaded at start as a host would: beside the
// executable first, then by the usual library search.
QvnMessageTextFn LoadMessageLibrary() {
#ifdef _WIN32
  // The system searches the executable's directory first; once loaded, the
  // library's own printers find it too.
  return LoadLibraryA(QVN_MESSAGE_MODULE) ? WindowsMessageText : nullptr;
#else
  void* module = nullptr;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n > 0) {
    self[n] = '\0';
    if (char* slash = std::strrchr(self, '/')) {
      std::string path(self, slash + 1);
      path += QVN_MESSAGE_MODULE;
      module = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    }
  }
  if (!module) module = dlopen(QVN_MESSAGE_MODULE, RTLD_NOW | RTLD_GLOBAL);
  if (!module) return nullptr;
  return reinterpret_cast<QvnMessageTextFn>(dlsym(module, QVN_MESSAGE_LOOKUP));
#endif
}

// "FILE: CODE TEXT" for a failed file. 4014 and 4015 are already message codes;
// a fatal code is mapped.
void ReportFailure(QvnMessageTextFn messages, const char* file, int code) {
  auto raw = static_cast<unsigned int>(code);
  unsigned int mapped = raw >= 4000u ? raw : PPRC2QVN(raw);
  unsigned int number =
      code == QVPP_SOURCE_NOT_LOADED ? SOURCE_NOT_LOADED_NUMBER : mapped - 4000u + FIRST_FATAL_NUMBER;
  const char* text = messages ? messages(number, 1) : nullptr;
  if (text)
    std::fprintf(stderr, "%s: %u %.*s\n", file, mapped, static_cast<int>(std::strcspn(text, "\r\n")), text);
  else
    std::fprintf(stderr, "%s: %u (message 0x%08X)\n", file, mapped, number);
}

int Usage(const char* problem) {
  if (problem) std::fprintf(stderr, "qvpp: %s\n", problem);
  std::fputs(kUsage, stderr);
  return EXIT_USAGE;
}

// Returns -1 when the command line is complete, otherwise the exit status to end with.
int ParseArguments(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // An option's value follows it directly (-IDIR) or as the next argument.
    auto value = [&]() -> const char* { return a[2] ? a + 2 : (i + 1 < argc ? argv[++i] : nullptr); };
    if (std::strcmp(a, "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(a, "--version") == 0) {
      std::printf("qvpp %s\n", QVPP_VERSION);
      return 0;
    }
    if (std::strcmp(a, "--") == 0) {
      for (++i; i < argc; ++i) o.files.push_back(argv[i]);
      break;
    }
    if (a[0] == '-' && a[1] != '\0') {
      const char* v = nullptr;
      char option = a[1];
      if (option != 'I' && option != 'u' && option != 'o' && option != 'e')
        return Usage((std::string("unknown option ") + a).c_str());
      if (!(v = value()))
        return Usage((std::string("option ") + a + " needs a value").c_str());
      if (option == 'I') o.includeDirs.emplace_back(v);
      if (option == 'u') o.header = v;
      if (option == 'o') o.output = v;
      if (option == 'e') o.text = v;
      continue;
    }
    o.files.push_back(a);
  }
  if (!o.text && o.files.empty()) return Usage("no input");
  if (o.text && !o.files.empty()) return Usage("-e takes no FILE");
  if (o.output && o.files.size() > 1) return Usage("-o names one output, but several files were given");
  return -1;
}

// The -I directories come before those of INCLUDE.
void PrependIncludeDirs(const std::vector<std::string>& dirs) {
  if (dirs.empty()) return;
  std::string value;
  for (const std::string& d : dirs) value += d + ";";
  if (const char* old = std::getenv("INCLUDE")) value += old;
#ifdef _WIN32
  _putenv(("INCLUDE=" + value).c_str());
#else
  setenv("INCLUDE", value.c_str(), 1);
#endif
}

std::string DefaultOutputName(const char* file) {
  std::string name(file);
#ifdef _WIN32
  size_t slash = name.find_last_of("/\\:");
#else
  size_t slash = name.find_last_of('/');
#endif
  size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) name.erase(dot);
  return name + ".ppo";
}

// Runs the file into a temporary and copies it to standard output.
int ProcessToStdout(const char* file) {
#ifdef _WIN32
  char dir[MAX_PATH];
  char name[MAX_PATH];
  if (!GetTempPathA(sizeof dir, dir) || !GetTempFileNameA(dir, "qvp", 0, name)) return QVPP_RESOURCE_FAILURE;
  std::string tmp = name;
#else
  const char* dir = std::getenv("TMPDIR");
  std::string tmp = std::string(dir && *dir ? dir : "/tmp") + "/qvpp-XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) return QVPP_RESOURCE_FAILURE;
  close(fd);
#endif
  int code = PreProcessFile(file, tmp.c_str());
  if (code == QVPP_OK) {
    if (FILE* in = std::fopen(tmp.c_str(), "rb")) {
#ifdef _WIN32
      // The file already has CR LF line ends: copy its bytes as they are.
      std::fflush(stdout);
      int mode = _setmode(_fileno(stdout), _O_BINARY);
#endif
      char block[65536];
      size_t n;
      while ((n = std::fread(block, 1, sizeof block, in)) > 0) std::fwrite(block, 1, n, stdout);
      std::fclose(in);
#ifdef _WIN32
      std::fflush(stdout);
      _setmode(_fileno(stdout), mode);
#endif
    }
    std::fflush(stdout);
  }
  std::remove(tmp.c_str());
  return code;
}

// The text through PreProcessLine, with a buffer grown until the result fits.
int PrintLine(const char* text) {
  for (size_t size = 1 << 16; size <= (size_t{1} << 30); size *= 4) {
    std::vector<char> result(size);
    int code = PreProcessLine(text, result.data(), static_cast<unsigned int>(size));
    if (code != QVPP_OK) return code;
    size_t n = std::strlen(result.data());
    if (n + 1 < size) {
      std::fwrite(result.data(), 1, n, stdout);
      if (n == 0 || result[n - 1] != '\n') std::fputc('\n', stdout);
      return QVPP_OK;
    }
  }
  return QVPP_RESOURCE_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  int status = ParseArguments(argc, argv, o);
  if (status >= 0) return status;
  QvnMessageTextFn messages = LoadMessageLibrary();
  if (!messages) std::fprintf(stderr, "qvpp: message library %s not found\n", QVN_MESSAGE_MODULE);

  PrependIncludeDirs(o.includeDirs);
  int code = PreProcessorInstall(o.header);
  if (code != QVPP_OK) {
    ReportFailure(messages, o.header ? o.header : "(install)", code);
    PreProcessorUninstall();
    return 1;
  }
  int failed = 0;
  if (o.text) {
    code = PrintLine(o.text);
    if (code != QVPP_OK) {
      ReportFailure(messages, "-e", code);
      failed = 1;
    }
  }
  for (const char* file : o.files) {
    if (o.output && std::strcmp(o.output, "-") == 0)
      code = ProcessToStdout(file);
    else
      code = PreProcessFile(file, o.output ? o.output : DefaultOutputName(file).c_str());
    if (code != QVPP_OK) {
      ReportFailure(messages, file, code);
      failed = 1;
    }
  }
  PreProcessorUninstall();
  return failed;
}
