// Where the file routines send their log lines and messages. The loggers and the message functions are
// built on the file routines, so these reach them through this interface, which the application object
// connects at start-up. Unconnected, file routines log nothing, show nothing and answer "Retry?" with no.
#pragma once

#include <memory>
#include <string>

#include "util/uMessageLevel.h"

namespace movarix {

// A log that takes lines of some levels: the main log, a logger, a log file of an operation's own.
class ILineLog {
 public:
  virtual ~ILineLog() = default;
  virtual bool IsLoggerFor(TMessageLevel level) const = 0;
  // Writes the line whatever the level: callers test IsLoggerFor first.
  virtual void Add(const std::string& line, TMessageLevel level) = 0;
};

// A missing log accepts nothing.
inline bool IsLoggerFor(const ILineLog* log, TMessageLevel level) {
  return log && log->IsLoggerFor(level);
}

class IFileReport {
 public:
  virtual ~IFileReport() = default;
  // The main log, or nullptr while there is none.
  virtual ILineLog* MainLog() = 0;
  // Logs the message to the main log and shows it to the user.
  virtual void Show(TMessageLevel level, const std::string& text) = 0;
  virtual void ReportIOError(const std::string& path, int code) = 0;
  // Reports the error and asks "Retry?"; true when the user wants another try.
  virtual bool AskRetryIOError(const std::string& path, int code) = 0;
  // A log file of an operation's own (thinning a folder keeps one); nullptr when unconnected; raises when
  // the file cannot be created.
  virtual std::unique_ptr<ILineLog> CreateLog(const std::string& fileName) = 0;
};

// The connected report, or a silent one while none is connected.
IFileReport& FileReport();
// Connects the report (nullptr: none) and returns the one connected before; it must outlive its connection.
IFileReport* SetFileReport(IFileReport* report);

// The main log when it takes the level, else nullptr: callers test it before they build a line.
inline ILineLog* MainLogFor(TMessageLevel level) {
  ILineLog* log = FileReport().MainLog();
  return IsLoggerFor(log, level) ? log : nullptr;
}

}  // namespace movarix
