/*
 * Keeps the connected report in an atomic pointer. While none is connected, the calls fall back to
 * a report that logs nothing, shows nothing, creates no log and refuses every retry.
 */
#include "files/uFileReport.h"

#include <atomic>

namespace movarix {

namespace {

class TSilentReport final : public IFileReport {
 public:
  ILineLog* MainLog() override { return nullptr; }
  void Show(TMessageLevel, const std::string&) override {}
  void ReportIOError(const std::string&, int) override {}
  bool AskRetryIOError(const std::string&, int) override { return false; }
  std::unique_ptr<ILineLog> CreateLog(const std::string&) override { return nullptr; }
};

TSilentReport SilentReport;
std::atomic<IFileReport*> ConnectedReport{nullptr};

}  // namespace

IFileReport& FileReport() {
  IFileReport* report = ConnectedReport.load();
  return report ? *report : SilentReport;
}

IFileReport* SetFileReport(IFileReport* report) {
  // The swap is atomic and returns the report connected before, so a caller can put it back later.
  return ConnectedReport.exchange(report);
}

}  // namespace movarix
