// Usage statistics: how often the program started, how long it ran and how much file input and output it
// did, counted across runs in the local settings file.
#pragma once

#include <cstdint>

#include "util/uMainTimer.h"

namespace movarix {

class TDIniFile;

struct TRunStatistics {
  uint64_t Count = 0;
  uint64_t TotalElapsedTimeInMs = 0;
};

struct TFileCounters {
  uint64_t ReadCount = 0;
  uint64_t WriteCount = 0;
  uint64_t ReadBytes = 0;
  uint64_t WriteBytes = 0;
};

struct TStatisticsSection {
  TRunStatistics RunStatistics;
  TFileCounters FileStatistics;
};

inline constexpr const char* StatisticsSection = "Statistics";

// Reads the counters and counts this start when created; writes them when destroyed.
class TApplicationStatistics {
 public:
  TApplicationStatistics();
  ~TApplicationStatistics();
  TApplicationStatistics(const TApplicationStatistics&) = delete;
  TApplicationStatistics& operator=(const TApplicationStatistics&) = delete;

  uint64_t RunCount() const { return FSection.RunStatistics.Count; }
  bool RunFirstTime() const { return FRunFirstTime; }
  // The run time of this run so far.
  TTimeSpan ElapsedTime();
  // The run time of all earlier runs.
  TTimeSpan TotalElapsedTime() const { return FTotalElapsedTime; }
  // The process-wide file counters as they stand now (the stored totals included).
  static TFileCounters CurrentFileStatistics();

 private:
  void AddSection(TDIniFile& ini);
  void WriteSection(TDIniFile& ini);

  TStatisticsSection FSection;
  bool FRunFirstTime = false;
  uint64_t FStartTime = 0;
  TTimeSpan FElapsedTime;
  TTimeSpan FTotalElapsedTime;
};

}  // namespace movarix
