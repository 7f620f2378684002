// Application modules: optional start-up work loaded once after the shared services exist and unloaded
// before they go; a delayed module does its work on a worker thread after a delay.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "process/uQoThread.h"
#include "util/uDateTime.h"
#include "util/uMainTimer.h"

namespace movarix {

// How a module is treated at load (named apart from the process start-up type of uExternalApplication).
enum TModuleStartupType : uint8_t { stRequired, stOptional, stDisabled };

class TApplicationModule {
 public:
  TApplicationModule() = default;
  TApplicationModule(const TApplicationModule&) = delete;
  TApplicationModule& operator=(const TApplicationModule&) = delete;
  virtual ~TApplicationModule() = default;

  TModuleStartupType StartupType() const { return FStartupType; }
  void SetStartupType(TModuleStartupType value) { FStartupType = value; }
  TDateTime LoadTime() const { return FLoadTime; }
  bool LastLoadSuccess() const { return FLastLoadSuccess; }
  bool LastUnloadSuccess() const { return FLastUnloadSuccess; }
  bool Loaded() const { return FLoaded; }
  TTimeSpan LoadElapedTime() const { return FStopwatchLoad.Elapsed(); }
  TTimeSpan UnloadElapedTime() const { return FStopwatchUnload.Elapsed(); }

  // Runs DoLoad; a failure is cleaned up by the unload work and raised again.
  virtual void Load();
  virtual void Unload();

 protected:
  virtual void DoLoad() = 0;
  virtual void DoUnload() = 0;

 private:
  // Runs DoUnload; its failure is logged and recorded, never raised.
  void UnloadWork();

  TModuleStartupType FStartupType = stRequired;
  TDateTime FLoadTime = 0;
  bool FLastLoadSuccess = false;
  bool FLastUnloadSuccess = false;
  TStopwatch FStopwatchLoad;
  TStopwatch FStopwatchUnload;
  bool FLoaded = false;
};

class TDelayedApplicationModule;

// Waits for the module's delay, then runs its load work once.
class TApplicationModuleThread : public TQoThread {
 public:
  explicit TApplicationModuleThread(TDelayedApplicationModule& module);
  ~TApplicationModuleThread() override;
  void Terminate() override;

 protected:
  void Execute() override;

 private:
  TDelayedApplicationModule& FModule;
  std::atomic<TTimeSpan> FDelay;
};

class TDelayedApplicationModule : public TApplicationModule {
 public:
  TDelayedApplicationModule();
  ~TDelayedApplicationModule() override;

  TTimeSpan DelayTime() const { return FDelayTime; }
  void SetDelayTime(TTimeSpan value) { FDelayTime = value; }
  // Starts the worker thread and returns at once.
  void Load() override;
  // Stops and frees the worker thread; the load work never runs when its delay has not passed yet.
  void Unload() override;
  void CallOnLoad() { DoLoad(); }

 private:
  std::unique_ptr<TApplicationModuleThread> FThread;
  TTimeSpan FDelayTime = TTimeSpan::FromSeconds(int64_t{10});
};

// The application's modules in order; it owns them.
class TApplicationModuleManager {
 public:
  TApplicationModuleManager() = default;
  TApplicationModuleManager(const TApplicationModuleManager&) = delete;
  TApplicationModuleManager& operator=(const TApplicationModuleManager&) = delete;
  ~TApplicationModuleManager();

  TApplicationModule& Add(std::unique_ptr<TApplicationModule> module);
  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TApplicationModule& Items(int32_t index) const { return *FItems[static_cast<size_t>(index)]; }

  // Loads every module that is not disabled; a failing required module stops the loading and is raised.
  void LoadModules();
  void UnloadModules();

  bool AreAllLoaded() const { return FAreAllLoaded; }
  bool AreAllUnloaded() const { return FAreAllUnloaded; }
  TTimeSpan LoadTime() const { return FLoadTime; }
  TTimeSpan UnloadTime() const { return FUnloadTime; }

 private:
  std::vector<std::unique_ptr<TApplicationModule>> FItems;
  bool FAreAllLoaded = false;
  bool FAreAllUnloaded = false;
  TTimeSpan FLoadTime;
  TTimeSpan FUnloadTime;
};

}  // namespace movarix
