// The memory column: a supervision tick of 100 running bots of 10 processes each that samples the process
// trees (it reads the process table and sums every bot's tree) against one plain read of /proc/<pid>/statm
// for those 1,000 processes, in the same run. Usage: bench_bots_memory [ticks (50)]
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bots/uLichessBot.h"
#include "bots_support.h"
#include "process/uProcessTree.h"

namespace {

using namespace movarix;
using Clock = std::chrono::steady_clock;

constexpr int Bots = 100;
constexpr size_t ProcessesPerBot = 10;

// Opens and reads /proc/<pid>/statm of each process once; the bytes read.
size_t ReadStatm(const std::vector<pid_t>& pids) {
  size_t bytes = 0;
  char path[48], buffer[256];
  for (pid_t pid : pids) {
    snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    const ssize_t length = read(fd, buffer, sizeof buffer);
    close(fd);
    if (length > 0) bytes += static_cast<size_t>(length);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const int ticks = argc > 1 ? std::atoi(argv[1]) : 50;
  bench::TBotBench bench;
  // The bot and 9 children, as lichess-bot with its helpers and an engine.
  const std::string bot = bench.Script(
      "bot.sh", "for i in 1 2 3 4 5 6 7 8 9; do sleep 3600 & done\necho \"You're now connected\"\nwait\n");
  bench.WriteConfigs(Bots);
  bench.Set("SupervisionInterval", "3600000");
  bench.Set("StopTimeout", "1000");
  bench.Set("Python", bot);
  double perTick = 0, perRead = 0;
  size_t processes = 0;
  {
    const std::unique_ptr<TMovarix> owner = bench.NewManager();
    TMovarix& manager = *owner;
    const std::vector<TLichessBot*> bots = bench::ForceStartAll(manager);
    std::vector<pid_t> pids;
    const bool started = bench::WaitFor(
        [&] {
          TProcessTable table;
          table.Read();
          pids.clear();
          for (TLichessBot* b : bots) {
            const TProcessIdentity main = b->RunningProcess();
            if (main.Pid == 0) return false;
            const std::vector<pid_t> tree = table.WithDescendants({main.Pid});
            if (tree.size() != ProcessesPerBot) return false;
            pids.insert(pids.end(), tree.begin(), tree.end());
          }
          return true;
        },
        std::chrono::seconds(120));
    if (!started) {
      std::printf("the bots did not start\n");
      return 1;
    }
    processes = pids.size();
    manager.SuperviseBots();  // warm
    // A tick with the sample of the process trees, which every tick of the default interval takes.
    auto start = Clock::now();
    for (int i = 0; i < ticks; ++i) {
      manager.SampleProcesses();
      manager.SuperviseBots();
    }
    perTick = std::chrono::duration<double>(Clock::now() - start).count() / ticks;
    start = Clock::now();
    size_t bytes = 0;
    for (int i = 0; i < ticks; ++i)
      bytes += ReadStatm(pids);
    perRead = std::chrono::duration<double>(Clock::now() - start).count() / ticks;
    if (bytes == 0 || bots[0]->Memory() == 0) std::printf("warning: nothing was read\n");
  }
  std::printf("Memory of %d bots with %zu processes each (%zu processes), %d ticks:\n", Bots, ProcessesPerBot,
              processes, ticks);
  std::printf("  supervision tick:                    %.3f ms\n", perTick * 1000);
  std::printf("  plain read of statm (base):          %.3f ms\n", perRead * 1000);
  std::printf("  ratio tick / base:                   %.2f\n", perTick / perRead);
  return 0;
}
