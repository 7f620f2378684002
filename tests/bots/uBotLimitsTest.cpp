// The limits that keep the machine alive: a bot above the memory limit restarts once no game is in use,
// the bots run at the nice value asked for, and each run's temporary folder goes with the run, also when
// the bot was killed or stopped while its helpers were starting.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BotTestSupport.h"
#include "bots/uBotRow.h"
#include "bots/uBotTempFolders.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "files/uFiles.h"
#include "log/uFileLogger.h"
#include "process/uPipedExternalApplication.h"
#include "process/uProcessTree.h"
#include "util/uFormat.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
using test::BotLog;
using test::MakeManager;
using test::SimulatorConfig;
using test::TBotFolder;
using test::WaitUntil;

constexpr auto Patience = 60s;

size_t CountEntries(TLichessBot& bot, const std::string& text) {
  const auto entries = BotLog(bot);
  return static_cast<size_t>(
      std::count_if(entries.begin(), entries.end(), [&](const auto& e) { return e.second == text; }));
}

// Whether this process may lower its nice value (as root may): a child tries.
bool MayLowerNice() {
  const pid_t child = fork();
  if (child == 0) _exit(setpriority(PRIO_PROCESS, 0, getpriority(PRIO_PROCESS, 0) - 1) == 0 ? 0 : 1);
  int status = 1;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The nice value of a process, field 19 of /proc/PID/stat.
int NiceOf(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 19; ++i)
    fields >> field;
  return std::stoi(field);
}

// A bot above the limit with a game in use is scheduled to stop with the reason in its status and log,
// once however often it is sampled; when the game ends it stops and starts again. A bot below the limit is
// never touched.
TEST(BotLimits, ABotAboveTheMemoryLimitRestartsOnceItsGameHasEnded) {
  TBotFolder folder;
  folder.Write("big.yml", SimulatorConfig({{"startup_delay", "0"},
                                           {"games", "1"},
                                           {"game_length", "12"},
                                           {"game_gap", "3600"},
                                           {"allocate_mb", "80"}}));
  folder.Write("small.yml", SimulatorConfig({{"startup_delay", "0"}, {"games", "0"}}));
  auto manager = MakeManager(folder, {{"MemoryLimit", "40"}, {"RestartDelay", "0"}});
  EXPECT_EQ(manager->MemoryLimitMB(), 40);
  TLichessBot& big = *manager->Bot(0);
  TLichessBot& small = *manager->Bot(1);
  big.ForceStart();
  small.ForceStart();
  ASSERT_TRUE(WaitUntil([&] { return big.UsedGames() == 1 && small.State() == bsStarted; }, Patience));
  const uint32_t bigPid = big.ExternalApplication().ProcessId();
  const uint32_t smallPid = small.ExternalApplication().ProcessId();

  ASSERT_TRUE(WaitUntil(
      [&] {
        manager->SampleProcesses();
        return !big.LimitReason().empty();
      },
      Patience));
  const std::string reason = "Memory " + NumberText(big.Memory() / (1024 * 1024), 0, osRegional) +
                             " MB above the limit of " + NumberText(40, 0, osRegional) + " MB";
  EXPECT_EQ(big.LimitReason(), reason);
  EXPECT_GT(big.Memory(), uint64_t{80} << 20);
  for (int i = 0; i < 5; ++i)
    manager->SampleProcesses();
  manager->SuperviseBots();
  ASSERT_EQ(big.UsedGames(), 1u) << "the game takes 12 s";
  EXPECT_TRUE(big.RequiredStop());
  EXPECT_EQ(big.ExternalApplication().ProcessId(), bigPid) << "not while a game is in use";
  TBotTint tint = btNone;
  EXPECT_EQ(BotStatusText(big, tint), "Running | Scheduled to stop | " + reason);
  EXPECT_EQ(CountEntries(big, reason), 1u) << "once per breach";

  ASSERT_TRUE(WaitUntil(
      [&] {
        manager->SuperviseBots();
        return big.State() == bsStarted && big.ExternalApplication().ProcessId() != bigPid;
      },
      Patience));
  EXPECT_EQ(big.LimitReason(), "") << "the new run has connected";
  const auto entries = BotLog(big);
  const auto at = std::find(entries.begin(), entries.end(), std::make_pair('W', reason));
  ASSERT_NE(at, entries.end());
  EXPECT_NE(std::find(at, entries.end(), std::make_pair('I', std::string("Stopped"))), entries.end());
  EXPECT_NE(std::find(at, entries.end(), std::make_pair('I', std::string("Started"))), entries.end());
  EXPECT_EQ(big.FailCount(), 0u);

  EXPECT_EQ(small.ExternalApplication().ProcessId(), smallPid);
  EXPECT_EQ(small.LimitReason(), "");
  EXPECT_EQ(CountEntries(small, "Stopped"), 0u);
  EXPECT_EQ(small.State(), bsStarted);
}

TEST(BotLimits, TheBotAndEverythingItStartsRunAtTheNiceValue) {
  TBotFolder folder;
  folder.Write(
      "nice.yml",
      SimulatorConfig({{"startup_delay", "0"}, {"games", "0"}, {"helpers", "2"}, {"grandchild", "engine"}}));
  auto manager = MakeManager(folder, {{"Nice", "7"}});
  EXPECT_EQ(manager->NiceValue(), 7);
  TLichessBot& bot = *manager->Bot(0);
  bot.ForceStart();
  ASSERT_TRUE(
      WaitUntil([&] { return bot.State() == bsStarted && folder.Processes().size() == 4; }, Patience));
  // A supervisor that itself runs nicer than that cannot raise its bots above itself, unless it may.
  const int expected = MayLowerNice() ? 7 : std::max(7, getpriority(PRIO_PROCESS, 0));
  for (int pid : folder.Processes())
    EXPECT_EQ(NiceOf(pid), expected) << "process " << pid;
  manager->SetRunNiceValue(25);
  EXPECT_EQ(manager->NiceValue(), 19);
}

class BotTempFolders : public ::testing::Test {
 protected:
  // The run folders left under the bots' temporary root.
  static std::vector<std::string> Folders() {
    std::vector<std::string> names;
    if (!DirectoryExists(BotTempRoot())) return names;
    for (const auto& item : std::filesystem::directory_iterator(BotTempRoot()))
      names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Folders of a killed supervisor whose bots no longer run are removed at the next start; those of a
// supervisor that runs stay.
TEST_F(BotTempFolders, AKilledSupervisorsFoldersAreRemovedAtTheNextStart) {
  const TProcessIdentity living = ProcessIdentity(1);
  const std::string dead = "999999.1.1-1",
                    alive = std::to_string(living.Pid) + "." + std::to_string(living.StartTime) + ".1-1";
  for (const std::string& name : {dead, alive}) {
    CreateDirectoryChain(BotTempRoot() + name + "/pymp-x");
    ASSERT_TRUE(WriteStringToFile(BotTempRoot() + name + "/pymp-x/listener", "x"));
  }
  TBotFolder folder;
  auto manager = MakeManager(folder, {});
  const std::vector<std::string> left = Folders();
  EXPECT_EQ(std::count(left.begin(), left.end(), dead), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), alive), 1);
  DeleteDirectoryTree(BotTempRoot() + alive, true);
}

// A bot that keeps files in its temporary folder is killed from outside; another is stopped while its
// helpers are still starting, which it survives when the interrupt reaches its main process alone.
// Nothing of either is left.
TEST_F(BotTempFolders, NothingIsLeftOfABotKilledFromOutsideOrStoppedDuringItsStartUp) {
  TBotFolder folder;
  folder.Write("killed.yml", SimulatorConfig({{"startup_delay", "0"}, {"games", "0"}, {"helpers", "2"}}));
  folder.Write(
      "early.yml",
      SimulatorConfig({{"startup_delay", "0"}, {"games", "0"}, {"helpers", "3"}, {"helper_startup", "4"}}));
  auto manager = MakeManager(folder, {{"StopTimeout", "15000"}, {"RestartBotFails", "0"}});
  TLichessBot& killed = *manager->Bot(1);
  TLichessBot& early = *manager->Bot(0);
  ASSERT_EQ(killed.Name(), "killed");
  killed.ForceStart();
  early.ForceStart();
  ASSERT_TRUE(WaitUntil([&] { return killed.State() == bsStarted && early.State() == bsStarted; }, Patience));
  const auto connected = std::chrono::steady_clock::now();

  const std::string folderOfKilled = killed.TempFolder();
  ASSERT_FALSE(folderOfKilled.empty());
  EXPECT_NE(folderOfKilled, early.TempFolder());
  const std::string mainTemp = folderOfKilled.substr(0, folderOfKilled.size() - 1);
  const pid_t killedPid = static_cast<pid_t>(killed.ExternalApplication().ProcessId());
  for (const char* name : TempFolderVariables)
    EXPECT_EQ(ProcessEnvironmentValue(killedPid, name), mainTemp) << name;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const auto& item : std::filesystem::directory_iterator(folderOfKilled))
          if (item.path().filename().string().rfind("pymp-", 0) == 0) return true;
        return false;
      },
      Patience));

  ASSERT_EQ(kill(killedPid, SIGKILL), 0);
  std::this_thread::sleep_until(connected + 1s);
  const auto stop = std::chrono::steady_clock::now();
  early.Stop();
  ASSERT_TRUE(WaitUntil(
      [&] {
        manager->SuperviseBots();
        return killed.State() == bsLetterFailed && !early.Stopping();
      },
      Patience));
  manager->WaitForStops();
  const auto took = std::chrono::steady_clock::now() - stop;

  EXPECT_LT(took, 10s) << "ended by itself, without the kill";
  EXPECT_EQ(BotCell(early, 0, bcExitCode).Text, "0 h");
  const auto entries = BotLog(early);
  EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                          [](const auto& e) { return e.first == 'E' || e.second == "KeyboardInterrupt"; }),
            0)
      << "no time-out, no helper's KeyboardInterrupt";
  EXPECT_NE(std::find(entries.begin(), entries.end(),
                      std::make_pair('I', std::string("INFO     Terminating program due to interrupt."))),
            entries.end());
  EXPECT_EQ(killed.TempFolder(), "");
  EXPECT_EQ(early.TempFolder(), "");
  EXPECT_TRUE(Folders().empty()) << testing::PrintToString(Folders());
  EXPECT_TRUE(WaitUntil([&] { return folder.Processes().empty(); }, 5s));
}

}  // namespace
}  // namespace movarix
