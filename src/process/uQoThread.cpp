/*
 * Runs the worker-thread base: Start creates the std::thread once, and Run names it, calls Execute
 * and marks it finished. Terminate sets the flag under FMutex and then calls Start, so a thread
 * never started still runs Execute, which can see Terminated. WaitFor joins under FJoinMutex and
 * returns ReturnValue.
 */
#include "process/uQoThread.h"

#include <pthread.h>

#include "log/uMessages.h"

namespace movarix {

namespace {
constexpr size_t MaxSystemThreadName = 15;
}

TQoThread::TQoThread(std::string name) : FName(std::move(name)) {}

TQoThread::~TQoThread() {
  TerminateAndWaitFor();
}

void TQoThread::Start() {
  std::lock_guard join(FJoinMutex);
  // A second Start returns here; FJoinMutex keeps a concurrent WaitFor from joining while FThread
  // is assigned.
  if (FStarted.exchange(true, std::memory_order_acq_rel)) return;
  FThread = std::thread([this] { Run(); });
  std::lock_guard name(FNameMutex);
  FNativeHandle = FThread.native_handle();
  FHasNativeHandle = true;
}

std::string TQoThread::Name() const {
  std::lock_guard name(FNameMutex);
  return FName;
}

void TQoThread::SetName(const std::string& value) {
  std::lock_guard name(FNameMutex);
  if (value == FName) return;
  FName = value;
  // Once the thread has finished, the name is only stored.
  if (FHasNativeHandle && !Finished()) ApplyName();
}

void TQoThread::ApplyName() {
  pthread_setname_np(FNativeHandle, FName.substr(0, MaxSystemThreadName).c_str());
}

void TQoThread::Terminate() {
  {
    std::lock_guard lock(FMutex);
    // Stored under FMutex so a SuspendUntil that tested its predicate but is not yet asleep cannot
    // miss it.
    FTerminated.store(true, std::memory_order_release);
  }
  FWake.notify_all();
  Start();
}

void TQoThread::Wake() {
  { std::lock_guard lock(FMutex); }
  FWake.notify_all();
}

uint32_t TQoThread::WaitFor() {
  std::lock_guard join(FJoinMutex);
  if (FThread.joinable()) FThread.join();
  return ReturnValue();
}

uint32_t TQoThread::TerminateAndWaitFor() {
  Terminate();
  return WaitFor();
}

void TQoThread::Run() {
  {
    std::lock_guard name(FNameMutex);
    pthread_setname_np(pthread_self(), FName.substr(0, MaxSystemThreadName).c_str());
  }
  try {
    Execute();
  } catch (...) {
    ReportCurrentException();
  }
  // Set after Execute even when it threw.
  FFinished.store(true, std::memory_order_release);
}

}  // namespace movarix
