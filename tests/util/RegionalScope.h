// Test helper: replaces the regional settings for one test and restores them afterwards.
#pragma once

#include "util/uRegionalSettings.h"

namespace movarix::test {

class TRegionalScope {
 public:
  // Starts from the settings of the C locale, which every system has.
  TRegionalScope() : FSaved(RegionalSettings) { RegionalSettings = ReadRegionalSettings("C"); }
  ~TRegionalScope() { RegionalSettings = FSaved; }
  TRegionalScope(const TRegionalScope&) = delete;
  TRegionalScope& operator=(const TRegionalScope&) = delete;

  // A continental form: "," decimal point, "." thousands, day.month.year, "." between time parts.
  static void UseContinental() {
    RegionalSettings.DecimalSeparator = ",";
    RegionalSettings.ThousandSeparator = ".";
    RegionalSettings.IntegerGrouping = 3;
    RegionalSettings.TimeSeparator = ".";
    RegionalSettings.ListSeparator = ";";
    RegionalSettings.ShortDateFormat = "%d.%m.%Y";
    RegionalSettings.TimeFormat = "%H:%M:%S";
    RegionalSettings.DateTimeFormat = "%d.%m.%Y %H:%M:%S";
  }

 private:
  TRegionalSettings FSaved;
};

}  // namespace movarix::test
