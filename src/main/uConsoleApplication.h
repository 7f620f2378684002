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

class TLichessBot;
class TMovarix;

class TConsoleApplication : public TUIApplication {
 public:
  TConsoleApplication();
  ~TConsoleApplication() override;

  // The bot manager the main work supervises; the program entry creates it after the initialization.
  void SetMovarix(TMovarix* value) { FMovarix = value; }
  // True when the help was asked for: the program then does nothing else.
  bool HelpOnly();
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
  void PrintStatusTable() const;
  // One line for every bot whose status text changed since the last call.
  void PrintStatusChanges();
  // Stops every bot, all together; a second SIGINT or SIGTERM among signals kills them at once.
  void StopBots(const sigset_t& signals);

  TMovarix* FMovarix = nullptr;
  std::unique_ptr<TSwitchArgument> FAllowMultipleInstance;
  std::unique_ptr<TTextArgument> FRootArgument;
  std::unique_ptr<TSwitchArgument> FStartAllArgument;
  std::unique_ptr<TTimeArgument> FIntervalArgument;
  std::unique_ptr<TTimeArgument> FStatusArgument;
  int FLockFile = -1;
  struct TShownStatus {
    uint64_t ChangeCount = ~uint64_t{0};
    std::string Text;
  };
  std::map<const TLichessBot*, TShownStatus> FLastStatus;
  uint64_t FLastChangeCount = ~uint64_t{0};
};

}  // namespace movarix
