/*
 * Tests of TProcessWaits, which watches process descriptors and reports when the processes end.
 * Each test starts children with StartChild, duplicates their process descriptors and hands them
 * to WhenEnded with a time-out in milliseconds, an optional cut flag and a callback that learns
 * whether the process ended. WaitAll blocks until no wait is pending; a set cut flag followed by
 * Cut ends a wait early. A named object calls back on one thread of its own, while an empty name
 * calls back on the caller's thread before WhenEnded or Run returns.
 */
#include "process/uProcessWaits.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "process/ProcessTestSupport.h"
#include "process/uExternalApplication.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Fixture;

class ProcessWaits : public test::TNoChildLeftBehind {};

// Each child gets its own process group, and a failed start is checked at once, before any wait is
// set up on it.
std::unique_ptr<TExternalApplication> StartChild(const std::string& fixture, const std::string& parameters) {
  auto app = std::make_unique<TExternalApplication>();
  app->SetFileName(Fixture(fixture));
  app->SetParameters(parameters);
  app->SetCurrentDirectory("/");
  app->SetStartupType(stConsoleApplication);
  app->SetConsoleCreateNewProcessGroup(true);
  app->Execute();
  app->CheckErrorCode();
  return app;
}

// Waits until the process ignores the interrupt (its shell has run its trap).
bool IgnoresInterrupt(pid_t pid) {
  // Polls up to a thousand times at 10 ms, about ten seconds. SigIgn is a hexadecimal mask where
  // bit N-1 stands for signal N: with SIGINT being 2, a mask such as 0x2 means the interrupt is
  // ignored.
  for (int i = 0; i < 1000; ++i) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("SigIgn:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (SIGINT - 1) & 1))
        return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// What a callback saw: whether its process ended, and the thread it ran on.
struct TResult {
  bool Ended = false;
  std::thread::id Thread;
};

TEST_F(ProcessWaits, ManyProcessesAreWaitedForTogetherOnOneThread) {
  constexpr int Children = 20;
  TProcessWaits waits("TestWaits");
  std::vector<std::unique_ptr<TExternalApplication>> children;
  for (int i = 0; i < Children; ++i)
    children.push_back(StartChild("exit_code.sh", "0 " + std::to_string(i % 3)));
  test::TCollector<TResult> results;
  // Threads are counted before the first wait and after each one is added: all twenty waits may
  // add one thread at most.
  const size_t threadsBefore = test::OwnEntries("task");
  size_t threadsDuring = threadsBefore;
  for (auto& child : children) {
    const int process = child->DuplicateProcessDescriptor();
    ASSERT_GE(process, 0);
    // The descriptor is captured by value, so each callback closes its own duplicate once it has
    // run.
    waits.WhenEnded({process}, 30'000, nullptr, [&, process](bool ended) {
      close(process);
      results.Add({ended, std::this_thread::get_id()});
    });
    threadsDuring = std::max(threadsDuring, test::OwnEntries("task"));
  }
  waits.WaitAll();
  EXPECT_EQ(waits.Pending(), 0u);
  EXPECT_LE(threadsDuring - threadsBefore, 1u) << "one thread for all waits";
  const std::vector<TResult> values = results.Values();
  ASSERT_EQ(values.size(), static_cast<size_t>(Children));
  for (const TResult& result : values) {
    EXPECT_TRUE(result.Ended);
    EXPECT_EQ(result.Thread, values.front().Thread);
    EXPECT_NE(result.Thread, std::this_thread::get_id());
  }
  for (size_t i = 0; i < children.size(); ++i)
    EXPECT_EQ(children[i]->ExitCode(), i % 3);
}

TEST_F(ProcessWaits, AWaitEndsUnendedWhenItsTimeIsUpOrItIsCut) {
  TProcessWaits waits("TestWaits");
  auto late = StartChild("ignore_interrupt.sh", "");
  auto cut = StartChild("ignore_interrupt.sh", "");
  std::atomic<bool> cutFlag{false};
  test::TCollector<std::pair<std::string, bool>> results;
  const auto start = Clock::now();
  Clock::duration lateTook{}, cutTook{};
  const int lateProcess = late->DuplicateProcessDescriptor();
  const int cutProcess = cut->DuplicateProcessDescriptor();
  // The child ignores interrupts and never ends by itself, so this wait ends unended when its 300
  // ms are up.
  waits.WhenEnded({lateProcess}, 300, nullptr, [&](bool ended) {
    lateTook = Clock::now() - start;
    results.Add({"late", ended});
  });
  waits.WhenEnded({cutProcess}, 60'000, &cutFlag, [&](bool ended) {
    cutTook = Clock::now() - start;
    results.Add({"cut", ended});
  });
  // Setting the flag before Cut makes the minute-long wait end unended at once.
  cutFlag = true;
  waits.Cut();
  waits.WaitAll();
  close(lateProcess);
  close(cutProcess);
  const auto values = results.Values();
  ASSERT_EQ(values.size(), 2u);
  EXPECT_FALSE(values[0].second);
  EXPECT_FALSE(values[1].second);
  EXPECT_GE(lateTook, 300ms);
  EXPECT_LT(cutTook, 30s) << "the cut wait does not last its minute";
  EXPECT_TRUE(late->Running() && cut->Running());
  late->TerminateAndWaitFor();
  cut->TerminateAndWaitFor();
}

TEST_F(ProcessWaits, EndProcessesKillsWhatOutlivesItsGraceAndReapsIt) {
  TProcessWaits waits("TestWaits");
  auto child = StartChild("ignore_interrupt.sh", "");
  ASSERT_TRUE(IgnoresInterrupt(static_cast<pid_t>(child->ProcessId())));
  const std::vector<TProcessIdentity> processes = {child->Identity()};
  std::atomic<bool> done{false};
  const auto start = Clock::now();
  // The 200 ms grace runs out, because the child ignores SIGINT; the kill follows, and then the
  // done callback runs.
  waits.EndProcesses(processes, 200, SIGINT, [&] { done = true; });
  waits.WaitAll();
  EXPECT_TRUE(done);
  EXPECT_GE(Clock::now() - start, 200ms) << "the interrupt is ignored: the kill comes after the grace";
  EXPECT_FALSE(ProcessAlive(processes[0])) << "killed and reaped";
  // The negative pid sends the kill to the child's whole group, reaching the sleep it left
  // running.
  kill(-processes[0].Pid, SIGKILL);  // its sleep, in its group
}

TEST_F(ProcessWaits, WithoutAThreadNameEverythingRunsOnTheCallersThread) {
  // With an empty name there is no thread: the callback below has already run when WhenEnded
  // returns.
  TProcessWaits waits("");
  auto child = StartChild("exit_code.sh", "0 0");
  const int process = child->DuplicateProcessDescriptor();
  std::thread::id thread;
  bool ended = false;
  waits.WhenEnded({process}, 30'000, nullptr, [&](bool result) {
    ended = result;
    thread = std::this_thread::get_id();
  });
  close(process);
  EXPECT_TRUE(ended);
  EXPECT_EQ(thread, std::this_thread::get_id());
  bool ran = false;
  waits.Run([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(waits.Pending(), 0u);
}

}  // namespace
}  // namespace movarix
