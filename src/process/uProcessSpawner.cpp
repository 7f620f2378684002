/*
 * Runs caller-supplied jobs on one thread that the constructor starts and the destructor joins.
 * Run gives the loop a pointer to its job under FMutex, blocks until the loop clears FBusy, then
 * rethrows any exception the job raised.
 */
#include "process/uProcessSpawner.h"

#include <pthread.h>

namespace movarix {

TProcessSpawner::TProcessSpawner(int parentDeathSignal) : FParentDeathSignal(parentDeathSignal) {
  FThread = std::thread([this] { Loop(); });
}

TProcessSpawner::~TProcessSpawner() {
  {
    std::lock_guard lock(FMutex);
    FTerminated = true;
  }
  FWake.notify_all();
  FThread.join();
}

void TProcessSpawner::Run(const std::function<void()>& job) {
  // A job that calls Run from the spawner thread would wait on itself forever, so it runs inline
  // here.
  if (OnSpawnerThread()) {
    job();
    return;
  }
  std::lock_guard run(FRunMutex);
  std::unique_lock lock(FMutex);
  FJob = &job;
  FBusy = true;
  FError = nullptr;
  FWake.notify_all();
  FDone.wait(lock, [this] { return !FBusy; });
  if (FError) std::rethrow_exception(FError);
}

void TProcessSpawner::Loop() {
  pthread_setname_np(pthread_self(), "ProcessSpawner");
  std::unique_lock lock(FMutex);
  for (;;) {
    FWake.wait(lock, [this] { return FTerminated || FJob; });
    if (!FJob) return;
    const std::function<void()>* job = FJob;
    FJob = nullptr;
    lock.unlock();
    std::exception_ptr error;
    try {
      (*job)();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    FError = error;
    FBusy = false;
    FDone.notify_all();
  }
}

}  // namespace movarix
