// The application object of the headless program: the console as common output, a lock against a second
// instance on the same settings, and the supervision loop that runs until SIGINT or SIGTERM.
#pragma once

#include <signal.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "app/uArguments.h"
#include "app/uCommonApplication.h"
#include "bots/uControlServer.h"
#include "process/uChangeCounter.h"
#include "util/uMainTimer.h"

namespace movarix {

class TBotMetricsFile;
class TConsoleOutputInfo;
class TLichessBot;
class TLimitArguments;
class TMovarix;
class TServiceNotify;

// The main thread's wait for the signals it keeps blocked and, when asked, for descriptors that tell of
// changes or work.
class TMainWait {
 public:
  // A descriptor to wait for (-1: none), and whether it became readable.
  struct TItem {
    int Handle = -1;
    bool Ready = false;
  };
  explicit TMainWait(const sigset_t& signals);
  ~TMainWait();
  TMainWait(const TMainWait&) = delete;
  TMainWait& operator=(const TMainWait&) = delete;
  // Waits up to timeoutMs for a signal or for one of the items to become readable; the signal that came,
  // 0 when none did.
  int Wait(int64_t timeoutMs, std::span<TItem> items = {});

 private:
  int FSignals;
};

// A program without a window: no "minimized" switch. It answers control commands from other shells, speaks
// a service manager's notify protocol and writes the bots' figures when asked to.
class TConsoleApplication : public TCommonApplication, public IControlHost {
 public:
  TConsoleApplication();
  ~TConsoleApplication() override;

  // The bot manager the main work supervises; the program entry creates it after the initialization.
  void SetMovarix(TMovarix* value) { FMovarix = value; }
  // True when the help or the version was asked for: the program then does nothing else.
  bool HelpOnly() const;
  void Destroy() override;

  // Control commands run on the main thread, between its waits.
  void Post(std::function<void()> job) override;
  // The re-read of SIGHUP, told to the service manager.
  std::string Reload() override;

 protected:
  void Initialize() override;
  void AddArguments() override;
  void AddModules() override;
  void Finalize() override;
  void DoRun() override;

 private:
  // Takes the lock file of the settings folder unless another instance is allowed; raises when held.
  void LockInstance();
  void ApplyArguments();
  // Reads the bot root folder, the one of -root when given (checked first, and kept as the stored root
  // folder only when it was read).
  void ReadRootFolder();
  // Adds the bots of new configuration files, and starts them when this run starts all bots; a folder that
  // cannot be read is reported and changes nothing. Empty when it was read, else why not.
  std::string ReadRootFolderAgain();
  // After each supervision tick: the figures, the watchdog.
  void AfterTick();
  void RunPostedJobs();
  // The bots by state, to the service manager.
  void SendStatus();
  void PrintStatusTable() const;
  // One line for every bot whose status text changed since the last call.
  void PrintStatusChanges();
  // Stops every bot, all together; a second SIGINT or SIGTERM among signals kills them at once.
  void StopBots(TMainWait& wait);

  TMovarix* FMovarix = nullptr;
  std::shared_ptr<TConsoleOutputInfo> FConsoleOutput;
  std::unique_ptr<TSwitchArgument> FAllowMultipleInstance;
  std::unique_ptr<TTextArgument> FRootArgument;
  std::unique_ptr<TSwitchArgument> FStartAllArgument;
  std::unique_ptr<TTimeArgument> FIntervalArgument;
  std::unique_ptr<TTimeArgument> FStatusArgument;
  std::unique_ptr<TTextArgument> FMetricsArgument;
  std::unique_ptr<TLimitArguments> FLimitArguments;
  // -startall, or the option to start all bots when the program starts.
  bool FStartAll = false;
  int FLockFile = -1;
  struct TShownStatus {
    uint64_t ChangeCount = ~uint64_t{0};
    std::string Text;
  };
  std::map<const TLichessBot*, TShownStatus> FLastStatus;
  uint64_t FLastChangeCount = ~uint64_t{0};
  std::unique_ptr<TServiceNotify> FNotify;
  // Used by the supervision thread only, once set.
  std::unique_ptr<TBotMetricsFile> FMetrics;
  std::string FMetricsFailure;
  std::unique_ptr<TControlServer> FControlServer;
  std::mutex FJobsLock;
  std::vector<std::function<void()>> FJobs;
  TChangeCounter FJobsPosted;
};

}  // namespace movarix
