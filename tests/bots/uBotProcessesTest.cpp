// A bot's processes as lichess-bot runs them (helpers in the bot's process group, an engine in a group
// of its own): nothing of them outlives the bot, stops are graceful and run in the background, failed
// bots restart after a growing wait, and bots left running by a supervisor that died are stopped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BotTestSupport.h"
#include "bots/uBotRow.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "bots/uRunningBots.h"
#include "files/uFiles.h"
#include "log/uFileLogger.h"
#include "process/uPipedExternalApplication.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
using test::BotLog;
using test::MakeManager;
using test::SimulatorConfig;
using test::TBotFolder;
using test::WaitUntil;

constexpr auto Patience = 60s;
constexpr const char* ConnectedLine =
    "INFO     You're now connected to https://lichess.org/ and awaiting challenges.";

// A child of this program that has ended and was not reaped (looked at, not reaped here).
bool UnreapedChild() {
  siginfo_t info{};
  return waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

std::set<int> AsSet(const std::vector<int>& pids) {
  return std::set<int>(pids.begin(), pids.end());
}

// The main process killed from outside: its helpers and engine end with it, the restarted bot runs
// exactly one set of processes, and the manager's end leaves nothing.
TEST(BotProcesses, NothingOfABotOutlivesItsMainProcessOrTheManager) {
  TBotFolder folder;
  folder.Write(
      "structured.yml",
      SimulatorConfig({{"startup_delay", "0"}, {"games", "0"}, {"helpers", "3"}, {"grandchild", "engine"}}));
  auto manager = MakeManager(folder, {{"RestartDelay", "0"}, {"StopTimeout", "1000"}});
  TLichessBot& bot = *manager->Bot(0);
  bot.ForceStart();
  constexpr size_t Processes = 5;  // main, 3 helpers, engine
  ASSERT_TRUE(WaitUntil([&] { return bot.State() == bsStarted && folder.Processes().size() == Processes; },
                        Patience));
  manager->SuperviseBots();
  const TBotCell memory = BotCell(bot, 0, bcMemory);
  ASSERT_EQ(memory.Kind, bvInteger);
  const uint64_t mainOnly = bot.ExternalApplication().AllocatedMemory();
  EXPECT_GT(memory.Integer, 3 * mainOnly) << "the whole tree, not the main process alone";

  const std::set<int> first = AsSet(folder.Processes());
  ASSERT_EQ(kill(static_cast<pid_t>(bot.ExternalApplication().ProcessId()), SIGKILL), 0);
  ASSERT_TRUE(WaitUntil([&] { return !bot.Running(); }, Patience));
  ASSERT_TRUE(WaitUntil(
      [&] {
        manager->SuperviseBots();
        return bot.State() == bsStarted && folder.Processes().size() == Processes;
      },
      Patience));
  const std::set<int> second = AsSet(folder.Processes());
  for (int pid : first)
    EXPECT_FALSE(second.contains(pid)) << "process " << pid << " of the killed run still runs";
  EXPECT_EQ(bot.FailCount(), 1u);
  EXPECT_FALSE(UnreapedChild()) << "the helpers adopted after the kill are reaped";
  EXPECT_NE(
      std::find(BotLog(bot).begin(), BotLog(bot).end(), std::make_pair('I', std::string(ConnectedLine))),
      BotLog(bot).end())
      << "the simulator's screen layout is logged as level and message";

  manager.reset();
  EXPECT_TRUE(folder.Processes().empty());
  EXPECT_FALSE(UnreapedChild());
}

// A bot that takes 3 seconds to end after the interrupt ends by itself with the default wait; the stop
// returns at once, the row says "Stopping" meanwhile, and a start waits for the stop.
TEST(BotProcesses, TheDefaultStopLetsASlowBotEndByItself) {
  TBotFolder folder;
  folder.Write("slow.yml", SimulatorConfig({{"startup_delay", "0"}, {"games", "0"}, {"stop_delay", "3"}}));
  auto manager = MakeManager(folder, {});
  TLichessBot& bot = *manager->Bot(0);
  bot.ForceStart();
  ASSERT_TRUE(WaitUntil([&] { return bot.State() == bsStarted; }, Patience));
  const auto start = std::chrono::steady_clock::now();
  bot.Restart();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_EQ(BotCell(bot, 0, bcStatus), TBotCell::OfText("Stopping | Scheduled to start", btYellowGreen));
  TBotTint tint = btNone;
  bot.SetRequiredStart(false);
  EXPECT_EQ(BotStatusText(bot, tint), "Stopping");
  EXPECT_EQ(tint, btYellow);
  bot.Start();
  manager->SuperviseBots();
  EXPECT_TRUE(bot.Stopping());
  EXPECT_TRUE(bot.RequiredStart()) << "no start while the stop is under way";
  manager->WaitForStops();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 2500ms);
  EXPECT_LT(took, 9s);
  EXPECT_EQ(BotCell(bot, 0, bcExitCode).Text, "0 h");
  const auto entries = BotLog(bot);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.back(), std::make_pair('I', std::string("Stopped")));
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.first == 'E'; }), 0);
  manager->SuperviseBots();
  EXPECT_EQ(static_cast<int>(bot.State()), static_cast<int>(bsTryingStart))
      << "status: " << BotStatusText(bot, tint) << "; last log line: " << BotLog(bot).back().second;
}

// A bot that ends some time after it connected, with the interval of the timer at 0.1 s: when it started,
// and when its ends were reported with a restart to come (seconds from the first start).
struct TRuns {
  std::vector<double> Starts;
  std::vector<double> Ends;
};

TRuns RunCrashingBot(const std::string& exitAfter, const std::string& firstDelay, const std::string& maxDelay,
                     std::chrono::seconds duration, std::string& waitingStatus) {
  TBotFolder folder;
  folder.Write("crashing.yml",
               SimulatorConfig({{"startup_delay", "0"}, {"games", "0"}, {"exit_after", exitAfter}}));
  test::PrepareBotsSettings({{"SupervisionInterval", "100"},
                             {"RestartDelay", firstDelay},
                             {"RestartDelayMax", maxDelay},
                             {"Python", test::TestPython()}});
  const auto begin = std::chrono::steady_clock::now();
  const auto since = [&begin] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  };
  std::mutex eventsLock;
  TRuns runs;
  TMovarix manager;
  // Every restart and its reason reach the supervision's events.
  manager.SetOnBotEvent([&](TMessageLevel, const std::string& text, const std::string&) {
    std::lock_guard lock(eventsLock);
    if (text.find("ended after it had connected (exit code '0'); it starts again") != std::string::npos)
      runs.Ends.push_back(since());
  });
  manager.SetRootDirectory(folder.Path());
  manager.AddLichesBotsFromRootFolder();
  TLichessBot& bot = *manager.Bot(0);
  uint32_t lastPid = 0;
  bot.Start();
  while (std::chrono::steady_clock::now() - begin < duration) {
    const uint32_t pid = bot.ExternalApplication().ProcessId();
    if (pid != lastPid && pid != 0) {
      lastPid = pid;
      std::lock_guard lock(eventsLock);
      runs.Starts.push_back(since());
    }
    TBotTint tint = btNone;
    if (const std::string status = BotStatusText(bot, tint); status.find(" | in ") != std::string::npos)
      waitingStatus = status;
    std::this_thread::sleep_for(10ms);
  }
  std::lock_guard lock(eventsLock);
  EXPECT_GE(runs.Ends.size(), runs.Starts.size() - 1);
  EXPECT_LE(runs.Ends.size(), runs.Starts.size());
  return runs;
}

// The wait between the report of each end and the next start: the waits measured from the end, so that
// a slow start of the bot itself does not count.
std::vector<double> Waits(const TRuns& runs) {
  std::vector<double> waits;
  for (size_t i = 1; i < runs.Starts.size() && i - 1 < runs.Ends.size(); ++i)
    waits.push_back(runs.Starts[i] - runs.Ends[i - 1]);
  return waits;
}

TEST(BotProcesses, AFailedBotWaitsLongerAfterEachQuickFailure) {
  std::string waiting;
  // Runs of about 0.6 s; waits 0.5, 1, 2, 4 s: starts at about 0, 1.1, 2.7, 5.3 and 9.9 s.
  const TRuns runs = RunCrashingBot("0.5", "500", "60000", 12s, waiting);
  ASSERT_EQ(runs.Starts.size(), 5u) << testing::PrintToString(runs.Starts);
  const std::vector<double> waits = Waits(runs);
  const double expected[] = {0.5, 1, 2, 4};
  ASSERT_EQ(waits.size(), 4u);
  for (size_t i = 0; i < waits.size(); ++i) {
    // At the first tick after the wait: up to one interval later, and the time a process takes to start.
    EXPECT_GT(waits[i], expected[i] - 0.05) << testing::PrintToString(waits);
    EXPECT_LT(waits[i], expected[i] + 0.6) << testing::PrintToString(waits);
  }
  EXPECT_EQ(waiting.rfind("Scheduled to start | in 0:0", 0), 0u) << waiting;
}

TEST(BotProcesses, ABotThatRanLongEnoughRestartsAtOnce) {
  std::string waiting;
  // Runs of about 1.1 s, longer than the longest wait of 1 s: every restart at the next tick.
  const TRuns runs = RunCrashingBot("1", "800", "1000", 6s, waiting);
  ASSERT_GE(runs.Starts.size(), 4u) << testing::PrintToString(runs.Starts);
  for (const double wait : Waits(runs))
    EXPECT_LT(wait, 0.6);
  EXPECT_EQ(waiting, "");
}

// A record left by a supervisor that no longer runs: its bot (and what belongs to it) is stopped in the
// background when the next manager starts, and no bot starts until it has ended. A record of a supervisor
// that runs is left alone.
TEST(BotProcesses, BotsLeftRunningByADeadSupervisorAreStoppedAtStartBeforeAnyBotStarts) {
  TBotFolder folder;
  // Three seconds to end after the interrupt, as a real bot takes its time.
  const std::string config = folder.Write(
      "orphan.yml",
      SimulatorConfig({{"startup_delay", "0"}, {"games", "0"}, {"helpers", "2"}, {"stop_delay", "3"}}));
  struct TLeftover {
    std::unique_ptr<TPipedExternalApplication> Bot;
    TProcessIdentity Supervisor;
  };
  TLeftover leftovers[2];
  const TProcessIdentity dead{999999, 1};
  const TProcessIdentity living = ProcessIdentity(1);
  leftovers[0].Supervisor = dead;
  leftovers[1].Supervisor = living;
  const std::string records = RunningBotsFolder();
  CreateDirectoryChain(records);
  for (size_t i = 0; i < 2; ++i) {
    auto& bot = leftovers[i].Bot;
    bot = std::make_unique<TPipedExternalApplication>();
    bot->SetFileName(test::TestPython().empty() ? "python3" : test::TestPython());
    bot->SetParameters("lichess-bot.py --config \"" + config + "\"");
    bot->SetCurrentDirectory(folder.Path());
    bot->SetStartupType(stConsoleApplication);
    bot->SetConsoleCreateNewProcessGroup(true);
    bot->SetEnvironmentVariable(BotMarkVariable, "test." + std::to_string(i));
    bot->SetRequireOutputText(true);
    for (const auto& [name, value] : BotEnvironment)
      bot->SetEnvironmentVariable(name, value);
    bot->Execute();
    bot->CheckErrorCode();
    const TProcessIdentity process = bot->Identity();
    WriteStringToFile(records + std::to_string(900000 + i) + ".bots",
                      "supervisor " + std::to_string(leftovers[i].Supervisor.Pid) + " " +
                          std::to_string(leftovers[i].Supervisor.StartTime) + "\n" +
                          std::to_string(process.Pid) + " " + std::to_string(process.StartTime) + " test." +
                          std::to_string(i) + " orphan\n");
  }
  ASSERT_TRUE(WaitUntil([&] { return folder.Processes().size() == 6; }, Patience));
  test::CapturedOutput().Clear();
  auto manager = MakeManager(folder, {});
  EXPECT_TRUE(leftovers[0].Bot->Running()) << "the manager is there before the leftover has ended";
  EXPECT_EQ(manager->StoppingBotCount(), 1u);
  TLichessBot& bot = *manager->Bot(0);
  bot.SetRequiredStart(true);
  manager->SuperviseBots();
  EXPECT_FALSE(bot.Running()) << "the same bot would run twice";
  ASSERT_TRUE(WaitUntil([&] { return !leftovers[0].Bot->Running(); }, Patience));
  leftovers[0].Bot->WaitFor();
  EXPECT_NE(leftovers[0].Bot->OutputText().find("Terminating program due to interrupt."), std::string::npos)
      << "ended by itself on the interrupt";
  EXPECT_FALSE(FileExists(records + "900000.bots"));
  EXPECT_TRUE(leftovers[1].Bot->Running());
  EXPECT_TRUE(FileExists(records + "900001.bots"));
  const auto messages = test::CapturedOutput().Messages();
  const std::string report = "Stopping bot 'orphan' (process " +
                             std::to_string(leftovers[0].Bot->Identity().Pid) +
                             "), left running by an earlier run that ended unexpectedly.";
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [&](const auto& m) { return m.first == report; }),
            1);
  EXPECT_TRUE(WaitUntil([&] { return folder.Processes().size() == 3; }, 5s))
      << "the first bot's helpers ended";
  ASSERT_TRUE(WaitUntil([&] { return manager->StoppingBotCount() == 0; }, 5s));
  manager->SuperviseBots();
  EXPECT_TRUE(WaitUntil([&] { return bot.Running(); }, 5s)) << "starts once the leftover has ended";
  leftovers[1].Bot->TerminateAndWaitFor();
  unlink((records + "900001.bots").c_str());
}

// A process that has ended but waits for its reaper (which may take a while when it is not this
// program) is neither a bot left running nor a supervisor that still looks after its bots.
TEST(BotProcesses, AnEndedProcessNotYetReapedIsNoLeftoverAndNoLivingSupervisor) {
  const auto child = [](bool ends) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (!ends) pause();
      _exit(0);
    }
    return pid;
  };
  const auto ended = [](pid_t pid) {
    TProcessEntry entry;
    return ReadProcessEntry(pid, entry) && entry.State == 'Z';
  };
  const pid_t endedSupervisor = child(true), runningBot = child(false), endedBot = child(true);
  const TProcessIdentity supervisor = ProcessIdentity(endedSupervisor), bot = ProcessIdentity(runningBot),
                         gone = ProcessIdentity(endedBot);
  ASSERT_TRUE(WaitUntil([&] { return ended(endedSupervisor) && ended(endedBot); }, 5s));
  char pattern[] = "/tmp/movarix-leftovers-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = std::string(pattern) + "/";
  const auto record = [&](const std::string& name, const TProcessIdentity& of,
                          const TProcessIdentity& process) {
    WriteStringToFile(folder + name, "supervisor " + std::to_string(of.Pid) + " " +
                                         std::to_string(of.StartTime) + "\n" + std::to_string(process.Pid) +
                                         " " + std::to_string(process.StartTime) + " test.mark " + name +
                                         "\n");
  };
  record("1.bots", supervisor, bot);
  record("2.bots", {999999, 1}, gone);

  const TLeftoverBots leftovers = TRunningBotRecords::FindLeftovers(folder);
  ASSERT_EQ(leftovers.Bots.size(), 1u);
  EXPECT_EQ(leftovers.Bots[0].Process, bot);
  EXPECT_EQ(leftovers.Processes, std::vector<TProcessIdentity>{bot});
  EXPECT_FALSE(FileExists(folder + "1.bots"));
  EXPECT_FALSE(FileExists(folder + "2.bots"));

  kill(runningBot, SIGKILL);
  for (const pid_t pid : {endedSupervisor, runningBot, endedBot})
    waitpid(pid, nullptr, 0);
  DeleteDirectoryTree(folder, true);
}

TEST(BotProcesses, TheReportOfLeftoversNamesEveryBotInOneMessage) {
  std::vector<TRunningBotRecord> bots(1);
  bots[0].Name = "a";
  bots[0].Process.Pid = 12;
  EXPECT_EQ(TRunningBotRecords::LeftoversText(bots),
            "Stopping bot 'a' (process 12), left running by an earlier run that ended unexpectedly.");
  bots.push_back(bots[0]);
  bots[1].Name = "b c";
  bots[1].Process.Pid = 34;
  EXPECT_EQ(TRunningBotRecords::LeftoversText(bots),
            "Stopping bots 'a' (process 12), 'b c' (process 34), left running by an earlier run that ended "
            "unexpectedly.");
}

}  // namespace
}  // namespace movarix
