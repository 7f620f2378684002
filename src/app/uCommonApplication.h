// The application object: the initialization sequence that creates the shared services (main log, settings
// files, statistics, dictionary, arguments, modules), the program's main work, and the finalization that
// frees them in reverse order and restarts the program when asked.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "util/uMainTimer.h"

namespace movarix {

class TApplicationModuleManager;
class TApplicationStatistics;
class TArguments;
class TDIniFile;
class TDictionary;
class TSwitchArgument;

// The process exit code: 1 from the application object's creation until its main work returned normally.
int32_t ApplicationExitCode();
void SetApplicationExitCode(int32_t value);

class TCommonApplication {
 public:
  TCommonApplication();
  TCommonApplication(const TCommonApplication&) = delete;
  TCommonApplication& operator=(const TCommonApplication&) = delete;
  virtual ~TCommonApplication();

  // Runs the initialization sequence; a failure is reported as a fatal error and leaves Initialized false.
  // (The construction of the object and this call together are the application's creation.)
  void Create();
  // Runs the finalization (reporting its failures) and then the restart when asked; called once before the
  // object is freed (ApplicationPtr does it).
  virtual void Destroy();

  // Does the main work when initialized; the exit code becomes 0 when it returned normally. When only the
  // version was asked for (VersionOnly), the exit code becomes 0 without the main work.
  void Run();
  // Parses the process command line again and runs the main work; exceptions reach the caller.
  void RunWithException();
  virtual void Terminate() { FTerminated = true; }

  TArguments* Arguments() const { return FArguments.get(); }
  TApplicationModuleManager* ModuleManager() const { return FModuleManager.get(); }
  TApplicationStatistics* Statistics() const { return FStatistics.get(); }
  bool RestartAfterClose() const { return FRestartAfterClose; }
  void SetRestartAfterClose(bool value) { FRestartAfterClose = value; }
  bool Initialized() const { return FInitialized; }
  // True when the command line asked for the program's version, which parsing has shown: the program does
  // nothing else.
  bool VersionOnly() const;
  bool Terminated() const { return FTerminated; }
  TTimeSpan InitializationSequenceTime() const { return FInitializationSequenceTime; }

 protected:
  virtual void InitializeLog();
  virtual void InitializeMainIni();
  virtual void InitializeLocalMainIni();
  virtual void InitializeStatistics();
  virtual void InitializeDictionary();
  virtual void InitializeArguments();
  virtual void InitializeModules();
  virtual void AddArguments() {}
  virtual void AddModules() {}
  virtual void Initialize();
  // Frees the shared services; every step tolerates a service that was never created.
  virtual void Finalize();
  virtual void DoRun() = 0;
  // Releases what keeps another start of the program out; called by the finalization once the settings
  // and the main log are written, before the restart.
  virtual void ReleaseInstance() {}
  // The program and parameters that a restart after close starts: this process's own command line.
  virtual std::pair<std::string, std::string> RestartCommand() const;

 private:
  void StartAgain();

  std::unique_ptr<TArguments> FArguments;
  std::unique_ptr<TApplicationModuleManager> FModuleManager;
  bool FRestartAfterClose = false;
  bool FInitialized = false;
  bool FTerminated = false;
  bool FDestroyed = false;
  std::unique_ptr<TApplicationStatistics> FStatistics;
  TTimeSpan FInitializationSequenceTime;
  std::unique_ptr<TDIniFile> FMainIni;
  std::unique_ptr<TDIniFile> FLocalMainIni;
  std::unique_ptr<TDictionary> FDictionary;
};

// The one application object, or nullptr.
TCommonApplication* CommonApplication();

// Adds the "minimized" switch, for programs with a window to minimize.
class TUIApplication : public TCommonApplication {
 public:
  TUIApplication();
  ~TUIApplication() override;
  bool Minimized() const;

 protected:
  void AddArguments() override;
  void Finalize() override;
  std::unique_ptr<TSwitchArgument> FMinimizedArgument;
};

// Owns an application object: Destroy runs before the object is freed.
struct TApplicationDeleter {
  void operator()(TCommonApplication* application) const {
    application->Destroy();
    delete application;
  }
};
template <class T>
using ApplicationPtr = std::unique_ptr<T, TApplicationDeleter>;

// Creates the application object and runs its initialization sequence.
template <class T, class... Args>
ApplicationPtr<T> CreateApplication(Args&&... args) {
  ApplicationPtr<T> application(new T(std::forward<Args>(args)...));
  application->Create();
  return application;
}

}  // namespace movarix
