// Many bots flooding their output while the tick, stops, starts and the grid display run on other
// threads: every counted line matches what the simulators say they printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "BotTestSupport.h"
#include "bots/uBotRow.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;

// 50 bots at 2,000 lines a second; the flood of each run lasts this many seconds (environment variable
// MOVARIX_STRESS_SECONDS, default 4, so that the suite stays short; 10 gives the full load).
int StressSeconds() {
  const char* text = std::getenv("MOVARIX_STRESS_SECONDS");
  const int seconds = text ? std::atoi(text) : 0;
  return seconds > 0 ? seconds : 4;
}

TEST(SupervisionStress, FloodingBotsLoseNoCountWhileTickStopStartAndDisplayRun) {
  constexpr int Bots = 50;
  constexpr int Rate = 2000;
  const int seconds = StressSeconds();
  test::TBotFolder folder;
  for (int i = 0; i < Bots; ++i) {
    const std::string name = "flood-" + std::to_string(i);
    folder.Write(name + ".yml", test::SimulatorConfig({{"startup_delay", "0"},
                                                       {"flood_rate", std::to_string(Rate)},
                                                       {"flood_count", std::to_string(Rate * seconds)},
                                                       {"stats_file", name + ".stats"}}));
  }
  test::PrepareBotsSettings({{"SupervisionInterval", "100"}, {"StopTimeout", "20000"}});
  auto manager = std::make_unique<TMovarix>();
  manager->SetPython(test::TestPython());
  manager->SetRestarnBotIfFails(false);
  manager->SetRootDirectory(folder.Path());
  manager->AddLichesBotsFromRootFolder();
  const std::vector<TLichessBot*> bots = manager->LichessBots();
  ASSERT_EQ(bots.size(), static_cast<size_t>(Bots));
  for (TLichessBot* bot : bots)
    bot->ForceStart();

  std::atomic<bool> done{false};
  std::atomic<uint64_t> cellsShown{0};
  std::thread display([&] {
    while (!done.load()) {
      for (size_t row = 0; row < manager->BotCount(); ++row)
        for (int32_t column = 0; column < BotColumnCount; ++column)
          cellsShown += !BotCellText(BotCell(*manager->Bot(row), static_cast<int32_t>(row), column)).empty();
      std::this_thread::sleep_for(5ms);
    }
  });
  std::atomic<int> churns{0};
  std::thread churn([&] {
    for (int i = 0; !done.load(); ++i) {
      TLichessBot& bot = *bots[static_cast<size_t>(i % 10)];
      if (bot.State() == bsStarted) {  // an interpreter stopped while it starts up prints its own errors
        bot.Stop();
        bot.Start();
        ++churns;
      }
      std::this_thread::sleep_for(150ms);
    }
  });
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  done = true;
  churn.join();
  display.join();

  // Every pending start done and every bot connected, so that each stop reaches a running simulator.
  EXPECT_TRUE(test::WaitUntil(
      [&] {
        return std::all_of(bots.begin(), bots.end(), [](TLichessBot* bot) {
          return !bot->RequiredStart() && (bot->State() == bsStarted || bot->State() == bsNone);
        });
      },
      120s));
  manager->StopAll();
  ASSERT_TRUE(test::WaitUntil([&] { return manager->RunningBotCount() == 0; }, 120s));
  uint64_t printed = 0;
  for (const TLichessBot* bot : bots) {
    const auto stats = folder.Stats(bot->Name() + ".stats");
    const auto stat = [&stats](const char* key) { return stats.count(key) ? stats.at(key) : 0u; };
    EXPECT_EQ(bot->ErrorCount(), stat("errors")) << bot->Name();
    EXPECT_EQ(bot->ValueErrorCount(), stat("value_errors")) << bot->Name();
    EXPECT_EQ(bot->PlayedGames(), stat("played")) << bot->Name();
    printed += stat("lines");
  }
  manager.reset();
  std::cout << Bots << " bots, " << seconds << " s: " << printed << " flood lines counted, " << churns.load()
            << " stops and starts, " << cellsShown.load() << " cells shown\n";
  EXPECT_GT(printed, 0u);
  EXPECT_GT(churns.load(), 0);
}

}  // namespace
}  // namespace movarix
