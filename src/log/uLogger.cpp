#include "log/uLogger.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <typeinfo>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "log/uFileLogger.h"
#include "util/uDateTime.h"
#include "util/uExceptions.h"
#include "util/uMainTimer.h"
#include "util/uUtf8.h"
#include "util/uWideScans.h"

namespace movarix {

namespace {

char EscapeLetter(unsigned char c) {
  switch (c) {
    case '\a':
      return 'a';
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\v':
      return 'v';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    case 27:
      return 'e';
    case '\\':
      return '\\';
    default:
      return 0;
  }
}

// Decodes the code point at text[i] and advances i; a byte that starts no valid sequence is taken as
// the code point of the same value.
uint32_t NextCodePoint(const std::string& text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const uint32_t b0 = byte(i);
  const size_t extra = b0 >= 0xF0 && b0 < 0xF5   ? 3
                       : b0 >= 0xE0 && b0 < 0xF0 ? 2
                       : b0 >= 0xC2 && b0 < 0xE0 ? 1
                                                 : 0;
  if (extra == 0 || i + extra >= text.size()) {
    ++i;
    return b0;
  }
  uint32_t cp = b0 & (0x3F >> extra);
  for (size_t k = 1; k <= extra; ++k) {
    const uint32_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return b0;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i += extra + 1;
  return cp;
}

void AppendStrictEscape(std::string& s, uint32_t cp) {
  static const char* hex = "0123456789abcdef";
  if (cp < 256) {
    s += '\\';
    s += static_cast<char>('0' + ((cp >> 6) & 7));
    s += static_cast<char>('0' + ((cp >> 3) & 7));
    s += static_cast<char>('0' + (cp & 7));
    return;
  }
  if (cp > 0xFFFF) {
    cp -= 0x10000;
    AppendStrictEscape(s, 0xD800 + (cp >> 10));
    AppendStrictEscape(s, 0xDC00 + (cp & 0x3FF));
    return;
  }
  s += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4)
    s += hex[(cp >> shift) & 0xF];
}

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9') v = c - '0';
  if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  return v < base ? v : -1;
}

// Reads up to maxDigits digits of the base at text[i], advancing i.
uint32_t ReadDigits(const std::string& text, size_t& i, int base, int maxDigits) {
  uint32_t value = 0;
  for (int n = 0; n < maxDigits && i < text.size(); ++n) {
    const int d = DigitValue(text[i], base);
    if (d < 0) break;
    value = value * base + d;
    ++i;
  }
  return value;
}

}  // namespace

TMessageLevel ParseLoggingLevel(const std::string& text) {
  if (text.empty()) return mlDebug;
  if (text[0] == '0') return mlNone;
  std::string name = text;
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  for (size_t level = 0; level < LevelDisplayNames.size(); ++level)
    if (name == LevelDisplayNames[level]) return static_cast<TMessageLevel>(level);
  return mlDebug;
}

namespace {

bool NeedsEscape(unsigned char c) {
  return c < 32 || c == '\\' || c == 127;
}

// The position of the first byte at or after `from` that the log form escapes, or the text's size. With
// `copy`, the bytes it passes are copied to the same positions there (it may copy more of the text).
size_t FindEscapedNarrow(std::string_view text, size_t from, char* copy) {
#if defined(__SSE2__)
  if (text.size() >= 16) {
    // The control characters, DEL and backslashes among sixteen bytes (bytes above 127 are kept).
    const __m128i lastControl = _mm_set1_epi8(31), backslash = _mm_set1_epi8('\\'), del = _mm_set1_epi8(127);
    const auto escaped = [&](size_t at) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
      if (copy) _mm_storeu_si128(reinterpret_cast<__m128i*>(copy + at), bytes);
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
      return static_cast<unsigned>(_mm_movemask_epi8(
          _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(bytes, backslash), _mm_cmpeq_epi8(bytes, del)))));
    };
    for (; from + 16 <= text.size(); from += 16)
      if (const unsigned marks = escaped(from); marks != 0)
        return from + static_cast<size_t>(__builtin_ctz(marks));
    if (from == text.size()) return from;
    // The last block overlaps the one before it, whose bytes are left out.
    const size_t at = text.size() - 16;
    const unsigned marks = escaped(at) >> (from - at) << (from - at);
    return marks != 0 ? at + static_cast<size_t>(__builtin_ctz(marks)) : text.size();
  }
#endif
  for (; from < text.size(); ++from) {
    if (NeedsEscape(static_cast<unsigned char>(text[from]))) return from;
    if (copy) copy[from] = text[from];
  }
  return text.size();
}

#if MOVARIX_WIDE_SCANS
// The bytes to escape among the thirty-two at `at` (bit i: at[i]), copied to `copy` when it is given.
[[gnu::target("avx2")]] unsigned EscapedWide(const char* at, char* copy) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  if (copy) _mm256_storeu_si256(reinterpret_cast<__m256i*>(copy), bytes);
  const __m256i control = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, _mm256_set1_epi8(31)), bytes);
  const __m256i backslash = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\\'));
  const __m256i del = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(127));
  return static_cast<unsigned>(
      _mm256_movemask_epi8(_mm256_or_si256(control, _mm256_or_si256(backslash, del))));
}

// FindEscapedNarrow thirty-two bytes at a time.
[[gnu::target("avx2")]] size_t FindEscapedWide(std::string_view text, size_t from, char* copy) {
  if (text.size() < 32) return FindEscapedNarrow(text, from, copy);
  for (; from + 32 <= text.size(); from += 32)
    if (const unsigned marks = EscapedWide(text.data() + from, copy ? copy + from : nullptr); marks != 0)
      return from + static_cast<size_t>(__builtin_ctz(marks));
  if (from == text.size()) return from;
  // The last block overlaps the one before it, whose bytes are left out.
  const size_t at = text.size() - 32;
  const auto skipped = static_cast<unsigned>(from - at);
  const unsigned marks = EscapedWide(text.data() + at, copy ? copy + at : nullptr) >> skipped << skipped;
  return marks != 0 ? at + static_cast<size_t>(__builtin_ctz(marks)) : text.size();
}
#endif

size_t FindEscaped(std::string_view text, size_t from, char* copy = nullptr) {
#if MOVARIX_WIDE_SCANS
  if (WideScans()) return FindEscapedWide(text, from, copy);
#endif
  return FindEscapedNarrow(text, from, copy);
}

}  // namespace

void AppendEscapedText(std::string& out, std::string_view text) {
  for (size_t plain = 0;;) {
    const size_t i = FindEscaped(text, plain);
    out.append(text.substr(plain, i - plain));
    if (i == text.size()) return;
    const auto c = static_cast<unsigned char>(text[i]);
    if (const char letter = EscapeLetter(c)) {
      out += '\\';
      out += letter;
    } else {
      AppendStrictEscape(out, c);
    }
    plain = i + 1;
  }
}

char* WritePlainLogEntry(char* to, std::string_view stamp, TMessageLevel level, std::string_view line) {
  std::memcpy(to, stamp.data(), stamp.size());
  to += stamp.size();
  *to++ = '\t';
  *to++ = LevelLetter(level);
  *to++ = '\t';
  // The line is copied as it is checked.
  if (FindEscaped(line, 0, to) != line.size()) return nullptr;
  to += line.size();
  *to++ = '\r';
  *to++ = '\n';
  return to;
}

void AppendLogEntry(std::string& out, std::string_view stamp, TMessageLevel level, std::string_view line) {
  // The usual line needs no escape: the entry is written in one piece.
  const size_t at = out.size();
  out.resize(at + PlainLogEntrySize(stamp, line));
  if (WritePlainLogEntry(out.data() + at, stamp, level, line)) return;
  out.resize(at);
  out.append(stamp);
  out += '\t';
  out += LevelLetter(level);
  out += '\t';
  AppendEscapedText(out, line);
  out.append("\r\n", 2);
}

std::string EscapeText(const std::string& text, bool strict) {
  std::string result;
  result.reserve(text.size() + text.size() / 8);
  if (!strict) {
    AppendEscapedText(result, text);
    return result;
  }
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (const char letter = EscapeLetter(c)) {
      result += '\\';
      result += letter;
      ++i;
      continue;
    }
    if (c >= 32 && c < 127) {
      result += static_cast<char>(c);
      ++i;
      continue;
    }
    AppendStrictEscape(result, NextCodePoint(text, i));
  }
  return result;
}

std::string UnescapeText(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  uint32_t pendingHigh = 0;  // a \u high surrogate waiting for its low half
  const auto flushHigh = [&] {
    if (pendingHigh) AppendUtf8(result, pendingHigh);
    pendingHigh = 0;
  };
  const auto appendCode = [&](uint32_t cp) {
    if (pendingHigh && cp >= 0xDC00 && cp <= 0xDFFF) {
      AppendUtf8(result, 0x10000 + ((pendingHigh - 0xD800) << 10) + (cp - 0xDC00));
      pendingHigh = 0;
      return;
    }
    flushHigh();
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      pendingHigh = cp;
      return;
    }
    AppendUtf8(result, cp);
  };
  for (size_t i = 0; i < text.size();) {
    const char c = text[i++];
    if (c != '\\') {
      flushHigh();
      result += c;
      continue;
    }
    if (i == text.size()) break;  // a lone backslash at the end is dropped
    const char e = text[i++];
    switch (e) {
      case 'a':
        appendCode('\a');
        break;
      case 'b':
        appendCode('\b');
        break;
      case 't':
        appendCode('\t');
        break;
      case 'n':
        appendCode('\n');
        break;
      case 'v':
        appendCode('\v');
        break;
      case 'f':
        appendCode('\f');
        break;
      case 'r':
        appendCode('\r');
        break;
      case 'e':
      case 'E':
        appendCode(27);
        break;
      case 'x':
        appendCode(ReadDigits(text, i, 16, 2));
        break;
      case 'u':
      case 'U':
        appendCode(ReadDigits(text, i, 16, 4));
        break;
      default:
        if (e >= '0' && e <= '7') {
          --i;
          appendCode(ReadDigits(text, i, 8, 3));
          break;
        }
        flushHigh();
        result += e;  // also \\, \", \', \? and any other character
    }
  }
  flushHigh();
  return result;
}

// TLogger

namespace {

// The class name of an exception: our own ones name themselves, others by their demangled type.
std::string ExceptionClassName(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(typeid(e).name());
}

}  // namespace

TLogger::TLogger() : FLoggingLevel(mlInformation) {
  if (const char* value = std::getenv(LoggingLevelVariable)) SetLoggingLevel(ParseLoggingLevel(value));
}

void TLogger::LogException(const std::exception& e) {
  Add(ExceptionMessage(e) + " (" + ExceptionClassName(e) + ")", mlFatalError);
}

// TDateTimeLogger

namespace {

struct TTimeBase {
  TDateTime StartNow = 0;
  uint64_t StartTicks = 0;
};

TTimeBase& TimeBase() {
  static TTimeBase base;
  return base;
}

std::once_flag TimeBaseOnce;

void CaptureTimeBase() {
  std::call_once(TimeBaseOnce, [] {
    TimeBase().StartTicks = static_cast<uint64_t>(MainTimer.Value().Ticks);
    TimeBase().StartNow = Now();
  });
}

}  // namespace

TDateTimeLogger::TDateTimeLogger() {
  CaptureTimeBase();
}

TDateTime TDateTimeLogger::LogNow() {
  CaptureTimeBase();
  const TTimeBase& base = TimeBase();
  const uint64_t elapsed = static_cast<uint64_t>(MainTimer.Value().Ticks) - base.StartTicks;
  return base.StartNow +
         static_cast<double>(elapsed) / (static_cast<double>(MainTimer.Frequency()) * 86400.0);
}

void TDateTimeLogger::Add(const std::string& line, TMessageLevel level) {
  Add(LogNow(), line, level);
}

std::string LogDateTimeText(TDateTime value, int precisionDigits) {
  return std::string(TLogDateTimeFormatter().Text(value, precisionDigits));
}

namespace {

constexpr int64_t TicksPerSecond = 10'000'000;  // 100 ns units, the finest a date-time holds
constexpr int64_t TicksPerDay = 86'400 * TicksPerSecond;

void PutDigits(char* at, int64_t value, int count) {
  for (int i = count - 1; i >= 0; --i, value /= 10)
    at[i] = static_cast<char>('0' + value % 10);
}

// "00" to "99": two digits with one division.
constexpr std::array<char, 200> DigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// The seven digits of a fraction of a second in 100 ns units (below 10,000,000).
void PutFraction(char* at, uint32_t fraction) {
  at[0] = static_cast<char>('0' + fraction / 1'000'000);
  uint32_t rest = fraction % 1'000'000;
  for (int pair = 2; pair >= 0; --pair, rest /= 100)
    std::memcpy(at + 1 + 2 * pair, &DigitPairs[2 * (rest % 100)], 2);
}

}  // namespace

std::string_view TLogDateTimeFormatter::Text(TDateTime value, int precisionDigits) {
  if (value == 0 || !std::isfinite(value)) return {};
  // Lines read together share their time.
  if (value == FValue && precisionDigits == FPrecisionDigits) return {FText, FLength};
  // Splits the value as DecodeDateTime does: whole days, and the time of day rounded half away from zero
  // to 100 ns.
  double day = std::trunc(value);
  const double scaled = std::fabs(value - day) * static_cast<double>(TicksPerDay);
  auto ticks = static_cast<int64_t>(scaled);
  if (scaled - static_cast<double>(ticks) >= 0.5) ++ticks;
  if (ticks >= TicksPerDay) {
    ticks -= TicksPerDay;
    day += value < 0 ? -1 : 1;
  }
  const int64_t second = ticks / TicksPerSecond;
  if (day != FDay) {
    const TDateTimeFields f = DecodeDateTime(value);
    PutDigits(FText, f.Year, 4);
    FText[4] = '-';
    PutDigits(FText + 5, f.Month, 2);
    FText[7] = '-';
    PutDigits(FText + 8, f.Day, 2);
    FText[10] = ' ';
    FText[13] = ':';
    FText[16] = ':';
    FText[19] = '.';
    std::fill(FText + 27, FText + sizeof FText, '0');  // the digits finer than 100 ns
    FDay = day;
    FSecond = -1;
  }
  if (second != FSecond) {
    PutDigits(FText + 11, second / 3600, 2);
    PutDigits(FText + 14, second / 60 % 60, 2);
    PutDigits(FText + 17, second % 60, 2);
    FSecond = second;
  }
  // The fraction as seven digits of 100 ns, truncated to the precision; finer digits are zeros.
  PutFraction(FText + 20, static_cast<uint32_t>(ticks % TicksPerSecond));
  const int fractionDigits = std::clamp(precisionDigits, 0, 14);
  FLength = fractionDigits == 0 ? 19 : static_cast<size_t>(20 + fractionDigits);
  FValue = value;
  FPrecisionDigits = precisionDigits;
  return {FText, FLength};
}

// Main log routines

void MainLogAdd(const std::string& text, TMessageLevel level) {
  if (MainLogCreating()) return;
  TLog* log = MainLog();
  if (!IsLoggerFor(log, level)) return;
  log->Add(text, level);
}

bool MainLogAccepts(TMessageLevel level) {
  return IsLoggerFor(MainLog(), level);
}

}  // namespace movarix
