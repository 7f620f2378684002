// Numbers, byte counts, time spans, dates and times as text and back: a fixed machine form for files and
// logs (osPlain), a fixed human form (osGrouped) and the user's regional form for the screen (osRegional).
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/uDateTime.h"

namespace movarix {

enum TOutputStyle : uint8_t { osPlain, osGrouped, osRegional };

enum TTimeSpanDisplay : uint8_t { tdSeconds, tdMinutes, tdHours, tdHoursTwoDigits, tdDays };

// The form of DecimalFloatText: exponent form when the decimal exponent exceeds 10, always, or never.
enum TExponentRule : uint8_t { erAuto, erAlways, erNever };

// The fixed-point number magnitude/10^|decimals| (negated when negative), digits in base 2..36.
std::string NumberTextDigits(uint64_t magnitude, bool negative, int32_t decimals, TOutputStyle style,
                             uint32_t base);

// value read as a fixed-point number with |decimals| digits after the point. decimals > 0 writes exactly
// that many fraction digits; decimals < 0 drops trailing zeros of the fraction (and the point with them).
template <std::integral T>
std::string NumberText(T value, int32_t decimals = 0, TOutputStyle style = osPlain, uint32_t base = 10) {
  if constexpr (std::is_signed_v<T>) {
    const bool negative = value < 0;
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
    return NumberTextDigits(magnitude, negative, decimals, style, base);
  } else {
    return NumberTextDigits(static_cast<uint64_t>(value), false, decimals, style, base);
  }
}

// Fills pattern from its right end with the digits of value: "0" a digit or "0", "#" a digit or a blank,
// "," a comma while digits remain, "." when a digit was placed, "+" the sign, "-" "-" or a blank.
std::string PatternNumberText(const std::string& pattern, uint32_t base, int64_t value);

// The general form with at most 15 significant digits ("1.5", "1E20", "1.5E-7"); osGrouped and osRegional
// use the regional decimal and thousands separators.
std::string FloatText(TOutputStyle style, double value);

// value rounded to decimals places (at most 18 significant digits), at most maxFractionDigits after the
// point, or in exponent form ("12e-5"); "NAN", "INF", "-INF".
std::string DecimalFloatText(int32_t decimals, int32_t maxFractionDigits, TExponentRule rule, double value);

// "s" unless count is 1.
std::string PluralSuffix(int64_t count);

// "0 bytes", "1 byte", "1.5 KiB", "1.43 MiB", ...
std::string SizeText(TOutputStyle style, int64_t bytes);

// A duration in milliseconds, e.g. "1:30.500", "01:02:03", "1 day; 1:01:01".
std::string TimeSpanText(TTimeSpanDisplay form, int32_t decimals, bool pad, TOutputStyle style,
                         int64_t milliseconds);

// Empty for the zero date; year-month-day in the plain styles.
std::string DateText(TOutputStyle style, TDateTime value);
// The time of day; decimals as in TimeSpanText, above 3 further digits of the second (up to 7 meaningful).
std::string TimeText(int32_t decimals, TOutputStyle style, TDateTime value);
// Empty for zero; DateText + " " + TimeText in the plain styles.
std::string DateTimeText(int32_t decimals, TOutputStyle style, TDateTime value);

// Replaces every "%n" (n from 1) by the n-th value between apostrophes. Inserted values are not scanned
// again; a placeholder without a value stays as it is.
std::string InsertParameters(const std::string& text, const std::vector<std::string>& values);

// Skips blanks and tabs, then signs (each "-" flips), then reads decimal digits; position (1-based) moves
// past what was read. No digits give 0; overflow wraps.
int32_t ParseInteger(std::string_view text, int32_t& position);
int64_t ParseInt64(std::string_view text, int32_t& position);

// The parsers below read the plain form unless style is osRegional. Plain parsers give 0 (the zero date) for
// malformed text; regional parsers raise EConvertError.
double ParseFloat(const std::string& text, TOutputStyle style = osPlain);
TDateTime ParseDate(const std::string& text, TOutputStyle style = osPlain);
// Milliseconds.
int64_t ParseTime(const std::string& text, TOutputStyle style = osPlain);
TDateTime ParseDateTime(const std::string& text, TOutputStyle style = osPlain);

// The text hook through which the unit names of TimeSpanText ("year", "week", "day") are translated; the
// dictionary installs it. Without it the English text is used.
using TTranslateHook = std::string (*)(const std::string&);
void SetFormatTranslateHook(TTranslateHook hook);

}  // namespace movarix
