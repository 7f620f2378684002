// File loggers: one tab-separated UTF-8 log file per logger, opened at its first line, written in batches
// by one process-wide flusher, renamed to a dated backup when it reaches its size limit; and the main log.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "log/uLogger.h"

namespace movarix {

class TFile;

// The first line of every log file.
inline constexpr const char* LogHeaderLine = ";Local Date Time\tType\tMessage\r\n";

// The section of the main settings file that holds the log settings, and its keys.
inline constexpr const char* LogSettingsSection = "Log";
inline constexpr const char* LogFileSizeLimitKey = "LogFileSizeLimit";
inline constexpr const char* LogFileBackupsKey = "LogFileBackups";

struct TLogFileSettings {
  // A log file that reaches this many bytes becomes a backup and a new file continues it.
  uint64_t SizeLimit = 16 * 1024 * 1024;
  // The newest backups of each log that are kept.
  uint32_t Backups = 5;
  // A log that cannot be written tries again when this time has passed since it last failed.
  std::chrono::milliseconds RetryInterval{10'000};
};
// A smaller size limit is taken as this one, so that a file holds more than a few lines.
inline constexpr uint64_t MinimumLogFileSizeLimit = 64 * 1024;

// The settings of every file logger of the process; the defaults above until the application sets
// them from its settings file. A change applies from each logger's next line.
void SetLogFileSettings(const TLogFileSettings& settings);
TLogFileSettings LogFileSettings();

// A line for TFileLogger::AddLines.
struct TLogLine {
  std::string_view Text;
  TMessageLevel Level;
};

// The bytes of log entries not yet written. Its room is kept when it is emptied, so that the entries of
// the next lines are written into memory that needs no clearing first.
class TLogBuffer {
 public:
  size_t Size() const { return FSize; }
  bool Empty() const { return FSize == 0; }
  const char* Data() const { return FBytes.data(); }
  // Empties it; a room that a burst or a very long line made large is given back.
  void Clear();
  // Room for `count` more bytes at the end, valid until the next call; Use tells where the bytes end.
  char* Room(size_t count);
  void Use(const char* end) { FSize = static_cast<size_t>(end - FBytes.data()); }
  void Append(std::string_view bytes);
  // Drops the first `count` bytes, which have been written.
  void Consume(size_t count);

 private:
  std::string FBytes;  // its size is the room; the first FSize bytes are the entries
  size_t FSize = 0;
};

class TFileLogger : public TDateTimeLogger {
 public:
  // Claims the first of FileName, name + "1" + extension ... name + "9" + extension that no other logger
  // of this process uses, and opens nothing yet. When all ten are in use, the error "Can not create logger
  // file" is shown and the logger drops every line (its level becomes mlNone).
  explicit TFileLogger(const std::string& fileName);
  ~TFileLogger() override;

  using TDateTimeLogger::Add;
  // Opens the file when it is closed. A file that cannot be written is reported once; its lines are
  // counted and dropped, writing is tried again after the retry interval, and the first line that can be
  // written again is preceded by one that tells how many lines were dropped. Nothing ever asks the user.
  void Add(TDateTime logTime, const std::string& line, TMessageLevel level) override {
    AddLine(logTime, line, level);
  }
  // Add for a line that is a part of a longer text, which costs no copy.
  void AddLine(TDateTime logTime, std::string_view line, TMessageLevel level) {
    const TLogLine one{line, level};
    AddLines(logTime, {&one, 1});
  }
  // Adds several lines of one time with one lock.
  void AddLines(TDateTime logTime, std::span<const TLogLine> lines);
  // Writes the lines not yet written and asks the system to put the file on its device.
  void Flush();
  // Writes the lines not yet written and closes the file; the next line opens it again.
  void CloseFile();
  // The file used: the claimed name, or the next free one when another program holds it.
  std::string FileName() const;
  bool FileOpened() const;
  // The lines dropped since the log last could be written.
  uint64_t DroppedLines() const;

 private:
  friend class TLogFlusher;
  // A warning for the user, shown once the logger's lock is released.
  using TProblem = std::string;

  bool Writable(TDateTime logTime, TProblem& problem);
  bool OpenFile(TDateTime logTime, TProblem& problem);
  bool OpenAppending(TProblem& problem);
  void BeginFile(TDateTime logTime, const std::string& continuedFrom);
  bool Rotate(TDateTime logTime, TProblem& problem);
  void DeleteOldBackups(TProblem& problem);
  // Appends an entry of the logger's own, which is no line of the log's (none is counted as dropped).
  void AppendEntry(TDateTime logTime, std::string_view line, TMessageLevel level);
  // Makes the entry of a line in FEntry, and appends it to the pending ones.
  void MakeEntry(std::string_view stamp, TMessageLevel level, std::string_view line);
  void AppendMadeEntry(uint64_t lines);
  // Appends an entry that holds `lines` lines (0 or 1) to the pending ones.
  void AppendPending(std::string_view entry, uint64_t lines);
  // Notes the last write boundary that the pending entry at [start, end) of the file reaches.
  void NoteBoundary(uint64_t start, uint64_t end, uint64_t lines);
  // Appends the entry of the line at the time whose text is stamp, and writes out or rotates as needed.
  void Append(TDateTime logTime, std::string_view stamp, std::string_view line, TMessageLevel level,
              TProblem& problem);
  // Appends the entries of the first lines while the file is open, they need no escape and the file
  // needs no rotation; returns how many lines it took (empty lines are taken and skipped).
  size_t AppendPlain(std::string_view stamp, std::span<const TLogLine> lines);
  // Queues the pending entries for the flusher, or writes them now when they are many or it cannot take them.
  void ScheduleWrite(TProblem& problem);
  bool WriteOut(TProblem& problem);
  // Writes the pending entries up to the last write boundary they reach, or all of them when none.
  bool WriteOutToBoundary(TProblem& problem);
  // Writes the first `count` pending bytes; on failure the file loses every pending entry, also one that
  // was written in part, and they are counted as dropped.
  bool WritePending(size_t count, TProblem& problem);
  bool CloseHandle(TProblem& problem);
  void Fail(int error, TProblem& problem);
  // Called by the flusher for a logger it took from its queue.
  void WriteOutQueued(TProblem& problem);

  mutable std::mutex FLock;
  const std::string FRequestedName;
  std::string FFileName;
  bool FClaimed = false;
  std::unique_ptr<TFile> FFile;
  uint64_t FFileSize = 0;      // bytes in the file, the pending ones not counted
  uint64_t FPreambleSize = 0;  // bytes before the first entry of the file: a file of no more is not rotated
  TLogBuffer FPending;         // entries not yet written
  std::string FEntry;          // an entry made on its own before it joins them
  uint64_t FPendingLines = 0;
  // Where the first entry not wholly in the file begins: before FFileSize when one was written in part.
  uint64_t FUnfinishedEntryAt = 0;
  // The write boundaries (see WriteAlignment): the next that no pending entry has reached yet, and the
  // last that one has reached, with the pending lines before it and where the entry across it begins.
  uint64_t FNextBoundary = 0;
  struct TBoundary {
    uint64_t At = 0;
    uint64_t Lines = 0;
    uint64_t EntryAt = 0;
  } FBoundary;
  bool FQueued = false;  // waits in the flusher's queue
  TLogDateTimeFormatter FStamp;
  bool FFailing = false;
  uint64_t FDropped = 0;
  std::chrono::steady_clock::time_point FFailedAt;
  bool FBackupProblemShown = false;
};

// The main log: writes "Started Version ..." when created and "Finished" when freed.
class TLog : public TFileLogger {
 public:
  explicit TLog(const std::string& fileName);
  ~TLog() override;
};

// The operating-system version text of the main log's first debug line; empty until a source is set.
std::string OperatingSystemVersionText();
// Where that text comes from: the system information lies above the loggers, so the application object
// sets it at start-up.
void SetOperatingSystemVersionSource(std::string (*source)());

// The main log's file: the program's local application-data folder + "Log/" + internal name + ".log".
std::string MainLogFileName();
// Creates MainLog on MainLogFileName() (creating its folder first), or on the given file.
// While it is being created, MainLogAdd writes nothing. A MainLog that exists is freed first.
void CreateMainLog();
void CreateMainLog(const std::string& fileName);
// Frees MainLog ("Finished" is its last line); MainLog() is nullptr afterwards.
void FreeMainLog();

}  // namespace movarix
