// Replays inputs through one fuzz target's harness in a plain build and
// prints, per input, a digest of everything the library produced (codes,
// result texts, output files, what it printed on stdout and stderr) and the
// time the input took. Two builds that print the same digests behaved the
// same on those inputs; scripts/replay-diff compares them.
//
//   replay_<target> [-j N] [-timeout S] [-dump DIR] FILE|DIR...
//
// Output, one line per input in the order given (a directory's files sorted):
//   <path> TAB <digest> TAB <milliseconds> TAB <status>
// status is "ok", "crash:<signal> <first line of stderr>" or "timeout"; the
// digest of a crash or a timeout is that word in capitals. Inputs run in N
// worker processes (default 1), each initialised once like a fuzzer process;
// a worker that crashes or overruns S seconds (default 300) is replaced and
// the run goes on. -dump writes what each input recorded to DIR/<name>.txt.
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Options {
  int workers = 1;
  double timeout = 300;
  std::string dump;
  std::vector<std::string> inputs;
};

// One answer of a worker, written to its result pipe in one piece.
struct Answer {
  uint64_t digest;
  double ms;
};

// A worker process and the input it is running.
struct Worker {
  pid_t pid = -1;
  int command = -1;  // write end: input indexes to run, -1 to stop
  int answer = -1;   // read end: one Answer per input
  int out = -1;      // its captured stdout
  int err = -1;      // its captured stderr
  long current = -1;  // index of the input it runs, -1 when idle
  double started = 0;
};

struct Result {
  std::string digest;
  double ms = 0;
  std::string status;
  bool done = false;
};

std::string gTmpDir;   // private temporary directory of this replay
std::string gRecord;   // what the current input recorded
std::string gRealTmp;  // the harness's private directory, replaced in records

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

[[noreturn]] void Fail(const char* what) {
  fprintf(stderr, "replay: %s: %s\n", what, strerror(errno));
  exit(3);
}

// Temporary paths differ between runs; records show them as $TMP.
std::string Normalize(const char* data, size_t size) {
  std::string text(data, size);
  if (gRealTmp.empty()) return text;
  size_t at = 0;
  while ((at = text.find(gRealTmp, at)) != std::string::npos) {
    text.replace(at, gRealTmp.size(), "$TMP");
    at += 4;
  }
  return text;
}

void Recorder(const char* tag, const void* data, size_t size) {
  std::string text = Normalize(static_cast<const char*>(data), size);
  gRecord += "== ";
  gRecord += tag;
  gRecord += " (" + std::to_string(text.size()) + ")\n";
  gRecord += text;
  gRecord += '\n';
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
  return h;
}

bool ReadAll(const std::string& path, std::string* content) {
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  content->clear();
  char chunk[65536];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) content->append(chunk, static_cast<size_t>(n));
  close(fd);
  return n == 0;
}

std::string Captured(int fd) {
  std::string text;
  char chunk[65536];
  off_t at = 0;
  ssize_t n;
  while ((n = pread(fd, chunk, sizeof chunk, at)) > 0) {
    text.append(chunk, static_cast<size_t>(n));
    at += n;
  }
  return text;
}

void Rewind(int fd) {
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) Fail("cannot reset a capture file");
}

int TempFile() {
  std::string path = gTmpDir + "/capture-XXXXXX";
  int fd = mkstemp(path.data());
  if (fd < 0) Fail("cannot make a capture file");
  unlink(path.c_str());
  return fd;
}

std::string DumpName(const std::string& path) {
  std::string name;
  for (char c : path) name += (c == '/' ? '_' : c);
  while (!name.empty() && name[0] == '.') name.erase(0, 1);
  return name;
}

void WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(4);
    p += n;
    size -= static_cast<size_t>(n);
  }
}

// The worker: initialises the target once, then runs the inputs it is sent.
[[noreturn]] void WorkerMain(const Options& options, int command, int answer, int out, int err) {
  if (dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(5);
  std::string harnessTmp = gTmpDir + "/worker-XXXXXX";
  if (!mkdtemp(harnessTmp.data())) _exit(5);
  setenv("TMPDIR", harnessTmp.c_str(), 1);
  int argc = 1;
  char name[] = "replay";
  char* args[] = {name, nullptr};
  char** argv = args;
  LLVMFuzzerInitialize(&argc, &argv);
  gRealTmp = fuzz::PrivateDir();
  fflush(stdout);
  fflush(stderr);
  fuzz::SetRecorder(Recorder);
  for (;;) {
    int32_t index;
    ssize_t n = read(command, &index, sizeof index);
    if (n != sizeof index || index < 0) _exit(0);
    const std::string& path = options.inputs[static_cast<size_t>(index)];
    std::string data;
    if (!ReadAll(path, &data)) data.clear();
    Rewind(1);
    Rewind(2);
    gRecord.clear();
    double start = Now();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    double ms = Now() - start;
    fflush(stdout);
    fflush(stderr);
    std::string printed = Captured(1);
    Recorder("stdout", printed.data(), printed.size());
    printed = Captured(2);
    Recorder("stderr", printed.data(), printed.size());
    if (!options.dump.empty()) {
      std::string file = options.dump + "/" + DumpName(path) + ".txt";
      int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd >= 0) {
        WriteAll(fd, gRecord.data(), gRecord.size());
        close(fd);
      }
    }
    Answer a{Fnv1a(gRecord), ms};
    WriteAll(answer, &a, sizeof a);
  }
}

void Spawn(const Options& options, Worker* w) {
  int command[2], answer[2];
  if (pipe(command) != 0 || pipe(answer) != 0) Fail("pipe");
  w->out = TempFile();
  w->err = TempFile();
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) Fail("fork");
  if (pid == 0) {
    close(command[1]);
    close(answer[0]);
    WorkerMain(options, command[0], answer[1], w->out, w->err);
  }
  close(command[0]);
  close(answer[1]);
  w->pid = pid;
  w->command = command[1];
  w->answer = answer[0];
  w->current = -1;
}

void Retire(Worker* w) {
  close(w->command);
  close(w->answer);
  close(w->out);
  close(w->err);
  w->pid = -1;
}

std::string FirstLine(std::string text) {
  size_t eol = text.find('\n');
  if (eol != std::string::npos) text.resize(eol);
  if (text.size() > 200) text.resize(200);
  for (char& c : text) {
    if (c == '\t' || c == '\r') c = ' ';
  }
  return text;
}

void AddInput(const std::string& path, std::vector<std::string>* inputs) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    fprintf(stderr, "replay: no such input: %s\n", path.c_str());
    exit(2);
  }
  if (!S_ISDIR(st.st_mode)) {
    inputs->push_back(path);
    return;
  }
  DIR* dir = opendir(path.c_str());
  if (!dir) Fail("cannot read a directory");
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    names.push_back(e->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string full = path + (path.back() == '/' ? "" : "/") + name;
    if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      AddInput(full, inputs);
    } else if (S_ISREG(st.st_mode)) {
      inputs->push_back(full);
    }
  }
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if ((arg == "-j" || arg == "-timeout" || arg == "-dump") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "-j") options.workers = std::max(1, atoi(value.c_str()));
      if (arg == "-timeout") options.timeout = atof(value.c_str());
      if (arg == "-dump") options.dump = value;
    } else if (!arg.empty() && arg[0] == '-') {
      fprintf(stderr, "usage: %s [-j N] [-timeout S] [-dump DIR] FILE|DIR...\n", argv[0]);
      exit(2);
    } else {
      AddInput(arg, &options.inputs);
    }
  }
  return options;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) { return remove(path); }

}  // namespace

int main(int argc, char** argv) {
  Options options = ParseOptions(argc, argv);
  if (!options.dump.empty()) mkdir(options.dump.c_str(), 0755);
  signal(SIGPIPE, SIG_IGN);
  const char* base = getenv("TMPDIR");
  gTmpDir = std::string(base && *base ? base : "/tmp") + "/qvpp-replay-XXXXXX";
  if (!mkdtemp(gTmpDir.data())) Fail("cannot make a temporary directory");

  std::vector<Result> results(options.inputs.size());
  std::vector<Worker> workers(static_cast<size_t>(std::min<size_t>(options.workers, std::max<size_t>(1, options.inputs.size()))));
  size_t next = 0, finished = 0;
  for (Worker& w : workers) Spawn(options, &w);

  auto give = [&](Worker& w) {
    if (next < options.inputs.size()) {
      int32_t index = static_cast<int32_t>(next++);
      w.current = index;
      w.started = Now();
      if (write(w.command, &index, sizeof index) != sizeof index) Fail("cannot send work");
    } else {
      int32_t stop = -1;
      if (write(w.command, &stop, sizeof stop) != sizeof stop) {
      }
      w.current = -1;
    }
  };
  for (Worker& w : workers) give(w);

  while (finished < options.inputs.size()) {
    std::vector<pollfd> fds;
    for (Worker& w : workers) fds.push_back({w.current >= 0 ? w.answer : -1, POLLIN, 0});
    int ready = poll(fds.data(), fds.size(), 100);
    if (ready < 0 && errno != EINTR) Fail("poll");
    for (size_t k = 0; k < workers.size(); ++k) {
      Worker& w = workers[k];
      if (w.current < 0) continue;
      Result& r = results[static_cast<size_t>(w.current)];
      bool lost = false;
      if (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) {
        Answer a;
        ssize_t n = read(w.answer, &a, sizeof a);
        if (n == sizeof a) {
          char digest[17];
          snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(a.digest));
          r.digest = digest;
          r.ms = a.ms;
          r.status = "ok";
          r.done = true;
          ++finished;
          give(w);
          continue;
        }
        // The worker died inside the input.
        int status = 0;
        waitpid(w.pid, &status, 0);
        r.digest = "CRASH";
        r.status = WIFSIGNALED(status) ? "crash:" + std::to_string(WTERMSIG(status))
                                       : "crash:exit" + std::to_string(WEXITSTATUS(status));
        std::string said = FirstLine(Captured(w.err));
        if (!said.empty()) r.status += " " + said;
        lost = true;
      } else if (options.timeout > 0 && Now() - w.started > options.timeout * 1e3) {
        kill(w.pid, SIGKILL);
        waitpid(w.pid, nullptr, 0);
        r.digest = "TIMEOUT";
        r.status = "timeout";
        lost = true;
      }
      if (lost) {
        r.ms = Now() - w.started;
        r.done = true;
        ++finished;
        Retire(&w);
        Spawn(options, &w);
        give(w);
      }
    }
  }
  for (Worker& w : workers) {
    if (w.pid > 0) {
      close(w.command);
      waitpid(w.pid, nullptr, 0);
      close(w.answer);
      close(w.out);
      close(w.err);
    }
  }
  nftw(gTmpDir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);

  int bad = 0;
  for (size_t i = 0; i < results.size(); ++i) {
    const Result& r = results[i];
    if (r.status != "ok") ++bad;
    printf("%s\t%s\t%.3f\t%s\n", options.inputs[i].c_str(), r.digest.c_str(), r.ms, r.status.c_str());
  }
  return bad ? 1 : 0;
}
