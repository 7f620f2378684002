/*
 * Exercises the text conversions of uFormat: writers for integers, digit patterns, floats, byte
 * sizes, time spans and dates, readers for integers, floats, dates and times, placeholder
 * insertion and reading locale settings. Most tests open a TRegionalScope first, so the global
 * RegionalSettings start from the C locale and come back when the test ends. UseContinental then
 * swaps in "," decimals, "." thousands and day.month.year dates. Cases sit in local tables run by
 * a loop that streams the inputs on a failure, and the cases check that osPlain output does not
 * change with the settings while osRegional follows them.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RegionalScope.h"
#include "util/uExceptions.h"
#include "util/uFormat.h"

namespace movarix {
namespace {

using test::TRegionalScope;

// One NumberText case, where Value is a fixed-point count. A positive Decimals always shows that
// many fraction digits (5 with 2 gives "0.05", 0 with 3 gives "0.000"). A negative one allows up
// to that many and drops trailing zeros (1250 with -2 gives "12.5", 1200 with -2 gives "12").
struct TNumberCase {
  int64_t Value;
  int32_t Decimals;
  TOutputStyle Style;
  uint32_t Base;
  const char* Expected;
};

// osGrouped sets a separator after every three digits counted out from the decimal sign on both
// sides, so 12345678 with 4 decimals reads "1,234.567,8"; 999 gets none and 1000 gets one. Digits
// above nine are capital letters (255 in base 16 is "FF", 35 in base 36 is "Z"), and the int64
// minimum must come out whole, with its sign, in both styles.
TEST(NumberText, FixedPointGroupingAndBases) {
  // Fixes "," and "." as separators whatever the machine's own locale is.
  TRegionalScope regional;
  const TNumberCase cases[] = {
      {1234567, 3, osGrouped, 10, "1,234.567"},
      {1234567, 0, osPlain, 10, "1234567"},
      {1250, -2, osPlain, 10, "12.5"},
      {1200, -2, osPlain, 10, "12"},
      {255, 0, osPlain, 16, "FF"},
      {-1234, 0, osGrouped, 10, "-1,234"},
      {5, 2, osPlain, 10, "0.05"},
      {0, -2, osPlain, 10, "0"},
      {0, 3, osPlain, 10, "0.000"},
      {12345678, 4, osGrouped, 10, "1,234.567,8"},
      {999, 0, osGrouped, 10, "999"},
      {1000, 0, osGrouped, 10, "1,000"},
      {-5, 1, osPlain, 10, "-0.5"},
      {35, 0, osPlain, 36, "Z"},
      {std::numeric_limits<int64_t>::min(), 0, osPlain, 10, "-9223372036854775808"},
      {std::numeric_limits<int64_t>::min(), 0, osGrouped, 10, "-9,223,372,036,854,775,808"},
  };
  for (const TNumberCase& c : cases)
    EXPECT_EQ(NumberText(c.Value, c.Decimals, c.Style, c.Base), c.Expected) << c.Value << " " << c.Decimals;
  // With only the value given, the unsigned 64-bit maximum comes out as plain decimal digits.
  EXPECT_EQ(NumberText(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
  // A uint32 above the int32 range still groups as a positive number.
  EXPECT_EQ(NumberText(uint32_t{4000000000}, 0, osGrouped), "4,000,000,000");
}

TEST(NumberText, RegionalSeparatorsLeadingZeroAndNegativeForms) {
  TRegionalScope regional;
  TRegionalScope::UseContinental();
  // Continental settings swap the signs, so 1234567 with 2 decimals becomes "12.345,67".
  EXPECT_EQ(NumberText(1234567, 2, osRegional), "12.345,67");
  // LeadingZero 0 drops the zero before the decimal sign, so 0.05 reads ",05", yet a bare zero
  // with no fraction stays "0".
  RegionalSettings.LeadingZero = 0;
  EXPECT_EQ(NumberText(5, 2, osRegional), ",05");
  EXPECT_EQ(NumberText(0, 0, osRegional), "0");
  // osGrouped ignores both LeadingZero and the continental decimal sign here.
  EXPECT_EQ(NumberText(5, 2, osGrouped), "0.05");

  // Comma thousands and a "-" sign make the six expected forms below independent of the
  // continental signs.
  RegionalSettings.ThousandSeparator = ",";
  RegionalSettings.NegativeSign = "-";
  // Indexed by NegativeNumberForm: 0 wraps in parentheses, 1 and 5 put the sign in front, 2 adds a
  // space after it, 3 puts it behind and 4 puts it behind after a space.
  const char* forms[] = {"(1,234)", "-1,234", "- 1,234", "1,234-", "1,234 -", "-1,234"};
  for (int32_t form = 0; form < 6; ++form) {
    RegionalSettings.NegativeNumberForm = form;
    EXPECT_EQ(NumberText(-1234, 0, osRegional), forms[form]) << form;
  }
}

// Pattern characters take the digits from the right: "0" always shows a digit, "#" becomes a space
// once the digits run out, and digits beyond the pattern are lost ("00" with 123 gives "23"). A
// "," with no digit to its left also becomes a space, so "#,##0" with 12 gives "   12". "+" shows
// either sign and "-" only a minus: "-##0.0" with -123 fills 3, 2 and 1 around the point plus a
// space, giving "- 12.3".
TEST(PatternNumberText, FillsFromTheRight) {
  const struct {
    const char* Pattern;
    uint32_t Base;
    int64_t Value;
    const char* Expected;
  } cases[] = {
      {"00", 10, 123, "23"},        {"0000", 10, 7, "0007"},     {"000", 10, 0, "000"},
      {"#,##0", 10, 1234, "1,234"}, {"#,##0", 10, 12, "   12"},  {"+000", 10, -5, "-005"},
      {"+000", 10, 5, "+005"},      {"-#0.00", 10, 5, "  0.05"}, {"-##0.0", 10, -123, "- 12.3"},
      {"00", 16, 255, "FF"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(PatternNumberText(c.Pattern, c.Base, c.Value), c.Expected) << c.Pattern << " " << c.Value;
}

// General form with 15 significant digits: 0.1 + 0.2 prints "0.3" because its binary error lies
// past the fifteenth digit, and 123456789012345 still fits while 1e15, with sixteen digits,
// switches to "1E15". 0.0001 stays plain while 0.00001 becomes "1E-5"; the exponent has a capital
// E, no plus sign and no leading zeros.
TEST(FloatText, GeneralFormWithFifteenDigits) {
  TRegionalScope regional;
  const struct {
    double Value;
    const char* Expected;
  } plain[] = {
      {1.5, "1.5"},
      {1e20, "1E20"},
      {1.5e-7, "1.5E-7"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {123456789012345.0, "123456789012345"},
      {1e15, "1E15"},
      {0.1 + 0.2, "0.3"},
      {-2.5, "-2.5"},
      {0.0, "0"},
      {1234567.25, "1234567.25"},
      {std::numeric_limits<double>::quiet_NaN(), "NAN"},
      {-std::numeric_limits<double>::infinity(), "-INF"},
  };
  for (const auto& c : plain)
    EXPECT_EQ(FloatText(osPlain, c.Value), c.Expected) << c.Value;

  // Under continental settings osRegional and osGrouped both write "." thousands and "," decimals,
  // the exponent form takes the decimal comma too, and osPlain keeps ".".
  TRegionalScope::UseContinental();
  EXPECT_EQ(FloatText(osRegional, 1234567.5), "1.234.567,5");
  EXPECT_EQ(FloatText(osGrouped, -1234.5), "-1.234,5");
  EXPECT_EQ(FloatText(osRegional, -123.5), "-123,5");
  EXPECT_EQ(FloatText(osRegional, 1.5e20), "1,5E20");
  EXPECT_EQ(FloatText(osPlain, 1234567.5), "1234567.5");
}

// Arguments are the decimals, a cap on fraction digits, the exponent rule and the value. The value
// rounds at the last allowed digit and trailing zeros go (0.005 gives "0.01", 9.999 gives "10",
// 0.004 gives "0"). A result that rounds to zero loses its minus sign, a MaxFraction below
// Decimals wins (1.2346 gives "1.23"), and -2 decimals rounds to hundreds (1234 gives "1200").
TEST(DecimalFloatText, RoundingLimitsAndExponentForm) {
  // erAlways writes an integer mantissa with a small "e" ("12e-5"), while erAuto keeps 0.00012
  // plain but writes 1e20 as "1e20". Thirty decimals of one third end after 18 fraction digits in
  // "...315", the stored binary value rather than a row of threes, and infinities and NaN print as
  // words.
  const struct {
    int32_t Decimals;
    int32_t MaxFraction;
    TExponentRule Rule;
    double Value;
    const char* Expected;
  } cases[] = {
      {3, 3, erAuto, 1.23456, "1.235"},
      {7, 7, erNever, 1.0, "1"},
      {5, 5, erAlways, 0.00012, "12e-5"},
      {5, 5, erAuto, 0.00012, "0.00012"},
      {2, 2, erAuto, 0.004, "0"},
      {2, 2, erAuto, 0.005, "0.01"},
      {2, 2, erAuto, 0.994, "0.99"},
      {2, 2, erAuto, 9.999, "10"},
      {3, 3, erAuto, 1e20, "1e20"},
      {3, 2, erNever, 1.2346, "1.23"},
      {2, 2, erNever, -0.001, "0"},
      {7, 7, erNever, -1.5, "-1.5"},
      {3, 3, erNever, 123456.0, "123456"},
      {-2, 0, erNever, 1234.0, "1200"},
      {30, 30, erNever, 1.0 / 3.0, "0.333333333333333315"},
      {3, 3, erAuto, std::numeric_limits<double>::infinity(), "INF"},
      {3, 3, erAuto, -std::numeric_limits<double>::infinity(), "-INF"},
      {3, 3, erAuto, std::numeric_limits<double>::quiet_NaN(), "NAN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DecimalFloatText(c.Decimals, c.MaxFraction, c.Rule, c.Value), c.Expected) << c.Value;
}

// Sizes step by 1024 per unit, and the unit is chosen before rounding, so 1048575 shows "1024 KiB"
// rather than "1 MiB". The cases fit two fraction digits below 10 (1500000 is 1.4305 MiB, shown
// "1.43"), one below 100 (10342 is 10.0996 KiB, shown "10.1") and none from 100 on, with trailing
// zeros dropped. 10239 is 9.999 KiB and rounds up to "10", only 1 and -1 take the singular "byte",
// and the int64 maximum lands on "8 EiB".
TEST(SizeText, UnitsAndDecimalsBySize) {
  TRegionalScope regional;
  const struct {
    int64_t Bytes;
    const char* Expected;
  } cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1 KiB"},
      {1536, "1.5 KiB"},
      {10239, "10 KiB"},
      {10240, "10 KiB"},
      {10342, "10.1 KiB"},
      {102400, "100 KiB"},
      {1048575, "1024 KiB"},
      {1048576, "1 MiB"},
      {1500000, "1.43 MiB"},
      {int64_t{15} << 30, "15 GiB"},
      {int64_t{1} << 60, "1 EiB"},
      {std::numeric_limits<int64_t>::max(), "8 EiB"},
      {-1536, "-1.5 KiB"},
      {-1, "-1 byte"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SizeText(osPlain, c.Bytes), c.Expected) << c.Bytes;

  // Continental osRegional uses the decimal comma and also groups plain byte counts ("1.000
  // bytes"), while osPlain groups nothing.
  TRegionalScope::UseContinental();
  EXPECT_EQ(SizeText(osRegional, 1536), "1,5 KiB");
  EXPECT_EQ(SizeText(osRegional, 1000), "1.000 bytes");
  EXPECT_EQ(SizeText(osPlain, 1000), "1000 bytes");
}

// Arguments are the form, the decimals, padding, the style and milliseconds. Fractions are cut,
// not rounded (59,999 with 0 decimals is "59", 1999 with 1 is "1.9"). Negative decimals allow up
// to that many and drop trailing zeros, so 1050 with -1 and 1005 with -2 both give "1", and more
// than 3 decimals shows no fraction at all. Pad keeps the zeros of a negative count ("1.50") and
// right-aligns the minute and hour forms to eight characters.
TEST(TimeSpanText, FormsDecimalsAndPadding) {
  TRegionalScope regional;
  // A 365-day year in milliseconds, matched by the "1 year" case below.
  constexpr int64_t Year = 31'536'000'000;
  constexpr int64_t Day = 86'400'000;
  // tdMinutes grows into hours when needed, and tdHoursTwoDigits pads hours to two digits but lets
  // 100 through. tdHours stops at "999:59:59.999" for 5e12 ms, and tdDays names only the nonzero
  // units, plural above one ("2 years; 1 week; 1 day").
  const struct {
    TTimeSpanDisplay Form;
    int32_t Decimals;
    bool Pad;
    int64_t Milliseconds;
    const char* Expected;
  } cases[] = {
      {tdSeconds, 3, false, 90'500, "1:30.500"},
      {tdHoursTwoDigits, 0, false, 3'723'000, "01:02:03"},
      {tdDays, 0, false, 90'061'000, "1 day; 1:01:01"},
      {tdDays, 0, false, Year + 1000, "1 year; 0:00:01"},
      {tdDays, -3, false, 2 * Year + 8 * Day + 3'600'000, "2 years; 1 week; 1 day; 1:00:00"},
      {tdSeconds, 3, false, 5250, "5.250"},
      {tdSeconds, -3, false, 5250, "5.25"},
      {tdSeconds, -3, false, 5000, "5"},
      {tdSeconds, 0, false, 59'999, "59"},
      {tdSeconds, 1, false, 1999, "1.9"},
      {tdSeconds, 2, false, 1999, "1.99"},
      {tdSeconds, -1, false, 1250, "1.2"},
      {tdSeconds, -1, false, 1050, "1"},
      {tdSeconds, -2, true, 1500, "1.50"},
      {tdSeconds, -2, false, 1500, "1.5"},
      {tdSeconds, -2, false, 1005, "1"},
      {tdSeconds, 4, false, 1500, "1"},
      {tdSeconds, 3, false, -1500, "-1.500"},
      {tdMinutes, 0, false, 65'000, "1:05"},
      {tdMinutes, 0, true, 65'000, "    1:05"},
      {tdMinutes, 0, false, 3'723'000, "1:02:03"},
      {tdHours, 0, true, 3'723'000, " 1:02:03"},
      {tdHours, 0, false, 360'000'000, "100:00:00"},
      {tdHoursTwoDigits, 0, false, 360'000'000, "100:00:00"},
      {tdHours, 3, false, 5'000'000'000'000, "999:59:59.999"},
      {tdDays, 0, false, Day - 1000, "23:59:59"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TimeSpanText(c.Form, c.Decimals, c.Pad, osPlain, c.Milliseconds), c.Expected)
        << c.Form << " " << c.Decimals << " " << c.Milliseconds;

  TRegionalScope::UseContinental();
  // osRegional joins the units with the list separator ";" and no space, puts "." between time
  // parts and "," before the fraction, while osGrouped keeps "; ", ":" and ".".
  EXPECT_EQ(TimeSpanText(tdDays, 3, false, osRegional, 90'061'500), "1 day;1.01.01,500");
  EXPECT_EQ(TimeSpanText(tdDays, 3, false, osGrouped, 90'061'500), "1 day; 1:01:01.500");
}

TEST(TimeSpanText, UnitNamesPassThroughTheTranslation) {
  // The hook sees the bare unit word and the plural "s" is added after it, so "day" turned into
  // "den" gives "dens".
  SetFormatTranslateHook([](const std::string& text) { return text == "day" ? std::string("den") : text; });
  const std::string translated = TimeSpanText(tdDays, 0, false, osPlain, 2 * 86'400'000 + 1000);
  // Removed before checking, so the next call runs without it and shows the untranslated "day".
  SetFormatTranslateHook(nullptr);
  EXPECT_EQ(translated, "2 dens; 0:00:01");
  EXPECT_EQ(TimeSpanText(tdDays, 0, false, osPlain, 86'400'000), "1 day; 0:00:00");
}

TEST(DateTimeText, PlainFormsRoundToTheShownDigit) {
  TRegionalScope regional;
  const TDateTime day = EncodeDate(2026, 12, 14);
  const TDateTime moment = day + EncodeTime(1, 2, 3, 4);
  EXPECT_EQ(DateText(osPlain, day), "2026-12-14");
  // A zero date value yields empty text from both DateText and DateTimeText.
  EXPECT_EQ(DateText(osPlain, 0), "");
  EXPECT_EQ(DateTimeText(3, osPlain, 0), "");
  EXPECT_EQ(DateTimeText(3, osPlain, moment), "2026-12-14 01:02:03.004");
  // 3 digits always show milliseconds, while -3 shows up to three and drops trailing zeros,
  // showing nothing for a whole second.
  EXPECT_EQ(DateTimeText(-3, osPlain, day + EncodeTime(1, 2, 3, 0)), "2026-12-14 01:02:03");
  EXPECT_EQ(DateTimeText(-3, osPlain, day + EncodeTime(1, 2, 3, 500)), "2026-12-14 01:02:03.5");
  // Rounding to the shown millisecond carries 0.99999999999 of a day into the next midnight, which
  // changes the date as well.
  EXPECT_EQ(DateTimeText(3, osPlain, day + 0.99999999999), "2026-12-15 00:00:00.000");
  // Half a day is noon.
  EXPECT_EQ(TimeText(0, osPlain, 0.5), "12:00:00");
  EXPECT_EQ(TimeText(3, osPlain, EncodeTime(23, 59, 59, 999)), "23:59:59.999");
  // 864,000,000,000 is 86,400 seconds times 10,000,000, so 5678 units of the seventh fraction
  // digit of a second are added to the 4 ms.
  const TDateTime withTicks = EncodeTime(1, 2, 3, 4) + 5678.0 / 864'000'000'000.0;
  EXPECT_EQ(TimeText(7, osPlain, withTicks), "01:02:03.0045678");
  // Five digits round 0.0045678 up to 0.00457.
  EXPECT_EQ(TimeText(5, osPlain, withTicks), "01:02:03.00457");
}

TEST(DateTimeText, RegionalFormsAndUnknown) {
  TRegionalScope regional;
  TRegionalScope::UseContinental();
  const TDateTime moment = EncodeDate(2026, 12, 14) + EncodeTime(13, 5, 9, 0);
  EXPECT_EQ(DateText(osRegional, moment), "14.12.2026");
  EXPECT_EQ(TimeText(0, osRegional, moment), "13:05:09");
  EXPECT_EQ(DateTimeText(0, osRegional, moment), "14.12.2026 13:05:09");
  // The format takes %-codes: weekday and month abbreviations and %j, the day of the year (348).
  RegionalSettings.ShortDateFormat = "%a %d %b %j";
  EXPECT_EQ(DateText(osRegional, moment), "Mon 14 Dec 348");
  // A day count of 1e9 and a NaN both print "unknown" in regional form.
  EXPECT_EQ(DateText(osRegional, 1e9), "unknown");
  EXPECT_EQ(DateTimeText(0, osRegional, std::numeric_limits<double>::quiet_NaN()), "unknown");
}

// Each %n becomes the n-th value in single quotes at every occurrence, and inserted text is not
// scanned again ("%2" stays inside the quotes). A number with no value is left as typed, and two
// digits are read when that many values exist ("%10" is 'j') but otherwise only one ("%12" with
// one value gives 'a' then "2"). "%" has no escape: "%%1" keeps the first "%".
TEST(InsertParameters, ReplacesNumberedPlaceholdersOnce) {
  const std::vector<std::string> ten = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  const struct {
    const char* Text;
    std::vector<std::string> Values;
    const char* Expected;
  } cases[] = {
      {"Variable %1 not found.", {"ABC"}, "Variable 'ABC' not found."},
      {"%1 and %2 and %1", {"a", "b"}, "'a' and 'b' and 'a'"},
      {"%1 %2", {"%2", "x"}, "'%2' 'x'"},
      {"%3 stays", {"a"}, "%3 stays"},
      {"%10 %1", ten, "'j' 'a'"},
      {"%12", {"a"}, "'a'2"},
      {"100% sure %", {}, "100% sure %"},
      {"%%1", {"a"}, "%'a'"},
      {"", {"a"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InsertParameters(c.Text, c.Values), c.Expected) << c.Text;
}

// Position is 1-based and moves to the first character not read: in "  -12x" the blanks are 1 and
// 2, the sign 3 and the digits 4 and 5, so it ends at 6 on the "x". Blanks and tabs are skipped,
// and any run of signs is read with each minus flipping the result ("+-+5" is -5, "--7" is 7).
// With no digits the result is 0 and the position stays put.
TEST(ParseInteger, SignsPositionAndWrapping) {
  const struct {
    const char* Text;
    int32_t Start;
    int64_t Expected;
    int32_t EndPosition;
  } cases[] = {
      {"  -12x", 1, -12, 6}, {"+-+5", 1, -5, 5}, {"--7", 1, 7, 4},   {"abc", 1, 0, 1},
      {"x 7;", 2, 7, 4},     {"", 1, 0, 1},      {"\t42", 1, 42, 4},
  };
  for (const auto& c : cases) {
    int32_t position = c.Start;
    EXPECT_EQ(ParseInteger(c.Text, position), c.Expected) << c.Text;
    EXPECT_EQ(position, c.EndPosition) << c.Text;
  }
  int32_t position = 1;
  // 4294967297 is 2^32 + 1, so the 32-bit result wraps to 1.
  EXPECT_EQ(ParseInteger("4294967297", position), 1);
  position = 1;
  // 2^63 wraps to the int64 minimum.
  EXPECT_EQ(ParseInt64("9223372036854775808", position), std::numeric_limits<int64_t>::min());
  position = 1;
  // ParseInt64 keeps values past 32 bits.
  EXPECT_EQ(ParseInt64("-9000000000", position), -9'000'000'000);
}

// Plain reading takes "." as the decimal sign, blanks around the number, at most one sign and an
// exponent in either case. Anything else, a comma included, yields 0 instead of an error.
TEST(ParseFloat, PlainGivesZeroForMalformedText) {
  const struct {
    const char* Text;
    double Expected;
  } cases[] = {
      {"1.5", 1.5}, {" -2e3 ", -2000}, {"+.5", 0.5}, {"1,5", 0}, {"abc", 0},
      {"1.5x", 0},  {"", 0},           {"++1", 0},   {"+-1", 0}, {"1E-2", 0.01},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(ParseFloat(c.Text), c.Expected) << c.Text;
}

TEST(ParseFloat, RegionalReadsSeparatorsAndRaises) {
  TRegionalScope regional;
  TRegionalScope::UseContinental();
  EXPECT_DOUBLE_EQ(ParseFloat("1.234,5", osRegional), 1234.5);
  EXPECT_DOUBLE_EQ(ParseFloat("-0,25", osRegional), -0.25);
  // Regional reading throws EConvertError on bad or empty text, where plain reading gives 0.
  EXPECT_THROW(ParseFloat("abc", osRegional), EConvertError);
  EXPECT_THROW(ParseFloat("", osRegional), EConvertError);
  EXPECT_DOUBLE_EQ(ParseFloat("1.5", osPlain), 1.5);
}

// A thousands separator counts only between groups of three digits before the decimal sign; anywhere
// else it would change the value when dropped, so the text is refused.
TEST(ParseFloat, RegionalThousandsSeparatorOnlyBetweenGroupsOfThree) {
  // Each row is parsed twice with fresh settings, and the error text is checked for a refusal.
  // "1,2345" is refused in English because a group needs exactly three digits, while German takes
  // the comma as the decimal sign. "1,000e2" is 1000 times 100 in English but 1 times 100 in
  // German.
  const struct {
    const char* Text;
    double English;  // NAN: refused
    double German;
  } cases[] = {
      {"1.5", 1.5, NAN},
      {"1,5", NAN, 1.5},
      {"1,234.5", 1234.5, NAN},
      {"12,34", NAN, 12.34},
      {"1.234,5", NAN, 1234.5},
      {"-12,345,678", -12345678, NAN},
      {"-12.345.678", NAN, -12345678},
      {"1234,567.25", NAN, NAN},
      {"1,2345", NAN, 1.2345},
      {",123", NAN, 0.123},
      {"1,,234", NAN, NAN},
      {"1,234,", NAN, NAN},
      {"1.5e1,000", NAN, NAN},
      {"1,000e2", 100000, 100},
  };
  for (const auto& c : cases) {
    for (const bool german : {false, true}) {
      // A new scope for each pass keeps the continental changes of the German pass from reaching
      // the next English one.
      TRegionalScope regional;
      // Set explicitly so the English column does not rest on what the C locale reports.
      RegionalSettings.DecimalSeparator = ".";
      RegionalSettings.ThousandSeparator = ",";
      RegionalSettings.IntegerGrouping = 3;
      if (german) TRegionalScope::UseContinental();
      const double expected = german ? c.German : c.English;
      SCOPED_TRACE(std::string(c.Text) + (german ? " (German)" : " (English)"));
      if (!std::isnan(expected)) {
        EXPECT_DOUBLE_EQ(ParseFloat(c.Text, osRegional), expected);
        continue;
      }
      try {
        ParseFloat(c.Text, osRegional);
        ADD_FAILURE() << "no error";
      } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), std::string("'") + c.Text + "' is not a valid floating point value");
      }
    }
  }
}

TEST(ParseDate, PlainForms) {
  const TDateTime expected = EncodeDate(2026, 12, 14);
  // Pins the day number that the other rows compare against.
  ASSERT_EQ(expected, 46370);
  // Plain reading accepts year-month-day, month/day/year, day.month.year, eight packed digits,
  // colons and blanks around them. A zero month or day reads as 1, and six digits are year, month
  // and day with 00 as 2000. An impossible day, month 13, a lone year or no text yields 0.
  const struct {
    const char* Text;
    TDateTime Expected;
  } cases[] = {
      {"2026-12-14", expected},
      {"12/14/2026", expected},
      {"14.12.2026", expected},
      {"20261214", expected},
      {"2026:12:14", expected},
      {" 2026-12-14 ", expected},
      {"2026-62-14", expected},
      {"2026-0-0", EncodeDate(2026, 1, 1)},
      {"000229", EncodeDate(2000, 2, 29)},
      {"2026-02-30", 0},
      {"2026-13-01", 0},
      {"abc", 0},
      {"2026", 0},
      {"", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseDate(c.Text), c.Expected) << c.Text;
}

// Fields are taken from the right: seconds with an optional fraction after "." or ",", then
// minutes, then hours, which may pass 24. The result is in milliseconds, and fraction digits
// beyond three are cut, so "0.1239" gives 123.
TEST(ParseTime, PlainFieldsFromTheRight) {
  const struct {
    const char* Text;
    int64_t Expected;
  } cases[] = {
      {"1:02:03.5", 3'723'500},
      {"1:02:03,25", 3'723'250},
      {"01:02:03.004", 3'723'004},
      {"45", 45'000},
      {"2:00", 120'000},
      {"0.123", 123},
      {"0.1239", 123},
      {"", 0},
      {"100:00:00", 360'000'000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseTime(c.Text), c.Expected) << c.Text;
  // Reading stops once the total passes 100,000,000 ms.
  EXPECT_LT(ParseTime("99999:00:00"), 400'000'000);
}

TEST(ParseDateTime, PlainAndRegional) {
  TRegionalScope regional;
  const TDateTime day = EncodeDate(2026, 12, 14);
  EXPECT_DOUBLE_EQ(ParseDateTime("2026-12-14 1:02:03.5"), day + 3'723'500 / 86'400'000.0);
  // A date alone reads as midnight.
  EXPECT_DOUBLE_EQ(ParseDateTime("2026-12-14"), day);
  // What DateTimeText writes, ParseDateTime reads back.
  const TDateTime moment = day + EncodeTime(1, 2, 3, 4);
  EXPECT_EQ(DateTimeText(3, osPlain, ParseDateTime(DateTimeText(3, osPlain, moment))),
            "2026-12-14 01:02:03.004");

  TRegionalScope::UseContinental();
  EXPECT_EQ(ParseDate("14.12.2026", osRegional), day);
  // Regional reading throws on trailing text, on a day the month lacks and on an unreadable time.
  EXPECT_THROW(ParseDate("2026-12-14x", osRegional), EConvertError);
  EXPECT_THROW(ParseDate("31.02.2026", osRegional), EConvertError);
  EXPECT_EQ(ParseTime("01:02:03", osRegional), 3'723'000);
  EXPECT_EQ(ParseTime("01:02:03,5", osRegional), 3'723'500);
  // Hours and minutes without seconds are enough.
  EXPECT_EQ(ParseTime("01:02", osRegional), 3'720'000);
  EXPECT_THROW(ParseTime("x", osRegional), EConvertError);
  EXPECT_DOUBLE_EQ(ParseDateTime("14.12.2026 01:02:03", osRegional), day + 3'723'000 / 86'400'000.0);
  EXPECT_THROW(ParseDateTime("14.12.2026 x", osRegional), EConvertError);
}

// The C locale gives the values checked here, while an unknown name leaves Locale false with
// LeadingZero 2 and ";" as the list separator.
TEST(RegionalSettings, ReadFromTheCLocaleAndUnknownLocales) {
  const TRegionalSettings c = ReadRegionalSettings("C");
  EXPECT_EQ(c.DecimalSeparator, ".");
  EXPECT_EQ(c.ThousandSeparator, ",");
  EXPECT_EQ(c.IntegerGrouping, 3);
  EXPECT_EQ(c.LeadingZero, 1);
  EXPECT_EQ(c.TimeSeparator, ":");
  EXPECT_EQ(c.ShortDateFormat, "%m/%d/%y");
  EXPECT_EQ(c.TimeFormat, "%H:%M:%S");
  EXPECT_TRUE(c.Locale);
  const TRegionalSettings unknown = ReadRegionalSettings("xx_NOWHERE.UTF-8");
  EXPECT_FALSE(unknown.Locale);
  EXPECT_EQ(unknown.LeadingZero, 2);
  EXPECT_EQ(unknown.ListSeparator, ";");
}

}  // namespace
}  // namespace movarix
