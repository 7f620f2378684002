// Waits for the end of many processes at once on one named thread, and runs there what follows each
// wait, so that the stops of many children go on together without a thread apiece. The thread runs while
// something is waited for or to be done; when none can be had, the caller's thread does the work.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "process/uProcessTree.h"

namespace movarix {

class TProcessWaits {
 public:
  // Called once: true when every process waited for has ended, false when the time was up or the wait was
  // cut.
  using TThen = std::function<void(bool ended)>;

  // An empty thread name makes every wait and job run on the caller's thread.
  explicit TProcessWaits(std::string threadName);
  // Waits for every wait and job, then joins the thread.
  ~TProcessWaits();
  TProcessWaits(const TProcessWaits&) = delete;
  TProcessWaits& operator=(const TProcessWaits&) = delete;

  // Waits up to timeoutMs for the processes to end and then calls then on the waits' thread. processes are
  // pidfds that stay open until then is called; without any, ended (when given) is asked every 40 ms
  // instead. A wait ends early, not ended, when its cut flag is set and Cut is called.
  void WhenEnded(std::vector<int> processes, int64_t timeoutMs, const std::atomic<bool>* cut, TThen then,
                 std::function<bool()> ended = {});
  // Runs job on the waits' thread.
  void Run(std::function<void()> job);
  // Ends the processes that still have their identity: firstSignal to each, SIGKILL after graceMs to what
  // still runs, a second at most for that, then reaps those that are children of this process; then next.
  void EndProcesses(const std::vector<TProcessIdentity>& processes, int graceMs, int firstSignal,
                    std::function<void()> next);
  // Makes the waits whose cut flag is set end now.
  void Cut();
  // The waits and jobs not yet done.
  size_t Pending() const;
  // Waits until nothing is pending.
  void WaitAll();
  // The process table, read after the processes whose waits end now had ended: on the waits' thread it is
  // read at most once for the waits that end together; elsewhere it is read anew.
  const TProcessTable& Table();
  bool OnWaitsThread() const { return std::this_thread::get_id() == FThreadId.load(); }

 private:
  struct TWait {
    std::vector<int> Processes;
    std::vector<bool> Ended;
    int64_t Deadline;  // monotonic milliseconds
    const std::atomic<bool>* Cut;
    TThen Then;
    std::function<bool()> EndedProbe;
  };
  // Starts the thread unless it runs; false when none can be had. The caller holds FLock.
  bool EnsureThreadLocked();
  void Loop();
  // Looks at a wait after a poll: true when it is over, with its result in ended.
  static bool Over(TWait& wait, int64_t now, bool& ended);
  // A wait on the caller's thread.
  static bool WaitHere(TWait& wait);
  void Done();
  void WakeUp();

  const std::string FThreadName;
  mutable std::mutex FLock;  // guards the fields below
  std::condition_variable FIdle;
  std::list<TWait> FWaits;
  std::deque<std::function<void()>> FJobs;
  size_t FPending = 0;
  bool FRunning = false;  // the thread runs its loop
  std::thread FThread;
  std::atomic<std::thread::id> FThreadId;
  int FWakeUp = -1;
  TProcessTable FTable;  // on the waits' thread only
  bool FTableFresh = false;
};

}  // namespace movarix
