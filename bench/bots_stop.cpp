// Stopping 20 running bots that ignore the interrupt: all together (StopAll) against one after the other
// (ForceStop of each in list order), measured in the same run.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bots/uLichessBot.h"
#include "bots_support.h"

namespace {

using namespace movarix;
using Clock = std::chrono::steady_clock;

// Sets both the number of configuration files written and the count shown in the report, so the
// two always agree.
constexpr int BotCount = 20;

// Starts every bot and waits until each has connected.
bool StartAll(const std::vector<TLichessBot*>& bots) {
  for (TLichessBot* bot : bots)
    bot->ForceStart();
  // One 120 s budget covers the whole set rather than each bot; all bots were started first, so
  // they connect side by side while this loop waits.
  const auto deadline = Clock::now() + std::chrono::seconds(120);
  for (TLichessBot* bot : bots) {
    // Returns false as soon as any bot is still not in bsStarted at the deadline; bots that did
    // connect are left running.
    while (bot->State() != bsStarted) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  return true;
}

double Seconds(Clock::duration span) {
  return std::chrono::duration<double>(span).count();
}

}  // namespace

int main() {
  bench::TBotBench bench;
  bench.Set("SupervisionInterval", "3600000");
  // In milliseconds, as the report below prints it as 1 s.
  bench.Set("StopTimeout", "1000");
  const std::string bots = bench.Bots();
  const std::string simulator = std::string(MOVARIX_SOURCE_DIR) + "/examples/bots/lichess-bot.py";
  // A failed link is only reported; the bots then cannot connect, StartAll returns false and main
  // exits with 1.
  if (symlink(simulator.c_str(), (bots + "lichess-bot.py").c_str()) != 0) std::perror("symlink");
  // The bots ignore SIGINT, so each stop lasts until the stop timeout runs out: about 20 × 1 s one
  // after the other, against about 1 s if all timeouts run at once.
  bench.WriteConfigs(BotCount, "simulator:\n  startup_delay: 0\n  games: 0\n  ignore_sigint: true\n");

  double together = 0;
  double oneAfterTheOther = 0;
  bool ok = true;
  {
    TMovarix manager;
    if (FileExists("/usr/bin/python3")) manager.SetPython("/usr/bin/python3");
    manager.SetRootDirectory(bots);
    manager.AddLichesBotsFromRootFolder();
    const std::vector<TLichessBot*> list = manager.LichessBots();

    // The && skips every later start once one step has failed; the timings still run, but are
    // thrown away at the check below.
    ok = ok && StartAll(list);
    auto start = Clock::now();
    manager.StopAll();
    // The timing ends only after WaitForStops returns, so it spans until the stops have completed,
    // not just their request.
    manager.WaitForStops();
    together = Seconds(Clock::now() - start);

    ok = ok && StartAll(list);
    start = Clock::now();
    for (TLichessBot* bot : list)
      bot->ForceStop();
    oneAfterTheOther = Seconds(Clock::now() - start);
    // Confirms that the sequential stops left no bot running before the times are trusted.
    ok = ok && manager.RunningBotCount() == 0;
  }
  if (!ok) {
    std::printf("bots did not start or stop as expected\n");
    return 1;
  }
  std::printf("Stopping %d bots that ignore the interrupt (stop timeout 1 s):\n", BotCount);
  std::printf("  together (StopAll):          %.3f s\n", together);
  std::printf("  one after the other (base):  %.3f s\n", oneAfterTheOther);
  std::printf("  ratio base / together:       %.1f\n", oneAfterTheOther / together);
  return 0;
}
