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

#if defined(__SSE2__)
__m128i Load16(const char* data) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
}

unsigned Mask(__m128i bytes) {
  return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}
#endif

bool IsTimeColumn(std::string_view line) {
  // "[12/15/26 10:31:29] " or blanks
  if (line.size() < ScreenTimeColumnWidth || (line[0] != '[' && line[0] != ' ')) return false;
  constexpr std::string_view shape = "[00/00/00 00:00:00] ";
  static_assert(shape.size() == ScreenTimeColumnWidth);
#if defined(__SSE2__)
  // Two overlapping blocks of sixteen cover the column. A byte fits when it XOR its shape's byte is at
  // most the limit: 9 where the shape has '0' (only a digit XOR '0' is below 10), else 0.
  static constexpr char limits[ScreenTimeColumnWidth] = {0, 9, 9, 0, 9, 9, 0, 9, 9, 0,
                                                         9, 9, 0, 9, 9, 0, 9, 9, 0, 0};
  const __m128i first = Load16(line.data()), last = Load16(line.data() + ScreenTimeColumnWidth - 16);
  const auto fits = [shape](__m128i bytes, size_t at) {
    const __m128i limit = Load16(limits + at);
    return Mask(_mm_cmpeq_epi8(_mm_max_epu8(_mm_xor_si128(bytes, Load16(shape.data() + at)), limit), limit));
  };
  if ((fits(first, 0) & fits(last, ScreenTimeColumnWidth - 16)) == 0xFFFFu) return true;
  const __m128i blank = _mm_set1_epi8(' ');
  return (Mask(_mm_cmpeq_epi8(first, blank)) & Mask(_mm_cmpeq_epi8(last, blank))) == 0xFFFFu;
#else
  const std::string_view column = line.substr(0, ScreenTimeColumnWidth);
  if (column.find_first_not_of(' ') == std::string_view::npos) return true;
  bool matches = true;
  for (size_t i = 0; i < shape.size(); ++i)
    matches &= shape[i] == '0' ? IsDigit(column[i]) : column[i] == shape[i];
  return matches;
#endif
}

// The position of the last blank in the first `length` bytes of data, npos when there is none; searched
// from the end, where the source position stands.
size_t LastBlank(const char* data, size_t length) {
#if defined(__SSE2__)
  for (; length >= 16; length -= 16)
    if (const unsigned blanks = Mask(_mm_cmpeq_epi8(Load16(data + length - 16), _mm_set1_epi8(' '))))
      return length - 16 + static_cast<size_t>(31 - __builtin_clz(blanks));
#endif
  while (length > 0)
    if (data[--length] == ' ') return length;
  return std::string_view::npos;
}

// "name.py:123": a word (no blanks) holding a dot, a colon and a line number.
bool IsSourcePosition(const char* word, size_t size) {
  // Both marks stand near the end of the word: searched from there, byte by byte.
  size_t colon = size;
  while (colon > 0 && IsDigit(word[colon - 1]))
    --colon;
  if (colon == size || colon == 0 || word[colon - 1] != ':') return false;
  --colon;
  size_t dot = colon;
  while (dot > 0 && word[dot - 1] != '.')
    --dot;
  // the dot stands at dot - 1: not first, and not just before the colon
  return dot > 1 && dot < colon;
}

// The length of the first `length` bytes of data without their trailing blanks; sixteen bytes at a time,
// as a line padded to a wide terminal holds long runs of them.
size_t LengthWithoutTrailingBlanks(const char* data, size_t length) {
#if defined(__SSE2__)
  for (; length >= 16; length -= 16)
    if (const unsigned others =
            ~Mask(_mm_cmpeq_epi8(Load16(data + length - 16), _mm_set1_epi8(' '))) & 0xFFFFu)
      return length - 15 + static_cast<size_t>(31 - __builtin_clz(others));
#endif
  while (length > 0 && data[length - 1] == ' ')
    --length;
  return length;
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
  const size_t size = line.size();
  if (size >= 16) {
    constexpr size_t ErrorLast = ErrorMarker.size() - 1, TotalLast = TotalMarker.size() - 1,
                     ProcessLast = ProcessMarker.size() - 1;
    // The start positions at..at+15 that `keep` holds, with the sixteen bytes from each marker's last
    // letter on.
    const auto scan = [&](size_t at, unsigned keep, __m128i heads, __m128i errorLasts, __m128i totalLasts,
                          __m128i processLasts) {
      const auto both = [keep](__m128i a, __m128i b) { return Mask(_mm_and_si128(a, b)) & keep; };
      const __m128i caseBit = _mm_set1_epi8(0x20), blank = _mm_set1_epi8(' ');
      const unsigned errors = both(_mm_cmpeq_epi8(_mm_or_si128(heads, caseBit), _mm_set1_epi8('e')),
                                   _mm_cmpeq_epi8(_mm_or_si128(errorLasts, caseBit), _mm_set1_epi8('r')));
      const unsigned totals =
          both(_mm_cmpeq_epi8(heads, _mm_set1_epi8('T')), _mm_cmpeq_epi8(totalLasts, blank));
      const unsigned processes =
          both(_mm_cmpeq_epi8(heads, _mm_set1_epi8('P')), _mm_cmpeq_epi8(processLasts, blank));
      if ((errors | totals | processes) != 0) TakeCandidates(line, at, errors, totals, processes, found);
    };
    size_t at = 0;
    for (; at + 16 + ProcessLast <= size; at += 16) {
      const char* const data = line.data() + at;
      scan(at, 0xFFFFu, Load16(data), Load16(data + ErrorLast), Load16(data + TotalLast),
           Load16(data + ProcessLast));
    }
    // The last positions: from blocks whose bytes are shifted towards their start, so that nothing past
    // the line is read; the bytes shifted in are zeros, which match no letter.
    const auto scanShifted = [&](size_t block, unsigned keep) {
      const __m128i heads = Load16(line.data() + block);
      scan(block, keep, heads, _mm_srli_si128(heads, ErrorLast), _mm_srli_si128(heads, TotalLast),
           _mm_srli_si128(heads, ProcessLast));
    };
    // Positions before the last sixteen: their last letters stand in the block of their first ones.
    if (at + 16 < size) scanShifted(at, (1u << (size - 16 - at)) - 1);
    const size_t last = size - 16;
    scanShifted(last, at > last ? (0xFFFFu << (at - last)) & 0xFFFFu : 0xFFFFu);
    return found;
  }
#endif
  found.Error = FindFolded(line, ErrorMarker);
  found.Total = line.find(TotalMarker);
  found.Process = line.find(ProcessMarker);
  return found;
}

// The level column of a result line: "INFO" and at least one blank.
constexpr std::string_view InfoLevel = "INFO ";

// A result line: the whole message after the level, as lichess-bot writes it.
TResultLine MatchResult(std::string_view line, std::string_view& name) {
  // Every result message ends in '!' or '.': most lines are told apart by their last letter.
  if (line.empty() || (line.back() != '!' && line.back() != '.') || !line.starts_with(InfoLevel))
    return rlNone;
  size_t at = InfoLevel.size();
  while (at < line.size() && line[at] == ' ')
    ++at;
  if (at == line.size()) return rlNone;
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

std::string_view ReduceScreenLine(std::string_view text) {
  const char* const data = text.data();
  const std::string_view line(data, LengthWithoutTrailingBlanks(data, text.size()));
  if (!IsTimeColumn(line)) return line;
  // The source position is the word after the last blank, and two blanks stand before it.
  const size_t blank = LastBlank(data, line.size());
  if (blank == std::string_view::npos || blank <= ScreenTimeColumnWidth || data[blank - 1] != ' ')
    return line;
  if (!IsSourcePosition(data + blank + 1, line.size() - blank - 1)) return line;
  const char* const message = data + ScreenTimeColumnWidth;
  return {message, LengthWithoutTrailingBlanks(message, blank - 1 - ScreenTimeColumnWidth)};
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
