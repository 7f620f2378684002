// Spawn and reap: 1,000 start/exit cycles of a trivial child through TExternalApplication, next to
// posix_spawn + waitpid, with the descriptors, threads and memory of this process before and after.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "process/uExternalApplication.h"
#include "process_support.h"

// Declared here so posix_spawn hands each child this process's environment unchanged.
extern char** environ;

namespace {

constexpr int Cycles = 1000;

// Elapsed seconds as a double, so Cycles / Seconds(start) gives starts per second; for example,
// 1000 cycles in 0.5 s give 2000.
double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double PlainStartsPerSecond() {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < Cycles; ++i) {
    // A writable array, because posix_spawn takes argv as char* rather than const char*.
    char program[] = "/bin/true";
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    posix_spawn(&pid, program, nullptr, nullptr, argv, environ);
    // Each child is reaped before the next spawn, so one cycle is a full start and exit, like
    // Execute followed by WaitFor.
    waitpid(pid, nullptr, 0);
  }
  return Cycles / Seconds(start);
}

double ApplicationStartsPerSecond() {
  // One object serves every cycle: Execute is called again only after WaitFor has reaped the
  // previous child.
  movarix::TExternalApplication app;
  app.SetFileName("true");
  app.SetCurrentDirectory("/");
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < Cycles; ++i) {
    app.Execute();
    app.WaitFor();
    if (app.ExitCode() != 0) std::fprintf(stderr, "exit code %u\n", app.ExitCode());
  }
  return Cycles / Seconds(start);
}

}  // namespace

int main() {
  using namespace movarix::bench;
  ApplicationStartsPerSecond();  // warm up the allocator and the libraries
  // The figures are taken just around the measured run, so any growth between the two samples is
  // what 1,000 cycles leave behind; the plain loop runs after the second sample and cannot affect
  // them.
  const long fds = OpenDescriptors(), threads = Threads(), memory = ResidentKiB();
  const double ours = ApplicationStartsPerSecond();
  const long fdsAfter = OpenDescriptors(), threadsAfter = Threads(), memoryAfter = ResidentKiB();
  const double plain = PlainStartsPerSecond();
  std::printf(
      "spawn and reap: TExternalApplication %.0f starts/s, posix_spawn+waitpid %.0f starts/s, ratio %.2f\n",
      ours, plain, ours / plain);
  std::printf("before/after: descriptors %ld/%ld, threads %ld/%ld, resident %ld/%ld KiB\n", fds, fdsAfter,
              threads, threadsAfter, memory, memoryAfter);
  return 0;
}
