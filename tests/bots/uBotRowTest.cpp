// The grid row of a bot: values, status texts and tints.
#include "bots/uBotRow.h"

#include <gtest/gtest.h>

#include "BotTestSupport.h"
#include "bots/uLichessBot.h"

namespace movarix {
namespace {

// Checks how one bot becomes a row of the grid. BotStatusText builds the status text and tint from
// the bot's state and its pending start and stop requests. BotCell returns the typed, tinted cell
// for a row index and a column. PrintableText makes raw text fit for display, and BotTintColor
// maps each tint to a colour value. Each test sets a bot up through its setters or through output
// lines fed to it, then compares the result with a table of cases.
TEST(BotRow, StatusTextJoinsStateAndRequestsAndTakesTheLastTint) {
  struct TCase {
    TBotState State;
    bool RequiredStart, RequiredStop;
    std::string Text;
    TBotTint Tint;
  };
  // Parts are joined with " | ", and an empty state text is left out rather than leaving a leading
  // separator, as the bsLetterFailed rows show. With both requests pending the stop tint wins,
  // because it is applied last.
  const TCase cases[] = {
      {bsNone, false, false, "\u2013", btNone},
      {bsTryingStart, false, false, "Trying to log on", btOrange},
      {bsStartFailed, false, false, "Failed to start", btRed},
      {bsLetterFailed, false, false, "", btNone},
      {bsStarted, false, false, "Running", btGreen},
      {bsStopped, false, false, "Stopped", btNone},
      {bsLetterFailed, true, false, "Scheduled to start", btYellowGreen},
      {bsLetterFailed, false, true, "Scheduled to stop", btYellow},
      {bsStarted, false, true, "Running | Scheduled to stop", btYellow},
      {bsStarted, true, true, "Running | Scheduled to start | Scheduled to stop", btYellow},
      {bsNone, true, false, "\u2013 | Scheduled to start", btYellowGreen},
  };
  for (const TCase& c : cases) {
    TLichessBot bot;
    bot.SetState(c.State);
    bot.SetRequiredStart(c.RequiredStart);
    bot.SetRequiredStop(c.RequiredStop);
    TBotTint tint = btNone;
    EXPECT_EQ(BotStatusText(bot, tint), c.Text);
    EXPECT_EQ(tint, c.Tint) << c.Text;
    // The status column must show exactly what BotStatusText returned, tint included.
    const TBotCell cell = BotCell(bot, 0, bcStatus);
    EXPECT_EQ(cell, TBotCell::OfText(c.Text, c.Tint));
  }
}

TEST(BotRow, NeverStartedBotShowsItsFileAndNoProcessFigures) {
  TLichessBot bot;
  bot.SetFileName("/bots/sub/alpha.yml");
  bot.SetFileSize(1234);
  bot.SetFileDateTime(45000.5);
  struct TCase {
    int32_t Column;
    TBotCell Cell;
  };
  // Row index 7 shows as number 8, so numbering starts at 1. The name is the file name without its
  // folder and extension. Columns outside 0..BotColumnCount-1 give an empty cell.
  const TCase cases[] = {
      {bcNumber, TBotCell::OfInteger(8)},
      {bcName, TBotCell::OfText("alpha")},
      {bcConfigurationPath, TBotCell::OfText("/bots/sub/alpha.yml")},
      {bcModified, TBotCell::OfDateTime(45000.5)},
      {bcSize, TBotCell::OfInteger(1234)},
      {bcMemory, TBotCell::OfText("N/A")},
      {bcInitializationTime, TBotCell::OfText("N/A")},
      {bcExitCode, TBotCell::OfText("N/A")},
      {bcValueErrors, TBotCell::OfInteger(0)},
      {bcPlayedGames, TBotCell::OfInteger(0)},
      {BotColumnCount, TBotCell()},
      {-1, TBotCell()},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(BotCell(bot, 7, c.Column), c.Cell) << "column " << c.Column;
}

TEST(BotRow, CountersAreTintedWhenNotZero) {
  TLichessBot bot;
  bot.SetValueErrorCount(2);
  // This line makes the errors column 1. The queue line sets queued to 3 and used to 2, and played
  // games come out as 2.
  bot.ProcessOutputLine("an error");
  bot.ProcessOutputLine("Total Queued: 3. Total Used: 2");
  bot.AddFail();
  struct TCase {
    int32_t Column;
    uint64_t Value;
    TBotTint Tint;
  };
  const TCase cases[] = {
      {bcValueErrors, 2, btRed},  {bcErrors, 1, btRed},     {bcFails, 1, btRed},
      {bcQueuedGames, 3, btBlue}, {bcUsedGames, 2, btBlue}, {bcPlayedGames, 2, btBlue},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(BotCell(bot, 0, c.Column), TBotCell::OfInteger(c.Value, c.Tint)) << "column " << c.Column;
  // Used drops to zero and loses its tint while played keeps its tint, so a zero in the queue line
  // does not clear the played figure.
  bot.ProcessOutputLine("Total Queued: 0. Total Used: 0");
  EXPECT_EQ(BotCell(bot, 0, bcUsedGames).Tint, btNone);
  EXPECT_EQ(BotCell(bot, 0, bcPlayedGames).Tint, btBlue);
}

TEST(BotRow, PrintableTextReplacesLineBreaksControlsAndBytesThatAreNotUtf8) {
  const std::string r = "\uFFFD";
  // Each byte of a cut, overlong or surrogate sequence becomes a replacement character of its own:
  // two bytes give two, three give three.
  const std::pair<std::string, std::string> cases[] = {
      {"plain bot", "plain bot"},
      {"caf\u00E9 \u2654", "caf\u00E9 \u2654"},
      {"two\nlines\r", "two" + r + "lines" + r},
      {"tab\tbell\a", "tab" + r + "bell" + r},
      {"latin1 caf\xE9!", "latin1 caf" + r + "!"},
      {"cut \xE2\x99", "cut " + r + r},
      {"overlong \xC0\xAF", "overlong " + r + r},
      {"surrogate \xED\xA0\x80", "surrogate " + r + r + r},
  };
  for (const auto& [text, shown] : cases)
    EXPECT_EQ(PrintableText(text), shown) << text;
}

TEST(BotRow, TintColoursAreTheNamedColours) {
  struct TCase {
    TBotTint Tint;
    uint32_t Color;
  };
  // The values hold red in the low byte and blue in the high byte, as btRed and btBlue show.
  const TCase cases[] = {{btOrange, 0x00A5FF},      {btRed, 0x0000FF},    {btGreen, 0x008000},
                         {btYellowGreen, 0x32CD9A}, {btYellow, 0x00FFFF}, {btBlue, 0xFF0000},
                         {btNone, 0x1FFFFFFF}};
  for (const TCase& c : cases)
    EXPECT_EQ(BotTintColor(c.Tint), c.Color) << c.Tint;
}

}  // namespace
}  // namespace movarix
