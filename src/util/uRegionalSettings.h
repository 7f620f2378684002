// The user's regional number, date and time settings, read once from the process locale at start-up, and
// the fixed machine settings used by the plain output style.
#pragma once

#include <locale.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace movarix {

struct TRegionalSettings {
  std::string NativeDigits = "0123456789";
  std::string DecimalSeparator = ".";
  int32_t FractionDigits = 0;
  std::string ThousandSeparator = ",";
  int32_t IntegerGrouping = 3;   // digits per group before the point; 0 = no grouping
  int32_t FractionGrouping = 0;  // digits per group after the point; 0 = no grouping
  std::string NegativeSign = "-";
  std::string PositiveSign = "+";
  // 0 "(N)", 1 "-N", 2 "- N", 3 "N-", 4 "N -".
  int32_t NegativeNumberForm = 1;
  // 1: a zero integer part is written before the point; else omitted.
  int32_t LeadingZero = 2;
  std::string ListSeparator = ";";
  std::string TimeSeparator = ":";
  // strftime/strptime patterns of the regional date, time and date-time forms.
  std::string ShortDateFormat = "%m/%d/%Y";
  std::string TimeFormat = "%H:%M:%S";
  std::string DateTimeFormat = "%m/%d/%Y %H:%M:%S";
  // The locale that gives month and day names to the regional forms; empty means the C locale.
  std::shared_ptr<std::remove_pointer_t<locale_t>> Locale;
};

// Reads the settings of a named locale ("" = the user's locale from the environment). Values the locale
// does not give keep their defaults. Unknown locales give the defaults.
TRegionalSettings ReadRegionalSettings(const char* localeName);

// The user's settings, filled before any unit formats a number. Written only at start-up (and by tests).
extern TRegionalSettings RegionalSettings;

struct TFormatSettings {
  std::string CurrencyString;
  uint8_t CurrencyDecimals;
  std::string ThousandSeparator;
  std::string DecimalSeparator;
  std::string DateSeparator;
  std::string ShortDateFormat;
  std::string LongDateFormat;
  std::string TimeSeparator;
  std::string TimeAMString;
  std::string TimePMString;
  std::string LongTimeFormat;
  std::string ShortTimeFormat;
  std::string ListSeparator;
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;
  std::array<std::string, 7> LongDayNames;
};

// The fixed, locale-independent settings of the plain style.
extern const TFormatSettings MachineFormatSettings;

}  // namespace movarix
