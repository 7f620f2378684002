// One supervised lichess-bot: its configuration file, its child process, the counters read from the
// child's output, its own log, and the start and stop operations the supervision uses.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bots/uGameResults.h"
#include "process/uChangeCounter.h"
#include "process/uProcessTree.h"
#include "util/uMainTimer.h"

namespace movarix {

using TDateTime = double;
class TFileLogger;
class TProcessWaits;
class TPipedExternalApplication;
class TResultTotals;
struct TBotLine;

enum TBotState : uint8_t { bsNone, bsTryingStart, bsStartFailed, bsLetterFailed, bsStarted, bsStopped };

// The text with each character that a file name cannot hold replaced by a look-alike character.
std::string LegalFileName(const std::string& text);
// The display name of a configuration file: the file name without its folder and its last extension.
std::string BotNameOfFile(const std::string& fileName);
// The name of a bot whose configuration file shares its name with another one under the root folder:
// its path relative to the root without the extension ("alpha/config").
std::string BotPathName(const std::string& fileName, const std::string& rootDirectory);
// The base name of a bot's log file: the name with each folder separator replaced by "-".
std::string BotLogName(const std::string& name);
// The environment variables every bot's process gets in addition to the parent's.
inline constexpr const char* BotEnvironment[][2] = {
    {"COLUMNS", "240"}, {"PYTHONUNBUFFERED", "1"}, {"PYTHONIOENCODING", "utf-8"}};
// The wait for a bot's process to end after the interrupt, by default: lichess-bot notices it only at
// the next message from the server, and needs up to 15 s when interrupted during its own start-up.
inline constexpr int64_t DefaultStopTimeoutMs = 10000;
// What is left of a bot after its main process ended gets SIGTERM, and SIGKILL this much later.
inline constexpr int RemainsGraceMs = 2000;
// The environment variable that marks every process of one bot run, so that its descendants that lost
// their parent are still known as the bot's.
inline constexpr const char* BotMarkVariable = "MOVARIX_BOT";

// The waits before a failed bot starts again (milliseconds).
struct TRestartBackOff {
  int64_t FirstDelayMs = 15000;
  int64_t MaxDelayMs = 600000;
};
// A run shorter than this is a quick failure that doubles the next wait.
inline constexpr int64_t QuickFailureMs = 60000;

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
  // The same with the name given (for namesakes, see BotNames).
  void SetFileName(const std::string& value, const std::string& name);
  TDateTime FileDateTime() const { return FFileDateTime; }
  void SetFileDateTime(TDateTime value) { FFileDateTime = value; }
  uint64_t FileSize() const { return FFileSize; }
  void SetFileSize(uint64_t value) { FFileSize = value; }
  const std::string& Name() const { return FName; }
  const std::string& Id() const { return FId; }
  // The value of BotMarkVariable that this bot's processes carry.
  const std::string& Mark() const { return FMark; }
  TFileLogger* Logger() const { return FLogger.get(); }
  TPipedExternalApplication& ExternalApplication() const { return *FExternalApplication; }

  bool RequiredStart() const { return FRequiredStart.load(); }
  void SetRequiredStart(bool value) {
    if (FRequiredStart.exchange(value) != value) Changed();
  }
  bool RequiredStop() const { return FRequiredStop.load(); }
  void SetRequiredStop(bool value) {
    if (FRequiredStop.exchange(value) != value) Changed();
  }
  TBotState State() const { return FState.load(); }
  void SetState(TBotState value) {
    if (FState.exchange(value) != value) Changed();
  }
  uint32_t ValueErrorCount() const { return FValueErrorCount.load(); }
  void SetValueErrorCount(uint32_t value) {
    if (FValueErrorCount.exchange(value) != value) Changed();
  }
  uint32_t ErrorCount() const { return FErrorCount.load(); }
  uint32_t FailCount() const { return FFailCount.load(); }
  uint32_t QueuedGames() const { return FQueuedGames.load(); }
  uint32_t UsedGames() const { return FUsedGames.load(); }
  uint32_t PlayedGames() const { return FPlayedGames.load(); }
  // The account the bot's last welcome line named (of this run or, kept in the results file, an earlier
  // one); empty while none is known.
  std::string Account() const;
  // The games won, lost and drawn since the program started, and of all time (with an earlier run's from
  // the results file).
  TGameResults RunResults() const;
  TGameResults AllTimeResults() const;
  // Where the all-time results are kept (the manager's); takes this bot's entry from there. Set once,
  // after the file name.
  void SetResultTotals(TResultTotals* value);
  TTimeSpan InitializationTime() const { return TTimeSpan(FInitializationTime.load()); }
  uint64_t AllocatedMemoryPeak() const { return FAllocatedMemoryPeak.load(); }
  // The resident memory of the bot's process tree at the last sample (SampleProcesses).
  uint64_t Memory() const { return FMemory.load(); }
  // Rises whenever a value shown in the bot's row changes.
  uint64_t ChangeCount() const { return FChangeCount.load(); }
  // The starts of the bot's process (ForceStart that found none running) since the bot was made.
  uint32_t StartCount() const { return FStartCount.load(); }
  // A stop under way: the process has been asked to end and has not yet.
  bool Stopping() const { return FStopping.load(); }
  // Milliseconds until a scheduled restart may start; 0 when it may start now.
  int64_t StartDelayLeftMs() const;
  // The reason the last start failed for want of system resources (descriptors, threads, processes);
  // empty otherwise.
  std::string ResourceFailure() const;

  // The interpreter: empty chooses venv/bin/python3 or .venv/bin/python3 in the configuration's folder
  // when present, else python3 from the search path.
  std::string Python() const;
  void SetPython(const std::string& value);
  // The program ForceStart runs for the current settings and configuration file.
  std::string InterpreterFileName() const;
  // The nice value the bot's processes run at (0: the supervisor's), from the next start.
  int Nice() const { return FNice.load(); }
  void SetNice(int value) { FNice.store(value); }
  // The folder under which each run gets a temporary folder of its own (TMPDIR, TMP and TEMP of its
  // processes), removed once the run's whole process tree has ended; empty (the default): the processes
  // keep the supervisor's. Set before the first start.
  void SetTempRoot(const std::string& value) { FTempRoot = value; }
  // The temporary folder of the run; empty when there is none (any more).
  std::string TempFolder() const;
  // How long ForceStop waits for the process after the interrupt, in milliseconds.
  int64_t StopTimeoutMs() const { return FStopTimeoutMs.load(); }
  void SetStopTimeoutMs(int64_t value) { FStopTimeoutMs.store(value); }

  // The handler of one output line (standard output and error alike); safe from several threads.
  void ProcessOutputLine(const std::string& AText);
  // The handler of the lines of one read: their log entries are added together.
  void ProcessOutputLines(std::span<const std::string_view> lines);
  // True when the line contains "error" in any letter case.
  static bool IsErrorLine(std::string_view AText);
  // True when the line says that the bot is connected ("you're now connected" in any letter case). A
  // connected bot looks for it only in lines with game totals, which such a line does not count.
  static bool IsConnectedLine(std::string_view AText);

  // Starts the process now unless it runs.
  void ForceStart();
  // Clears the requests and the game counters, stops the process if it runs (interrupt, wait, kill),
  // ends what is left of it, logs "Stopped". Returns when all has ended.
  void ForceStop();
  // Requests a start from the supervision.
  void Start();
  // Stops, or, while the running process reports games in use, requests a stop when it reports none.
  // The stop runs in the background (see SetStopWaits) and the call returns at once.
  void Stop();
  void Restart() {
    Stop();
    Start();
  }
  // Stops and starts again; while the process reports games in use, the stop waits until it reports none
  // (as a deferred stop does), and the start follows it.
  void RestartWhenIdle();
  // Counts a failure and logs "Failed to start".
  void AddFail();

  // The supervision's view of one bot; each takes the bot's control lock.
  // Step 1: a deferred stop that is due. True when the bot's stop began (in the background).
  bool StopIfDue();
  // Step 2: the state after finding the process ended (bsStartFailed, bsLetterFailed), or bsNone when
  // the process runs, the state is another one, or the bot is being started or stopped right now. What
  // is left of the process is ended in the background; a restart waits as the back-off says. Without
  // someChildEnded (SomeChildEnded) a process not yet found ended is taken as running, unasked.
  TBotState CheckEnded(bool restartIfFails, const TRestartBackOff& backOff, bool someChildEnded);
  // Step 4: takes the start request and starts, unless the bot is still stopping or its restart waits.
  // True when it started.
  bool StartIfRequired();
  // ExternalApplication().Running(), for any thread.
  bool Running() const;
  // Samples the resident memory of the process tree and remembers its members.
  void SampleProcesses(const TProcessTable& table);
  // Samples the resident memory of the processes of the tree that the last SampleProcesses found, those
  // that have ended left out: a look at the bot's own processes rather than at every process.
  void SampleKnownProcesses();
  // True when the bot's process started after the last sample.
  bool NeedsProcessSample() const;
  // After a sample: a running bot whose memory is above limitBytes (0: no limit) at the second sample in a
  // row begins a restart when idle (RestartWhenIdle), once per breach; the reason is logged, shown in the
  // status until the new run has connected, and returned. Empty when nothing happens.
  std::string CheckMemoryLimit(uint64_t limitBytes);
  // The reason of a restart for the limits under way; empty when there is none.
  std::string LimitReason() const;
  // The main process until it is found ended (Pid 0 otherwise).
  TProcessIdentity RunningProcess() const;
  // True while the tick has work for this bot or has to look out for it: a start or stop asked for, a
  // process being started or not sampled yet, or one that has ended unexamined. Once it is false, only a
  // change of the bot (ChangeCount) or the end of its process gives the tick work for it again.
  bool AwaitsTick() const;

  // Where the waits of stops run, many at once; nullptr: on the caller's thread.
  void SetStopWaits(TProcessWaits* value) { FStopWaits = value; }
  // A counter that rises with ChangeCount (the manager's, for all its bots).
  void SetSharedChangeCount(TChangeCounter* value) { FSharedChangeCount = value; }
  // Called on the stopping thread each time a stop has ended (the process and what it left are gone);
  // stops asked for while one runs end with it, and it is called once for them. Set before the bot is used.
  void SetOnStopped(std::function<void(TLichessBot&)> value) { FOnStopped = std::move(value); }
  // ForceStop in the background; returns at once.
  void ForceStopInBackground();
  // Makes a stop under way (or the next one) kill at once instead of waiting for the process.
  void AbortStop();

 private:
  void Log(const std::string& text, int level) const;
  void ResetGames();
  // True when the used games changed.
  bool UsedGamesReported(uint32_t value);
  // Counts what the line tells: errors, the connection, game totals, results; true when a shown value
  // changed.
  bool CountLine(std::string_view text, const TBotLine& facts);
  // The game totals of a line; true when a counter changed.
  bool ReadGameTotals(std::string_view text, const TBotLine& facts);
  // The account of a welcome line, or the result of a game once the run's account is known; the all-time
  // results are stored. True when a shown value changed.
  bool CountResult(const TBotLine& facts);
  void ScheduleRestart(const TRestartBackOff& backOff);
  void DoForceStart();
  // Clears the requests and counters of a stop; the process part follows (StopWithControl).
  void BeginStop();
  // The control of the bot: held while it is started, stopped or cleaned up after its process ended, by
  // one thread or a chain of waits. Takes it (waiting for it when wait is true); false when it is held.
  bool TakeControl(bool wait);
  // Takes it for a stop, or leaves the stop to the holder, who makes it when done (false).
  bool TakeControlOrLeaveStop();
  // Gives it back, or keeps it for a stop that was left to the holder meanwhile and starts that (true).
  // stopDone: the holder ends a stop, and the bot no longer counts as stopping.
  bool ReleaseControl(bool stopDone = false);
  // With the control: asks the process to end, waits for it (or kills it when it does not end in time),
  // ends what is left of it, closes the log file, logs "Stopped" and gives the control back.
  void StopWithControl();
  void AfterMainProcess(bool ended, const std::string& failure);
  void FinishStop();
  // The main process has ended: the rest of its group and its descendants end, its output is drained;
  // then next.
  void EndRemains(std::function<void()> next);
  // Lets the readers deliver what the process wrote to its end.
  void DrainOutput();
  // Gives the next run its temporary folder in the environment; the supervisor's when none can be made.
  void PrepareTempFolder();
  // Removes the run's temporary folder once nothing of the run is left.
  void RemoveTempFolder();
  // A start failure of any kind: logged, the half-started process ended.
  void StartFailed(const std::string& message, int errorCode);
  TProcessWaits& StopWaits() const;
  // The count of stops and clean-ups under way, which the bot's destruction waits for.
  void BeginBackgroundJob();
  void EndBackgroundJob();
  void WaitForBackgroundJobs();
  void Changed() {
    FChangeCount.fetch_add(1, std::memory_order_relaxed);
    if (FSharedChangeCount) FSharedChangeCount->Add();
  }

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

  // The account and results; FResultsStoreLock keeps the stores of one bot in order, and is never taken
  // by a reader of the values.
  mutable std::mutex FResultsLock;
  std::mutex FResultsStoreLock;
  std::string FAccount;
  bool FAccountThisRun = false;  // the run's welcome line has come
  TGameResults FRunResults;
  TGameResults FAllTimeResults;
  TResultTotals* FResultTotals = nullptr;

  // Serialises the update of the used and played games (the output lines, starts and stops).
  std::mutex FGamesLock;
  // The control (see TakeControl); never taken by the line handler.
  std::mutex FControlMutex;
  std::condition_variable FControlFree;
  bool FControlBusy = false;
  bool FStopPending = false;
  mutable std::mutex FPythonLock;
  std::string FPython;
  std::atomic<int64_t> FStopTimeoutMs{DefaultStopTimeoutMs};
  std::atomic<int> FNice{0};
  // A restart for the limits: the start that follows a deferred stop, the samples above the memory limit
  // in a row (the supervision's), and the reason shown.
  std::atomic<bool> FStartAfterStop{false};
  int FMemoryBreaches = 0;
  std::string FLimitReason;  // guarded by FTreeLock
  std::string FTempRoot;
  std::string FTempFolder;  // guarded by FTreeLock
  uint64_t FRuns = 0;

  std::atomic<uint64_t> FMemory{0};
  std::atomic<uint64_t> FChangeCount{0};
  std::atomic<uint32_t> FStartCount{0};
  std::function<void(TLichessBot&)> FOnStopped;
  std::atomic<bool> FStopping{false};
  std::atomic<bool> FEndingRemains{false};
  std::atomic<bool> FAbortStop{false};
  TProcessWaits* FStopWaits = nullptr;
  std::mutex FJobsLock;
  std::condition_variable FJobsDone;
  int FBackgroundJobs = 0;
  TChangeCounter* FSharedChangeCount = nullptr;
  // Stopped since the last start: freeing the bot then has nothing to stop.
  std::atomic<bool> FStopped{false};
  // The mark of this bot's processes (BotMarkVariable).
  std::string FMark;
  // Back-off: main-timer ticks of the last start, the next wait, and when a scheduled start may run.
  std::atomic<int64_t> FStartedAt{0};
  int64_t FRestartDelayMs = 0;
  std::atomic<int64_t> FStartNotBefore{0};
  mutable std::mutex FTreeLock;
  std::vector<TProcessIdentity> FTreeMembers;
  std::atomic<bool> FNeedsSample{false};  // a process started since the last sample
  std::string FResourceFailure;
};

}  // namespace movarix
