// Eight threads preprocessing at once: texts and files, successes and runs
// that end with an error, each thread checking its own answers. Also run
// under ThreadSanitizer (scripts/test-tsan).
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qvpp18.h"

namespace {

namespace fs = std::filesystem;

constexpr int kThreads = 8;
// A round is three runs, so without a mismatch the threads make 8 * 40 * 3 = 960 runs between
// them.
constexpr int kRounds = 40;

// A failed open leaves `in` in a failed state and gives the marker; an empty file gives an empty
// string, because then only `s` records a failure.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return in ? s.str() : std::string("<unreadable>");
}

// The temporary stream is closed at the end of the statement, so the text is on file before a run
// reads it.
void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct Answer {
  int code;
  std::string text;
  bool operator==(const Answer& o) const { return code == o.code && text == o.text; }
};

// The work of one thread: its own names, so no other thread's definitions
// can change its answers; all of it shares the rules of the common header.
struct Job {
  std::string line;        // PreProcessLine text
  std::string failing;     // PreProcessLine text that ends with an error
  std::string source;      // PreProcessFile source (it includes the common header)
  std::string output;      // its output file
  Answer lineAnswer, failingAnswer, fileAnswer;  // taken from a run on its own
};

// The text is kept only for code 0; failing runs are compared by their code alone.
Answer RunLine(const std::string& text) {
  std::vector<char> buffer(1 << 16);
  int code = PreProcessLine(text.c_str(), buffer.data(), static_cast<unsigned>(buffer.size()));
  return {code, code == 0 ? std::string(buffer.data()) : std::string()};
}

// The old output is removed first, so a result left by an earlier round cannot pass for this one.
// On an error the answer records whether an output file exists.
Answer RunFile(const Job& job) {
  fs::remove(job.output);
  int code = PreProcessFile(job.source.c_str(), job.output.c_str());
  return {code, code == 0 ? ReadAll(job.output) : std::string(fs::exists(job.output) ? "<written>" : "")};
}

class ReliabilityThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qvpp-threads-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    common_ = dir_ + "/common.ch";
    WriteAll(common_,
             "#command SHOW <x,...> [TO <dev>] => QOut( <x> ) [; Dev( <\"dev\"> )]\n"
             "#translate TWICE( <v> ) => ( <v> + <v> )\n"
             "#define SHARED 42\n");
    ASSERT_EQ(PreProcessorInstall(nullptr), 0);
  }
  void TearDown() override {
    PreProcessorUninstall();
    fs::remove_all(dir_);
  }

  Job MakeJob(int t) const {
    std::string n = std::to_string(t);
    Job job;
    // No #include here: TWICE, SHOW and SHARED must already be in the tables. For t = 3 the
    // command line becomes "Cmd3( ( 42 + 42 ), 300 )".
    job.line = "#define T" + n + "_VAL " + std::to_string(t * 100) + "\n" +
               "#xcommand T" + n + "CMD <a> => Cmd" + n + "( <a>, T" + n + "_VAL )\n" +
               "T" + n + "CMD TWICE( SHARED )\n" +
               "SHOW T" + n + "_VAL, " + n + " TO printer\n";
    job.failing = "x := " + n + "\n#error thread " + n + "\n";
    job.source = dir_ + "/src" + n + ".prg";
    job.output = dir_ + "/out" + n + ".ppo";
    // For t = 3, F3(SHARED) gives "42 * 3". T3_FILE is defined by none of the jobs, so the "?
    // never" line stays out.
    WriteAll(job.source, "#include \"" + common_ + "\"\n" +
                             "#define F" + n + "(a) a * " + n + "\n" +
                             "SHOW F" + n + "(SHARED), TWICE( F" + n + "(1) )\n" +
                             "#ifdef T" + n + "_FILE\n? never\n#endif\n" +
                             "   y := " + n + " // done\n");
    return job;
  }

  std::string dir_;
  std::string common_;
};

TEST_F(ReliabilityThreads, EightThreadsEachGetTheirOwnAnswers) {
  // The common header's rules are in the tables before any thread starts.
  ASSERT_EQ(PreProcessFile(common_.c_str(), nullptr), 0);
  std::vector<Job> jobs;
  for (int t = 0; t < kThreads; ++t) {
    jobs.push_back(MakeJob(t));
    // This reference holds only until the next push_back, which may move the jobs; the threads
    // take theirs once the vector no longer grows.
    Job& job = jobs.back();
    job.lineAnswer = RunLine(job.line);
    job.failingAnswer = RunLine(job.failing);
    job.fileAnswer = RunFile(job);
    // These checks may leave the test early, which is harmless only while no thread is running:
    // destroying a joinable std::thread ends the process.
    ASSERT_EQ(job.lineAnswer.code, 0) << job.line;
    ASSERT_NE(job.lineAnswer.text.find("Cmd" + std::to_string(t) + "( ( 42 + 42 ), " + std::to_string(t * 100) + " )"),
              std::string::npos)
        << job.lineAnswer.text;
    ASSERT_EQ(job.failingAnswer.code, 17);
    ASSERT_EQ(job.fileAnswer.code, 0);
    ASSERT_NE(job.fileAnswer.text.find("QOut( 42 * " + std::to_string(t)), std::string::npos)
        << job.fileAnswer.text;
  }

  std::atomic<int> ready{0};
  // One slot per thread, sized beforehand: each thread writes only its own and the main thread
  // reads them after the joins, so no lock is needed.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const Job& job = jobs[t];
      // Each thread counts itself in and waits for the rest, so that the first runs overlap
      // instead of following thread creation.
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
        if (!(RunLine(job.line) == job.lineAnswer)) failures[t] = "line run differs in round " + std::to_string(round);
        if (!(RunFile(job) == job.fileAnswer)) failures[t] = "file run differs in round " + std::to_string(round);
        // The failing run comes last, so the next round's line run starts right after an error on
        // the same thread.
        if (!(RunLine(job.failing) == job.failingAnswer)) {
          failures[t] = "failing run differs in round " + std::to_string(round);
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

}  // namespace
