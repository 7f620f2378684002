// One supervised lichess-bot: its configuration file, its child process, the counters read from the
// child's output, its own log, and the start and stop operations the supervision uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "util/uMainTimer.h"

namespace movarix {

using TDateTime = double;
class TFileLogger;
class TPipedExternalApplication;

enum TBotState : uint8_t { bsNone, bsTryingStart, bsStartFailed, bsLetterFailed, bsStarted, bsStopped };

// The text with each character that a file name cannot hold replaced by a look-alike character.
std::string LegalFileName(const std::string& text);
// The display name of a configuration file: the file name without its folder and its last extension.
std::string BotNameOfFile(const std::string& fileName);
// The environment variables every bot's process gets in addition to the parent's.
inline constexpr const char* BotEnvironment[][2] = {
    {"COLUMNS", "240"}, {"PYTHONUNBUFFERED", "1"}, {"PYTHONIOENCODING", "utf-8"}};
// The wait for a bot's process to end after the interrupt, by default.
inline constexpr int64_t DefaultStopTimeoutMs = 1000;

class TLichessBot {
 public:
  TLichessBot();
  // Stops the process (ForceStop), then frees the process object and the logger.
  ~TLichessBot();
  TLichessBot(const TLichessBot&) = delete;
  TLichessBot& operator=(const TLichessBot&) = delete;

  const std::string& FileName() const { return FFileName; }
  // A new name derives Name, the identifier and the logger (beside the local settings file).
  void SetFileName(const std::string& value);
  TDateTime FileDateTime() const { return FFileDateTime; }
  void SetFileDateTime(TDateTime value) { FFileDateTime = value; }
  uint64_t FileSize() const { return FFileSize; }
  void SetFileSize(uint64_t value) { FFileSize = value; }
  const std::string& Name() const { return FName; }
  const std::string& Id() const { return FId; }
  TFileLogger* Logger() const { return FLogger.get(); }
  TPipedExternalApplication& ExternalApplication() const { return *FExternalApplication; }

  bool RequiredStart() const { return FRequiredStart.load(); }
  void SetRequiredStart(bool value) { FRequiredStart.store(value); }
  bool RequiredStop() const { return FRequiredStop.load(); }
  void SetRequiredStop(bool value) { FRequiredStop.store(value); }
  TBotState State() const { return FState.load(); }
  void SetState(TBotState value) { FState.store(value); }
  uint32_t ValueErrorCount() const { return FValueErrorCount.load(); }
  void SetValueErrorCount(uint32_t value) { FValueErrorCount.store(value); }
  uint32_t ErrorCount() const { return FErrorCount.load(); }
  uint32_t FailCount() const { return FFailCount.load(); }
  uint32_t QueuedGames() const { return FQueuedGames.load(); }
  uint32_t UsedGames() const { return FUsedGames.load(); }
  uint32_t PlayedGames() const { return FPlayedGames.load(); }
  TTimeSpan InitializationTime() const { return TTimeSpan(FInitializationTime.load()); }
  uint64_t AllocatedMemoryPeak() const { return FAllocatedMemoryPeak.load(); }

  // The interpreter: empty chooses venv/bin/python3 or .venv/bin/python3 in the configuration's folder
  // when present, else python3 from the search path.
  std::string Python() const;
  void SetPython(const std::string& value);
  // The program ForceStart runs for the current settings and configuration file.
  std::string InterpreterFileName() const;
  // How long ForceStop waits for the process after the interrupt, in milliseconds.
  int64_t StopTimeoutMs() const { return FStopTimeoutMs.load(); }
  void SetStopTimeoutMs(int64_t value) { FStopTimeoutMs.store(value); }

  // The handler of one output line (standard output and error alike); safe from several threads.
  void ProcessOutputLine(const std::string& AText);
  // True when the line, already in lower case, contains "error".
  static bool IsErrorLine(const std::string& AText);

  // Starts the process now unless it runs.
  void ForceStart();
  // Clears the requests and the game counters, stops the process if it runs, logs "Stopped".
  void ForceStop();
  // Requests a start from the supervision.
  void Start() { SetRequiredStart(true); }
  // Stops now, or, while the running process reports games in use, when it reports none.
  void Stop();
  void Restart() {
    Stop();
    Start();
  }
  // Counts a failure and logs "Failed to start".
  void AddFail();

  // The supervision's view of one bot; each takes the bot's control lock.
  // Step 1: a deferred stop that is due. True when the bot was stopped.
  bool StopIfDue();
  // Step 2: the state after finding the process ended (bsStartFailed, bsLetterFailed), or bsNone when
  // the process runs, the state is another one, or the bot is being started or stopped right now.
  TBotState CheckEnded(bool restartIfFails);
  // Step 4: takes the start request and starts. True when there was a request.
  bool StartIfRequired();
  // ExternalApplication().Running(), for any thread.
  bool Running() const;

 private:
  void Log(const std::string& text, int level) const;
  void ResetGames();
  void UsedGamesReported(uint32_t value);
  void DoForceStart();
  void DoForceStop();

  std::string FFileName;
  TDateTime FFileDateTime = 0;
  uint64_t FFileSize = 0;
  std::atomic<uint32_t> FErrorCount{0};
  std::atomic<uint32_t> FFailCount{0};
  std::string FId;
  std::string FName;
  std::atomic<int64_t> FInitializationTime{0};
  std::unique_ptr<TFileLogger> FLogger;
  std::atomic<uint64_t> FAllocatedMemoryPeak{0};
  std::unique_ptr<TPipedExternalApplication> FExternalApplication;
  std::atomic<bool> FRequiredStart{false};
  std::atomic<uint32_t> FQueuedGames{0};
  std::atomic<uint32_t> FUsedGames{0};
  std::atomic<bool> FRequiredStop{false};
  std::atomic<uint32_t> FPlayedGames{0};
  std::atomic<TBotState> FState{bsNone};
  std::atomic<uint32_t> FValueErrorCount{0};

  // Serialises the update of the used and played games (two reader threads, starts and stops).
  std::mutex FGamesLock;
  // Serialises starting and stopping this bot; never taken by the line handler.
  mutable std::mutex FControlLock;
  mutable std::mutex FPythonLock;
  std::string FPython;
  std::atomic<int64_t> FStopTimeoutMs{DefaultStopTimeoutMs};
};

}  // namespace movarix
