// Idle cost of the supervision: 100 running bots that print nothing, supervised at 0.2 s and at the
// default interval, with the status poll of the console program (a look at what changed, when something
// did); the CPU seconds per minute of this process, and its threads and the descriptors per running bot.
// bench/process_idle.sh runs supervisord on the same children beside it.
// Usage: bench_bots_idle [bots (100)] [seconds per interval (60)]
#include <poll.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "bots/uBotRow.h"
#include "bots/uLichessBot.h"
#include "bots_support.h"
#include "process_support.h"

namespace {

using namespace movarix;

// What the console does: it sleeps until a value of some bot changes (looking at most every 200 ms) or for
// 5 s, then looks at what changed.
void StatusPoll(TMovarix& manager, std::atomic<bool>& done, size_t& texts) {
  uint64_t seen = ~uint64_t{0};
  std::vector<uint64_t> counts;
  pollfd changes{manager.Changes().WakeUpHandle(), POLLIN, 0};
  while (!done.load()) {
    if (poll(&changes, 1, 5000) == 1) manager.Changes().TakeWakeUp();
    if (manager.ChangeCount() == seen) continue;
    seen = manager.ChangeCount();
    const std::vector<TLichessBot*> bots = manager.LichessBots();
    counts.resize(bots.size(), ~uint64_t{0});
    for (size_t i = 0; i < bots.size(); ++i) {
      if (bots[i]->ChangeCount() == counts[i]) continue;
      counts[i] = bots[i]->ChangeCount();
      TBotTint tint = btNone;
      texts += !BotStatusText(*bots[i], tint, false).empty();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 100;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  bench::TBotBench bench;
  bench.WriteQuietBots(count);
  const long descriptors = bench::OpenDescriptors();
  // Pipes this process was started with (a shell may leave some open) are no bot's.
  const long inherited = bench::ChildDescriptors(".log");
  const std::unique_ptr<TMovarix> owner = bench.NewManager();
  TMovarix& manager = *owner;
  const std::vector<TLichessBot*> bots = bench::ForceStartAll(manager);
  if (!bench::WaitFor(
          [&] {
            for (TLichessBot* b : bots)
              if (b->State() != bsStarted) return false;
            return true;
          },
          std::chrono::seconds(120))) {
    std::printf("the bots did not start\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // each has written its first line to its log
  const long total = bench::OpenDescriptors() - descriptors;
  const long ofBots = bench::ChildDescriptors(".log") - inherited;
  std::printf(
      "%d running bots: %ld threads in all (goal <= 8); %ld descriptors more than before the manager, %ld of "
      "them pipes, pidfds and logs: %.2f per bot (goal <= 4)\n",
      count, bench::Threads(), total, ofBots, static_cast<double>(ofBots) / count);
  std::atomic<bool> done{false};
  size_t texts = 0;
  std::thread poll([&] { StatusPoll(manager, done, texts); });
  std::printf("%d quiet bots, %d s per interval:\n", count, seconds);
  for (const int64_t interval : {int64_t{200}, DefaultSupervisionIntervalMs}) {
    manager.SetRunSupervisionIntervalMs(interval);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double start = bench::CpuSeconds();
    const uint64_t ticks = manager.TickCount();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = bench::CpuSeconds() - start;
    std::printf("  interval %5.1f s: %.3f CPU s per minute (%llu ticks)\n",
                static_cast<double>(interval) / 1000, cpu * 60 / seconds,
                static_cast<unsigned long long>(manager.TickCount() - ticks));
  }
  done.store(true);
  poll.join();
  std::printf("  status texts computed: %zu\n", texts);
  return 0;
}
