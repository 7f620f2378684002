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

// The text with its ASCII letters A-Z in lower case, written into buffer (which keeps its capacity, so a
// buffer reused line after line allocates nothing); the result points into buffer.
std::string_view FoldAsciiInto(std::string_view text, std::string& buffer);

// The position of the first occurrence of text in line, npos when there is none: the result of
// line.find(text), faster where the first letter of text is frequent in line (the "e" of "error").
size_t FindInLine(std::string_view line, std::string_view text);

}  // namespace movarix
