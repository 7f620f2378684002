// The application object of the headless program: the console as common output, a lock against a second
// instance on the same settings, and the supervision loop that runs until SIGINT or SIGTERM.
#pragma once

#include <signal.h>

#include <map>
#include <memory>
#include <string>

#include "app/uArguments.h"
#include "app/uCommonApplication.h"
#include "util/uMainTimer.h"

namespace movarix {

class TConsoleOutputInfo;
class TLichessBot;
class TMovarix;

// The main thread's wait for the signals it keeps blocked and, when asked, for a descriptor that tells of
// changes.
class TMainWait {
 public:
  explicit TMainWait(const sigset_t& signals);
  ~TMainWait();
  TMainWait(const TMainWait&) = delete;
  TMainWait& operator=(const TMainWait&) = delete;
  // Waits up to timeoutMs for a signal or for changes (-1: none) to become readable; the signal that came,
  // 0 when none did. *changed tells whether changes is readable.
  int Wait(int64_t timeoutMs, int changes = -1, bool* changed = nullptr);

 private:
  int FSignals;
};

// A program without a window: no "minimized" switch.
class TConsoleApplication : public TCommonApplication {
 public:
  TConsoleApplication();
  ~TConsoleApplication() override;

  // The bot manager the main work supervises; the program entry creates it after the initialization.
  void SetMovarix(TMovarix* value) { FMovarix = value; }
  // True when the help or the version was asked for: the program then does nothing else.
  bool HelpOnly() const;
  void Destroy() override;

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
  // On SIGHUP: adds the bots of new configuration files, and starts them when this run starts all bots; a
  // folder that cannot be read is reported and changes nothing.
  void ReadRootFolderAgain();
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
  // -startall, or the option to start all bots when the program starts.
  bool FStartAll = false;
  int FLockFile = -1;
  struct TShownStatus {
    uint64_t ChangeCount = ~uint64_t{0};
    std::string Text;
  };
  std::map<const TLichessBot*, TShownStatus> FLastStatus;
  uint64_t FLastChangeCount = ~uint64_t{0};
};

}  // namespace movarix
