// Sets the log file settings of the process for a test and restores the previous ones.
#pragma once

#include "log/uFileLogger.h"

namespace movarix::testing {

class TLogSettingsScope {
 public:
  explicit TLogSettingsScope(const TLogFileSettings& settings) : FSaved(LogFileSettings()) {
    SetLogFileSettings(settings);
  }
  ~TLogSettingsScope() { SetLogFileSettings(FSaved); }
  TLogSettingsScope(const TLogSettingsScope&) = delete;
  TLogSettingsScope& operator=(const TLogSettingsScope&) = delete;

 private:
  TLogFileSettings FSaved;
};

}  // namespace movarix::testing
