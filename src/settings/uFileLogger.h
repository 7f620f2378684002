// File loggers: one tab-separated UTF-8 log file per logger, one write per line; and the main log.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "settings/uLogger.h"

namespace movarix {

class TFile;

// The first line of every log file.
inline constexpr const char* LogHeaderLine = ";Local Date Time\tType\tMessage\r\n";
// A log this large at start is moved aside to a name with the date of its last write.
inline constexpr uint64_t LogMoveAtStartSize = 4194304;
// The log stops at this size: further lines are dropped and the level becomes mlNone.
inline constexpr uint64_t LogSizeLimit = 16777216;

class TFileLogger : public TDateTimeLogger {
 public:
  // Takes the first of FileName, name + "1" + extension ... name + "9" + extension that can be opened;
  // raises "Can not create logger file" when none can. A file that then cannot be opened leaves a
  // logger that drops every line.
  explicit TFileLogger(const std::string& fileName);
  ~TFileLogger() override;

  using TDateTimeLogger::Add;
  void Add(TDateTime logTime, const std::string& line, TMessageLevel level) override;
  void Flush();
  // Flushes and closes the file; the next line opens it again.
  void CloseFile();
  // The file actually used.
  const std::string& FileName() const { return FFileName; }

 private:
  std::mutex FLock;
  std::string FFileName;
  std::unique_ptr<TFile> FFile;
  uint64_t FFileSize = 0;
  bool FClosed = false;
  std::atomic<std::thread::id> FWriter{};
};

// The main log: writes "Started Version ..." when created and "Finished" when freed.
class TLog : public TFileLogger {
 public:
  explicit TLog(const std::string& fileName);
  ~TLog() override;
};

// The operating-system version text of the main log's first debug line.
std::string OperatingSystemVersionText();

// The main log's file: the program's local application-data folder + "Log/" + internal name + ".log".
std::string MainLogFileName();
// Creates MainLog on MainLogFileName() (creating its folder first), or on the given file.
// While it is being created, MainLogAdd writes nothing. A MainLog that exists is freed first.
void CreateMainLog();
void CreateMainLog(const std::string& fileName);
// Frees MainLog ("Finished" is its last line); MainLog() is nullptr afterwards.
void FreeMainLog();

}  // namespace movarix
