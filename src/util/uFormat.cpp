/*
 * Converts integers, floats, byte counts, durations, dates and times to text and parses text back,
 * in plain, grouped or regional style. Integer output goes through Digits, then
 * GroupFromRight/GroupFromLeft, then RegionalNegative. Float output first rounds with
 * std::to_chars in ScientificDigits and then lays the digits out with FixedParts. Date and time
 * output decodes through DecodeRounded, so rounding of the second's fraction can carry into the
 * date; regional forms use strftime_l/strptime with RegionalSettings.Locale, read fresh on every
 * call. Regional parsers report bad text through RaiseConvertError. The translation hook is
 * process-wide and is read on each use.
 */
#include "util/uFormat.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "util/uExceptions.h"
#include "util/uRegionalSettings.h"

namespace movarix {

namespace {

// 128-bit unsigned integer, so SizeText can multiply a byte count near 2^63 by 100 without
// overflowing 64 bits.
__extension__ typedef unsigned __int128 TUInt128;

// Digit symbols for bases up to 36, indexed by digit value.
constexpr char DigitChars[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Atomic, so SetFormatTranslateHook may store a new hook while another thread reads it; null means
// no translation.
std::atomic<TTranslateHook> TranslateHook{nullptr};

std::string Translate(const std::string& text) {
  // Loads the hook once, so the null test and the call use the same pointer.
  const TTranslateHook hook = TranslateHook.load();
  return hook != nullptr ? hook(text) : text;
}

// The digits of value in base, most significant first; "0" for zero.
std::string Digits(uint64_t value, uint32_t base) {
  // Filled from its end. A 64-bit value needs at most 64 digits, which is the base 2 case.
  char buffer[65];
  char* p = buffer + sizeof(buffer);
  // A do-while, so zero still writes one digit. Example: 255 in base 16 writes 'F' (255 % 16 =
  // 15), then 'F' again (15), giving "FF".
  do {
    *--p = DigitChars[value % base];
    value /= base;
  } while (value != 0);
  return std::string(p, buffer + sizeof(buffer));
}

std::string ZeroPadded(uint64_t value, size_t width) {
  std::string text = std::to_string(value);
  // Only pads: a value wider than width stays whole, so ZeroPadded(123, 2) is "123".
  if (text.size() < width) text.insert(0, width - text.size(), '0');
  return text;
}

// Inserts separator between groups of size digits of a digit run, counted from its right end.
std::string GroupFromRight(const std::string& digits, int32_t size, const std::string& separator) {
  // A run no longer than one group needs no separator and is returned as it is.
  if (size <= 0 || separator.empty() || digits.size() <= static_cast<size_t>(size)) return digits;
  std::string result;
  // first is the length of the leading partial group. For "1234567" with size 3, first is 1 and
  // separators go before indexes 1 and 4, giving "1,234,567". For "123456", first is 0, and the i
  // > 0 test keeps a separator off the front, giving "123,456".
  const size_t first = digits.size() % static_cast<size_t>(size);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && i >= first && (i - first) % static_cast<size_t>(size) == 0) result += separator;
    result += digits[i];
  }
  return result;
}

// Inserts separator between groups of size digits, counted from the left end (fraction digits).
std::string GroupFromLeft(const std::string& digits, int32_t size, const std::string& separator) {
  if (size <= 0 || separator.empty()) return digits;
  std::string result;
  for (size_t i = 0; i < digits.size(); ++i) {
    // Groups start at the left, so the last group may be short: "1234567" with size 3 gives
    // "123,456,7".
    if (i > 0 && i % static_cast<size_t>(size) == 0) result += separator;
    result += digits[i];
  }
  return result;
}

std::string RegionalNegative(const std::string& number) {
  const std::string& sign = RegionalSettings.NegativeSign;
  // NegativeNumberForm selects the layout: 0 is parentheses, 2 is sign, blank, number, 3 is the
  // number followed by the sign, 4 is the number, a blank and the sign. Any other value, 1
  // included, puts the sign directly in front.
  switch (RegionalSettings.NegativeNumberForm) {
    case 0:
      return "(" + number + ")";
    case 2:
      return sign + " " + number;
    case 3:
      return number + sign;
    case 4:
      return number + " " + sign;
    default:
      return sign + number;
  }
}

// The significant digits (trailing zeros removed) and the decimal exponent of a positive finite value,
// rounded to significantDigits digits: value = d.ddd * 10^exponent.
void ScientificDigits(double value, int32_t significantDigits, std::string& digits, int32_t& exponent) {
  char buffer[64];
  // With scientific format and precision significantDigits - 1, to_chars writes exactly
  // significantDigits correctly rounded digits. Example: 1234.5 with 3 digits gives "1.23e+03",
  // hence digits "123" and exponent 3.
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::scientific,
                                    significantDigits - 1);
  const std::string text(buffer, result.ptr);
  // Scientific output always contains an 'e'. The loop keeps the mantissa digits and drops the
  // point.
  const size_t e = text.find('e');
  digits.clear();
  for (size_t i = 0; i < e; ++i)
    if (text[i] != '.') digits += text[i];
  // atoi reads the signed exponent, such as "+03" or "-05".
  exponent = std::atoi(text.c_str() + e + 1);
  // Drops trailing zeros, so "1.50e+00" yields "15". At least one digit always remains.
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
}

// Digits with exponent written in fixed notation: integer part, and fraction (possibly empty).
void FixedParts(const std::string& digits, int32_t exponent, std::string& integerPart,
                std::string& fraction) {
  // The value is below 1, so the fraction gets -exponent - 1 leading zeros. Example: digits "15"
  // with exponent -3 give fraction "0015", that is 0.0015.
  if (exponent < 0) {
    integerPart = "0";
    fraction = std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    return;
  }
  // The integer part has exponent + 1 digits. Digits "15" with exponent 2 give "150" and no
  // fraction; with exponent 0 they give "1" and "5".
  const auto integerDigits = static_cast<size_t>(exponent) + 1;
  if (digits.size() <= integerDigits) {
    integerPart = digits + std::string(integerDigits - digits.size(), '0');
    fraction.clear();
    return;
  }
  integerPart = digits.substr(0, integerDigits);
  fraction = digits.substr(integerDigits);
}

std::string NonFiniteText(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// A date-time split into fields, rounded to fractionDigits (3 .. 7) digits of the second, carrying into the
// date.
TDateTimeFields DecodeRounded(TDateTime value, int32_t fractionDigits) {
  // Rebuilds the time of day in 100 ns ticks, 10,000,000 per second. unit is the tick count of the
  // last kept digit: 10^4 ticks (one millisecond) for 3 digits, and 1 tick for 7.
  TDateTimeFields fields = DecodeDateTime(value);
  int64_t unit = 1;
  for (int32_t i = fractionDigits; i < 7; ++i)
    unit *= 10;
  const int64_t ticks =
      ((static_cast<int64_t>(fields.Hour) * 60 + fields.Minute) * 60 + fields.Second) * 10'000'000 +
      static_cast<int64_t>(fields.Millisecond) * 10'000 + fields.SubMillisecond;
  // Rounds half up to a multiple of unit. With 3 digits, a SubMillisecond of 6000 ticks moves the
  // time up one millisecond.
  const int64_t rounded = (ticks + unit / 2) / unit * unit;
  // MillisecondsPerDay * 10'000 is the tick count of a whole day. When rounding reaches it, the
  // result is the decode of the encoded calendar day plus 1, or minus 1 for a negative value.
  if (rounded >= MillisecondsPerDay * 10'000) {
    TDateTimeFields next =
        DecodeDateTime(EncodeDate(fields.Year, fields.Month, fields.Day) + (value < 0 ? -1 : 1));
    return next;
  }
  // Hands the rounded tick count to SetTimeOfDay, which replaces the time fields.
  SetTimeOfDay(fields, rounded);
  return fields;
}

int32_t FractionDigitsFor(int32_t decimals) {
  // Maps decimals to the rounding precision: -2 gives 3, 5 gives 5 and 9 gives 7.
  return std::clamp(std::abs(decimals), 3, 7);
}

std::string PlainDateText(const TDateTimeFields& fields) {
  // The "0000" pattern pads the year to four digits, so 987 appears as "0987"; months and days get
  // two digits.
  return PatternNumberText("0000", 10, fields.Year) + "-" + PatternNumberText("00", 10, fields.Month) + "-" +
         PatternNumberText("00", 10, fields.Day);
}

std::string PlainTimeText(const TDateTimeFields& fields, int32_t decimals, TOutputStyle style) {
  const int64_t ms = ((static_cast<int64_t>(fields.Hour) * 60 + fields.Minute) * 60 + fields.Second) * 1000 +
                     fields.Millisecond;
  // TimeSpanText covers at most millisecond digits. Places beyond 3 come from the four-digit
  // SubMillisecond. With decimals 5, two of its digits are appended; with decimals 9, all four are
  // appended plus two zeros.
  std::string text = TimeSpanText(tdHoursTwoDigits, std::min(decimals, 3), false, style, ms);
  if (decimals <= 3) return text;
  const int32_t extra = decimals - 3;
  std::string sub = ZeroPadded(static_cast<uint64_t>(fields.SubMillisecond), 4);
  if (extra <= 4) return text + sub.substr(0, static_cast<size_t>(extra));
  return text + sub + std::string(static_cast<size_t>(extra - 4), '0');
}

// strftime under the regional locale; "unknown" when the value cannot be written.
std::string RegionalText(const std::string& pattern, TDateTime value) {
  // Rounds to whole milliseconds before writing, since strftime shows no fraction of a second.
  const TDateTimeFields fields = DecodeRounded(value, 3);
  // Non-finite values and dates that fail IsValidDate never reach strftime.
  if (!std::isfinite(value) || !IsValidDate(fields.Year, fields.Month, fields.Day)) return "unknown";
  tm time = ToTm(fields);
  // 1899-12-30 was a Saturday.
  const auto days = static_cast<int64_t>(std::floor(EncodeDate(fields.Year, fields.Month, fields.Day)));
  // Day number 0 is a Saturday (tm_wday 6), hence the + 6. The second modulo keeps negative day
  // numbers in 0..6: day -1 gives 5, a Friday.
  time.tm_wday = static_cast<int>(((days + 6) % 7 + 7) % 7);
  // Day of the year counts from January 1 of the same year, starting at 0.
  time.tm_yday = static_cast<int>(days - static_cast<int64_t>(EncodeDate(fields.Year, 1, 1)));
  // -1 leaves the daylight-saving decision to the C library.
  time.tm_isdst = -1;
  char buffer[256];
  const size_t length = RegionalSettings.Locale ? strftime_l(buffer, sizeof(buffer), pattern.c_str(), &time,
                                                             RegionalSettings.Locale.get())
                                                : strftime(buffer, sizeof(buffer), pattern.c_str(), &time);
  // strftime returns 0 when the text does not fit the 256-byte buffer, and also for empty output;
  // both cases show "unknown".
  if (length == 0) return "unknown";
  return std::string(buffer, length);
}

// strptime under the regional locale; the position after what was read, or nullptr.
const char* RegionalScan(const char* text, const std::string& pattern, tm& time) {
  // uselocale changes only the calling thread's locale. The previous locale is put back after
  // strptime, and nothing is switched when no regional locale is set.
  const locale_t previous = RegionalSettings.Locale ? uselocale(RegionalSettings.Locale.get()) : nullptr;
  const char* end = strptime(text, pattern.c_str(), &time);
  if (previous != nullptr) uselocale(previous);
  return end;
}

const char* SkipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t')
    ++p;
  return p;
}

[[noreturn]] void RaiseConvertError(const std::string& text, const char* what) {
  throw EConvertError("'" + text + "' is not a valid " + what);
}

TDateTime RegionalDate(const std::string& text, const char*& rest) {
  tm time{};
  // Day 1 is preset so that a ShortDateFormat without a day field still yields a date.
  time.tm_mday = 1;
  const char* end = RegionalScan(SkipBlanks(text.c_str()), RegionalSettings.ShortDateFormat, time);
  TDateTime date = 0;
  // tm_year counts from 1900 and tm_mon from 0. Both are converted back before TryEncodeDate
  // validates them.
  if (end == nullptr || !TryEncodeDate(time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, date))
    RaiseConvertError(text, "date");
  rest = end;
  return date;
}

// Milliseconds of a regional time at the start of text; false when there is none.
bool RegionalTime(const char* text, int64_t& milliseconds) {
  // Tries the regional time format, then 24-hour time with seconds, then without. The first
  // pattern whose match leaves only blanks (after an optional fraction) wins.
  const std::string patterns[] = {RegionalSettings.TimeFormat, "%H:%M:%S", "%H:%M"};
  for (const std::string& pattern : patterns) {
    tm time{};
    const char* end = RegionalScan(SkipBlanks(text), pattern, time);
    if (end == nullptr) continue;
    double fraction = 0;
    const std::string& separator = RegionalSettings.DecimalSeparator;
    // A fraction follows the seconds only with the regional decimal separator and at least one
    // digit. With "," as separator, "12:00:01,25" gives fraction 0.25, which is 250 ms.
    if (std::strncmp(end, separator.c_str(), separator.size()) == 0 &&
        std::isdigit(static_cast<unsigned char>(end[separator.size()]))) {
      const char* digits = end + separator.size();
      end = digits;
      while (std::isdigit(static_cast<unsigned char>(*end)))
        ++end;
      std::from_chars(digits, end, fraction);
      fraction /= std::pow(10.0, static_cast<double>(end - digits));
    }
    // Any text left after the match rejects this pattern, and the next one is tried.
    if (*SkipBlanks(end) != '\0') continue;
    milliseconds = ((static_cast<int64_t>(time.tm_hour) * 60 + time.tm_min) * 60 + time.tm_sec) * 1000 +
                   std::llround(fraction * 1000);
    return true;
  }
  return false;
}

template <class TInt>
TInt ParseIntegerT(std::string_view text, int32_t& position) {
  using TUnsigned = std::make_unsigned_t<TInt>;
  // position is 1-based. Values below 1 start reading at the beginning.
  size_t i = position < 1 ? 0 : static_cast<size_t>(position - 1);
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  bool negative = false;
  while (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    // Each '-' flips the sign, so "--5" reads as 5 and "+-5" as -5.
    if (text[i] == '-') negative = !negative;
    ++i;
  }
  TUnsigned value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // Unsigned arithmetic wraps modulo 2^n rather than overflowing a signed value.
    value = static_cast<TUnsigned>(value * 10u + static_cast<TUnsigned>(text[i] - '0'));
    ++i;
  }
  // Leaves position on the first character not read, counted 1-based. "  42x" read from 1 ends at
  // 5, the 'x'.
  position = static_cast<int32_t>(i + 1);
  // Negates in the unsigned type, then converts, so the minimum value also comes back with
  // wrap-around.
  return static_cast<TInt>(negative ? static_cast<TUnsigned>(0u - value) : value);
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// The whole text as a number with "." as decimal point; false when it is not entirely one.
bool ReadFloat(const std::string& text, double& value) {
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  // from_chars does not accept a leading '+', so one is skipped here. A second sign after it
  // ("+-1", "++1") fails.
  if (begin != end && *begin == '+') {
    ++begin;
    if (begin != end && (*begin == '+' || *begin == '-')) return false;
  }
  const auto result = std::from_chars(begin, end, value);
  // Fails unless the whole text is consumed. An out-of-range value sets errc::result_out_of_range
  // and also fails.
  return result.ec == std::errc() && result.ptr == end;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Removes the thousands separators from a regional number. They may stand only between groups of
// digits of the grouping size left of the decimal separator (the first group may be shorter): false
// for any other use, which would change the number's value when simply removed ("1.5" is not 15).
bool WithoutThousandSeparators(std::string& number, const TRegionalSettings& settings) {
  const std::string& separator = settings.ThousandSeparator;
  // Nothing can be removed when there is no thousands separator, or when it equals the decimal
  // separator.
  if (separator.empty() || separator == settings.DecimalSeparator) return true;
  // integerEnd is where the integer digits stop: at the decimal separator, at an exponent, or at
  // the end.
  const size_t integerEnd =
      std::min({number.find(settings.DecimalSeparator), number.find_first_of("eE"), number.size()});
  // A thousands separator in the fraction or the exponent is invalid.
  if (number.find(separator, integerEnd) != std::string::npos) return false;
  size_t start = 0;
  // Skips one leading sign, so the first group is measured from the first digit.
  for (const std::string& sign :
       {settings.NegativeSign, settings.PositiveSign, std::string("-"), std::string("+")})
    if (!sign.empty() && number.starts_with(sign)) {
      start = sign.size();
      break;
    }
  size_t at = number.find(separator, start);
  if (at >= integerEnd) return true;
  // A grouping setting of 0 or less is treated as 3.
  const size_t grouping = settings.IntegerGrouping > 0 ? static_cast<size_t>(settings.IntegerGrouping) : 3;
  const std::string_view integer = std::string_view(number).substr(0, integerEnd);
  // The first group must hold 1 to grouping digits. With "," and grouping 3, "-12,345.5" becomes
  // "-12345.5", while ",123" and "1234,567" fail.
  if (at == start || at - start > grouping || !IsDigits(integer.substr(start, at - start))) return false;
  std::string result = number.substr(0, at);
  while (at < integerEnd) {
    const size_t groupStart = at + separator.size();
    const size_t next = std::min(integer.find(separator, groupStart), integerEnd);
    const std::string_view group = integer.substr(groupStart, next - groupStart);
    // Every later group must be exactly grouping digits, so "1,23" fails.
    if (group.size() != grouping || !IsDigits(group)) return false;
    result += group;
    at = next;
  }
  number = result + number.substr(integerEnd);
  return true;
}

int32_t IntegerField(const std::string& text) {
  // Reads from the start of the field; a field without digits gives 0.
  int32_t position = 1;
  return ParseInteger(text, position);
}

}  // namespace

void SetFormatTranslateHook(TTranslateHook hook) {
  TranslateHook = hook;
}

std::string NumberTextDigits(uint64_t magnitude, bool negative, int32_t decimals, TOutputStyle style,
                             uint32_t base) {
  // A base outside 2..36 falls back to 10.
  if (base < 2 || base > 36) base = 10;
  // The plain decimal integer needs neither padding nor grouping.
  if (style == osPlain && base == 10 && decimals == 0)
    return (negative ? "-" : "") + std::to_string(magnitude);
  std::string decimalSeparator = ".";
  std::string thousandSeparator;
  int32_t integerGrouping = 0;
  int32_t fractionGrouping = 0;
  if (style == osGrouped) {
    thousandSeparator = ",";
    integerGrouping = 3;
    fractionGrouping = 3;
  } else if (style == osRegional) {
    decimalSeparator = RegionalSettings.DecimalSeparator;
    thousandSeparator = RegionalSettings.ThousandSeparator;
    integerGrouping = RegionalSettings.IntegerGrouping;
    fractionGrouping = RegionalSettings.FractionGrouping;
  }
  std::string digits = Digits(magnitude, base);
  // decimals is widened before std::abs, so INT32_MIN does not overflow.
  const size_t fractionCount = static_cast<size_t>(std::abs(static_cast<int64_t>(decimals)));
  // Left-pads so every fraction place has a digit. Magnitude 5 with decimals 3 becomes "005",
  // which is integer part "" and fraction "005", written "0.005".
  if (digits.size() < fractionCount) digits.insert(0, fractionCount - digits.size(), '0');
  std::string integerPart = digits.substr(0, digits.size() - fractionCount);
  std::string fraction = digits.substr(digits.size() - fractionCount);
  if (decimals < 0)
    while (!fraction.empty() && fraction.back() == '0')
      fraction.pop_back();
  // An empty integer part becomes "0", except in regional style with LeadingZero not 1 and a
  // fraction left, which gives ".005". Magnitude 0 with decimals -2 loses its whole fraction and
  // so writes "0".
  if (integerPart.empty() && (fraction.empty() || style != osRegional || RegionalSettings.LeadingZero == 1))
    integerPart = "0";
  std::string text = GroupFromRight(integerPart, integerGrouping, thousandSeparator);
  if (!fraction.empty())
    text += decimalSeparator + GroupFromLeft(fraction, fractionGrouping, thousandSeparator);
  if (!negative) return text;
  if (style == osRegional) return RegionalNegative(text);
  return "-" + text;
}

std::string PatternNumberText(const std::string& pattern, uint32_t base, int64_t value) {
  if (base < 2 || base > 36) base = 10;
  const bool negative = value < 0;
  // The unsigned negation also gives the magnitude of INT64_MIN.
  uint64_t rest = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const size_t point = pattern.find('.');
  std::string result = pattern;
  bool placed = false;
  // Walks the pattern from the right, so the least significant digit fills the rightmost digit
  // slot. Digits left over when the slots run out are dropped.
  for (size_t i = pattern.size(); i-- > 0;) {
    const bool integerPosition = point == std::string::npos || i < point;
    switch (pattern[i]) {
      case '0':
      case '#':
        // Example: "#,##0.00" with 12345 fills 5 and 4, then '.' (digits were placed), then 3, 2,
        // 1. The ',' and the last '#' become blanks because no digits remain, giving "  123.45".
        if (rest != 0) {
          result[i] = DigitChars[rest % base];
          rest /= base;
          placed = true;
        } else if (pattern[i] == '0' || !integerPosition) {
          result[i] = '0';
          placed = true;
        } else {
          result[i] = ' ';
        }
        break;
      case ',':
        result[i] = rest != 0 ? ',' : ' ';
        break;
      case '.':
        // The point becomes a blank unless a digit or zero was written to its right.
        result[i] = placed ? '.' : ' ';
        break;
      case '+':
        result[i] = negative ? '-' : '+';
        break;
      case '-':
        result[i] = negative ? '-' : ' ';
        break;
      default:
        break;
    }
  }
  return result;
}

std::string FloatText(TOutputStyle style, double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  // Zero is handled here because ScientificDigits needs a positive value.
  if (value == 0) return "0";
  std::string digits;
  int32_t exponent = 0;
  ScientificDigits(std::fabs(value), 15, digits, exponent);
  const std::string decimalSeparator = style == osPlain ? "." : RegionalSettings.DecimalSeparator;
  std::string integerPart;
  std::string fraction;
  std::string exponentText;
  // Uses exponent form from 1E15 upward and below 1E-4: 1.5e-7 gives "1.5E-7", while 0.0001
  // (exponent -4) stays "0.0001".
  if (exponent >= 15 || exponent < -4) {
    integerPart = digits.substr(0, 1);
    fraction = digits.substr(1);
    exponentText = "E" + std::to_string(exponent);
  } else {
    FixedParts(digits, exponent, integerPart, fraction);
  }
  // Both non-plain styles group with the regional separator, and only when IntegerGrouping is
  // above 1. In exponent form the integer part has one digit, so no separator is ever added.
  if (style != osPlain && RegionalSettings.IntegerGrouping > 1)
    integerPart =
        GroupFromRight(integerPart, RegionalSettings.IntegerGrouping, RegionalSettings.ThousandSeparator);
  std::string text = (value < 0 ? "-" : "") + integerPart;
  if (!fraction.empty()) text += decimalSeparator + fraction;
  return text + exponentText;
}

std::string DecimalFloatText(int32_t decimals, int32_t maxFractionDigits, TExponentRule rule, double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  const double magnitude = std::fabs(value);
  if (magnitude == 0) return "0";
  std::string digits;
  int32_t exponent = 0;
  // This first pass only finds the decimal exponent, so the second pass can round at the
  // decimals-th place.
  ScientificDigits(magnitude, 18, digits, exponent);
  // keep is the number of significant digits down to the place 10^-decimals. Example: 0.012345
  // with decimals 3 has exponent -2, so keep is 2, giving digits "12" and text "0.012".
  const int64_t keep = std::min<int64_t>(static_cast<int64_t>(exponent) + 1 + decimals, 18);
  // keep 0 means the leading digit is one place to the right of the last kept place. 0.0006 with
  // decimals 3 has leading digit 6, so it rounds up to "1" at exponent -3, which is 0.001; 0.0004
  // gives "0".
  if (keep <= 0) {
    // Rounds to nothing, or up to one unit of the last place.
    if (keep < 0 || digits[0] < '5') return "0";
    digits = "1";
    exponent = -decimals;
  } else {
    ScientificDigits(magnitude, static_cast<int32_t>(keep), digits, exponent);
  }
  std::string text;
  if (rule == erAlways || (rule == erAuto && std::abs(exponent) > 10)) {
    // The exponent is that of the last digit: digits "12" with exponent -4 give "12e-5", that is
    // 0.00012.
    text = digits + "e" + std::to_string(exponent - static_cast<int32_t>(digits.size()) + 1);
  } else {
    std::string fraction;
    FixedParts(digits, exponent, text, fraction);
    // maxFractionDigits truncates without rounding; a negative value sets no limit.
    if (maxFractionDigits >= 0 && fraction.size() > static_cast<size_t>(maxFractionDigits))
      fraction.resize(static_cast<size_t>(maxFractionDigits));
    while (!fraction.empty() && fraction.back() == '0')
      fraction.pop_back();
    if (!fraction.empty()) text += "." + fraction;
    // A value that truncates to "0" is returned without a sign, so no "-0" appears.
    if (text == "0") return text;
  }
  return (value < 0 ? "-" : "") + text;
}

std::string PluralSuffix(int64_t count) {
  return count == 1 ? "" : "s";
}

std::string SizeText(TOutputStyle style, int64_t bytes) {
  const bool negative = bytes < 0;
  const uint64_t v = negative ? 0 - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
  const std::string sign = negative ? "-" : "";
  // Below 1024, whole bytes are written, singular only for 1.
  if (v < 1024) return sign + NumberText(v, 0, style) + " byte" + PluralSuffix(static_cast<int64_t>(v));
  int32_t unitIndex = 1;
  // Picks the largest power of 1024 that does not exceed v, stopping at index 6 (EiB).
  while (unitIndex < 6 && v >= (uint64_t{1} << (10 * (unitIndex + 1))))
    ++unitIndex;
  const uint64_t unit = uint64_t{1} << (10 * unitIndex);
  int32_t decimals = 2;
  // Fewer decimals for larger values keeps about three significant digits: from 100 units on there
  // are 0, from 10 there is 1. EiB always has 2.
  if (unitIndex < 6 && v >= 100 * unit)
    decimals = 0;
  else if (unitIndex < 6 && v >= 10 * unit)
    decimals = 1;
  TUInt128 scaled = v;
  for (int32_t i = 0; i < decimals; ++i)
    scaled *= 10;
  // Rounds half up in units of the last decimal. Example: 1,500,000 bytes is MiB with 2 decimals,
  // (150,000,000 + 524,288) / 1,048,576 = 143, written "1.43 MiB".
  scaled = (scaled + unit / 2) / unit;
  // The negative decimals drops trailing zeros, so 1536 bytes, scaled to 150, is written "1.5
  // KiB".
  return sign + NumberText(static_cast<uint64_t>(scaled), -decimals, style) + " " + "KMGTPE"[unitIndex - 1] +
         "iB";
}

std::string TimeSpanText(TTimeSpanDisplay form, int32_t decimals, bool pad, TOutputStyle style,
                         int64_t milliseconds) {
  const bool regional = style == osRegional;
  const std::string timeSeparator = regional ? RegionalSettings.TimeSeparator : ":";
  const std::string decimalSeparator = regional ? RegionalSettings.DecimalSeparator : ".";
  const std::string listSeparator = regional ? RegionalSettings.ListSeparator : "; ";
  std::string text;
  // The unsigned negation also covers INT64_MIN.
  uint64_t rest = static_cast<uint64_t>(milliseconds);
  if (milliseconds < 0) {
    text = "-";
    rest = 0 - rest;
  }
  // From one minute on, the seconds form is written as the minutes form.
  if (form == tdSeconds && rest >= 60'000) form = tdMinutes;
  if (form == tdDays) {
    // Years of 365 days and weeks of 7 days, taken largest first; units with a count of zero are
    // left out. 90,061,000 ms gives "1 day; " followed by the remaining 1:01:01.
    static const std::pair<uint64_t, const char*> Units[] = {
        {31'536'000'000, "year"}, {604'800'000, "week"}, {86'400'000, "day"}};
    for (const auto& [size, name] : Units) {
      const uint64_t count = rest / size;
      if (count == 0) continue;
      rest -= count * size;
      text += std::to_string(count) + " " + Translate(name) + PluralSuffix(static_cast<int64_t>(count)) +
              listSeparator;
    }
  }
  uint64_t hours = 999;
  uint64_t minutes = 59;
  uint64_t seconds = 59;
  uint64_t ms = 999;
  // At or above this bound, the fields stay at the preset 999:59:59.999.
  if (rest < 4'294'967'295'000) {
    hours = rest / 3'600'000;
    minutes = rest / 60'000 % 60;
    seconds = rest / 1000 % 60;
    ms = rest % 1000;
  }
  // Whole days have already been written, so only the hours within the day remain.
  if (form == tdDays) hours %= 24;
  switch (form) {
    case tdSeconds:
      break;
    case tdMinutes:
      // The minutes form omits a zero hour; pad puts three blanks in its place.
      if (hours != 0)
        text += std::to_string(hours) + timeSeparator;
      else if (pad)
        text += "   ";
      break;
    case tdHours:
    case tdDays:
      text += (hours < 10 && pad ? " " : "") + std::to_string(hours) + timeSeparator;
      break;
    case tdHoursTwoDigits:
      text += ZeroPadded(hours, 2) + timeSeparator;
      break;
  }
  if (form == tdSeconds) {
    // The seconds form writes the total seconds, with no minute field.
    text += std::to_string(rest < 4'294'967'295'000 ? rest / 1000 : seconds);
  } else {
    if (form == tdMinutes && hours == 0)
      text += (minutes < 10 && pad ? " " : "") + std::to_string(minutes);
    else
      text += ZeroPadded(minutes, 2);
    text += timeSeparator + ZeroPadded(seconds, 2);
  }
  // Positive decimals write exactly that many digits. -1 writes its one digit only when it is
  // nonzero. -2 and -3 drop trailing zeros unless pad is set: 500 ms with -3 gives ".5", or ".500"
  // with pad. Any other value writes no fraction.
  switch (decimals) {
    case 1:
      return text + decimalSeparator + std::to_string(ms / 100);
    case 2:
      return text + decimalSeparator + ZeroPadded(ms / 10, 2);
    case 3:
      return text + decimalSeparator + ZeroPadded(ms, 3);
    case -1:
      return ms / 100 != 0 ? text + decimalSeparator + std::to_string(ms / 100) : text;
    case -2:
    case -3: {
      if (ms == 0) return text;
      std::string fraction = decimals == -2 ? ZeroPadded(ms / 10, 2) : ZeroPadded(ms, 3);
      if (!pad)
        while (!fraction.empty() && fraction.back() == '0')
          fraction.pop_back();
      return fraction.empty() ? text : text + decimalSeparator + fraction;
    }
    default:
      return text;
  }
}

std::string DateText(TOutputStyle style, TDateTime value) {
  // The zero date gives empty text.
  if (value == 0) return {};
  if (style == osRegional) return RegionalText(RegionalSettings.ShortDateFormat, value);
  return PlainDateText(DecodeRounded(value, 3));
}

std::string TimeText(int32_t decimals, TOutputStyle style, TDateTime value) {
  // The regional style writes through TimeFormat, which shows no fraction, so decimals is ignored.
  if (style == osRegional) return RegionalText(RegionalSettings.TimeFormat, value);
  // Rounding precision follows decimals, with 3 digits unless |decimals| is above 3.
  return PlainTimeText(DecodeRounded(value, FractionDigitsFor(decimals)), decimals, style);
}

std::string DateTimeText(int32_t decimals, TOutputStyle style, TDateTime value) {
  if (value == 0) return {};
  if (style == osRegional) return RegionalText(RegionalSettings.DateTimeFormat, value);
  const TDateTimeFields fields = DecodeRounded(value, FractionDigitsFor(decimals));
  return PlainDateText(fields) + " " + PlainTimeText(fields, decimals, style);
}

std::string InsertParameters(const std::string& text, const std::vector<std::string>& values) {
  std::string result;
  size_t i = 0;
  while (i < text.size()) {
    // A '%' not followed by a digit, including one at the end, is copied.
    if (text[i] != '%' || i + 1 >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      result += text[i++];
      continue;
    }
    // The longest run of digits that names a value.
    size_t end = i + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
      ++end;
    bool replaced = false;
    // Tries the longest digit run first, shortening it until it names a value. With two values,
    // "%12" inserts value 1 followed by "2".
    for (; end > i + 1; --end) {
      uint64_t number = 0;
      const auto parsed = std::from_chars(text.data() + i + 1, text.data() + end, number);
      if (parsed.ec == std::errc() && number >= 1 && number <= values.size()) {
        // The value is appended to the result and never rescanned, so a '%' inside it stays.
        result += "'" + values[number - 1] + "'";
        i = end;
        replaced = true;
        break;
      }
    }
    // When no run names a value, only the '%' is copied here; the digits are copied on the
    // following passes.
    if (!replaced) result += text[i++];
  }
  return result;
}

int32_t ParseInteger(std::string_view text, int32_t& position) {
  return ParseIntegerT<int32_t>(text, position);
}

int64_t ParseInt64(std::string_view text, int32_t& position) {
  return ParseIntegerT<int64_t>(text, position);
}

double ParseFloat(const std::string& text, TOutputStyle style) {
  std::string number = Trimmed(text);
  double value = 0;
  // The plain style uses "." and no grouping, and gives 0 unless the trimmed text is entirely a
  // number.
  if (style != osRegional) return ReadFloat(number, value) ? value : 0;
  const TRegionalSettings& settings = RegionalSettings;
  // Thousands separators are removed first and must stand between proper groups.
  if (!WithoutThousandSeparators(number, settings)) RaiseConvertError(text, "floating point value");
  if (settings.DecimalSeparator != ".") {
    // With a decimal separator other than ".", any '.' still present makes the text invalid.
    if (number.find('.') != std::string::npos) RaiseConvertError(text, "floating point value");
    const size_t at = number.find(settings.DecimalSeparator);
    // Only the first decimal separator is replaced; a second one stays and makes ReadFloat fail.
    if (at != std::string::npos) number.replace(at, settings.DecimalSeparator.size(), ".");
  }
  // A regional negative sign at the start is turned into '-' for from_chars.
  if (settings.NegativeSign != "-" && number.rfind(settings.NegativeSign, 0) == 0)
    number.replace(0, settings.NegativeSign.size(), "-");
  if (!ReadFloat(number, value)) RaiseConvertError(text, "floating point value");
  return value;
}

TDateTime ParseDate(const std::string& text, TOutputStyle style) {
  if (style == osRegional) {
    const char* rest = nullptr;
    const TDateTime date = RegionalDate(text, rest);
    // Only blanks may follow the regional date.
    if (*SkipBlanks(rest) != '\0') RaiseConvertError(text, "date");
    return date;
  }
  const std::string trimmed = Trimmed(text);
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  // Splits trimmed into three fields at separator and stores them in the given order. A missing
  // field gives 0.
  const auto fields = [&trimmed](char separator, int32_t& first, int32_t& second, int32_t& third) {
    int32_t* targets[] = {&first, &second, &third};
    size_t start = 0;
    for (int32_t* target : targets) {
      const size_t end = std::min(trimmed.find(separator, start), trimmed.size());
      *target = start < trimmed.size() ? IntegerField(trimmed.substr(start, end - start)) : 0;
      start = end + 1;
    }
  };
  // The first separator found in the order '/', '-', ':', '.' decides the layout: month/day/year,
  // year-month-day twice, then day.month.year.
  if (trimmed.find('/') != std::string::npos) {
    fields('/', month, day, year);
  } else if (trimmed.find('-') != std::string::npos) {
    fields('-', year, month, day);
  } else if (trimmed.find(':') != std::string::npos) {
    fields(':', year, month, day);
  } else if (trimmed.find('.') != std::string::npos) {
    fields('.', day, month, year);
  } else if (trimmed.size() == 6) {
    year = IntegerField(trimmed.substr(0, 2));
    month = IntegerField(trimmed.substr(2, 2));
    day = IntegerField(trimmed.substr(4, 2));
    const int32_t currentYear = DecodeDateTime(Now()).Year;
    year += currentYear / 100 * 100;
    if (year > currentYear) year -= 100;
  } else if (trimmed.size() == 8) {
    year = IntegerField(trimmed.substr(0, 4));
    month = IntegerField(trimmed.substr(4, 2));
    day = IntegerField(trimmed.substr(6, 2));
  } else {
    return 0;
  }
  if (month > 50) month -= 50;
  // Day and month both 0 become January 1, so a year alone encodes to its first day.
  if (day == 0 && month == 0) {
    day = 1;
    month = 1;
  }
  return EncodeDate(year, month, day);
}

int64_t ParseTime(const std::string& text, TOutputStyle style) {
  if (style == osRegional) {
    int64_t milliseconds = 0;
    if (!RegionalTime(text.c_str(), milliseconds)) RaiseConvertError(text, "time");
    return milliseconds;
  }
  // The last ',' or '.' starts the fraction, of which at most three digits are read as
  // milliseconds: ".5" gives 500 and ".25" gives 250.
  const size_t point = text.find_last_of(",.");
  int64_t total = 0;
  if (point != std::string::npos) {
    static constexpr int64_t Weights[] = {100, 10, 1};
    for (size_t i = 0; i < 3 && point + 1 + i < text.size(); ++i) {
      const char c = text[point + 1 + i];
      if (c < '0' || c > '9') break;
      total += (c - '0') * Weights[i];
    }
  }
  const size_t end = point == std::string::npos ? text.size() : point;
  static constexpr int64_t FieldUnits[] = {1000, 60'000, 3'600'000};
  size_t field = 0;
  int64_t weight = 1;
  // Reads from right to left. Each ':' moves on from seconds to minutes to hours; further colons
  // are ignored and their digits add to the hours. Non-digits are skipped, and reading stops once
  // the total exceeds 100,000,000 ms. "1:02:03.5" gives 3,000 + 120,000 + 3,600,000 + 500 =
  // 3,723,500.
  for (size_t i = end; i-- > 0 && total <= 100'000'000;) {
    const char c = text[i];
    if (c == ':') {
      if (field < 2) {
        ++field;
        weight = 1;
      }
      continue;
    }
    if (c < '0' || c > '9') continue;
    total += (c - '0') * weight * FieldUnits[field];
    weight *= 10;
  }
  return total;
}

TDateTime ParseDateTime(const std::string& text, TOutputStyle style) {
  if (style == osRegional) {
    const char* rest = nullptr;
    const TDateTime date = RegionalDate(text, rest);
    rest = SkipBlanks(rest);
    // A regional date with nothing after it is accepted as a whole day.
    if (*rest == '\0') return date;
    int64_t milliseconds = 0;
    if (!RegionalTime(rest, milliseconds)) RaiseConvertError(text, "date and time");
    // The time is added as a fraction of a day.
    return date + static_cast<double>(milliseconds) / static_cast<double>(MillisecondsPerDay);
  }
  const std::string trimmed = Trimmed(text);
  const size_t blank = trimmed.find(' ');
  // The first blank splits the plain text into date and time; without one, the text is read as a
  // date only.
  if (blank == std::string::npos) return ParseDate(trimmed);
  return ParseDate(trimmed.substr(0, blank)) +
         static_cast<double>(ParseTime(trimmed.substr(blank + 1))) / static_cast<double>(MillisecondsPerDay);
}

}  // namespace movarix
