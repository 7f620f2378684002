#include "bots/uBotLine.h"

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  // Without a branch per character: every line is checked.
  bool matches = true;
#pragma GCC unroll 20
  for (size_t i = 0; i < shape.size(); ++i)
    matches &= shape[i] == '0' ? IsDigit(column[i]) : column[i] == shape[i];
  return matches;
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

// The position of the last two blanks in a row, npos when there are none.
size_t LastDoubleBlank(std::string_view line) {
  for (size_t i = line.size(); i >= 2; --i)
    if (line[i - 1] == ' ' && line[i - 2] == ' ') return i - 2;
  return std::string_view::npos;
}

}  // namespace

std::string_view ReduceScreenLine(std::string_view line) {
  const size_t last = line.find_last_not_of(' ');
  line = last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
  if (!IsTimeColumn(line)) return line;
  const size_t gap = LastDoubleBlank(line);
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
#if defined(__SSE2__)
  // Sixteen letters at a time: A-Z moved to the lowest signed bytes, where one comparison finds them.
  const __m128i shift = _mm_set1_epi8(static_cast<char>(0x80 - 'A'));
  const __m128i aboveZ = _mm_set1_epi8(static_cast<char>(-0x80 + 26));
  const __m128i lowerBit = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
    const __m128i upper = _mm_cmplt_epi8(_mm_add_epi8(bytes, shift), aboveZ);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer.data() + i),
                     _mm_or_si128(bytes, _mm_and_si128(upper, lowerBit)));
  }
#endif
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

size_t FindInLine(std::string_view line, std::string_view text) {
  if (text.empty()) return 0;
  if (text.size() > line.size()) return std::string_view::npos;
  const size_t last = text.size() - 1;
  const size_t starts = line.size() - last;  // the positions where the text could start
  size_t at = 0;
#if defined(__SSE2__)
  // Sixteen positions at a time: only those with the first and the last letter in place are compared.
  const __m128i first = _mm_set1_epi8(text.front()), final = _mm_set1_epi8(text.back());
  for (; at + 16 <= starts; at += 16) {
    const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at));
    const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + at + last));
    auto candidates = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, final))));
    for (; candidates != 0; candidates &= candidates - 1) {
      const size_t candidate = at + static_cast<size_t>(__builtin_ctz(candidates));
      if (line.substr(candidate, text.size()) == text) return candidate;
    }
  }
#endif
  for (; at < starts; ++at)
    if (line[at] == text.front() && line.substr(at, text.size()) == text) return at;
  return std::string_view::npos;
}

}  // namespace movarix
