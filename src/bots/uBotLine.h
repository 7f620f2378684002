// What a bot's output line says, without lichess-bot's screen layout (its logging library pads each line
// to the terminal width behind a time column and ends it with the source position), found in one pass:
// errors, the connection, game totals, the account and the results of games.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace movarix {

// The width of the time column: blanks, or "[12/15/26 10:31:29]" and a blank.
inline constexpr size_t ScreenTimeColumnWidth = 20;

// A line in the screen layout (time column, message, at least two blanks, a source position such as
// "lichess_bot.py:258") reduced to level and message; any other line without its trailing blanks.
// The result points into line.
std::string_view ReduceScreenLine(std::string_view line);

// The position of the first occurrence of text (in small letters) in line, where the ASCII letters of
// the line match in either case; npos when there is none.
size_t FindFolded(std::string_view line, std::string_view text);

// A line that tells of the account or of a game's end, written by lichess-bot at INFO level: "Welcome
// <account>!", "<name> won!", "Game ended in a draw." (current versions), "Game ended in draw." (2022).
enum TResultLine : uint8_t { rlNone, rlWelcome, rlWon, rlDraw };

// What one pass over a line found.
struct TBotLine {
  // The line without the screen layout (ReduceScreenLine): what the log gets, and what is searched.
  std::string_view Line;
  // "error" in any letter case; among those, "valueerror".
  bool Error = false;
  bool ValueError = false;
  // "you're now connected" in any letter case, in a line without "error".
  bool Connected = false;
  // Where "Total " and "Process ", which every game-totals marker begins with, stand in Line (npos when
  // they do not, and in an error line or a line that says the bot is connected).
  size_t TotalAt = std::string_view::npos;
  size_t ProcessAt = std::string_view::npos;
  // The account of a welcome line, the winner of a won line.
  TResultLine Result = rlNone;
  std::string_view Name;
};

// Classifies a line as it came. A bot that is connected looks for "you're now connected" only in lines
// with game totals, whose totals such a line does not count. A result line is matched as a whole: INFO,
// blanks, and exactly the message, the name a Lichess account name (letters, digits, "_" and "-"), so that
// a chat message echoed in the log never counts. Without results, the pass does not look for them.
TBotLine ClassifyLine(std::string_view text, bool connected, bool results = true);

// True for a Lichess account name: 1 to 30 letters, digits, "_" and "-".
bool IsAccountName(std::string_view name);
// True when both names are equal without regard to the case of ASCII letters.
bool SameAccount(std::string_view a, std::string_view b);

}  // namespace movarix
