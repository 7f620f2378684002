/*
 * Decides at start-up whether a usage report is due, asks the user once for consent, and posts the
 * report. TQoCommon::Process reads the upload state from the local main settings file and checks
 * UsageReportDue against the run counters. On the first due run it asks for consent and stores the
 * answer. The data is gathered from the statistics, the project information and the system, formed
 * into XML and posted as the form field "data". Only a reply of exactly "Done." advances the
 * stored count and time; failures are logged and stop the report without raising.
 */
#include "app/uUsageReport.h"

#include <pugixml.hpp>

#include <cstdio>
#include <random>
#include <sstream>

#include "app/uApplicationStatistics.h"
#include "app/uCommonApplication.h"
#include "app/uHttp.h"
#include "files/uProjectInfo.h"
#include "files/uStartupEnvironment.h"
#include "log/uFileLogger.h"
#include "log/uLogger.h"
#include "log/uMessages.h"
#include "process/uSystemInfo.h"
#include "settings/uDIniFile.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

constexpr uint64_t ReportRunTimeStepMs = 1800000;
constexpr uint64_t ReportRunCountStep = 20;

void LogError(const std::string& text) {
  // Logged only when a main log exists and its level lets errors through.
  if (MainLog() && MainLog()->LoggingLevel() < mlFatalError) MainLogAdd(text, mlError);
}

// Kept in section "Upload": whether consent was asked, the answer (true until asked), and the run
// count and elapsed time at the last successful report.
struct TUploadState {
  bool AskedForUpload = false;
  bool UploadInfo = true;
  uint64_t LastUploadCount = 0;
  uint64_t LastUploadTime = 0;

  // One method reads or writes all four keys, so reading and saving use the same names; saving
  // also writes the file.
  void RW(TDIniFile& ini, bool save) {
    ini.RWBool(UploadSection, "AskedForUpload", AskedForUpload, save);
    ini.RWBool(UploadSection, "UploadInfo", UploadInfo, save);
    ini.RWNum(UploadSection, "LastUploadCount", LastUploadCount, save);
    ini.RWNum(UploadSection, "LastUploadTime", LastUploadTime, save);
    if (save) ini.Save();
  }
};

bool AskForConsent() {
  const TDlgBtn answer = AskConfirmation(
      "To improve future versions of " + ProjectInfo().GetProjectInfo(piProductName) +
          ", we can collect statistics on which application features you use. No sensitive "
          "information will be collected.\r\nDo you wish to contribute your usage statistics?",
      DlgButtons({mbYes, mbNo}));
  return answer == mbYes;
}

}  // namespace

std::string NewGUIDText() {
  std::random_device random;
  uint8_t bytes[16];
  for (uint8_t& byte : bytes)
    byte = static_cast<uint8_t>(random());
  // The high nibble of byte 6 becomes 4 and the top two bits of byte 8 become 10, so a drawn 0xFF
  // there turns into 0x4F and 0xBF.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 1
  // 38 characters: two braces, 32 hex digits and four hyphens, plus the terminating NUL.
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8],
                bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

std::string ComputerIdentifier() {
  TDIniFile ini(CompanyLocalAppDataDir() + "Main.ini");
  std::string guid = ini.ReadString("Computer", "GUID", "");
  // A stored identifier is reused, so every report from this computer carries the same one; a new
  // one is written only when none is stored.
  if (!guid.empty()) return guid;
  guid = NewGUIDText();
  ini.WriteString("Computer", "GUID", guid);
  ini.Save();
  return guid;
}

TUsageReportData CollectUsageReportData(TApplicationStatistics& statistics) {
  TUsageReportData data;
  const TProjectInfo& info = ProjectInfo();
  data.GUID = ComputerIdentifier();
  data.ComputerName = OperatingSystem().ComputerName();
  data.ProjectName = info.GetProjectInfo(piInternalName);
  data.ProjectVersion = info.GetProjectInfo(piFileVersion);
  data.RunCount = statistics.RunCount();
  data.RunTime = static_cast<uint64_t>(statistics.TotalElapsedTime().ToMillisecondsInt());
  const TFileCounters files = TApplicationStatistics::CurrentFileStatistics();
  data.ReadCount = files.ReadCount;
  data.WriteCount = files.WriteCount;
  data.ReadBytes = files.ReadBytes;
  data.WriteBytes = files.WriteBytes;
  data.OSName = OperatingSystem().Name();
  const TOperatingSystemVersion version = OperatingSystem().Version();
  data.OSMajor = version.Major;
  data.OSMinor = version.Minor;
  data.OSBuild = version.Build;
  data.CPU = CPU().ID();
  data.CPUName = CPU().Name();
  data.CPUFrequency = CPU().DefaultFrequency();
  data.LogicalProcessorCount = CPU().LogicalProcessorCount();
  SystemMemory().Update();
  data.MemoryTotalPhys = SystemMemory().Physical().FTotal;
  data.MemoryTotalPageFile = SystemMemory().PageFile().FTotal;
  return data;
}

std::string UsageReportDocument(const TUsageReportData& data) {
  pugi::xml_document document;
  pugi::xml_node root = document.append_child("root");
  auto add = [&](const char* name, const std::string& value) {
    root.append_child(name).text().set(value.c_str());
  };
  auto number = [](auto value) { return std::to_string(value); };
  add("GUID", data.GUID);
  add("ComputerName", data.ComputerName);
  add("ProjectName", data.ProjectName);
  add("ProjectVersion", data.ProjectVersion);
  add("RunCount", number(data.RunCount));
  add("RunTime", number(data.RunTime));
  add("ReadCount", number(data.ReadCount));
  add("WriteCount", number(data.WriteCount));
  add("ReadBytes", number(data.ReadBytes));
  add("WriteBytes", number(data.WriteBytes));
  add("OSName", data.OSName);
  add("OSMajor", number(data.OSMajor));
  add("OSMinor", number(data.OSMinor));
  add("OSBuild", number(data.OSBuild));
  add("CPU", number(data.CPU));
  add("CPUName", data.CPUName);
  add("CPUFrequency", number(data.CPUFrequency));
  add("LogicalProcessorCount", number(data.LogicalProcessorCount));
  add("MemoryTotalPhys", number(data.MemoryTotalPhys));
  add("MemoryTotalPageFile", number(data.MemoryTotalPageFile));
  std::ostringstream text;
  document.save(text, "  ", pugi::format_indent, pugi::encoding_utf8);
  return text.str();
}

bool UsageReportDue(uint64_t runCount, uint64_t earlierRunTimeMs, uint64_t lastUploadCount,
                    uint64_t lastUploadTimeMs) {
  // Both steps count from the last successful report. Example: last count 5 and time 600000 ms
  // make it due at 25 starts or at 2400000 ms.
  return earlierRunTimeMs >= lastUploadTimeMs + ReportRunTimeStepMs ||
         runCount >= lastUploadCount + ReportRunCountStep;
}

bool SendUsageReport(const std::string& endpoint, const std::string& document) {
  try {
    TStopwatch stopwatch;
    stopwatch.Start();
    const std::string response =
        HttpPostFormField(endpoint, "data", document, ProjectInfo().GetProjectInfo(piInternalName));
    if (MainLogDebug())
      MainLogAdd("Download time: " + stopwatch.Elapsed().ToStringInSeconds() + "s", mlDebug);
    // Any other reply, even with an added space or line end, counts as a failure and is logged.
    if (response == "Done.") return true;
    LogError("Invalid response: " + response);
  } catch (const Exception& e) {
    LogError(e.Message());
  }
  return false;
}

void TQoCommon::Process(const std::string& endpoint, bool forced) {
  TCommonApplication* application = CommonApplication();
  TDIniFile* ini = LocalMainIni();
  // Without an endpoint, an application, its statistics or a settings file, nothing is asked or
  // sent.
  if (endpoint.empty() || !application || !application->Statistics() || !ini) return;
  try {
    TApplicationStatistics& statistics = *application->Statistics();
    TUploadState state;
    state.RW(*ini, false);
    // Read once, so the due check and the value stored after a successful send are the same.
    const uint64_t earlierRunTime = static_cast<uint64_t>(statistics.TotalElapsedTime().ToMillisecondsInt());
    if (!forced) {
      if (!UsageReportDue(statistics.RunCount(), earlierRunTime, state.LastUploadCount, state.LastUploadTime))
        return;
      // Consent is asked only on a run where a report is due, and the answer is saved at once, so
      // a failed send does not ask again.
      if (!state.AskedForUpload) {
        state.UploadInfo = AskForConsent();
        state.AskedForUpload = true;
        state.RW(*ini, true);
      }
      if (!state.UploadInfo) return;
    }
    // A failed send leaves the counters untouched, so the report stays due and is tried again on
    // the next start.
    if (!SendUsageReport(endpoint, UsageReportDocument(CollectUsageReportData(statistics)))) return;
    state.LastUploadCount = statistics.RunCount();
    // A forced report also moves the counters, so the next automatic one counts from here.
    state.LastUploadTime = earlierRunTime;
    state.RW(*ini, true);
  } catch (const Exception& e) {
    LogError(e.Message());
  }
}

}  // namespace movarix
