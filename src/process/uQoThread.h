// The worker-thread base: a named thread object that is created suspended, started by its creator, can be
// told to terminate (also while suspended) and can be waited for.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace movarix {

class TQoThread {
 public:
  // Created suspended: the thread runs only after Start.
  explicit TQoThread(std::string name = "TQoThread");
  // Terminates and joins the thread. A descendant whose Execute uses its own members must call
  // TerminateAndWaitFor in its own destructor, before those members go.
  virtual ~TQoThread();
  TQoThread(const TQoThread&) = delete;
  TQoThread& operator=(const TQoThread&) = delete;

  // Starts the suspended thread; does nothing when it was started before.
  void Start();

  std::string Name() const;
  // Gives the running thread the name (the system keeps its first 15 characters).
  void SetName(const std::string& value);

  // Sets Terminated and wakes the thread; a thread never started runs on and ends.
  virtual void Terminate();
  // Waits without limit until the thread has ended; returns its ReturnValue.
  virtual uint32_t WaitFor();
  uint32_t TerminateAndWaitFor();

  bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }
  bool Started() const { return FStarted.load(std::memory_order_acquire); }
  bool Finished() const { return FFinished.load(std::memory_order_acquire); }
  uint32_t ReturnValue() const { return FReturnValue.load(std::memory_order_acquire); }

 protected:
  // The thread's work; runs once on the thread. An exception that escapes it is reported.
  virtual void Execute() {}
  void SetReturnValue(uint32_t value) { FReturnValue.store(value, std::memory_order_release); }
  // Waits until woken (Terminate, Wake) or until the predicate holds, whichever comes first. The predicate
  // is evaluated under the thread's lock, so a Wake after it changed is never lost.
  template <class Predicate>
  void SuspendUntil(Predicate predicate) {
    std::unique_lock lock(FMutex);
    FWake.wait(lock, [&] { return Terminated() || predicate(); });
  }
  // The same, waiting at most the given time.
  template <class Predicate>
  void SuspendFor(std::chrono::nanoseconds time, Predicate predicate) {
    std::unique_lock lock(FMutex);
    FWake.wait_for(lock, time, [&] { return Terminated() || predicate(); });
  }
  // Wakes a thread waiting in SuspendUntil; change before calls under LockState keep the order.
  void Wake();
  std::unique_lock<std::mutex> LockState() { return std::unique_lock(FMutex); }

 private:
  void Run();
  void ApplyName();

  mutable std::mutex FNameMutex;
  std::string FName;
  pthread_t FNativeHandle{};
  bool FHasNativeHandle = false;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::mutex FJoinMutex;
  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FFinished{false};
  std::atomic<uint32_t> FReturnValue{0};
};

}  // namespace movarix
