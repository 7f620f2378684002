// Idle cost: children that print one line a minute, each read by a TPipedExternalApplication; the CPU time
// this process uses over the period, and threads, memory and descriptors per child.
// Usage: bench_process_idle [children (100)] [seconds (60)]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process/uPipedExternalApplication.h"
#include "process_support.h"

int main(int argc, char** argv) {
  using namespace movarix::bench;
  // An argument that is not a number reads as 0 through atoi.
  const int children = argc > 1 ? std::atoi(argv[1]) : 100;
  const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
  // Taken before any child exists, so the per-child figures below are differences from these.
  const long fds = OpenDescriptors(), threads = Threads(), memory = ResidentKiB();
  std::atomic<long> lines{0};
  std::vector<std::unique_ptr<movarix::TPipedExternalApplication>> apps;
  for (int i = 0; i < children; ++i) {
    auto app = std::make_unique<movarix::TPipedExternalApplication>();
    app->SetFileName(std::string(MOVARIX_FIXTURES_DIR) + "/process/idle.sh");
    app->SetCurrentDirectory("/");
    app->SetStartupType(movarix::stConsoleApplication);
    app->SetConsoleCreateNewProcessGroup(true);
    // Relaxed order is enough: only the total is read, by the waiting loop and the report.
    app->SetOnReadLine([&](const std::string&) { lines.fetch_add(1, std::memory_order_relaxed); });
    app->Execute();
    app->CheckErrorCode();
    apps.push_back(std::move(app));
  }
  // Waits until the total number of lines reaches the child count, so the running figures are
  // taken once reading has begun.
  while (lines < children)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const long fdsRunning = OpenDescriptors(), threadsRunning = Threads(), memoryRunning = ResidentKiB();
  // CPU time is counted only over the idle sleep, so the start-up work above is left out.
  const double cpuStart = CpuSeconds();
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const double cpu = CpuSeconds() - cpuStart;
  std::printf("idle cost: %d children for %d s: %.3f CPU seconds (lines read %ld)\n", children, seconds, cpu,
              lines.load());
  // Example: 2 threads before and 202 while running with 100 children gives 2.00 threads per
  // child.
  std::printf("per child: %.2f threads, %.1f KiB resident, %.2f descriptors\n",
              static_cast<double>(threadsRunning - threads) / children,
              static_cast<double>(memoryRunning - memory) / children,
              static_cast<double>(fdsRunning - fds) / children);
  const auto stopStart = std::chrono::steady_clock::now();
  // Destroying every application is what is timed and printed as stopping all.
  apps.clear();
  std::printf("stopping all: %.3f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - stopStart).count());
  return 0;
}
