#include "bots/uBotLine.h"

#include <algorithm>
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
  const char* const start = line.data();
  for (size_t length = line.size(); length >= 2;) {
    const auto* blank = static_cast<const char*>(memrchr(start + 1, ' ', length - 1));
    if (!blank) break;
    if (blank[-1] == ' ') return static_cast<size_t>(blank - 1 - start);
    length = static_cast<size_t>(blank - start);
  }
  return std::string_view::npos;
}

// True when the text (in small letters) stands at `at`, the ASCII letters of the line in either case.
bool EqualsFolded(const char* at, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (FoldAscii(at[i]) != text[i]) return false;
  return true;
}

// The level column of a result line: "INFO" and at least one blank.
constexpr std::string_view InfoLevel = "INFO ";

// A result line: the whole message after the level, as lichess-bot writes it.
TResultLine MatchResult(std::string_view line, std::string_view& name) {
  if (!line.starts_with(InfoLevel)) return rlNone;
  const size_t at = line.find_first_not_of(' ', InfoLevel.size());
  if (at == std::string_view::npos) return rlNone;
  const std::string_view message = line.substr(at);
  if (message.back() != '!')
    return message == "Game ended in a draw." || message == "Game ended in draw." ? rlDraw : rlNone;
  constexpr std::string_view won = " won!", welcome = "Welcome ";
  if (message.ends_with(won)) {
    name = message.substr(0, message.size() - won.size());
    return IsAccountName(name) ? rlWon : rlNone;
  }
  if (message.starts_with(welcome)) {
    name = message.substr(welcome.size(), message.size() - welcome.size() - 1);
    return IsAccountName(name) ? rlWelcome : rlNone;
  }
  return rlNone;
}

}  // namespace

bool IsAccountName(std::string_view name) {
  if (name.empty() || name.size() > 30) return false;
  for (const char c : name)
    if (!(IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'))
      return false;
  return true;
}

bool SameAccount(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

TBotLine ClassifyLine(std::string_view text, bool connected, bool results) {
  TBotLine facts;
  facts.Line = ReduceScreenLine(text);
  const std::string_view line = facts.Line;
  if (results) facts.Result = MatchResult(line, facts.Name);
  facts.Error = FindFolded(line, "error") != std::string_view::npos;
  if (facts.Error) {
    facts.ValueError = FindFolded(line, "valueerror") != std::string_view::npos;
    return facts;
  }
  // Most lines hold no totals: one look for what every marker begins with.
  facts.TotalAt = line.find("Total ");
  facts.ProcessAt = line.find("Process ");
  const bool totals = facts.TotalAt != std::string_view::npos || facts.ProcessAt != std::string_view::npos;
  if (!connected || totals)
    facts.Connected = FindFolded(line, "you're now connected") != std::string_view::npos;
  if (facts.Connected) facts.TotalAt = facts.ProcessAt = std::string_view::npos;
  return facts;
}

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

size_t FindFolded(std::string_view line, std::string_view text) {
  if (text.empty()) return 0;
  if (text.size() > line.size()) return std::string_view::npos;
  const size_t last = text.size() - 1;
  const size_t starts = line.size() - last;  // the positions where the text could start
  const char* const data = line.data();
#if defined(__SSE2__)
  // Sixteen positions at a time: only those whose first and last letter match are compared. Bit 0x20 set
  // on every byte makes A-Z and a-z alike, and nothing else like a small letter; a text character that
  // is no small letter is compared as it is.
  if (starts >= 16) {
    const auto caseBit = [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? 0x20 : 0); };
    const __m128i first = _mm_set1_epi8(text.front()), firstCase = _mm_set1_epi8(caseBit(text.front()));
    const __m128i final = _mm_set1_epi8(text.back()), finalCase = _mm_set1_epi8(caseBit(text.back()));
    // The last block overlaps the one before it, whose positions did not match.
    for (size_t at = 0;; at = std::min(at + 16, starts - 16)) {
      const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + last));
      auto candidates = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(heads, firstCase), first),
                                          _mm_cmpeq_epi8(_mm_or_si128(tails, finalCase), final))));
      for (; candidates != 0; candidates &= candidates - 1) {
        const size_t candidate = at + static_cast<size_t>(__builtin_ctz(candidates));
        if (EqualsFolded(data + candidate, text)) return candidate;
      }
      if (at == starts - 16) return std::string_view::npos;
    }
  }
#endif
  // Lines too short for a block.
  for (size_t at = 0; at < starts; ++at)
    if (EqualsFolded(data + at, text)) return at;
  return std::string_view::npos;
}

}  // namespace movarix
