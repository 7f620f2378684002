// The bot manager without processes: the folder scan with its order and messages, and the settings.
#include "bots/uMovarix.h"

#include <gtest/gtest.h>

#include <map>

#include "BotTestSupport.h"
#include "bots/uLichessBot.h"
#include "files/uFiles.h"
#include "log/uFileLogger.h"
#include "settings/uDIniFile.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

using test::CapturedOutput;
using test::PrepareBotsSettings;
using test::TBotFolder;

// NoFilesMessages counts this text only when it is an information message and matches exactly.
constexpr const char* NoFilesMessage = "No yml files found, select different folder.";

// File names in the order the manager holds its bots, so tests can check both scan order and
// appending.
std::vector<std::string> FileNames(const TMovarix& manager) {
  std::vector<std::string> names;
  for (TLichessBot* bot : manager.LichessBots())
    names.push_back(bot->FileName());
  return names;
}

size_t NoFilesMessages() {
  size_t count = 0;
  for (const auto& [text, level] : CapturedOutput().Messages())
    if (text == NoFilesMessage && level == mlInformation) ++count;
  return count;
}

class Manager : public ::testing::Test {
 protected:
  // The captured messages are cleared so that each test counts only the messages it caused.
  void SetUp() override {
    PrepareBotsSettings({{"SupervisionInterval", "3600000"}});
    CapturedOutput().Clear();
  }
};

// The scan is case-insensitive on ".yml" (b.YML) but skips ".yaml" and hidden files. It descends
// into subfolders, taking a folder's own files before those of its subfolders. A rescan appends
// only files not yet held, and a failed scan leaves the list as it was.
TEST_F(Manager, ScanFindsYmlFilesFolderFirstAndAppendsOnlyNewOnes) {
  TBotFolder root, other, empty;
  root.Write("a.yml", "a");
  root.Write("sub/b.YML", "bb");
  root.Write("sub/c.yaml", "c");
  root.Write(".hidden.yml", "h");
  root.Write("sub/deeper/d.yml", "d");
  other.Write("x.yml", "x");
  TMovarix manager;

  EXPECT_EQ(manager.RootDirectory(), "");
  EXPECT_THROW(
      {
        try {
          // The catch checks the message and rethrows, so EXPECT_THROW still sees the exception.
          manager.AddLichesBotsFromRootFolder();
        } catch (const Exception& e) {
          EXPECT_EQ(e.Message(), "Please set lichess bot root directory (contains *.yml files).");
          throw;
        }
      },
      Exception);

  manager.SetRootDirectory(empty.Path());
  manager.AddLichesBotsFromRootFolder();
  EXPECT_EQ(manager.BotCount(), 0u);
  EXPECT_EQ(NoFilesMessages(), 1u);

  manager.SetRootDirectory(root.Path());
  manager.AddLichesBotsFromRootFolder();
  const std::vector<std::string> first = {root.Path() + "a.yml", root.Path() + "sub/b.YML",
                                          root.Path() + "sub/deeper/d.yml"};
  EXPECT_EQ(FileNames(manager), first);
  TLichessBot& b = *manager.Bot(1);
  EXPECT_EQ(b.Name(), "b");
  EXPECT_EQ(b.FileSize(), 2u);
  // The file time is read from the file, so it is well above zero.
  EXPECT_GT(b.FileDateTime(), 40000.0);
  EXPECT_EQ(b.State(), bsNone);
  EXPECT_FALSE(b.RequiredStart());

  manager.AddLichesBotsFromRootFolder();
  EXPECT_EQ(FileNames(manager), first);

  manager.SetRootDirectory(other.Path());
  manager.AddLichesBotsFromRootFolder();
  std::vector<std::string> both = first;
  both.push_back(other.Path() + "x.yml");
  EXPECT_EQ(FileNames(manager), both);

  manager.SetRootDirectory(empty.Path());
  manager.AddLichesBotsFromRootFolder();
  // The count stays at one: scanning the empty folder again, with bots loaded, shows no further
  // message.
  EXPECT_EQ(NoFilesMessages(), 1u);

  manager.SetRootDirectory(root.Path() + "missing/");
  EXPECT_THROW(manager.AddLichesBotsFromRootFolder(), EDirectoryNotFoundException);
  manager.SetRootDirectory("");
  EXPECT_THROW(manager.AddLichesBotsFromRootFolder(), Exception);
  EXPECT_EQ(FileNames(manager), both);
}

// lichess-bot's own layout is one folder per bot holding config.yml: such namesakes are named by their
// paths, in every scan, and each keeps its own log file whatever the order in which bots are added.
TEST_F(Manager, NamesakesAreNamedByTheirPathsAndKeepTheirLogFiles) {
  // Two bots sharing the file name "config" are named by their folder and file, and their log
  // files join the parts with a hyphen. A bot with a unique file name keeps the plain name.
  TBotFolder root;
  root.Write("alpha/config.yml", "");
  root.Write("beta/config.yml", "");
  root.Write("solo/bot.yml", "");
  const auto namesAndLogs = [](const TMovarix& manager) {
    std::map<std::string, std::string> result;
    for (TLichessBot* bot : manager.LichessBots())
      result[bot->Name()] = ExtractFileName(bot->Logger()->FileName());
    return result;
  };
  const std::map<std::string, std::string> expected = {
      {"alpha/config", "alpha-config.log"}, {"beta/config", "beta-config.log"}, {"bot", "bot.log"}};
  {
    TMovarix manager;
    manager.SetRootDirectory(root.Path());
    manager.AddLichesBotsFromRootFolder();
    EXPECT_EQ(namesAndLogs(manager), expected);
  }
  {
    // Another run, the bots added in the other order.
    TMovarix manager;
    manager.SetRootDirectory(root.Path());
    // Adding beta first with its path name must still end with the same names and logs as the scan
    // alone.
    manager.AddBot(root.Path() + "beta/config.yml", "beta/config", 0, 0);
    manager.AddLichesBotsFromRootFolder();
    EXPECT_EQ(namesAndLogs(manager), expected);
    // A namesake found by a later scan gets its path name; the bots there keep theirs.
    root.Write("gamma/bot.yml", "");
    manager.AddLichesBotsFromRootFolder();
    auto withGamma = expected;
    withGamma["gamma/bot"] = "gamma-bot.log";
    EXPECT_EQ(namesAndLogs(manager), withGamma);
  }
}

TEST_F(Manager, FindBotAndAddBotCompareFileNamesExactly) {
  TMovarix manager;
  // A second AddBot with the same file name is ignored, so the first size of 10 stays. A name that
  // differs only in case is a new bot, and Bot returns null past the end.
  manager.AddBot("/bots/Bot.yml", 45000, 10);
  manager.AddBot("/bots/Bot.yml", 46000, 20);
  EXPECT_TRUE(manager.FindBot("/bots/Bot.yml"));
  EXPECT_FALSE(manager.FindBot("/bots/bot.yml"));
  manager.AddBot("/bots/bot.yml", 46000, 20);
  ASSERT_EQ(manager.BotCount(), 2u);
  EXPECT_EQ(manager.Bot(0)->FileSize(), 10u);
  EXPECT_EQ(manager.Bot(1)->FileDateTime(), 46000);
  EXPECT_EQ(manager.Bot(2), nullptr);
  EXPECT_EQ(manager.RunningBotCount(), 0u);
}

TEST_F(Manager, SettingsDefaultsReadAndWrittenInSectionBots) {
  TDIniFile& ini = *MainIni();
  // With the section deleted, every setting falls back to its default.
  ini.DeleteSection("Bots");
  {
    TMovarix manager;
    EXPECT_EQ(manager.RootDirectory(), "");
    EXPECT_TRUE(manager.RestarnBotIfFails());
    EXPECT_EQ(manager.Python(), "");
    EXPECT_EQ(manager.StopTimeoutMs(), 10000);
    EXPECT_EQ(manager.RestartBackOff().FirstDelayMs, 15000);
    EXPECT_EQ(manager.RestartBackOff().MaxDelayMs, 600000);
    EXPECT_EQ(manager.SupervisionIntervalMs(), 15000);
    manager.SetRestarnBotIfFails(false);
    // These setters write to the ini file. The value for RestarnBotIfFails is stored under the key
    // "RestartBotFails", not "RestartBotIfFails".
    manager.SetRootDirectory("/srv/bots/");
  }
  EXPECT_EQ(ini.ReadString("Bots", "RootDirectory", "?"), "/srv/bots/");
  EXPECT_FALSE(ini.ReadBool("Bots", "RestartBotFails", true));
  EXPECT_FALSE(ini.ValueExists("Bots", "RestartBotIfFails"));

  PrepareBotsSettings({{"RootDirectory", "/data/"},
                       {"Python", "/opt/py/bin/python3"},
                       {"StopTimeout", "7000"},
                       {"RestartDelay", "2000"},
                       {"RestartDelayMax", "9000"},
                       {"SupervisionInterval", "5"}});
  TMovarix manager;
  EXPECT_EQ(manager.RootDirectory(), "/data/");
  EXPECT_TRUE(manager.RestarnBotIfFails());
  EXPECT_EQ(manager.SupervisionIntervalMs(), MinimumSupervisionIntervalMs);
  EXPECT_EQ(manager.RestartBackOff().FirstDelayMs, 2000);
  EXPECT_EQ(manager.RestartBackOff().MaxDelayMs, 9000);
  // A bot added later inherits the manager's Python and stop timeout. A configured Python is used
  // directly as its interpreter.
  manager.AddBot("/data/one.yml", 0, 0);
  EXPECT_EQ(manager.Bot(0)->Python(), "/opt/py/bin/python3");
  EXPECT_EQ(manager.Bot(0)->StopTimeoutMs(), 7000);
  EXPECT_EQ(manager.Bot(0)->InterpreterFileName(), "/opt/py/bin/python3");
}

// The interpreter is "venv/bin/python3" or ".venv/bin/python3" in the bot file's folder when that
// file exists, otherwise plain "python3".
TEST_F(Manager, InterpreterIsTheBotsVenvWhenPresentElsePython3) {
  TBotFolder folder;
  const std::string plain = folder.Write("plain/bot.yml", "");
  const std::string venv = folder.Write("venv-bot/bot.yml", "");
  folder.Write("venv-bot/venv/bin/python3", "");
  const std::string dotVenv = folder.Write("dot-venv-bot/bot.yml", "");
  folder.Write("dot-venv-bot/.venv/bin/python3", "");
  struct TCase {
    std::string FileName, Interpreter;
  };
  const TCase cases[] = {{plain, "python3"},
                         {venv, folder.Path() + "venv-bot/venv/bin/python3"},
                         {dotVenv, folder.Path() + "dot-venv-bot/.venv/bin/python3"}};
  for (const TCase& c : cases) {
    TLichessBot bot;
    bot.SetFileName(c.FileName);
    EXPECT_EQ(bot.InterpreterFileName(), c.Interpreter);
  }
}

// A bot whose process does not run has no game in use: Stop stops it at once.
TEST_F(Manager, StopOfABotWithoutProcessIsImmediate) {
  TLichessBot bot;
  bot.SetFileName(test::RunFolder() + "no-process.yml");
  // Used 2 after 0 counts two played games. Stop clears the used and queued counts but keeps the
  // played games.
  bot.ProcessOutputLine("Total Queued: 1. Total Used: 2");
  bot.Start();
  bot.Stop();
  EXPECT_FALSE(bot.RequiredStop());
  EXPECT_FALSE(bot.RequiredStart());
  EXPECT_EQ(bot.UsedGames(), 0u);
  EXPECT_EQ(bot.QueuedGames(), 0u);
  EXPECT_EQ(bot.PlayedGames(), 2u);
  bot.Logger()->Flush();
  // The last log entry is the information message "Stopped".
  EXPECT_EQ(test::LogEntries(bot.Logger()->FileName()).back(), std::make_pair('I', std::string("Stopped")));
}

}  // namespace
}  // namespace movarix
