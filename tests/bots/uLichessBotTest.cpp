// The bot record: name, identifier and log file, and the line handler driven with lines directly.
#include "bots/uLichessBot.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "BotTestSupport.h"
#include "log/uFileLogger.h"

namespace movarix {
namespace {

using test::BotLogFolder;
using test::LogEntries;

// SetFileName derives three things from the path. The name is the file name without its last
// extension, so "my.bot" keeps its inner dot. The identifier is the name with each character not
// allowed in file names replaced: a backslash by a hyphen, the others by distinct non-ASCII
// characters. The log file is that identifier plus ".log" in the bot log folder.
TEST(LichessBotName, NameIdentifierAndLogFileFollowTheFileName) {
  struct TCase {
    std::string FileName, Name, Id;
  };
  const TCase cases[] = {
      {"/bots/sub/bot1.yml", "bot1", "bot1"},
      {"/bots/my.bot.yml", "my.bot", "my.bot"},
      {"/bots/noextension", "noextension", "noextension"},
      {"/bots/my*bot.yml", "my*bot", "my\u2731bot"},
      {"/bots/a\\b:c?d\"e<f>g|h.yml", "a\\b:c?d\"e<f>g|h", "a-b\u02D0c\uFE16d\uFF02e\uFF1Cf\uFF1Eg\uFF5Ch"},
  };
  for (const TCase& c : cases) {
    TLichessBot bot;
    bot.SetFileName(c.FileName);
    EXPECT_EQ(bot.Name(), c.Name) << c.FileName;
    EXPECT_EQ(bot.Id(), c.Id) << c.FileName;
    ASSERT_NE(bot.Logger(), nullptr);
    EXPECT_EQ(bot.Logger()->FileName(), BotLogFolder() + c.Id + ".log");
  }
  // A slash is replaced as well, so a name can never reach into another folder.
  EXPECT_EQ(LegalFileName("x/y"), "x\u2215y");
}

// No logger exists until a file name is set. Setting the same name again must not replace the
// logger, so a pointer taken earlier stays valid.
TEST(LichessBotName, SameFileNameTwiceKeepsTheOneLogger) {
  TLichessBot bot;
  EXPECT_EQ(bot.Logger(), nullptr);
  bot.SetFileName("/bots/twice.yml");
  const TFileLogger* first = bot.Logger();
  bot.SetFileName("/bots/twice.yml");
  EXPECT_EQ(bot.Logger(), first);
}

TEST(LichessBotName, NewBotStartsIdle) {
  TLichessBot bot;
  EXPECT_EQ(bot.State(), bsNone);
  EXPECT_FALSE(bot.RequiredStart());
  EXPECT_FALSE(bot.RequiredStop());
  // Summing the six counters checks that all of them start at zero in one expectation.
  EXPECT_EQ(bot.ErrorCount() + bot.ValueErrorCount() + bot.FailCount() + bot.QueuedGames() + bot.UsedGames() +
                bot.PlayedGames(),
            0u);
  EXPECT_FALSE(bot.Running());
  // Without a file name there is no logger. The line is still counted as an error.
  bot.ProcessOutputLine("Some error without a logger");  // logging is skipped, counting is not
  EXPECT_EQ(bot.ErrorCount(), 1u);
}

// One bot, the lines in order; each row gives the counters and state after its line, the type letter
// of the log entry it wrote and, for a line in lichess-bot's screen layout, what was logged.
TEST(LichessBotLines, EachLineChangesCountersStateAndLogAsTheRulesSay) {
  struct TRow {
    std::string Line;
    uint32_t ValueErrors, Errors;
    TBotState State;
    uint32_t Queued, Used, Played;
    char Type;
    // The row leaves this empty when the whole line is logged unchanged. It is set only for
    // screen-layout lines, where the time column, padding and source position are stripped first.
    std::string Logged = "";  // empty: the line itself
  };
  // "-0012" is read as -12, and the unsigned 32-bit counter wraps it to 2^32 - 12. Likewise
  // 4294967297 becomes 1.
  constexpr uint32_t Minus12 = 4294967284u;
  // Rules these rows show. "ValueError", in any case, counts only as a value error; any other line
  // containing "error", in any case, counts one error however often the word appears. An error
  // line neither changes the state nor sets the totals. "you're now connected" with a plain
  // apostrophe, in any case and anywhere in the line, starts the bot, and such a line is not read
  // for totals. "Total Queued:", "Total Used:" and "Count:" are case-sensitive and need the space.
  // A value that is not a number reads as 0. Every rise of the used count adds the rise to the
  // played games.
  const TRow rows[] = {
      {"ValueError: x", 1, 0, bsNone, 0, 0, 0, 'E'},
      {"Some ERROR occurred", 1, 1, bsNone, 0, 0, 0, 'E'},
      {"error: you're now connected", 1, 2, bsNone, 0, 0, 0, 'E'},
      {"a VALUEERROR with Total Used: 7", 2, 2, bsNone, 0, 0, 0, 'E'},
      {"ConnectionError and terror", 2, 3, bsNone, 0, 0, 0, 'E'},
      {"you\u2019re now connected (typographic apostrophe)", 2, 3, bsNone, 0, 0, 0, 'I'},
      {"Bot says: YOU'RE NOW CONNECTED.", 2, 3, bsStarted, 0, 0, 0, 'I'},
      {"You're now connected, Total Queued: 4. Total Used: 4", 2, 3, bsStarted, 0, 0, 0, 'I'},
      {"Total Queued: 3. Total Used: 2", 2, 3, bsStarted, 3, 2, 2, 'I'},
      {"Total Used: 1", 2, 3, bsStarted, 3, 1, 2, 'I'},
      {"Total Used: 2", 2, 3, bsStarted, 3, 2, 3, 'I'},
      {"total queued: 5", 2, 3, bsStarted, 3, 2, 3, 'I'},
      {"Total Queued:5", 2, 3, bsStarted, 3, 2, 3, 'I'},
      {"Total Queued: abc", 2, 3, bsStarted, 0, 2, 3, 'I'},
      {"Total Queued:    -0012", 2, 3, bsStarted, Minus12, 2, 3, 'I'},
      {"Total Queued: \t+-+12x. Total Used: 0", 2, 3, bsStarted, Minus12, 0, 3, 'I'},
      {"Total Queued: 4294967297", 2, 3, bsStarted, 1, 0, 3, 'I'},
      {"--- Process Used. Total Queued: 0. Total Used: 1", 2, 3, bsStarted, 0, 1, 4, 'I'},
      {"ERROR Total Queued: 9. Total Used: 9", 2, 4, bsStarted, 0, 1, 4, 'E'},
      {"+++ Process Free. Total Queued: 0. Total Used: 0", 2, 4, bsStarted, 0, 0, 4, 'I'},
      // The form of current lichess-bot versions: the count of active games.
      {"--- Process Queued. Count: 1. IDs: {'abc'}", 2, 4, bsStarted, 0, 1, 5, 'I'},
      {"--- Process Used. Count: 1. IDs: {'abc'}", 2, 4, bsStarted, 0, 1, 5, 'I'},
      {"--- Process Used. Count: 2. IDs: {'abc', 'def'}", 2, 4, bsStarted, 0, 2, 6, 'I'},
      {"+++ Process Freed. Count: 0. IDs: None", 2, 4, bsStarted, 0, 0, 6, 'I'},
      {"process queued. count: 3", 2, 4, bsStarted, 0, 0, 6, 'I'},
      {"                    INFO     --- Process Queued. Count: 1. IDs: {'x'}                 "
       "lichess_bot.py:436",
       2, 4, bsStarted, 0, 1, 7, 'I', "INFO     --- Process Queued. Count: 1. IDs: {'x'}"},
      {"[12/15/26 04:25:51] ERROR    --- Process Used. Count: 2.                  lichess_bot.py:452", 2, 5,
       bsStarted, 0, 1, 7, 'E', "ERROR    --- Process Used. Count: 2."},
  };
  TLichessBot bot;
  bot.SetFileName(test::RunFolder() + "lines.yml");
  // Entries already in the log from earlier runs are counted, so each row can check that it wrote
  // exactly one more.
  size_t logged = LogEntries(bot.Logger()->FileName()).size();
  for (const TRow& row : rows) {
    bot.ProcessOutputLine(row.Line);
    EXPECT_EQ(bot.ValueErrorCount(), row.ValueErrors) << row.Line;
    EXPECT_EQ(bot.ErrorCount(), row.Errors) << row.Line;
    EXPECT_EQ(bot.State(), row.State) << row.Line;
    EXPECT_EQ(bot.QueuedGames(), row.Queued) << row.Line;
    EXPECT_EQ(bot.UsedGames(), row.Used) << row.Line;
    EXPECT_EQ(bot.PlayedGames(), row.Played) << row.Line;
    // Entries may be buffered; flushing makes the line just handled visible in the file.
    bot.Logger()->Flush();
    const auto entries = LogEntries(bot.Logger()->FileName());
    ASSERT_EQ(entries.size(), logged + 1) << row.Line;
    EXPECT_EQ(entries.back(), std::make_pair(row.Type, row.Logged.empty() ? row.Line : row.Logged));
    logged = entries.size();
  }
}

// The change count rises with every value the bot's row shows, and only then.
TEST(LichessBotLines, TheChangeCountRisesWhenAShownValueChanges) {
  TLichessBot bot;
  bot.SetFileName(test::RunFolder() + "changes.yml");
  // Each pair tells whether the line changes a shown value. Repeating the same total or connecting
  // again when already started leaves the count as it was.
  const std::pair<std::string, bool> lines[] = {
      {"just a line", false},          {"Some ERROR occurred", true}, {"Total Queued: 0", false},
      {"Total Queued: 2", true},       {"Total Queued: 2", false},    {"you're now connected", true},
      {"you're now connected", false}, {"Total Used: 1", true},       {"Total Used: 1", false},
  };
  for (const auto& [line, changes] : lines) {
    const uint64_t before = bot.ChangeCount();
    bot.ProcessOutputLine(line);
    EXPECT_EQ(bot.ChangeCount() != before, changes) << line;
  }
  const uint64_t before = bot.ChangeCount();
  // Starting a bot changes its state, so the count must rise too.
  bot.Start();
  EXPECT_GT(bot.ChangeCount(), before);
}

TEST(LichessBotLines, NoLoggingBelowTheLoggersLevel) {
  TLichessBot bot;
  bot.SetFileName(test::RunFolder() + "quiet.yml");
  // At error level, the info line is dropped and only the error line reaches the file.
  bot.Logger()->SetLoggingLevel(mlError);
  const size_t before = LogEntries(bot.Logger()->FileName()).size();
  bot.ProcessOutputLine("Total Used: 1");
  bot.ProcessOutputLine("an error");
  bot.Logger()->Flush();
  const auto entries = LogEntries(bot.Logger()->FileName());
  ASSERT_EQ(entries.size(), before + 1);
  EXPECT_EQ(entries.back(), std::make_pair('E', std::string("an error")));
}

// The two reader threads of a bot call the handler at the same time: no increment may be lost.
TEST(LichessBotLines, ConcurrentLinesLoseNoCount) {
  TLichessBot bot;
  bot.SetFileName(test::RunFolder() + "concurrent.yml");
  // Logging is off so that only the counters are under test.
  bot.Logger()->SetLoggingLevel(mlNone);
  constexpr int Lines = 20000;
  std::vector<std::thread> readers;
  // Thread 0 alternates the used count between 1 and 0. Each of its 10000 rises from 0 to 1 is one
  // played game. Thread 1 gives 20000 value errors, and threads 2 and 3 give 20000 errors each.
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&bot, t] {
      for (int i = 0; i < Lines; ++i) {
        if (t == 0)
          bot.ProcessOutputLine(i % 2 == 0 ? "Total Used: 1" : "Total Used: 0");
        else
          bot.ProcessOutputLine(t == 1 ? "ValueError" : "error");
      }
    });
  }
  for (std::thread& reader : readers)
    reader.join();
  EXPECT_EQ(bot.ValueErrorCount(), static_cast<uint32_t>(Lines));
  EXPECT_EQ(bot.ErrorCount(), static_cast<uint32_t>(2 * Lines));
  EXPECT_EQ(bot.PlayedGames(), static_cast<uint32_t>(Lines / 2));
}

}  // namespace
}  // namespace movarix
