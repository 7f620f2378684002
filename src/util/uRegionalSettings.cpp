#include "util/uRegionalSettings.h"

#include <langinfo.h>

#include <climits>
#include <cstring>

#include "util/uUtf8.h"

namespace movarix {

namespace {

// A text the locale gives, when it gives one that we can show.
void TakeText(const char* value, std::string& target) {
  if (value == nullptr || *value == '\0') return;
  const std::string text = value;
  if (IsValidUtf8(text)) target = text;
}

// The separator that follows the hours in a time pattern ("%H:%M:%S" gives ":").
void TakeTimeSeparator(const std::string& pattern, std::string& target) {
  for (size_t i = 0; i + 2 < pattern.size(); ++i) {
    if (pattern[i] != '%' || std::strchr("HIkl", pattern[i + 1]) == nullptr) continue;
    size_t end = i + 2;
    while (end < pattern.size() && pattern[end] != '%')
      ++end;
    if (end > i + 2) TakeText(pattern.substr(i + 2, end - i - 2).c_str(), target);
    return;
  }
}

// Expands the composite conversions that strptime and our own reading need spelled out.
std::string ExpandTimePattern(std::string pattern) {
  static const std::pair<const char*, const char*> Composites[] = {
      {"%r", "%I:%M:%S %p"}, {"%T", "%H:%M:%S"}, {"%R", "%H:%M"}, {"%D", "%m/%d/%y"}, {"%F", "%Y-%m-%d"}};
  for (const auto& [from, to] : Composites)
    for (size_t at = pattern.find(from); at != std::string::npos; at = pattern.find(from, at))
      pattern.replace(at, 2, to);
  return pattern;
}

}  // namespace

TRegionalSettings ReadRegionalSettings(const char* localeName) {
  TRegionalSettings result;
  locale_t locale = newlocale(LC_ALL_MASK, localeName, nullptr);
  if (locale == nullptr) return result;
  result.Locale = std::shared_ptr<std::remove_pointer_t<locale_t>>(locale, freelocale);
  // POSIX locales have no leading-zero setting: numbers always carry their zero.
  result.LeadingZero = 1;
  const locale_t previous = uselocale(locale);
  const lconv* conv = localeconv();
  TakeText(conv->decimal_point, result.DecimalSeparator);
  TakeText(conv->thousands_sep, result.ThousandSeparator);
  const char* grouping = conv->grouping;
  if (grouping != nullptr && grouping[0] != '\0' && grouping[0] != CHAR_MAX)
    result.IntegerGrouping = grouping[0];
  if (conv->frac_digits != CHAR_MAX) result.FractionDigits = conv->frac_digits;
  TakeText(conv->negative_sign, result.NegativeSign);
  TakeText(conv->positive_sign, result.PositiveSign);
  const std::string dateFormat = nl_langinfo(D_FMT);
  const std::string timeFormat = nl_langinfo(T_FMT);
  uselocale(previous);

  if (!dateFormat.empty()) result.ShortDateFormat = ExpandTimePattern(dateFormat);
  if (!timeFormat.empty()) result.TimeFormat = ExpandTimePattern(timeFormat);
  result.DateTimeFormat = result.ShortDateFormat + " " + result.TimeFormat;
  TakeTimeSeparator(result.TimeFormat, result.TimeSeparator);
  return result;
}

namespace {

TRegionalSettings ReadUserRegionalSettings() {
  // The process takes the user's locale for character conversions and names, but keeps the C number form so
  // that no machine-form output or parsing depends on the user.
  setlocale(LC_ALL, "");
  setlocale(LC_NUMERIC, "C");
  return ReadRegionalSettings("");
}

}  // namespace

TRegionalSettings RegionalSettings = ReadUserRegionalSettings();

const TFormatSettings MachineFormatSettings = {
    "$",
    2,
    ",",
    ".",
    "/",
    "M/d/yyyy",
    "dddd, MMMM dd, yyyy",
    ":",
    "AM",
    "PM",
    "h:mm:ss AMPM",
    "h:mm AMPM",
    ",",
    {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
     "November", "December"},
    {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}};

}  // namespace movarix
