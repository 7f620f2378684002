/*
 * Keeps usage totals across runs. The constructor takes the process-wide file counters, adds the
 * totals stored in the main and the local settings files, and pushes the sums back into the
 * process-wide counters, so the program's later counting builds on the stored totals; it then
 * counts this start. The destructor takes the counters again, adds this run's time to the earlier
 * run time, writes everything to the local file and removes the section from the main one.
 */
#include "app/uApplicationStatistics.h"

#include "files/uFile.h"
#include "files/uProjectInfo.h"
#include "settings/uDIniFile.h"

namespace movarix {

namespace {

void SetFileStatistics(const TFileCounters& counters) {
  FileStatistics.ReadCount = counters.ReadCount;
  FileStatistics.WriteCount = counters.WriteCount;
  FileStatistics.ReadBytes = counters.ReadBytes;
  FileStatistics.WriteBytes = counters.WriteBytes;
}

// Adds the stored number to the counter; a missing key adds nothing.
void AddStored(TDIniFile& ini, const char* ident, uint64_t& counter) {
  counter += ini.ReadNum(StatisticsSection, ident, uint64_t{0});
}

}  // namespace

TFileCounters TApplicationStatistics::CurrentFileStatistics() {
  return {FileStatistics.ReadCount.load(), FileStatistics.WriteCount.load(), FileStatistics.ReadBytes.load(),
          FileStatistics.WriteBytes.load()};
}

TApplicationStatistics::TApplicationStatistics() {
  FStartTime = static_cast<uint64_t>(MainTimer.Value().Ticks);
  // The stored totals are added on top of whatever was counted before this object existed.
  FSection.FileStatistics = CurrentFileStatistics();
  if (TDIniFile* ini = MainIni()) AddSection(*ini);
  if (TDIniFile* ini = LocalMainIni()) AddSection(*ini);
  FTotalElapsedTime =
      TTimeSpan::FromMilliseconds(static_cast<int64_t>(FSection.RunStatistics.TotalElapsedTimeInMs));
  SetFileStatistics(FSection.FileStatistics);
  ++FSection.RunStatistics.Count;
  // Stored RunCount values of 3 and 2 give 6 here, and RunFirstTime is false; with no stored count
  // the value becomes 1, which makes this the first run.
  FRunFirstTime = FSection.RunStatistics.Count <= 1;
}

TApplicationStatistics::~TApplicationStatistics() {
  FSection.FileStatistics = CurrentFileStatistics();
  if (TDIniFile* ini = LocalMainIni()) {
    // For example, 5000 ms from earlier runs and 1200 ms in this run are written as 6200.
    FSection.RunStatistics.TotalElapsedTimeInMs =
        static_cast<uint64_t>(FTotalElapsedTime.ToMillisecondsInt()) +
        static_cast<uint64_t>(ElapsedTime().ToMillisecondsInt());
    WriteSection(*ini);
  }
  // This keeps the next start from adding the main file's values a second time.
  if (TDIniFile* ini = MainIni()) ini->DeleteSection(StatisticsSection);
}

TTimeSpan TApplicationStatistics::ElapsedTime() {
  // The result is also kept in FElapsedTime; the interval is measured from the ticks taken in the
  // constructor.
  FElapsedTime = TTimeSpan(static_cast<int64_t>(MainTimer.IntervalFrom(FStartTime)));
  return FElapsedTime;
}

void TApplicationStatistics::AddSection(TDIniFile& ini) {
  AddStored(ini, "RunCount", FSection.RunStatistics.Count);
  AddStored(ini, "RunTime", FSection.RunStatistics.TotalElapsedTimeInMs);
  AddStored(ini, "ReadCount", FSection.FileStatistics.ReadCount);
  AddStored(ini, "ReadBytes", FSection.FileStatistics.ReadBytes);
  AddStored(ini, "WriteCount", FSection.FileStatistics.WriteCount);
  AddStored(ini, "WriteBytes", FSection.FileStatistics.WriteBytes);
}

void TApplicationStatistics::WriteSection(TDIniFile& ini) {
  ini.WriteString(StatisticsSection, "Version", ProjectInfo().GetProjectInfo(piProductVersion));
  ini.WriteNum(StatisticsSection, "RunCount", FSection.RunStatistics.Count);
  ini.WriteNum(StatisticsSection, "RunTime", FSection.RunStatistics.TotalElapsedTimeInMs);
  ini.WriteNum(StatisticsSection, "ReadCount", FSection.FileStatistics.ReadCount);
  ini.WriteNum(StatisticsSection, "ReadBytes", FSection.FileStatistics.ReadBytes);
  ini.WriteNum(StatisticsSection, "WriteCount", FSection.FileStatistics.WriteCount);
  ini.WriteNum(StatisticsSection, "WriteBytes", FSection.FileStatistics.WriteBytes);
}

}  // namespace movarix
