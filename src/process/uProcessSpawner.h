// The thread that creates a supervisor's child processes. Linux sends a child its parent-death signal when
// the thread that created it ends, so children that must notice their supervisor's death are created
// by this one thread, which lives as long as the supervisor.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace movarix {

class TProcessSpawner {
 public:
  // Starts the thread ("ProcessSpawner"); raises when it cannot be created.
  explicit TProcessSpawner(int parentDeathSignal);
  // Ends and joins the thread; children it created then receive their parent-death signal.
  ~TProcessSpawner();
  TProcessSpawner(const TProcessSpawner&) = delete;
  TProcessSpawner& operator=(const TProcessSpawner&) = delete;

  // The signal each child created here receives when the supervisor ends.
  int ParentDeathSignal() const { return FParentDeathSignal; }
  // Runs job on the spawner's thread and waits for it; an exception of job is raised here.
  void Run(const std::function<void()>& job);
  // True on the spawner's own thread.
  bool OnSpawnerThread() const { return std::this_thread::get_id() == FThread.get_id(); }

 private:
  void Loop();

  const int FParentDeathSignal;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::condition_variable FDone;
  const std::function<void()>* FJob = nullptr;
  std::exception_ptr FError;
  bool FBusy = false;
  bool FTerminated = false;
  std::mutex FRunMutex;  // one job at a time
  std::thread FThread;
};

}  // namespace movarix
