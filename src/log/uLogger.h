// Loggers with a logging level, the log escaping of control characters, and the main log routines.
#pragma once

#include <atomic>
#include <exception>
#include <string>
#include <string_view>

#include "files/uFileReport.h"
#include "util/uMessageLevel.h"

namespace movarix {

using TDateTime = double;

// The environment variable that sets the initial level of every logger.
inline constexpr const char* LoggingLevelVariable = "LoggingLevel";

// The one-letter type of a log line: the first letter of the level's display name. Inline: every logged
// line takes one.
inline char LevelLetter(TMessageLevel level) {
  return LevelDisplayNames[level < mlNone ? level : mlNone][0];
}

// "" -> mlDebug; starting with "0" -> mlNone; otherwise the display name with the first letter in
// capitals and the rest in small letters; anything unknown -> mlDebug.
TMessageLevel ParseLoggingLevel(const std::string& text);

// The log form writes BEL, BS, TAB, LF, VT, FF, CR, ESC and the backslash as \a \b \t \n \v \f \r \e \\,
// every other control character (NUL, DEL ...) as \ooo, and keeps all other characters; the strict form
// also writes the non-printable characters below 256 as \ooo and characters above 255 as \uXXXX.
std::string EscapeText(const std::string& text, bool strict = false);
// Appends the log form of the text.
void AppendEscapedText(std::string& out, std::string_view text);
// Appends a log file entry: the stamp, a tab, the level's letter, a tab, the log form of the line, CR LF.
void AppendLogEntry(std::string& out, std::string_view stamp, TMessageLevel level, std::string_view line);
// The size of the entry of a line that needs no escape.
inline size_t PlainLogEntrySize(std::string_view stamp, std::string_view line) {
  return stamp.size() + 3 + line.size() + 2;
}
// Writes the entry of a line that needs no escape at `to`, PlainLogEntrySize bytes, and returns its end;
// nullptr when the line needs an escape (the bytes at `to` are then of no use).
char* WritePlainLogEntry(char* to, std::string_view stamp, TMessageLevel level, std::string_view line);
std::string UnescapeText(const std::string& text);

class TLogger : public ILineLog {
 public:
  // The level comes from the environment variable "LoggingLevel" when it is set, else mlInformation.
  TLogger();
  ~TLogger() override = default;
  TLogger(const TLogger&) = delete;
  TLogger& operator=(const TLogger&) = delete;

  TMessageLevel LoggingLevel() const { return FLoggingLevel.load(std::memory_order_relaxed); }
  void SetLoggingLevel(TMessageLevel value) { FLoggingLevel.store(value, std::memory_order_relaxed); }
  void SetLoggingLevel(const std::string& value) { SetLoggingLevel(ParseLoggingLevel(value)); }

  bool IsLoggerFor(TMessageLevel level) const override { return level != mlNone && level >= LoggingLevel(); }
  bool FatalError() const { return IsLoggerFor(mlFatalError); }
  bool Error() const { return IsLoggerFor(mlError); }
  bool Warning() const { return IsLoggerFor(mlWarning); }
  bool Information() const { return IsLoggerFor(mlInformation); }
  bool Debug() const { return IsLoggerFor(mlDebug); }
  bool Confirmation() const { return IsLoggerFor(mlConfirmation); }

  // These add without testing the level.
  void LogEnter(const std::string& name) { Add(">" + name, mlDebug); }
  void LogLeave(const std::string& name) { Add("<" + name, mlDebug); }
  void LogException(const std::exception& e);

  // Writes the line whatever the level: callers test IsLoggerFor first.
  void Add(const std::string& line, TMessageLevel level) override = 0;
  virtual void Add(TDateTime messageDateTime, const std::string& line, TMessageLevel level) = 0;

 private:
  std::atomic<TMessageLevel> FLoggingLevel;
};

// Stamps each line with the process-wide time base: the wall clock and the main timer, both taken when
// the first date-time logger is created, so all log times of a run are monotonic.
class TDateTimeLogger : public TLogger {
 public:
  TDateTimeLogger();
  using TLogger::Add;
  void Add(const std::string& line, TMessageLevel level) override;
  // The stamp a line added now receives.
  static TDateTime LogNow();
};

// The date-time column of a log line: "yyyy-mm-dd hh:nn:ss" and, with precision P > 0, "." and P digits
// (every part truncated; digits after the seventh are zeros, and at most 14 are written); empty for a zero
// date-time.
std::string LogDateTimeText(TDateTime value, int precisionDigits);

// Date-time columns for a stream of log times: the date is decoded again only when the day changes and the
// time of day only when the second changes, so most lines only write their fraction, and a repeated time
// writes nothing.
class TLogDateTimeFormatter {
 public:
  // The column of the value as LogDateTimeText writes it, valid until the next call.
  std::string_view Text(TDateTime value, int precisionDigits);

 private:
  double FDay = -1e300;  // the day of the text below
  int64_t FSecond = -1;  // its second of the day
  TDateTime FValue = 0;  // the value of the text below
  int FPrecisionDigits = -1;
  char FText[34] = {};  // "yyyy-mm-dd hh:nn:ss.fffffff0000000"
  size_t FLength = 0;   // the part of it that FValue with FPrecisionDigits takes
};

class TLog;
// The main log; nullptr before the application object creates it and after it frees it.
TLog* MainLog();
// True while the main log is being created: MainLogAdd then writes nothing.
bool MainLogCreating();

// Adds the line when the main log exists, is not being created and accepts the level.
void MainLogAdd(const std::string& text, TMessageLevel level);
bool MainLogAccepts(TMessageLevel level);
inline bool MainLogError() {
  return MainLogAccepts(mlError);
}
inline bool MainLogWarning() {
  return MainLogAccepts(mlWarning);
}
inline bool MainLogInformation() {
  return MainLogAccepts(mlInformation);
}
inline bool MainLogDebug() {
  return MainLogAccepts(mlDebug);
}
inline bool MainLogConfirmation() {
  return MainLogAccepts(mlConfirmation);
}

}  // namespace movarix
