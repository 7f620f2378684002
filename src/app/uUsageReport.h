// The usage report: with the user's consent, and when enough has happened since the last one, the usage
// counters and a description of the computer are sent to the maker's endpoint as an XML document.
#pragma once

#include <cstdint>
#include <string>

namespace movarix {

class TApplicationStatistics;

inline constexpr const char* UploadSection = "Upload";

// What one report tells.
struct TUsageReportData {
  std::string GUID;
  std::string ComputerName;
  std::string ProjectName;
  std::string ProjectVersion;
  uint64_t RunCount = 0;
  uint64_t RunTime = 0;
  uint64_t ReadCount = 0;
  uint64_t WriteCount = 0;
  uint64_t ReadBytes = 0;
  uint64_t WriteBytes = 0;
  std::string OSName;
  uint32_t OSMajor = 0;
  uint32_t OSMinor = 0;
  uint32_t OSBuild = 0;
  uint32_t CPU = 0;
  std::string CPUName;
  uint64_t CPUFrequency = 0;
  int32_t LogicalProcessorCount = 0;
  int64_t MemoryTotalPhys = 0;
  int64_t MemoryTotalPageFile = 0;
};

// The computer's identifier from "Main.ini" of the company's local folder, created there on first use.
std::string ComputerIdentifier();
// A new random identifier in braced GUID form.
std::string NewGUIDText();
// The report's data for this computer and run.
TUsageReportData CollectUsageReportData(TApplicationStatistics& statistics);
// The indented XML document of a report, UTF-8 without a byte-order mark.
std::string UsageReportDocument(const TUsageReportData& data);
// Due after 20 more starts or 30 more minutes of run time of the earlier runs since the last report.
bool UsageReportDue(uint64_t runCount, uint64_t earlierRunTimeMs, uint64_t lastUploadCount,
                    uint64_t lastUploadTimeMs);
// Posts the document; true when the endpoint answered exactly "Done.". Failures are logged.
bool SendUsageReport(const std::string& endpoint, const std::string& document);

// Sends the report at start-up when it is due and the user agreed.
class TQoCommon {
 public:
  // endpoint empty: nothing is asked or sent. forced skips the due and consent checks.
  void Process(const std::string& endpoint, bool forced = false);
};

}  // namespace movarix
