// What a supervisor's children get and what is left of them: the signal state a child starts with, the
// parent-death signal of children created by the spawner thread, the process table, and ending a set of
// processes that will not end by themselves.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "ProcessTestSupport.h"
#include "process/uPipedExternalApplication.h"
#include "process/uProcessSpawner.h"
#include "process/uProcessTree.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
using test::Fixture;

class ProcessTree : public test::TNoChildLeftBehind {};

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::unique_ptr<TPipedExternalApplication> Child(const std::string& program, const std::string& parameters) {
  auto child = std::make_unique<TPipedExternalApplication>();
  child->SetFileName(program);
  child->SetParameters(parameters);
  child->SetCurrentDirectory("/");
  child->SetStartupType(stConsoleApplication);
  child->SetConsoleCreateNewProcessGroup(true);
  child->SetRequireOutputText(true);
  child->SetWaitForTimeOut(TTimeSpan::FromSeconds(int64_t{10}));
  return child;
}

// A line "Name:\tVALUE" of /proc/PID/status as the child itself printed it.
std::string StatusValue(const std::string& status, const std::string& name) {
  std::istringstream lines(status);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(name + ":", 0) == 0) return line.substr(line.find_first_not_of(" \t", name.size() + 1));
  return "?";
}

// The console program ignores SIGPIPE and keeps SIGINT blocked on every thread: a child (created here or
// by the spawner thread) must start with neither.
TEST_F(ProcessTree, AChildStartsWithNoIgnoredAndNoBlockedSignal) {
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  sigset_t blocked, before;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  TProcessSpawner spawner(SIGINT);  // inherits the blocked mask, as every thread of the console program does
  for (TProcessSpawner* via : {static_cast<TProcessSpawner*>(nullptr), &spawner}) {
    SCOPED_TRACE(via ? "spawner thread" : "calling thread");
    auto child = Child("cat", "/proc/self/status");
    child->SetSpawner(via);
    child->Execute();
    child->CheckErrorCode();
    child->WaitFor();
    EXPECT_EQ(child->ExitCode(), 0u);
    EXPECT_EQ(StatusValue(child->OutputText(), "SigIgn"), "0000000000000000");
    EXPECT_EQ(StatusValue(child->OutputText(), "SigBlk"), "0000000000000000");
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGPIPE, &previous, nullptr);
}

// A child created by the spawner gets its interrupt when the spawner's thread ends (the supervisor is
// gone); one created by a thread that has ended before gets nothing from that.
TEST_F(ProcessTree, ChildrenOfTheSpawnerAreInterruptedWhenItEnds) {
  auto spawner = std::make_unique<TProcessSpawner>(SIGINT);
  auto child = Child("sleep", "60");
  child->SetSpawner(spawner.get());
  child->Execute();
  child->CheckErrorCode();
  auto other = Child("sleep", "60");
  std::thread([&] { other->Execute(); }).join();
  other->CheckErrorCode();
  EXPECT_TRUE(child->Running());
  spawner.reset();
  child->WaitFor();
  EXPECT_EQ(child->ExitCode(), 128u + SIGINT);
  EXPECT_TRUE(other->Running());
  other->TerminateAndWaitFor();
}

TEST_F(ProcessTree, TheTableKnowsParentsGroupsAndMemory) {
  auto child = Child(Fixture("tree.sh"), "");
  child->SetRequireOutputText(false);
  std::vector<std::string> lines;
  std::mutex linesLock;
  child->SetOnReadLine([&](const std::string& line) {
    std::lock_guard lock(linesLock);
    lines.push_back(line);
  });
  child->Execute();
  child->CheckErrorCode();
  ASSERT_TRUE(Eventually(
      [&] {
        std::lock_guard lock(linesLock);
        return lines.size() >= 3;
      },
      10s));
  const pid_t shell = static_cast<pid_t>(child->ProcessId());
  const pid_t inGroup = std::stoi(lines[0]);
  const pid_t inSession = std::stoi(lines[1]);
  TProcessTable table;
  // The shell reports the second child before it has made its session.
  ASSERT_TRUE(Eventually(
      [&] {
        table.Read();
        const TProcessEntry* entry = table.Find(inSession);
        return entry && entry->Group == inSession;
      },
      10s));
  ASSERT_NE(table.Find(shell), nullptr);
  EXPECT_EQ(table.Find(shell)->Identity(), child->Identity());
  EXPECT_TRUE(table.Alive(child->Identity()));
  EXPECT_FALSE(table.Alive({shell, child->Identity().StartTime + 1}));
  EXPECT_EQ(table.Find(inGroup)->Parent, shell);
  EXPECT_EQ(table.GroupMembers(shell), (std::vector<pid_t>{shell, inGroup}));
  const std::vector<pid_t> tree = table.WithDescendants({shell});
  ASSERT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree[0], shell);
  EXPECT_EQ(std::set<pid_t>(tree.begin(), tree.end()), (std::set<pid_t>{shell, inGroup, inSession}));
  EXPECT_GT(table.ResidentBytes(tree), table.ResidentBytes({shell}));
  child->TerminateAndWaitFor();
}

// Processes that ignore SIGTERM are killed after the grace time; those that take it end at once; a
// process whose id was taken by another is left alone; every child of this program among them is reaped.
TEST_F(ProcessTree, EndProcessesTermsWaitsKillsAndReaps) {
  auto stubborn = Child("sh", "-c \"trap '' TERM INT; echo ready; while :; do sleep 1; done\"");
  auto willing = Child("sleep", "60");
  auto bystander = Child("sleep", "60");
  for (auto* child : {stubborn.get(), willing.get(), bystander.get()}) {
    child->Execute();
    child->CheckErrorCode();
  }
  ASSERT_TRUE(Eventually([&] { return stubborn->OutputText().find("ready") != std::string::npos; }, 10s));
  TProcessIdentity reused = bystander->Identity();
  reused.StartTime += 1;  // the same id, another process
  const auto start = std::chrono::steady_clock::now();
  EndProcesses({stubborn->Identity(), willing->Identity(), reused}, 500, SIGTERM);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 450ms);
  EXPECT_LT(took, 1500ms);
  for (auto* child : {stubborn.get(), willing.get()}) {
    EXPECT_EQ(test::ProcessState(static_cast<pid_t>(child->ProcessId())), 0) << "ended and reaped";
    EXPECT_FALSE(child->Running());
  }
  EXPECT_TRUE(bystander->Running());
  bystander->TerminateAndWaitFor();
}

}  // namespace
}  // namespace movarix
