// 50 bots that crash 0.5 s after they connected, supervised with a 0.1 s interval: logins (starts) per
// minute with the restart back-off, against the restart at every tick (no wait), in the same run.
// Usage: bench_bots_crashloop [seconds per variant (60)]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "bots_support.h"

namespace {

using namespace movarix;

constexpr int Bots = 50;

// Runs the bots for the given time with the given first restart wait; the logins counted.
size_t Logins(bench::TBotBench& bench, const std::string& restartDelay, int seconds) {
  const std::string logins = bench.Folder() + "logins-" + restartDelay;
  setenv("BENCH_LOGINS", logins.c_str(), 1);
  bench.Set("RestartDelay", restartDelay);
  {
    const std::unique_ptr<TMovarix> manager = bench.NewManager();
    manager->StartAll();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
  }
  std::ifstream file(logins);
  size_t count = 0;
  for (std::string line; std::getline(file, line);)
    ++count;
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  bench::TBotBench bench;
  const std::string bot = bench.Script(
      "bot.sh", "echo login >> \"$BENCH_LOGINS\"\necho \"You're now connected\"\nsleep 0.5\nexit 1\n");
  bench.WriteConfigs(Bots);
  bench.Set("SupervisionInterval", "100");
  bench.Set("StopTimeout", "1000");
  bench.Set("Python", bot);
  const size_t backOff = Logins(bench, "15000", seconds);
  const size_t everyTick = Logins(bench, "0", seconds);
  const double minutes = seconds / 60.0;
  std::printf("%d bots crashing 0.5 s after connecting, 0.1 s interval, %d s each:\n", Bots, seconds);
  std::printf("  logins per minute with back-off (15 s, doubling): %.1f\n", backOff / minutes);
  std::printf("  logins per minute restarting at every tick (base): %.1f\n", everyTick / minutes);
  std::printf("  ratio back-off / base:                            %.3f\n",
              everyTick == 0 ? 0.0 : static_cast<double>(backOff) / static_cast<double>(everyTick));
  return 0;
}
