// Line pipeline: lines per second delivered to OnReadLine from a child that writes 2,000,000 lines of 80
// bytes, next to a plain read() loop on the same child's pipe.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "process/uPipedExternalApplication.h"

extern char** environ;

namespace {

constexpr long LineCount = 2'000'000;
const std::string Script = std::string(MOVARIX_FIXTURES_DIR) + "/process/lines.sh";

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The baseline: read() into a 64 KiB buffer and count the line feeds with memchr.
double PlainReadLinesPerSecond() {
  int ends[2];
  // A failed pipe yields 0 lines per second, which the std::max in main passes over.
  if (pipe2(ends, O_CLOEXEC) != 0) return 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  const std::string count = std::to_string(LineCount);
  char* argv[] = {const_cast<char*>(Script.c_str()), const_cast<char*>(count.c_str()), nullptr};
  // The clock starts before the spawn, as in the piped run, so both rates include starting the
  // child.
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  posix_spawn(&pid, Script.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must close its copy of the write end, or read() would never return 0 and the loop
  // below would block after the child ends.
  close(ends[1]);
  char buffer[65536];
  long lines = 0;
  // Each memchr finds the next line feed in what is left of the read; the ++at steps past it, so
  // every line feed is counted once.
  for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;)
    for (const char* at = buffer; (at = static_cast<const char*>(memchr(at, '\n', buffer + got - at))); ++at)
      ++lines;
  close(ends[0]);
  waitpid(pid, nullptr, 0);
  const double seconds = Seconds(start);
  // A wrong count is only reported; the rate is still returned from the lines actually seen.
  if (lines != LineCount) std::fprintf(stderr, "baseline read %ld lines\n", lines);
  return static_cast<double>(lines) / seconds;
}

double PipedLinesPerSecond() {
  movarix::TPipedExternalApplication app;
  app.SetFileName(Script);
  app.SetParameters(std::to_string(LineCount));
  app.SetCurrentDirectory("/");
  app.SetWaitForTimeOut(movarix::TTimeSpan::FromSeconds(int64_t{120}));
  std::atomic<long> lines{0};
  app.SetOnReadLine([&](const std::string& line) {
    // Counts only lines of 79 characters, that is the 80 bytes of each written line less its line
    // feed, so a split or joined line shows up in the report below.
    if (line.size() == 79) lines.fetch_add(1, std::memory_order_relaxed);
  });
  const auto start = std::chrono::steady_clock::now();
  app.Execute();
  app.WaitFor();
  const double seconds = Seconds(start);
  if (lines != LineCount) std::fprintf(stderr, "OnReadLine received %ld lines\n", lines.load());
  return static_cast<double>(lines) / seconds;
}

}  // namespace

int main() {
  double best = 0, baseline = 0;
  // The two ways take turns, and each keeps its best of three runs.
  for (int run = 0; run < 3; ++run) {
    baseline = std::max(baseline, PlainReadLinesPerSecond());
    best = std::max(best, PipedLinesPerSecond());
  }
  // A ratio of 0.5 means OnReadLine delivers half as many lines per second as the plain loop.
  std::printf("line pipeline: OnReadLine %.0f lines/s, plain read() %.0f lines/s, ratio %.2f (goal >= 0.5)\n",
              best, baseline, best / baseline);
  return 0;
}
