// What a bot's output line says, without lichess-bot's screen layout: its logging library pads each line
// to the terminal width behind a time column and ends it with the source position.
#pragma once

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

}  // namespace movarix
