// Starting, stopping and supervising bots with real simulator processes; the tick is driven directly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "BotTestSupport.h"
#include "bots/uBotRow.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "log/uFileLogger.h"
#include "process/ProcessTestSupport.h"
#include "process/uExternalApplication.h"
#include "process/uPipedExternalApplication.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
using test::BotLog;
using test::LogEntries;
using test::MakeManager;
using test::TBotFolder;
using test::WaitUntil;

// The longest each wait below allows for a simulator to connect, end or stop before the test
// fails.
constexpr auto Patience = 60s;
// The info entry that each test expects as the last line of a bot's log once the bot has been
// stopped or its manager destroyed.
const std::pair<char, std::string> StoppedEntry{'I', "Stopped"};

// Reads the bot's whole log through BotLog and looks for an exact type-and-text pair, so a message
// that only contains the text does not count.
bool Logged(TLichessBot& bot, char type, const std::string& text) {
  const auto entries = BotLog(bot);
  return std::find(entries.begin(), entries.end(), std::make_pair(type, text)) != entries.end();
}

TEST(Supervision, StartAllStartsOneBotAfterTheOtherEachAfterThePreviousConnected) {
  TBotFolder folder;
  for (const char* name : {"seq-a.yml", "seq-b.yml", "seq-c.yml"})
    folder.CopyFixture("connects.yml", name);
  auto manager = MakeManager(folder);
  ASSERT_EQ(manager->BotCount(), 3u);
  manager->StartAll();
  for (size_t i = 0; i < 3; ++i) {
    TLichessBot& bot = *manager->Bot(i);
    // One tick takes the next required bot into bsTryingStart and clears its request, while the
    // bots behind it keep theirs.
    manager->SuperviseBots();
    EXPECT_EQ(bot.State(), bsTryingStart);
    EXPECT_FALSE(bot.RequiredStart());
    manager->SuperviseBots();  // still logging on: nothing else starts
    for (size_t j = i + 1; j < 3; ++j) {
      EXPECT_EQ(manager->Bot(j)->State(), bsNone);
      EXPECT_TRUE(manager->Bot(j)->RequiredStart());
    }
    // Only after this bot has connected may a tick start the next one, which the loop's next pass
    // checks.
    ASSERT_TRUE(WaitUntil([&] { return bot.State() == bsStarted; }, Patience));
    // While the process runs it has no exit code, so the cell shows "?", and a connected bot's
    // initialization time is a float cell.
    EXPECT_EQ(BotCell(bot, 0, bcExitCode).Text, "?");
    EXPECT_EQ(BotCell(bot, 0, bcStatus).Text, "Running");
    EXPECT_EQ(BotCell(bot, 0, bcInitializationTime).Kind, bvFloat);
    EXPECT_TRUE(Logged(bot, 'I', "Started"));
  }
  EXPECT_EQ(manager->RunningBotCount(), 3u);
  // The log file names are collected while the manager still exists; after reset only these names
  // are used, and each log must end with "Stopped", so destroying the manager stops every running
  // bot.
  std::vector<TLichessBot*> bots = manager->LichessBots();
  std::vector<std::string> logs;
  for (TLichessBot* bot : bots)
    logs.push_back(bot->Logger()->FileName());
  manager.reset();
  for (const std::string& log : logs)
    EXPECT_EQ(LogEntries(log).back(), StoppedEntry) << log;
}

TEST(Supervision, AFailedStartCancelsEveryPendingStart) {
  struct TCase {
    const char* Fixture;
    std::string Python;
    std::string ExitCodeText;
  };
  // Two ways for a start to fail: an interpreter path that does not exist, and a fixture that runs
  // but ends early; each case gives the exit-code cell text it expects.
  const TCase cases[] = {{"connects.yml", "/nonexistent/python3", "N/A"},
                         {"exits-early.yml", test::TestPython(), "1 h"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fixture);
    TBotFolder folder;
    folder.CopyFixture(c.Fixture, "failing.yml");
    folder.CopyFixture("connects.yml", "sub/waiting-1.yml");
    folder.CopyFixture("connects.yml", "sub/waiting-2.yml");
    auto manager = MakeManager(folder);
    manager->SetPython(c.Python);
    // The ASSERT below checks that Bot(0) is the failing bot, with the two waiting bots under sub/
    // after it.
    TLichessBot& failing = *manager->Bot(0);
    ASSERT_EQ(failing.Name(), "failing");
    manager->StartAll();
    manager->SuperviseBots();
    EXPECT_EQ(failing.State(), bsTryingStart);
    ASSERT_TRUE(WaitUntil([&] { return !failing.Running(); }, Patience));
    // The tick after the process ended turns bsTryingStart into bsStartFailed and cancels both
    // pending starts; a start that never connected leaves FailCount at 0.
    manager->SuperviseBots();
    EXPECT_EQ(failing.State(), bsStartFailed);
    EXPECT_EQ(BotCell(failing, 0, bcStatus).Text, "Failed to start");
    EXPECT_EQ(BotCell(failing, 0, bcExitCode).Text, c.ExitCodeText);
    EXPECT_EQ(failing.FailCount(), 0u);
    for (size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(manager->Bot(i)->State(), bsNone);
      EXPECT_FALSE(manager->Bot(i)->RequiredStart());
    }
    // A further tick starts nothing: neither the failed bot nor the cancelled ones come back.
    manager->SuperviseBots();
    EXPECT_EQ(manager->RunningBotCount(), 0u);
    EXPECT_EQ(failing.State(), bsStartFailed);
    // Only the missing-interpreter case checks the log, whose last entry must be fatal and name
    // the path.
    if (c.Python != "/nonexistent/python3") continue;
    const auto entries = BotLog(failing);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back().first, 'F');
    EXPECT_NE(entries.back().second.find(": /nonexistent/python3"), std::string::npos)
        << entries.back().second;
  }
}

TEST(Supervision, AConnectedBotKilledFromOutsideFailsAndRestartsWhenAsked) {
  for (bool restart : {true, false}) {
    SCOPED_TRACE(restart ? "restart on" : "restart off");
    TBotFolder folder;
    folder.CopyFixture("connects.yml", restart ? "killed-restarted.yml" : "killed.yml");
    auto manager = MakeManager(folder);
    manager->SetRestarnBotIfFails(restart);
    TLichessBot& bot = *manager->Bot(0);
    bot.Start();
    manager->SuperviseBots();
    ASSERT_TRUE(WaitUntil([&] { return bot.State() == bsStarted; }, Patience));
    // A counters line fed by hand gives the bot queued and used games, which the end of the
    // process must clear when restart is off.
    bot.ProcessOutputLine("Total Queued: 1. Total Used: 1");
    // The negative pid sends SIGKILL to the whole process group, so the bot's process ends from
    // outside.
    ASSERT_EQ(kill(-static_cast<pid_t>(bot.ExternalApplication().ProcessId()), SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return !bot.Running(); }, Patience));
    // This tick finds the end of a connected bot: one failure and an 'F' entry "Failed to start".
    manager->SuperviseBots();
    EXPECT_EQ(bot.FailCount(), 1u);
    EXPECT_TRUE(Logged(bot, 'F', "Failed to start"));
    if (!restart) {
      // A process that has ended plays no game.
      EXPECT_EQ(bot.UsedGames(), 0u);
      EXPECT_EQ(bot.QueuedGames(), 0u);
      // With restart off the bot stays in bsLetterFailed with an empty status and no pending
      // start, and a further tick leaves it so.
      EXPECT_EQ(bot.State(), bsLetterFailed);
      EXPECT_FALSE(bot.RequiredStart());
      EXPECT_EQ(BotCell(bot, 0, bcStatus).Text, "");
      manager->SuperviseBots();
      EXPECT_EQ(bot.State(), bsLetterFailed);
      EXPECT_FALSE(bot.Running());
      continue;
    }
    // Scheduled by step 2 and started once what was left of the process has ended: by a following tick,
    // or by this one when that ended first (the restart delay is 0 here).
    EXPECT_TRUE(bot.RequiredStart() || bot.State() == bsTryingStart);
    // The tick runs inside the wait so that the scheduled start is issued and its connection seen.
    ASSERT_TRUE(WaitUntil(
        [&] {
          manager->SuperviseBots();
          return bot.State() == bsStarted;
        },
        Patience));
    EXPECT_EQ(bot.FailCount(), 1u);
  }
}

// Ticks that find nothing to do for any bot leave the bots alone; the end of a process after them is still
// found, also when another look at the bot has reaped the process first.
TEST(Supervision, AnEndAfterTicksWithNothingToDoIsFound) {
  // With reapedElsewhere, polling Running() may reap the process; without it, waitid with WNOWAIT
  // waits until the child has ended but leaves it unreaped, so the tick must reap it.
  for (bool reapedElsewhere : {false, true}) {
    SCOPED_TRACE(reapedElsewhere ? "reaped by another look" : "left to the tick");
    TBotFolder folder;
    folder.CopyFixture("connects.yml", "quiet.yml");
    auto manager = MakeManager(folder);
    manager->SetRestarnBotIfFails(false);
    TLichessBot& bot = *manager->Bot(0);
    bot.Start();
    manager->SuperviseBots();
    ASSERT_TRUE(WaitUntil([&] { return bot.State() == bsStarted; }, Patience));
    // Three ticks with nothing to do, which must not disturb the started bot.
    for (int i = 0; i < 3; ++i)
      manager->SuperviseBots();
    const pid_t pid = static_cast<pid_t>(bot.ExternalApplication().ProcessId());
    ASSERT_EQ(kill(-pid, SIGKILL), 0);
    if (reapedElsewhere) {
      ASSERT_TRUE(WaitUntil([&] { return !bot.Running(); }, Patience));
    } else {
      ASSERT_TRUE(WaitUntil(
          [&] {
            siginfo_t info{};
            return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                   info.si_pid == pid;
          },
          Patience));
    }
    // In either case this tick must see the end: bsLetterFailed and exactly one failure.
    manager->SuperviseBots();
    EXPECT_EQ(bot.State(), bsLetterFailed);
    EXPECT_EQ(bot.FailCount(), 1u);
  }
}

TEST(Supervision, StopWithGamesInUseWaitsUntilTheBotReportsNone) {
  TBotFolder folder;
  folder.CopyFixture("plays-one-game.yml", "playing.yml");
  folder.CopyFixture("connects.yml", "sub/idle.yml");
  auto manager = MakeManager(folder);
  TLichessBot& playing = *manager->Bot(0);
  TLichessBot& idle = *manager->Bot(1);
  for (TLichessBot* bot : {&playing, &idle}) {
    bot->ForceStart();
    ASSERT_TRUE(WaitUntil([&] { return bot->State() == bsStarted; }, Patience));
  }
  // The playing bot must report one game in use before the stop, so that StopAll cannot end it
  // yet.
  ASSERT_TRUE(WaitUntil([&] { return playing.UsedGames() == 1; }, Patience));
  // The idle bot stops at once, while the playing one is only flagged RequiredStop and its status
  // shows "Scheduled to stop" in yellow.
  manager->StopAll();
  manager->WaitForStops();
  EXPECT_FALSE(idle.Running());
  EXPECT_EQ(idle.State(), bsNone);
  EXPECT_TRUE(playing.Running());
  EXPECT_TRUE(playing.RequiredStop());
  EXPECT_EQ(BotCell(playing, 0, bcStatus), TBotCell::OfText("Running | Scheduled to stop", btYellow));
  // A tick while the game is still in use keeps the bot running.
  manager->SuperviseBots();
  EXPECT_TRUE(playing.Running());
  ASSERT_TRUE(WaitUntil([&] { return playing.UsedGames() == 0; }, Patience));
  // Once the bot reports no game in use, this tick issues the stop and WaitForStops waits for it;
  // the finished game counts as played.
  manager->SuperviseBots();
  manager->WaitForStops();
  EXPECT_FALSE(playing.Running());
  EXPECT_FALSE(playing.RequiredStop());
  EXPECT_EQ(playing.State(), bsNone);
  EXPECT_EQ(playing.PlayedGames(), 1u);
  EXPECT_EQ(BotLog(playing).back(), StoppedEntry);
}

TEST(Supervision, ForceStopOfAnEndedProcessOnlyLogsStopped) {
  TBotFolder folder;
  folder.CopyFixture("exits-early.yml", "ended.yml");
  auto manager = MakeManager(folder);
  TLichessBot& bot = *manager->Bot(0);
  bot.ForceStart();
  ASSERT_TRUE(WaitUntil([&] { return !bot.Running(); }, Patience));
  bot.ExternalApplication().WaitFor();  // all its output is in the log
  // The process has already ended with code 1, so ForceStop must add only the "Stopped" entry and
  // leave the exit code as it was.
  const size_t before = BotLog(bot).size();
  bot.ForceStop();
  const auto entries = BotLog(bot);
  ASSERT_EQ(entries.size(), before + 1);
  EXPECT_EQ(entries.back(), StoppedEntry);
  EXPECT_EQ(bot.ExternalApplication().ExitCode(), 1u);
}

TEST(Supervision, ForceStartOfARunningBotChangesNothing) {
  TBotFolder folder;
  folder.CopyFixture("connects.yml", "twice.yml");
  auto manager = MakeManager(folder);
  TLichessBot& bot = *manager->Bot(0);
  bot.ForceStart();
  ASSERT_TRUE(WaitUntil([&] { return bot.State() == bsStarted; }, Patience));
  bot.ProcessOutputLine("Total Queued: 2. Total Used: 1");
  const uint32_t pid = bot.ExternalApplication().ProcessId();
  const TTimeSpan initialization = bot.InitializationTime();
  // A second ForceStart on a running bot keeps the same pid, counters and initialization time, so
  // it neither restarts nor resets the bot.
  bot.ForceStart();
  EXPECT_EQ(bot.ExternalApplication().ProcessId(), pid);
  EXPECT_EQ(bot.QueuedGames(), 2u);
  EXPECT_EQ(bot.UsedGames(), 1u);
  EXPECT_EQ(bot.State(), bsStarted);
  EXPECT_EQ(bot.InitializationTime(), initialization);
}

TEST(Supervision, TheManagersTimerStartsScheduledBots) {
  TBotFolder folder;
  folder.CopyFixture("connects.yml", "timed-1.yml");
  folder.CopyFixture("connects.yml", "timed-2.yml");
  // No tick is driven here: the manager's own timer, at a supervision interval of 100, must start
  // both bots.
  test::PrepareBotsSettings({{"SupervisionInterval", "100"}});
  TMovarix manager;  // default interpreter: python3 from the search path
  manager.SetRootDirectory(folder.Path());
  manager.AddLichesBotsFromRootFolder();
  manager.StartAll();
  EXPECT_TRUE(
      WaitUntil([&] { return manager.Bot(0)->State() == bsStarted && manager.Bot(1)->State() == bsStarted; },
                Patience));
}

// Bots that ignore the interrupt are stopped together: each gets its wait and its forced end, no
// process of theirs (nor a child) is left, and each log ends with "Stopped".
TEST(Supervision, StoppingTwentyBotsThatIgnoreTheInterruptLeavesNothingBehind) {
  TBotFolder folder;
  // Even-numbered bots get ignores-sigint-session.yml and odd-numbered ones ignores-sigint.yml.
  for (int i = 0; i < 20; ++i)
    folder.CopyFixture(i % 2 ? "ignores-sigint.yml" : "ignores-sigint-session.yml",
                       "stubborn-" + std::to_string(i) + ".yml");
  auto manager = MakeManager(folder);
  const std::vector<TLichessBot*> bots = manager->LichessBots();
  ASSERT_EQ(bots.size(), 20u);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "StopAll" : "destruction");
    for (TLichessBot* bot : bots)
      bot->ForceStart();
    ASSERT_TRUE(WaitUntil(
        [&] {
          // Forty processes for twenty bots, two per bot, must be seen before stopping, so that
          // the children are checked as well.
          return folder.Processes().size() == 40 &&
                 std::all_of(bots.begin(), bots.end(),
                             [](TLichessBot* bot) { return bot->State() == bsStarted; });
        },
        Patience));
    std::vector<std::string> logs;
    for (TLichessBot* bot : bots)
      logs.push_back(bot->Logger()->FileName());
    const auto start = std::chrono::steady_clock::now();
    // Round 0 stops through StopAll and WaitForStops, round 1 by destroying the manager; both must
    // finish in under 10 s although every bot waits out its own time-out.
    if (round == 0) {
      manager->StopAll();
      manager->WaitForStops();
    } else {
      manager.reset();
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 10s) << "stopping 20 bots together";
    std::cout << "stopping 20 bots took " << std::chrono::duration<double>(took).count() << " s\n";
    // Afterwards no process may remain, and each log must end with the time-out error followed by
    // "Stopped".
    EXPECT_TRUE(WaitUntil([&] { return folder.Processes().empty(); }, 5s)) << folder.Processes().size();
    for (const std::string& log : logs) {
      const auto entries = LogEntries(log);
      ASSERT_GE(entries.size(), 2u);
      EXPECT_EQ(entries.back(), StoppedEntry) << log;
      EXPECT_EQ(entries[entries.size() - 2].first, 'E') << log;  // the time-out before the forced end
    }
  }
}

// The memory of a started bot is shown at once, not 0 until the next look at the process trees.
TEST(Supervision, AStartedBotShowsItsMemoryBeforeAnyTick) {
  TBotFolder folder;
  folder.CopyFixture("connects.yml", "measured.yml");
  auto manager = MakeManager(folder);
  TLichessBot& bot = *manager->Bot(0);
  // TickCount must not change between ForceStart and reading the cell, so the memory shown comes
  // from the start itself, not from a tick.
  const uint64_t ticks = manager->TickCount();
  bot.ForceStart();
  const TBotCell memory = BotCell(bot, 0, bcMemory);
  EXPECT_EQ(manager->TickCount(), ticks);
  ASSERT_EQ(memory.Kind, bvInteger);
  EXPECT_GT(memory.Integer, 0);
  // Stopped here so that the process does not outlive the test.
  bot.ForceStop();
}

// Thirty bots that ignore the interrupt are stopped together without a thread apiece: each waits for its
// time-out at the same time as the others on one thread.
TEST(Supervision, TheStopsOfManyBotsWaitTogetherOnOneThread) {
  constexpr int Bots = 30;
  TBotFolder folder;
  // The script ignores SIGINT through trap, prints the connected line and loops; every bot runs it
  // as its interpreter.
  const std::string standIn = folder.Write(
      "deaf.sh", "#!/bin/sh\ntrap '' INT\necho \"You're now connected\"\nwhile :; do sleep 1; done\n");
  chmod(standIn.c_str(), 0755);
  for (int i = 0; i < Bots; ++i)
    folder.Write("deaf-" + std::to_string(i) + ".yml", "");
  auto manager = MakeManager(folder);
  manager->SetPython(standIn);
  const std::vector<TLichessBot*> bots = manager->LichessBots();
  for (TLichessBot* bot : bots)
    bot->ForceStart();
  ASSERT_TRUE(WaitUntil(
      [&] {
        return std::all_of(bots.begin(), bots.end(),
                           [](TLichessBot* bot) { return bot->State() == bsStarted; });
      },
      Patience));
  // The "task" entry count before the stops; while any stop is pending the highest count seen is
  // kept in most.
  const size_t before = test::OwnEntries("task");
  size_t most = before;
  const auto start = std::chrono::steady_clock::now();
  manager->StopAll();
  while (manager->StoppingBotCount() > 0) {
    most = std::max(most, test::OwnEntries("task"));
    std::this_thread::sleep_for(10ms);
  }
  manager->WaitForStops();
  const auto took = std::chrono::steady_clock::now() - start;
  // At most one extra task may appear while the stops are pending.
  EXPECT_LE(most - before, 1u) << "one thread waits for all stops";
  // Thirty waits of one second each would take 30 s one after another; under 5 s means they
  // overlap.
  EXPECT_LT(took, 5s) << "the waits of one second each overlap";
  EXPECT_EQ(manager->RunningBotCount(), 0u);
  for (TLichessBot* bot : bots) {
    const auto entries = LogEntries(bot->Logger()->FileName());
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries.back(), StoppedEntry);
    // The entry before "Stopped" must be the time-out message for a one-second wait.
    EXPECT_EQ(entries[entries.size() - 2],
              std::make_pair('E', WaitTimeOutMessage(TTimeSpan::FromSeconds(int64_t{1}))));
  }
}

}  // namespace
}  // namespace movarix
