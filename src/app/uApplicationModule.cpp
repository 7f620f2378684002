/*
 * Loads and unloads start-up modules. A plain module times DoLoad, and on a failure undoes it
 * through the unload work and rethrows; unload errors are logged, never raised. A delayed module's
 * Load only starts a worker thread, which sleeps the module's delay and then calls DoLoad through
 * CallOnLoad, logging any failure. The manager loads its modules in insertion order, skips
 * disabled ones and totals their load and unload times.
 */
#include "app/uApplicationModule.h"

#include "log/uFileLogger.h"
#include "log/uLogger.h"
#include "util/uExceptions.h"

namespace movarix {

namespace {

// Failures are logged only when a main log exists; otherwise they are dropped.
void LogToMainLog(const std::exception& e) {
  if (TLog* log = MainLog()) log->LogException(e);
}

}  // namespace

// --- TApplicationModule

void TApplicationModule::Load() {
  // The stopwatch starts before DoLoad, so a failed load still adds its elapsed time to the
  // manager's total.
  FLoadTime = Now();
  FStopwatchLoad.Start();
  try {
    DoLoad();
    FLoaded = true;
    FLastLoadSuccess = true;
  } catch (const Exception&) {
    FLastLoadSuccess = false;
    FStopwatchLoad.Stop();
    UnloadWork();
    throw;
  }
  FStopwatchLoad.Stop();
}

void TApplicationModule::Unload() {
  // DoUnload runs only after a successful Load; clearing FLoaded first makes a second call do
  // nothing.
  if (!FLoaded) return;
  FLoaded = false;
  UnloadWork();
}

void TApplicationModule::UnloadWork() {
  FStopwatchUnload.Start();
  try {
    DoUnload();
    FLastUnloadSuccess = true;
  } catch (const Exception& e) {
    FLastUnloadSuccess = false;
    LogToMainLog(e);
  }
  FStopwatchUnload.Stop();
}

// --- TApplicationModuleThread

TApplicationModuleThread::TApplicationModuleThread(TDelayedApplicationModule& module)
    : TQoThread("AppModule"), FModule(module) {}

// Waiting here keeps Execute from calling into a module that no longer exists.
TApplicationModuleThread::~TApplicationModuleThread() {
  TerminateAndWaitFor();
}

void TApplicationModuleThread::Terminate() {
  TQoThread::Terminate();
  FDelay.store(TTimeSpan());
}

void TApplicationModuleThread::Execute() {
  FDelay.store(FModule.DelayTime());
  // Terminated is checked before and after the sleep, so a stop during the wait skips the load.
  if (Terminated()) return;
  SleepFor(FDelay);
  if (Terminated()) return;
  try {
    FModule.CallOnLoad();
  } catch (const Exception& e) {
    LogToMainLog(e);
  }
}

// --- TDelayedApplicationModule

TDelayedApplicationModule::TDelayedApplicationModule() = default;

TDelayedApplicationModule::~TDelayedApplicationModule() {
  // Resetting first stops and joins the thread while the module's members still exist.
  FThread.reset();
}

void TDelayedApplicationModule::Load() {
  if (FThread) return;
  FThread = std::make_unique<TApplicationModuleThread>(*this);
  FThread->Start();
}

void TDelayedApplicationModule::Unload() {
  if (FThread) {
    // A load that is already running finishes before the base unload runs.
    FThread->TerminateAndWaitFor();
    FThread.reset();
  }
  TApplicationModule::Unload();
}

// --- TApplicationModuleManager

TApplicationModuleManager::~TApplicationModuleManager() {
  UnloadModules();
}

TApplicationModule& TApplicationModuleManager::Add(std::unique_ptr<TApplicationModule> module) {
  FItems.push_back(std::move(module));
  return *FItems.back();
}

void TApplicationModuleManager::LoadModules() {
  FAreAllLoaded = true;
  // the load times are summed whether or not a required module failed
  struct SumLoadTimes {
    TApplicationModuleManager& Manager;
    // The total is rebuilt at each call, so calling LoadModules twice does not double it.
    ~SumLoadTimes() {
      Manager.FLoadTime = TTimeSpan();
      for (const auto& module : Manager.FItems)
        Manager.FLoadTime += module->LoadElapedTime();
    }
  } sum{*this};
  for (const auto& module : FItems) {
    if (module->StartupType() == stDisabled) continue;
    try {
      module->Load();
    } catch (...) {
      // An optional module's failure is recorded and loading goes on; a required one leaves every
      // later module unloaded.
      FAreAllLoaded = false;
      if (module->StartupType() == stRequired) throw;
    }
  }
}

void TApplicationModuleManager::UnloadModules() {
  FUnloadTime = TTimeSpan();
  FAreAllUnloaded = true;
  for (const auto& module : FItems) {
    module->Unload();
    FUnloadTime += module->UnloadElapedTime();
    if (!module->LastUnloadSuccess()) FAreAllUnloaded = false;
  }
}

}  // namespace movarix
