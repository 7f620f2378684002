// One row of the bot grid as data: for a bot and a column, the value (integer, float, date-time, text or
// "N/A"), the status text and the tint of the status and counter cells. The main window and the console
// program both show bots through it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace movarix {

class TLichessBot;

enum TBotColumn : int32_t {
  bcNumber,
  bcName,
  bcConfigurationPath,
  bcModified,
  bcSize,
  bcMemory,
  bcInitializationTime,
  bcStatus,
  bcExitCode,
  bcValueErrors,
  bcErrors,
  bcFails,
  bcQueuedGames,
  bcUsedGames,
  bcPlayedGames,
  bcAccount,
  bcWon,
  bcLost,
  bcDrawn,
  bcScore
};
inline constexpr int32_t BotColumnCount = 20;
inline constexpr std::array<const char*, BotColumnCount> BotColumnCaptions = {"#",
                                                                              "Name",
                                                                              "Configuration Path",
                                                                              "Modified",
                                                                              "Size",
                                                                              "Memory",
                                                                              "Initialization Time [ms]",
                                                                              "Status",
                                                                              "Exit Code",
                                                                              "Value Errors",
                                                                              "Errors",
                                                                              "Fails",
                                                                              "Queued Games",
                                                                              "Used Games",
                                                                              "Played Games",
                                                                              "Account",
                                                                              "Won",
                                                                              "Lost",
                                                                              "Drawn",
                                                                              "Score %"};

// A tint names a colour of the framework's named-colour table by its index there.
enum TBotTint : int16_t {
  btNone = -1,
  btBlue = 10,
  btGreen = 53,
  btOrange = 102,
  btRed = 116,
  btYellow = 142,
  btYellowGreen = 143
};
// The colour value of a tint (red in the low byte); 0x1FFFFFFF, no colour, for btNone.
uint32_t BotTintColor(TBotTint tint);

enum TBotValueKind : uint8_t { bvEmpty, bvInteger, bvFloat, bvDateTime, bvText };

struct TBotCell {
  TBotValueKind Kind = bvEmpty;
  uint64_t Integer = 0;
  double Float = 0;  // a float, or a date-time (days since 1899-12-30)
  std::string Text;
  TBotTint Tint = btNone;

  bool operator==(const TBotCell&) const = default;

  static TBotCell OfInteger(uint64_t value, TBotTint tint = btNone);
  static TBotCell OfFloat(double value);
  static TBotCell OfDateTime(double value);
  static TBotCell OfText(std::string text, TBotTint tint = btNone);
};

// The status text: the state's text ("Stopping" while a stop is under way), then "Scheduled to start"
// with the wait of a restart ("in 2:00", when countdown is set) and "Scheduled to stop" for the
// requests, and the reason of a restart for the limits, joined by " | "; tint is the last that applies.
std::string BotStatusText(const TLichessBot& bot, TBotTint& tint, bool countdown = true);
// "in 2:00": the wait before a scheduled start, in whole seconds rounded up, in the regional form.
std::string StartWaitText(int64_t milliseconds);
// The text with line breaks and other control characters, and bytes that are not UTF-8, replaced by
// U+FFFD, so that it fits one line of a table.
std::string PrintableText(const std::string& text);
// The cell of a bot at grid row rowIndex (its index in the manager's list) and data column colIndex. The
// games won, lost and drawn are those since the program started; the score is of all time ("N/A" without
// games).
TBotCell BotCell(const TLichessBot& bot, int32_t rowIndex, int32_t colIndex);
// The cell as text: integers with the regional digit grouping, floats in the regional form, date-times
// in the regional form.
std::string BotCellText(const TBotCell& cell);

}  // namespace movarix
