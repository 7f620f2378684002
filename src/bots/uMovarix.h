// The bot manager: the list of bots found under the bot root folder, its settings, and the supervision
// tick that starts, stops and watches the bots' processes on a thread timer.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bots/uLichessBot.h"
#include "process/uChangeCounter.h"
#include "process/uProcessTree.h"
#include "util/uMainTimer.h"
#include "util/uMessageLevel.h"

namespace movarix {

using TDateTime = double;
class TProcessWaits;
class TProcessSpawner;
class TQoThreadTimer;
class TResultTotals;
class TRunningBotRecords;

inline constexpr const char* BotsSection = "Bots";
inline constexpr int64_t DefaultSupervisionIntervalMs = 15000;
inline constexpr int64_t MinimumSupervisionIntervalMs = 100;
// How often the supervision reads the process table (the memory of the bots' process trees, the orphans
// to reap) at most, by default, unless a bot has started since; and the shortest interval it takes.
inline constexpr int64_t DefaultMemorySampleIntervalMs = 5000;
inline constexpr int64_t MinimumMemorySampleIntervalMs = 1000;
// Every this many samples, and after a start, a sample reads every process of the system to find the
// bots' process trees anew; the others read the processes of the trees found then.
inline constexpr int FullProcessSampleEvery = 6;

// The folder (in the local data folder) where each supervisor records the bots it runs.
std::string RunningBotsFolder();

class TMovarix {
 public:
  // How the start reports the bots that an earlier run left running: shown at once, or logged and kept
  // for the caller to show (a window shows it once it has appeared).
  enum TLeftoverReport : uint8_t { lrShow, lrKeep };

  // Makes this process the reaper of its bots' orphaned descendants, raises the open-file limit, reads the
  // settings, begins to stop the bots left running by an earlier run that died (in the background; no bot
  // starts until they have ended), then starts the supervision timer (its first tick runs at once).
  explicit TMovarix(TLeftoverReport leftoverReport = lrShow);
  // Stops the timer, writes the settings, then stops every bot's process (all together) and frees them.
  ~TMovarix();
  TMovarix(const TMovarix&) = delete;
  TMovarix& operator=(const TMovarix&) = delete;

  const std::string& RootDirectory() const { return FRootDirectory; }
  void SetRootDirectory(const std::string& value) { FRootDirectory = value; }
  bool RestarnBotIfFails() const;
  void SetRestarnBotIfFails(bool value);
  // The interpreter every bot runs (empty: the bot's own venv, else python3 from the search path).
  std::string Python() const;
  void SetPython(const std::string& value);
  int64_t StopTimeoutMs() const { return FStopTimeoutMs; }
  void SetStopTimeoutMs(int64_t value);
  // The waits before a failed bot starts again ("RestartDelay", "RestartDelayMax").
  TRestartBackOff RestartBackOff() const;
  void SetRestartBackOff(const TRestartBackOff& value);
  // The limit of the resident memory of a bot's whole process tree in MB ("MemoryLimit"; 0: none): a bot
  // above it at two samples in a row restarts once no game is in use. The run's value when one was given.
  int64_t MemoryLimitMB() const;
  void SetMemoryLimitMB(int64_t value);
  // The limit of this run only; the stored setting stays as it is.
  void SetRunMemoryLimitMB(int64_t value);
  // The nice value of the bots and everything they start, 0 to 19 ("Nice"), from their next start. The
  // run's value when one was given.
  int NiceValue() const;
  void SetNiceValue(int value);
  // The nice value of this run only; the stored setting stays as it is.
  void SetRunNiceValue(int value);
  int64_t MemorySampleIntervalMs() const { return FMemorySampleIntervalMs.load(); }
  void SetMemorySampleIntervalMs(int64_t value);
  int64_t SupervisionIntervalMs() const { return FSupervisionIntervalMs; }
  // The supervision interval of this run only (at least 100 ms); the stored setting stays as it is.
  void SetRunSupervisionIntervalMs(int64_t value);

  // The bots by grid row. The list only grows; a bot stays valid for the manager's life.
  size_t BotCount() const;
  TLichessBot* Bot(size_t index) const;
  // A copy of the list, safe to walk while another thread appends.
  std::vector<TLichessBot*> LichessBots() const;
  // The bots whose process runs, counted now.
  uint32_t RunningBotCount() const;
  // The first bot of that name (letter case counts), or nullptr.
  TLichessBot* FindBotByName(const std::string& name) const;

  // Appends a bot for every configuration file (*.yml) under RootDirectory not yet in the list.
  void AddLichesBotsFromRootFolder();
  // Reads the bot root folder again while bots run: appends the bots found since and, when start is
  // true, requests their start. A failure is reported as an error and changes nothing; false then, with
  // the error's text in *failure when given.
  bool AddNewBotsFromRootFolder(bool start, std::string* failure = nullptr);
  // True when a bot has exactly this configuration file name (letter case counts).
  bool FindBot(const std::string& AFileName) const;
  // Appends a bot unless FindBot knows the file name.
  void AddBot(const std::string& AFileName, TDateTime AFileDateTime, uint64_t AFileSize);
  // The same with the bot's name given.
  void AddBot(const std::string& AFileName, const std::string& AName, TDateTime AFileDateTime,
              uint64_t AFileSize);
  // Reads (false) or writes (true) the section "Bots" of MainIni.
  void RWOptions(bool Save);

  // Where the supervision's events (a bot that ended, its restart) go besides the main log: the console
  // program prints them; a window shows the bots' states in its grid and tells the desktop. Called on the
  // supervision thread with the bot's name.
  using TBotEventHandler =
      std::function<void(TMessageLevel level, const std::string& text, const std::string& botName)>;
  void SetOnBotEvent(TBotEventHandler value);
  // Called on the supervision thread after each tick (figures for monitoring, a service manager's
  // watchdog).
  void SetOnTick(std::function<void()> value);
  // Called on the stopping thread when the stop of a bot has ended.
  void SetOnBotStopped(std::function<void(TLichessBot&)> value);

  // Requests a start of every bot.
  void StartAll();
  // Stops every bot (those with games in use when they have none) in the background; returns at once.
  void StopAll();
  // Stops every bot now, games in use or not, in the background; returns at once.
  void ForceStopAll();
  // The bots whose stop is under way, those left running by an earlier run included.
  uint32_t StoppingBotCount() const;
  // The warnings of the start kept with lrKeep (the bots left running by an earlier run, a damaged results
  // file), one per line; empty when there was none.
  const std::string& LeftoverReport() const { return FLeftoverReport; }
  // The all-time results of the bots.
  TResultTotals& ResultTotals() const { return *FResultTotals; }
  // Makes every stop under way kill its bot at once instead of waiting for it to end.
  void AbortStops();
  // Waits until every stop and clean-up under way has finished.
  void WaitForStops();
  // Reads the process table: each bot's tree and its memory, and the orphans to reap (the tick does it
  // when it is due).
  void SampleProcesses();
  // The supervision tick: the processes' memory (when due), deferred stops, ended processes, logging on,
  // one start. While nothing changes it asks the system nothing for any bot.
  void SuperviseBots();
  // The ticks that have run (by the timer or called directly).
  uint64_t TickCount() const { return FTickCount.load(); }
  // Rises whenever a value shown for any bot changes, and when a bot is added.
  uint64_t ChangeCount() const { return FChangeCount.Value(); }
  // The same count, for a thread that waits for its changes.
  TChangeCounter& Changes() { return FChangeCount; }

 private:
  void ApplyBotSettings(TLichessBot& bot);
  void ApplyNiceValue();
  // Says in the main log and on the output why a bot's process ended and what follows.
  // Restarts the bots whose memory stayed above the limit at the last samples.
  void CheckMemoryLimits(const std::vector<TLichessBot*>& bots);
  void SampleProcesses(const std::vector<TLichessBot*>& bots);
  void ReportEnded(TLichessBot& bot, TBotState state) const;
  // Logs a supervision event in the main log and hands it to OnBotEvent.
  // args[0] is the bot's name.
  void ReportBotEvent(TMessageLevel level, const std::string& text,
                      const std::vector<std::string>& args) const;
  void UpdateRecords(const std::vector<TLichessBot*>& bots);
  // The tick's copy of the bot list, brought up to date (the list only grows).
  const std::vector<TLichessBot*>& TickBots();
  bool ProcessSampleDue() const;
  // The tick's look at every bot: memory samples when due, deferred stops, ended processes, one start.
  void SuperviseEachBot(const std::vector<TLichessBot*>& bots, bool sampleDue, bool someChildEnded);
  // Finds the bots an earlier run left running, reports them and stops them in the background.
  void StopLeftovers(TLeftoverReport report);
  // A warning of the start: shown, or logged and kept (lrKeep).
  void ReportAtStart(TLeftoverReport report, const std::string& text);

  std::unique_ptr<TProcessSpawner> FSpawner;
  std::unique_ptr<TProcessWaits> FStopWaits;  // the stops of all bots, together
  std::unique_ptr<TRunningBotRecords> FRecords;
  std::unique_ptr<TResultTotals> FResultTotals;
  std::string FLeftoverReport;
  // The bots of an earlier run still being stopped: no start before they have ended.
  std::atomic<uint32_t> FLeftoversStopping{0};
  TProcessTable FProcessTable;      // the tick's
  uint64_t FLastProcessSample = 0;  // main-timer ticks of the last read of FProcessTable
  std::atomic<int64_t> FMemorySampleIntervalMs{DefaultMemorySampleIntervalMs};
  int FSamplesSinceFull = 0;                 // the tick's
  uint64_t FRecordedChanges = ~uint64_t{0};  // the change count when the running bots were last recorded
  std::vector<TLichessBot*> FTickBots;       // the tick's
  // The tick's: after a look at every bot, whether none awaited anything, and the change count and the
  // count of reaped children taken before that look.
  bool FQuiet = false;
  uint64_t FQuietChanges = 0;
  uint64_t FQuietReaped = 0;
  TChangeCounter FChangeCount;
  mutable std::mutex FListLock;
  std::vector<std::unique_ptr<TLichessBot>> FLichessBots;
  std::string FRootDirectory;
  std::unique_ptr<TQoThreadTimer> FQoThreadTimer;
  std::atomic<bool> FRestartBotIfFails{true};
  mutable std::mutex FSettingsLock;
  TBotEventHandler FOnBotEvent;
  std::function<void()> FOnTick;
  std::function<void(TLichessBot&)> FOnBotStopped;
  std::string FPython;
  int64_t FStopTimeoutMs = DefaultStopTimeoutMs;
  TRestartBackOff FRestartBackOff;
  int64_t FSupervisionIntervalMs = DefaultSupervisionIntervalMs;
  // The settings, and the run's values (-1: none).
  std::atomic<int64_t> FMemoryLimitMB{0};
  std::atomic<int64_t> FRunMemoryLimitMB{-1};
  std::atomic<int> FNiceValue{0};
  std::atomic<int> FRunNiceValue{-1};
  // A tick never overlaps another, also when called directly.
  std::mutex FTickLock;
  std::atomic<uint64_t> FTickCount{0};
};

}  // namespace movarix
