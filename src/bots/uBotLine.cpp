#include "bots/uBotLine.h"

#include <cstdint>
#include <cstring>

namespace movarix {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char FoldAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsTimeColumn(std::string_view line) {
  if (line.size() < ScreenTimeColumnWidth) return false;
  const std::string_view column = line.substr(0, ScreenTimeColumnWidth);
  if (column.find_first_not_of(' ') == std::string_view::npos) return true;
  // "[12/15/26 10:31:29] "
  constexpr std::string_view shape = "[00/00/00 00:00:00] ";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (shape[i] == '0' ? !IsDigit(column[i]) : column[i] != shape[i]) return false;
  }
  return true;
}

// "name.py:123": a word holding a dot, a colon and a line number.
bool IsSourcePosition(std::string_view word) {
  if (word.find(' ') != std::string_view::npos) return false;
  const size_t colon = word.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == word.size()) return false;
  for (size_t i = colon + 1; i < word.size(); ++i)
    if (!IsDigit(word[i])) return false;
  const size_t dot = word.rfind('.', colon);
  return dot != std::string_view::npos && dot > 0 && dot + 1 < colon;
}

}  // namespace

std::string_view ReduceScreenLine(std::string_view line) {
  const size_t last = line.find_last_not_of(' ');
  line = last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
  if (!IsTimeColumn(line)) return line;
  const size_t gap = line.rfind("  ");
  if (gap == std::string_view::npos || gap < ScreenTimeColumnWidth) return line;
  if (!IsSourcePosition(line.substr(gap + 2))) return line;
  std::string_view message = line.substr(ScreenTimeColumnWidth, gap - ScreenTimeColumnWidth);
  const size_t end = message.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : message.substr(0, end + 1);
}

std::string_view FoldAsciiInto(std::string_view text, std::string& buffer) {
  buffer.resize(text.size());
  const size_t n = text.size();
  size_t i = 0;
  // Eight letters at a time: each byte of A-Z gains 0x20; other bytes, above 0x7F too, stay as they are.
  constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full, High = 0x8080808080808080ull;
  for (; i + 8 <= n; i += 8) {
    uint64_t bytes;
    std::memcpy(&bytes, text.data() + i, 8);
    const uint64_t low = bytes & Low7;
    const uint64_t aboveZ = low + 0x2525252525252525ull;      // 0x80 where the byte is above 'Z'
    const uint64_t fromA = low + 0x3F3F3F3F3F3F3F3Full;       // 0x80 where the byte is 'A' or above
    const uint64_t upper = (fromA ^ aboveZ) & ~bytes & High;  // 0x80 where the byte is A-Z
    bytes |= upper >> 2;
    std::memcpy(buffer.data() + i, &bytes, 8);
  }
  for (; i < n; ++i)
    buffer[i] = FoldAscii(text[i]);
  return buffer;
}

}  // namespace movarix
