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
  // "[12/15/26 10:31:29] " or blanks
  constexpr std::string_view shape = "[00/00/00 00:00:00] ";
  static_assert(shape.size() == ScreenTimeColumnWidth);
#if defined(__SSE2__)
  // Two overlapping blocks of sixteen cover the column: each byte is a digit where the shape has '0' and
  // the shape's own byte elsewhere.
  const auto fits = [&](size_t at) {
    const auto load = [at](const char* data) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    };
    const __m128i bytes = load(line.data()), expected = load(shape.data());
    const __m128i digitPlaces = _mm_cmpeq_epi8(expected, _mm_set1_epi8('0'));
    const __m128i offset = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
    const __m128i fitting = _mm_or_si128(_mm_and_si128(digitPlaces, digits),
                                         _mm_andnot_si128(digitPlaces, _mm_cmpeq_epi8(bytes, expected)));
    const __m128i blanks = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '));
    return static_cast<unsigned>(_mm_movemask_epi8(fitting)) |
           static_cast<unsigned>(_mm_movemask_epi8(blanks)) << 16;
  };
  const unsigned first = fits(0), last = fits(ScreenTimeColumnWidth - 16);
  constexpr unsigned Shape = 0xFFFFu, Blanks = 0xFFFF0000u;
  return ((first & last & Shape) == Shape) || ((first & last & Blanks) == Blanks);
#else
  const std::string_view column = line.substr(0, ScreenTimeColumnWidth);
  if (column.find_first_not_of(' ') == std::string_view::npos) return true;
  bool matches = true;
  for (size_t i = 0; i < shape.size(); ++i)
    matches &= shape[i] == '0' ? IsDigit(column[i]) : column[i] == shape[i];
  return matches;
#endif
}

// The position of the last `c` in the first `length` bytes of data, npos when there is none.
size_t LastOf(const char* data, size_t length, char c) {
  const auto* found = static_cast<const char*>(memrchr(data, c, length));
  return found ? static_cast<size_t>(found - data) : std::string_view::npos;
}

// "name.py:123": a word (no blanks) holding a dot, a colon and a line number.
bool IsSourcePosition(std::string_view word) {
  // Both marks stand near the end of the word: searched from there, byte by byte.
  size_t colon = word.size();
  while (colon > 0 && IsDigit(word[colon - 1]))
    --colon;
  if (colon == word.size() || colon == 0 || word[colon - 1] != ':') return false;
  --colon;
  size_t dot = colon;
  while (dot > 0 && word[dot - 1] != '.')
    --dot;
  // the dot stands at dot - 1: not first, and not just before the colon
  return dot > 1 && dot < colon;
}

// The length of the line without its trailing blanks; eight bytes at a time, as a line padded to a wide
// terminal ends in a long run of them.
size_t LengthWithoutTrailingBlanks(std::string_view line) {
  constexpr uint64_t EightBlanks = 0x2020202020202020u;
  const char* const data = line.data();
  size_t end = line.size();
  for (uint64_t word; end >= 8; end -= 8) {
    std::memcpy(&word, data + end - 8, 8);
    // The last bytes of the line are the word's high bytes on a little-endian machine.
    if (word != EightBlanks)
      return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                 ? end - static_cast<size_t>(__builtin_clzll(word ^ EightBlanks)) / 8
                 : end - static_cast<size_t>(__builtin_ctzll(word ^ EightBlanks)) / 8;
  }
  while (end > 0 && data[end - 1] == ' ')
    --end;
  return end;
}

// True when the text (in small letters) stands at `at`, the ASCII letters of the line in either case.
bool EqualsFolded(const char* at, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i)
    if (FoldAscii(at[i]) != text[i]) return false;
  return true;
}

// Where "error" (in any letter case), "Total " and "Process " first stand in a line; npos where they do not.
struct TMarkers {
  size_t Error = std::string_view::npos;
  size_t Total = std::string_view::npos;
  size_t Process = std::string_view::npos;
};

constexpr std::string_view ErrorMarker = "error", TotalMarker = "Total ", ProcessMarker = "Process ";

// Takes the candidates of one block of sixteen start positions at `at` (bit i: position at + i) in order,
// keeping the first position of each marker that really stands there.
void TakeCandidates(std::string_view line, size_t at, unsigned errors, unsigned totals, unsigned processes,
                    TMarkers& found) {
  const auto take = [&](unsigned candidates, size_t& position, std::string_view marker, bool folded) {
    if (position != std::string_view::npos) return;
    for (; candidates != 0; candidates &= candidates - 1) {
      const size_t candidate = at + static_cast<size_t>(__builtin_ctz(candidates));
      if (candidate + marker.size() > line.size()) return;
      const std::string_view there = line.substr(candidate, marker.size());
      if (folded ? EqualsFolded(there.data(), marker) : there == marker) {
        position = candidate;
        return;
      }
    }
  };
  take(errors, found.Error, ErrorMarker, true);
  take(totals, found.Total, TotalMarker, false);
  take(processes, found.Process, ProcessMarker, false);
}

// One pass over the line for all three markers: sixteen start positions at a time, those whose first and
// last letters match are compared.
TMarkers FindMarkers(std::string_view line) {
  TMarkers found;
#if defined(__SSE2__)
  // The farthest last letter from its first one: "Process ".
  constexpr size_t Reach = ProcessMarker.size() - 1;
  const auto scan = [&](const char* data, size_t at) {
    const auto load = [data](size_t offset) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset));
    };
    const __m128i heads = load(0);
    const auto mask = [](__m128i a, __m128i b) {
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(a, b)));
    };
    const __m128i caseBit = _mm_set1_epi8(0x20), blank = _mm_set1_epi8(' ');
    const unsigned errors =
        mask(_mm_cmpeq_epi8(_mm_or_si128(heads, caseBit), _mm_set1_epi8('e')),
             _mm_cmpeq_epi8(_mm_or_si128(load(ErrorMarker.size() - 1), caseBit), _mm_set1_epi8('r')));
    const unsigned totals =
        mask(_mm_cmpeq_epi8(heads, _mm_set1_epi8('T')), _mm_cmpeq_epi8(load(TotalMarker.size() - 1), blank));
    const unsigned processes =
        mask(_mm_cmpeq_epi8(heads, _mm_set1_epi8('P')), _mm_cmpeq_epi8(load(Reach), blank));
    if ((errors | totals | processes) != 0) TakeCandidates(line, at, errors, totals, processes, found);
  };
  size_t at = 0;
  for (; at + 16 + Reach <= line.size(); at += 16)
    scan(line.data() + at, at);
  // The last positions from a copy with room behind it; bytes past the line match no marker.
  if (at < line.size()) {
    char rest[2 * 16 + Reach] = {};
    std::memcpy(rest, line.data() + at, line.size() - at);
    for (size_t block = 0; at + block < line.size(); block += 16)
      scan(rest + block, at + block);
  }
#else
  found.Error = FindFolded(line, ErrorMarker);
  found.Total = line.find(TotalMarker);
  found.Process = line.find(ProcessMarker);
#endif
  return found;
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
  const TMarkers markers = FindMarkers(line);
  facts.Error = markers.Error != std::string_view::npos;
  if (facts.Error) {
    facts.ValueError = FindFolded(line, "valueerror") != std::string_view::npos;
    return facts;
  }
  facts.TotalAt = markers.Total;
  facts.ProcessAt = markers.Process;
  const bool totals = facts.TotalAt != std::string_view::npos || facts.ProcessAt != std::string_view::npos;
  if (!connected || totals)
    facts.Connected = FindFolded(line, "you're now connected") != std::string_view::npos;
  if (facts.Connected) facts.TotalAt = facts.ProcessAt = std::string_view::npos;
  return facts;
}

std::string_view ReduceScreenLine(std::string_view line) {
  line = line.substr(0, LengthWithoutTrailingBlanks(line));
  if (!IsTimeColumn(line)) return line;
  // The source position is the word after the last blank, and two blanks stand before it.
  const size_t blank = LastOf(line.data(), line.size(), ' ');
  const size_t word = blank + 1;
  if (blank == std::string_view::npos || word < ScreenTimeColumnWidth + 2 || line[word - 2] != ' ')
    return line;
  if (!IsSourcePosition(line.substr(word))) return line;
  const std::string_view message = line.substr(ScreenTimeColumnWidth, word - 2 - ScreenTimeColumnWidth);
  return message.substr(0, LengthWithoutTrailingBlanks(message));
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
