// Cost of the figures file against the supervision tick it follows: 100 running bots that print nothing;
// the CPU time of this thread for an idle tick (with and without the process sample it takes at most
// every 10 s, so at the default interval of 15 s every tick) and for writing the figures: when one
// changed (text, temporary file, rename), when the text is made again and found the same, and when the
// change count tells that nothing changed (the file only looked at).
// The file lies in the benchmark's folder under /tmp, and for comparison in /dev/shm (a memory file system,
// where replacing a file costs no write-back) when that exists.
// Usage: bench_bots_metrics [bots (100)] [rounds (200)]
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bots/uBotMetrics.h"
#include "bots/uLichessBot.h"
#include "bots_support.h"

namespace {

using namespace movarix;

double ThreadCpuMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

// The mean CPU time of one call, in microseconds.
double Mean(int rounds, const std::function<void(int)>& call) {
  call(-1);  // warm
  const double start = ThreadCpuMicroseconds();
  for (int i = 0; i < rounds; ++i)
    call(i);
  return (ThreadCpuMicroseconds() - start) / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  bench::TBotBench bench;
  bench.WriteQuietBots(count);
  bench.Set("SupervisionInterval", "3600000");  // only the ticks measured here run
  const std::unique_ptr<TMovarix> owner = bench.NewManager();
  TMovarix& manager = *owner;
  const std::vector<TLichessBot*> bots = bench::ForceStartAll(manager);
  if (!bench::WaitAllConnected(bots)) {
    std::printf("the bots did not start\n");
    return 1;
  }
  manager.SampleProcesses();
  const double tick = Mean(rounds, [&](int) { manager.SuperviseBots(); });
  const double sample = Mean(rounds / 10 + 1, [&](int) { manager.SampleProcesses(); });
  const double defaultTick = tick + sample;
  std::printf("%d running bots, CPU time of this thread per call, mean of %d:\n", count, rounds);
  std::printf("  idle tick without the process sample   %8.1f us\n", tick);
  std::printf("  idle tick with it (every default tick) %8.1f us   (baseline)\n", defaultTick);
  std::vector<std::string> folders{bench.Folder()};
  const std::string memoryFolder = "/dev/shm/movarix-bench-" + std::to_string(getpid()) + "/";
  if (DirectoryExists("/dev/shm") && CreateDirectoryChain(memoryFolder)) folders.push_back(memoryFolder);
  for (const std::string& folder : folders) {
    TBotMetricsFile file(folder + "movarix.prom");
    // As after each tick: the change count first, then the bots.
    const auto update = [&] { file.Update(manager.LichessBots(), manager.ChangeCount()); };
    const double changed = Mean(rounds, [&](int i) {
      bots.front()->SetValueErrorCount(static_cast<uint32_t>(i + 2));  // a figure that differs every time
      update();
    });
    const double same = Mean(rounds, [&](int) { file.Write(BotMetricsText(manager.LichessBots())); });
    const double unchanged = Mean(rounds, [&](int) { update(); });
    std::printf("  in %s:\n", folder.c_str());
    const auto row = [&](const char* what, double cost) {
      std::printf("    %-36s %8.1f us   %5.1f %% of the default tick, %6.1f %% of the tick without sample\n",
                  what, cost, 100 * cost / defaultTick, 100 * cost / tick);
    };
    row("a figure changed: text and file", changed);
    row("same text made again: text only", same);
    row("nothing changed: no text", unchanged);
  }
  DeleteDirectoryTree(memoryFolder, true);
  return 0;
}
