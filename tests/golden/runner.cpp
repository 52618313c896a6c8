// Golden-case runner. Every directory below the area directory given is one
// case: main.prg (run through PreProcessFile) or text (run through
// PreProcessLine), expected.ppo, and optionally code, header, install_code,
// include (the INCLUDE value), expected.stdout and the headers it includes.
// Each case runs in a freshly installed context with the case directory as
// the current directory. Prints the first difference of every failed case;
// exit status 1 when any failed. QVPP_UPDATE_GOLDEN=1 writes the actual
// results as the new expectations instead.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "qvpp18.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t LINE_RESULT_SIZE = 1 << 22;

// No value means that the file could not be opened, which the callers treat as an absent optional
// file; an empty file gives an empty string. Binary mode keeps carriage returns, so that texts are
// compared byte for byte.
std::optional<std::string> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// Without a line feed, find gives npos and substr takes the whole text. "std.ch\r\n" gives
// "std.ch".
std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The fallback serves only a file that cannot be read; an empty one gives 0, as atoi does for text
// without a number.
int ReadCode(const fs::path& p, int fallback) {
  auto text = ReadFile(p);
  return text ? std::atoi(FirstLine(*text).c_str()) : fallback;
}

std::string Visible(const std::string& line) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up are not negative and taken for controls: they pass
  // unchanged, while byte 1 becomes \x01.
  for (unsigned char c : line) {
    if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else out += static_cast<char>(c);
  }
  return out;
}

// Empty when equal; otherwise the first differing line with both texts.
std::string Difference(const std::string& what, const std::string& expected, const std::string& actual) {
  if (expected == actual) return {};
  size_t e = 0, a = 0;
  for (int line = 1;; ++line) {
    size_t ee = expected.find('\n', e), ae = actual.find('\n', a);
    std::string el = expected.substr(e, ee == std::string::npos ? std::string::npos : ee - e);
    std::string al = actual.substr(a, ae == std::string::npos ? std::string::npos : ae - a);
    bool eEnd = e >= expected.size(), aEnd = a >= actual.size();
    // The line feeds are compared as well: "a" with and without one has the same first line, and
    // only this test tells the two apart.
    if (el != al || eEnd != aEnd || (ee == std::string::npos) != (ae == std::string::npos)) {
      std::ostringstream m;
      auto show = [&m](bool atEnd, const std::string& text, bool unterminated) {
        if (atEnd) {
          m << "<end of text>";
        } else {
          m << '"' << Visible(text) << '"' << (unterminated ? " (no line feed)" : "");
        }
      };
      m << what << " differs at line " << line << ":\n    expected: ";
      show(eEnd, el, ee == std::string::npos);
      m << "\n    actual:   ";
      show(aEnd, al, ae == std::string::npos);
      return m.str();
    }
    // Both lines ended with a line feed here. Had both been the last without one, the texts would
    // be equal and the function would have returned at the top, so npos is never stepped past.
    e = ee + 1;
    a = ae + 1;
  }
}

// Standard output of a run, caught by pointing fd 1 at a file.
class StdoutCapture {
 public:
  explicit StdoutCapture(const fs::path& file) : file_(file) {
    // Text still buffered belongs to the old standard output and must leave before fd 1 changes.
    std::fflush(stdout);
    // This duplicate is the one way back to the old standard output, so Finish has to be called,
    // once, for each capture.
    saved_ = dup(1);
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    // fd 1 keeps the file open by itself after dup2.
    close(fd);
  }
  std::string Finish() {
    // Flushed while fd 1 is still the file; otherwise the end of the run's text would go to the
    // restored output.
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
    return ReadFile(file_).value_or("");
  }

 private:
  fs::path file_;
  int saved_;
};

// outputWritten is set by file cases alone, and a text case that fails leaves output empty.
struct Outcome {
  int installCode = 0;
  int code = 0;
  bool outputWritten = false;
  std::string output;
  std::string stdoutText;
};

// Runs one case from install to uninstall and gathers the results without judging them. Both paths
// must be absolute, since the current directory changes on the way.
Outcome RunCase(const fs::path& dir, const fs::path& work) {
  Outcome r;
  fs::path outFile = work / "out.ppo";
  // The work directory serves all cases in turn, so a file left by the one before would pass for
  // the output of this one. Removing a file that does not exist is no error.
  fs::remove(outFile);
  if (auto include = ReadFile(dir / "include"))
    setenv("INCLUDE", FirstLine(*include).c_str(), 1);
  else
    unsetenv("INCLUDE");
  auto header = ReadFile(dir / "header");
  std::string headerName = header ? FirstLine(*header) : "";
  fs::path previous = fs::current_path();
  fs::current_path(dir);
  // Begun before the install and finished after the uninstall, so that what either of them prints
  // belongs to the case.
  StdoutCapture capture(work / "stdout.txt");
  // The run goes on even when the install fails: its code is kept apart, and a case may expect a
  // failed install followed by a good result.
  r.installCode = PreProcessorInstall(header ? headerName.c_str() : nullptr);
  if (auto text = ReadFile(dir / "text")) {
    std::vector<char> result(LINE_RESULT_SIZE);
    r.code = PreProcessLine(text->c_str(), result.data(), static_cast<unsigned int>(result.size()));
    // The buffer is read as a string only after success.
    if (r.code == QVPP_OK) r.output = result.data();
  } else {
    r.code = PreProcessFile("main.prg", outFile.c_str());
    // Read whatever the code was, so that main can object to a file left by a failed run.
    auto written = ReadFile(outFile);
    r.outputWritten = written.has_value();
    r.output = written.value_or("");
  }
  PreProcessorUninstall();
  r.stdoutText = capture.Finish();
  fs::current_path(previous);
  return r;
}

// The library prints its texts from the message library, as it does in a host.
void LoadMessageLibrary() {
#ifdef QVPP_MESSAGE_LIBRARY
  // RTLD_GLOBAL opens its symbols to objects loaded later. The handle is dropped, so the library
  // stays loaded until the process ends.
  dlopen(QVPP_MESSAGE_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
#endif
}

}  // namespace

// Exit status 2 stands for wrong usage or no work directory, apart from the 1 for failed cases.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: golden_runner AREA_DIR\n");
    return 2;
  }
  LoadMessageLibrary();
  // Made absolute because RunCase changes the current directory, and the paths of the cases are
  // built from this one.
  fs::path area = fs::absolute(argv[1]);
  const char* update = std::getenv("QVPP_UPDATE_GOLDEN");
  bool updating = update && std::strcmp(update, "1") == 0;
  // An array and not a pointer to a literal, as mkdtemp writes the final name over the X
  // characters.
  char workTemplate[] = "/tmp/qvpp-golden-XXXXXX";
  if (!mkdtemp(workTemplate)) {
    std::perror("mkdtemp");
    return 2;
  }
  fs::path work = workTemplate;

  std::vector<fs::path> cases;
  for (const auto& entry : fs::directory_iterator(area))
    if (entry.is_directory()) cases.push_back(entry.path());
  // A directory is listed in no particular order; sorting gives each run the same report.
  std::sort(cases.begin(), cases.end());

  int failed = 0;
  for (const fs::path& dir : cases) {
    std::string name = area.filename().string() + "/" + dir.filename().string();
    Outcome r = RunCase(dir, work);
    int wantInstall = ReadCode(dir / "install_code", 0);
    int wantCode = ReadCode(dir / "code", 0);
    auto wantStdout = ReadFile(dir / "expected.stdout");

    if (updating) {
      if (r.code == QVPP_OK) WriteFile(dir / "expected.ppo", r.output);
      // A code file appears only for a failure, but one that exists is rewritten even with 0, or
      // it would go on demanding the old code. After a failure expected.ppo stays as it was.
      if (r.code != QVPP_OK || fs::exists(dir / "code")) WriteFile(dir / "code", std::to_string(r.code) + "\n");
      if (r.installCode != QVPP_OK || fs::exists(dir / "install_code"))
        WriteFile(dir / "install_code", std::to_string(r.installCode) + "\n");
      if (!r.stdoutText.empty() || wantStdout) WriteFile(dir / "expected.stdout", r.stdoutText);
      std::printf("updated %s\n", name.c_str());
      continue;
    }

    std::vector<std::string> problems;
    if (r.installCode != wantInstall)
      problems.push_back("install returned " + std::to_string(r.installCode) + ", expected " +
                         std::to_string(wantInstall));
    if (r.code != wantCode)
      problems.push_back("result code " + std::to_string(r.code) + ", expected " + std::to_string(wantCode));
    if (wantCode != QVPP_OK && r.outputWritten) problems.push_back("an output file was written by a failed run");
    // With a wrong code the texts are not compared, since the mismatch is already reported.
    if (wantCode == QVPP_OK && r.code == QVPP_OK) {
      if (auto want = ReadFile(dir / "expected.ppo")) {
        std::string d = Difference("expected.ppo", *want, r.output);
        if (!d.empty()) problems.push_back(d);
      } else {
        problems.push_back("expected.ppo is missing");
      }
    }
    // Without expected.stdout, printed text does not fail the case; an updating run creates the
    // file as soon as something is printed.
    if (wantStdout) {
      std::string d = Difference("expected.stdout", *wantStdout, r.stdoutText);
      if (!d.empty()) problems.push_back(d);
    }
    if (problems.empty()) continue;
    ++failed;
    std::printf("FAIL %s\n", name.c_str());
    for (const std::string& p : problems) std::printf("  %s\n", p.c_str());
  }
  fs::remove_all(work);
  std::printf("%s: %zu cases, %d failed\n", area.filename().c_str(), cases.size(), failed);
  return failed ? 1 : 0;
}
