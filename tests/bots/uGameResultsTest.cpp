// Game results: the account and results read from both lichess-bot versions' lines, the all-time totals
// kept across runs of the program in the results file, and a damaged file kept aside.
#include "bots/uGameResults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "BotTestSupport.h"
#include "bots/uBotRow.h"
#include "bots/uLichessBot.h"
#include "bots/uMovarix.h"
#include "files/uFiles.h"

namespace movarix {
namespace {

using test::CapturedOutput;
using test::TBotFolder;

// A line as lichess-bot writes it with a terminal width: time column, level, message, source position.
std::string ScreenLine(const std::string& levelAndMessage) {
  std::string line = "[12/15/26 10:31:29] " + levelAndMessage;
  line.resize(std::max<size_t>(line.size() + 2, 200), ' ');
  return line + "lichess_bot.py:1074";
}

// One bot, the lines in order; each row gives the account and the results of the run after its line.
// The rows of both versions: the current one writes "Game ended in a draw.", the 2022 one "Game ended in
// draw.".
TEST(GameResults, ResultLinesOfBothVersionsCountOnlyAsTheyAreWrittenAndAfterTheWelcome) {
  struct TRow {
    std::string Line;
    std::string Account;
    uint32_t Won, Lost, Drawn;
  };
  const TRow rows[] = {
      // Before the welcome line nobody knows whose win it is.
      {ScreenLine("INFO     SimBot won!"), "", 0, 0, 0},
      {ScreenLine("INFO     Game ended in a draw."), "", 0, 0, 0},
      {ScreenLine("INFO     Welcome to lichess-bot!"), "", 0, 0, 0},
      {ScreenLine("INFO     Welcome SimBot!"), "SimBot", 0, 0, 0},
      {ScreenLine("INFO     SimBot won!"), "SimBot", 1, 0, 0},
      {ScreenLine("INFO     simBOT won!"), "SimBot", 2, 0, 0},
      {ScreenLine("INFO     SimBot2 won!"), "SimBot", 2, 1, 0},
      {ScreenLine("INFO     Game ended in a draw."), "SimBot", 2, 1, 1},
      {ScreenLine("INFO     Game ended in draw."), "SimBot", 2, 1, 2},
      {"INFO     Other-Player_1 won!", "SimBot", 2, 2, 2},
      // Look-alikes: a chat message echoed in the log, names that are no account, other levels, more text.
      {ScreenLine("INFO     *** https://lichess.org/abcd [player] Opp: SimBot won!"), "SimBot", 2, 2, 2},
      {ScreenLine("INFO     I won! won!"), "SimBot", 2, 2, 2},
      {ScreenLine("INFO     won!"), "SimBot", 2, 2, 2},
      {ScreenLine("INFO     SimBot won!!"), "SimBot", 2, 2, 2},
      {ScreenLine("ERROR    SimBot won!"), "SimBot", 2, 2, 2},
      {ScreenLine("WARNING  Game ended in a draw."), "SimBot", 2, 2, 2},
      {ScreenLine("INFO     Game ended in a draw. Rematch?"), "SimBot", 2, 2, 2},
      {ScreenLine("INFO     game ended in a draw."), "SimBot", 2, 2, 2},
      {"SimBot won!", "SimBot", 2, 2, 2},
      {"Opp says: INFO     SimBot won!", "SimBot", 2, 2, 2},
      // A name with "error" in it is still an account: the line counts an error and the win.
      {ScreenLine("INFO     Welcome TerrorBot!"), "TerrorBot", 2, 2, 2},
      {ScreenLine("INFO     terrorbot won!"), "TerrorBot", 3, 2, 2},
  };
  TLichessBot bot;
  bot.SetFileName(test::RunFolder() + "results.yml");
  for (const TRow& row : rows) {
    bot.ProcessOutputLine(row.Line);
    EXPECT_EQ(bot.Account(), row.Account) << row.Line;
    EXPECT_EQ(bot.RunResults(), (TGameResults{row.Won, row.Lost, row.Drawn})) << row.Line;
  }
  EXPECT_EQ(bot.AllTimeResults(), bot.RunResults());
  EXPECT_EQ(bot.ErrorCount(), 3u) << "the ERROR line and both lines naming TerrorBot";
  EXPECT_EQ(BotCell(bot, 0, bcAccount), TBotCell::OfText("TerrorBot"));
  EXPECT_EQ(BotCell(bot, 0, bcWon), TBotCell::OfInteger(3));
  EXPECT_EQ(BotCell(bot, 0, bcLost), TBotCell::OfInteger(2));
  EXPECT_EQ(BotCell(bot, 0, bcDrawn), TBotCell::OfInteger(2));
  EXPECT_EQ(BotCell(bot, 0, bcScore), TBotCell::OfFloat(57.1)) << "(3 + 2 / 2) / 7";
}

TEST(GameResults, ScoreCountsADrawAsHalf) {
  EXPECT_EQ(TGameResults{}.ScorePercent(), -1);
  EXPECT_EQ((TGameResults{1, 1, 0}.ScorePercent()), 50);
  EXPECT_EQ((TGameResults{0, 0, 3}.ScorePercent()), 50);
  EXPECT_EQ((TGameResults{2, 0, 1}.ScorePercent()), 83.3);
  EXPECT_EQ((TGameResults{0, 5, 0}.ScorePercent()), 0);
  TLichessBot bot;
  EXPECT_EQ(BotCell(bot, 0, bcScore), TBotCell::OfText("N/A"));
}

TEST(GameResults, TheFileTextReadsBackAndADamagedTextIsRefused) {
  TResultEntries entries;
  entries["/bots/a.yml"] = {"Alpha", {3, 1, 2}};
  entries["/bots/odd\tname\\with\nbreaks.yml"] = {"", {0, 0, 1}};
  const std::string text = ResultEntriesText(entries);
  EXPECT_EQ(text.substr(0, text.find('\n')), "Movarix game results 1");
  TResultEntries read;
  ASSERT_TRUE(ParseResultEntries(text, read));
  EXPECT_EQ(read, entries);

  const std::string heading = "Movarix game results 1\n";
  const std::string damaged[] = {
      "",
      "Movarix game results 2\n",
      heading + "1\t2\t3\tAlpha\t/bots/a.yml",  // cut before its line feed
      heading + "1\t2\tAlpha\t/bots/a.yml\n",
      heading + "1\t2\t3\tAlpha\t/bots/a.yml\textra\n",
      heading + "1\t-2\t3\tAlpha\t/bots/a.yml\n",
      heading + "1\t2\t4294967296\tAlpha\t/bots/a.yml\n",
      heading + "1\t2\t3\tAl pha\t/bots/a.yml\n",
      heading + "1\t2\t3\tAlpha\t\n",
      heading + "1\t2\t3\tAlpha\t/bots/a\\x.yml\n",
      heading + "1\t2\t3\tAlpha\t/bots/a.yml\n0\t0\t0\t\t/bots/a.yml\n",
      heading + std::string("1\t2\t3\tA\0b\t/x.yml\n", 17),
  };
  for (const std::string& bad : damaged)
    EXPECT_FALSE(ParseResultEntries(bad, read)) << bad;
  EXPECT_TRUE(ParseResultEntries(heading, read));
  EXPECT_TRUE(read.empty());
}

class ResultTotals : public ::testing::Test {
 protected:
  void SetUp() override {
    test::PrepareBotsSettings({{"SupervisionInterval", "3600000"}});
    CapturedOutput().Clear();
  }
  std::unique_ptr<TMovarix> Manager() {
    auto manager = std::make_unique<TMovarix>();
    manager->SetRootDirectory(Bots.Path());
    manager->AddLichesBotsFromRootFolder();
    return manager;
  }
  size_t Warnings(const std::string& start) {
    size_t count = 0;
    for (const auto& [text, level] : CapturedOutput().Messages())
      if (level == mlWarning && text.rfind(start, 0) == 0) ++count;
    return count;
  }
  TBotFolder Bots;
};

// The counts of a run start at zero with every run of the program; the all-time totals and the account
// come back from the file, and go on growing.
TEST_F(ResultTotals, AllTimeTotalsAndTheAccountOutliveTheProgram) {
  Bots.Write("a.yml", "a");
  Bots.Write("b.yml", "b");
  {
    auto manager = Manager();
    TLichessBot& a = *manager->Bot(0);
    a.ProcessOutputLine("INFO     Welcome AlphaBot!");
    for (const char* line : {"INFO     AlphaBot won!", "INFO     Opp won!", "INFO     Game ended in draw."})
      a.ProcessOutputLine(line);
    // The file holds every game as soon as it ended.
    TResultTotals file(ResultTotalsFileName());
    EXPECT_EQ(file.Load(), "");
    EXPECT_EQ(file.Find(a.FileName()), (TResultEntry{"AlphaBot", {1, 1, 1}}));
  }
  auto manager = Manager();
  TLichessBot& a = *manager->Bot(0);
  TLichessBot& b = *manager->Bot(1);
  EXPECT_EQ(a.Account(), "AlphaBot");
  EXPECT_EQ(a.RunResults(), TGameResults{});
  EXPECT_EQ(a.AllTimeResults(), (TGameResults{1, 1, 1}));
  EXPECT_EQ(BotCell(a, 0, bcWon), TBotCell::OfInteger(0));
  EXPECT_EQ(BotCell(a, 0, bcScore), TBotCell::OfFloat(50));
  EXPECT_EQ(b.Account(), "");
  EXPECT_EQ(b.AllTimeResults(), TGameResults{});
  // A new run of the bot names its account again before its results count.
  a.ProcessOutputLine("INFO     AlphaBot won!");
  a.ProcessOutputLine("INFO     Welcome AlphaBot!");
  a.ProcessOutputLine("INFO     alphabot won!");
  EXPECT_EQ(a.RunResults(), (TGameResults{1, 0, 0}));
  EXPECT_EQ(a.AllTimeResults(), (TGameResults{2, 1, 1}));
  EXPECT_EQ(Warnings("The game results file"), 0u);
}

TEST_F(ResultTotals, ADamagedFileIsKeptAsideWithOneWarningAndTheTotalsStartAgain) {
  Bots.Write("c.yml", "c");
  const std::string fileName = ResultTotalsFileName();
  const std::filesystem::path folder = std::filesystem::path(fileName).parent_path();
  for (const auto& item : std::filesystem::directory_iterator(folder))
    if (item.path().filename().string().rfind("GameResults.tsv.damaged-", 0) == 0)
      std::filesystem::remove(item.path());
  ASSERT_TRUE(WriteStringToFile(fileName, "Movarix game results 1\n1\t2\tthree\tX\t/bots/x.yml\n"));
  auto manager = Manager();
  EXPECT_EQ(
      Warnings("The game results file " + fileName + " was damaged; it is kept as " + fileName + ".damaged-"),
      1u);
  size_t aside = 0;
  for (const auto& item : std::filesystem::directory_iterator(folder))
    if (item.path().filename().string().rfind("GameResults.tsv.damaged-", 0) == 0) {
      ++aside;
      std::string kept;
      ASSERT_TRUE(ReadFileToString(item.path().string(), kept));
      EXPECT_NE(kept.find("three"), std::string::npos);
    }
  EXPECT_EQ(aside, 1u);
  EXPECT_FALSE(FileExists(fileName));
  TLichessBot& c = *manager->Bot(0);
  c.ProcessOutputLine("INFO     Welcome Charlie!");
  c.ProcessOutputLine("INFO     Game ended in a draw.");
  TResultTotals file(fileName);
  EXPECT_EQ(file.Load(), "");
  EXPECT_EQ(file.Find(c.FileName()), (TResultEntry{"Charlie", {0, 0, 1}}));
  manager.reset();
  EXPECT_EQ(Warnings("The game results file"), 1u);
}

}  // namespace
}  // namespace movarix
