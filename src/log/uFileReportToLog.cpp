/*
 * Plugs the file routines into the logging side. One process-wide TFileReportToLog forwards each
 * IFileReport call to the main log, the message functions or a new TLog, and
 * ConnectFileReportToLog registers it through SetFileReport.
 */
#include "log/uFileReportToLog.h"

#include <memory>
#include <string>

#include "files/uFileReport.h"
#include "log/uFileLogger.h"
#include "log/uMessages.h"

namespace movarix {

namespace {

class TFileReportToLog final : public IFileReport {
 public:
  // While the main log is still being created, file routines get no log at all.
  ILineLog* MainLog() override { return MainLogCreating() ? nullptr : movarix::MainLog(); }
  void Show(TMessageLevel level, const std::string& text) override { LogAndShow(level, text); }
  void ReportIOError(const std::string& path, int code) override { movarix::ReportIOError(path, code); }
  bool AskRetryIOError(const std::string& path, int code) override {
    return movarix::AskRetryIOError(path, code);
  }
  std::unique_ptr<ILineLog> CreateLog(const std::string& fileName) override {
    return std::make_unique<TLog>(fileName);
  }
};

// A single static instance: SetFileReport keeps its address for the rest of the process.
TFileReportToLog FileReportToLog;

}  // namespace

void ConnectFileReportToLog() {
  SetFileReport(&FileReportToLog);
}

}  // namespace movarix
