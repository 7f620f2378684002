/*
 * Runs process waits and queued jobs on one thread, started when needed, that polls the pidfds of
 * every pending wait together with an eventfd used to wake it. WhenEnded and Run count each
 * request in FPending before queueing it. When EnsureThreadLocked cannot provide a thread, the
 * caller's thread does the work through WaitHere instead. The loop runs jobs first, then polls,
 * marks the pidfds that became readable, and calls the callbacks of the waits that are over
 * outside the lock. Only after those callbacks does it lower FPending and wake WaitAll. The thread
 * leaves when nothing is queued, and the next request starts a new one.
 */
#include "process/uProcessWaits.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <system_error>

#include "log/uMessages.h"

namespace movarix {

namespace {

// How often a wait without pidfds asks whether its processes have ended.
constexpr int64_t ProbeIntervalMs = 40;
// The longest wait for processes killed after their grace.
constexpr int KillWaitMs = 1000;

// CLOCK_MONOTONIC keeps deadlines still when the wall clock is set; the nanoseconds are truncated,
// so 2 s plus 999999999 ns reads as 2999.
int64_t NowMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// The time timeoutMs from now, rounded up: the wait, which compares it with NowMilliseconds, never ends
// before its time.
int64_t DeadlineIn(int64_t timeoutMs) {
  // Example: a timeout of 100 read at 1000.7 ms gives 1101, which NowMilliseconds reaches no
  // earlier than 100.3 ms later; a negative timeout counts as 0.
  return NowMilliseconds() + 1 + std::max<int64_t>(timeoutMs, 0);
}

// An exception escaping a callback would end the program on the loop thread, or skip the FPending
// decrement that follows; here it is reported instead.
void RunReported(const std::function<void()>& job) {
  try {
    job();
  } catch (...) {
    ReportCurrentException();
  }
}

}  // namespace

TProcessWaits::TProcessWaits(std::string threadName) : FThreadName(std::move(threadName)) {}

// WaitAll first, so the loop runs out of work and returns before the join; the eventfd is closed
// only after the join because the loop polls it.
TProcessWaits::~TProcessWaits() {
  WaitAll();
  if (FThread.joinable()) FThread.join();
  if (FWakeUp >= 0) close(FWakeUp);
}

// The loop clears FRunning under FLock just before it returns, so when this finds it false, the
// join below waits only for a thread that is already leaving.
bool TProcessWaits::EnsureThreadLocked() {
  if (FRunning) return true;
  if (FThreadName.empty()) return false;
  // The eventfd is made once and reused by every later thread.
  if (FWakeUp < 0) {
    FWakeUp = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FWakeUp < 0) return false;
  }
  // A thread that left its loop has nothing more to do: it ends at once.
  if (FThread.joinable()) FThread.join();
  try {
    // When creation throws, FRunning stays false and the next request tries again.
    FThread = std::thread([this] { Loop(); });
  } catch (const std::system_error&) {
    return false;  // the caller's thread does the work
  }
  // Set while FLock is held, and Loop takes FLock before running anything, so OnWaitsThread is
  // already true in the first job.
  FThreadId = FThread.get_id();
  FRunning = true;
  return true;
}

// Each write adds one to the eventfd counter; wake-ups that pile up before the loop reads are
// taken by one read.
void TProcessWaits::WakeUp() {
  if (FWakeUp < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(FWakeUp, &one, sizeof one);
}

void TProcessWaits::WhenEnded(std::vector<int> processes, int64_t timeoutMs, const std::atomic<bool>* cut,
                              TThen then, std::function<bool()> ended) {
  TWait wait{std::move(processes), {}, DeadlineIn(timeoutMs), cut, std::move(then), std::move(ended)};
  wait.Ended.assign(wait.Processes.size(), false);
  {
    std::lock_guard lock(FLock);
    // Counted before the choice of thread, so WaitAll never sees zero while this wait is still to
    // run.
    ++FPending;
    if (EnsureThreadLocked()) {
      FWaits.push_back(std::move(wait));
      WakeUp();
      return;
    }
  }
  // Without a thread the caller blocks here, and then runs on the caller's thread rather than the
  // waits' thread.
  const bool result = WaitHere(wait);
  RunReported([&] { wait.Then(result); });
  Done();
}

void TProcessWaits::Run(std::function<void()> job) {
  {
    std::lock_guard lock(FLock);
    ++FPending;
    if (EnsureThreadLocked()) {
      FJobs.push_back(std::move(job));
      WakeUp();
      return;
    }
  }
  RunReported(job);
  Done();
}

void TProcessWaits::EndProcesses(const std::vector<TProcessIdentity>& processes, int graceMs, int firstSignal,
                                 std::function<void()> next) {
  // Shared so that both stages use the same descriptors, which stay open until
  // ReapAndCloseProcesses.
  auto fds = std::make_shared<std::vector<int>>(OpenProcesses(processes));
  if (fds->empty()) {
    // Nothing still has its identity: next runs at once on the caller's thread.
    next();
    return;
  }
  SignalProcesses(*fds, firstSignal);
  // Example: with graceMs 5000 the first wait lasts up to 5 s; what still runs gets SIGKILL and up
  // to a second more. The second WhenEnded is counted before this wait is taken off FPending, so
  // WaitAll does not return between the stages.
  WhenEnded(*fds, graceMs, nullptr, [this, fds, next = std::move(next)](bool ended) {
    if (ended) {
      ReapAndCloseProcesses(*fds);
      next();
      return;
    }
    SignalProcesses(*fds, SIGKILL);
    // The result is ignored: the processes are reaped, their pidfds closed and next called either
    // way.
    WhenEnded(*fds, KillWaitMs, nullptr, [fds, next](bool) {
      ReapAndCloseProcesses(*fds);
      next();
    });
  });
}

// The caller sets the cut flag first; the loop then looks at every wait's flag in Over. Without a
// thread, WaitHere sees the flag within one 40 ms slice.
void TProcessWaits::Cut() {
  std::lock_guard lock(FLock);
  if (FRunning) WakeUp();
}

size_t TProcessWaits::Pending() const {
  std::lock_guard lock(FLock);
  return FPending;
}

void TProcessWaits::WaitAll() {
  std::unique_lock lock(FLock);
  FIdle.wait(lock, [this] { return FPending == 0; });
}

void TProcessWaits::Done() {
  std::lock_guard lock(FLock);
  if (--FPending == 0) FIdle.notify_all();
}

// FTableFresh is cleared before each job and each batch of callbacks, so the first call there
// reads /proc and later calls reuse it. On other threads the returned reference stays good until
// that thread's next call.
const TProcessTable& TProcessWaits::Table() {
  if (OnWaitsThread()) {
    if (!FTableFresh) FTable.Read();
    FTableFresh = true;
    return FTable;
  }
  thread_local TProcessTable table;
  table.Read();
  return table;
}

bool TProcessWaits::Over(TWait& wait, int64_t now, bool& ended) {
  // A wait without pidfds and without a probe never counts as ended; it lasts until its deadline
  // or a cut.
  ended = wait.Processes.empty()
              ? wait.EndedProbe && wait.EndedProbe()
              : std::all_of(wait.Ended.begin(), wait.Ended.end(), [](bool e) { return e; });
  return ended || now >= wait.Deadline || (wait.Cut && wait.Cut->load());
}

bool TProcessWaits::WaitHere(TWait& wait) {
  for (;;) {
    bool ended = false;
    if (Over(wait, NowMilliseconds(), ended)) return ended;
    std::vector<pollfd> items;
    for (size_t i = 0; i < wait.Processes.size(); ++i)
      if (!wait.Ended[i]) items.push_back({wait.Processes[i], POLLIN, 0});
    // Slices, so that a cut is noticed.
    const int64_t left = std::clamp<int64_t>(wait.Deadline - NowMilliseconds(), 0, ProbeIntervalMs);
    // A failed or interrupted poll just goes round again; with no pidfds left it only sleeps the
    // slice.
    poll(items.data(), items.size(), static_cast<int>(left));
    for (const pollfd& item : items)
      if (item.revents != 0)
        for (size_t i = 0; i < wait.Processes.size(); ++i)
          if (wait.Processes[i] == item.fd) wait.Ended[i] = true;
  }
}

void TProcessWaits::Loop() {
  // The system keeps at most 15 characters of a thread name.
  pthread_setname_np(pthread_self(), FThreadName.substr(0, 15).c_str());
  std::vector<pollfd> items;
  std::unique_lock lock(FLock);
  for (;;) {
    if (!FJobs.empty()) {
      std::function<void()> job = std::move(FJobs.front());
      FJobs.pop_front();
      lock.unlock();
      FTableFresh = false;
      RunReported(job);
      // Dropped before the lock is taken again, so what the job captured is destroyed outside it.
      job = nullptr;
      lock.lock();
      if (--FPending == 0) FIdle.notify_all();
      continue;
    }
    if (FWaits.empty()) {
      FRunning = false;  // the next request starts a thread again
      return;
    }
    // Slot 0 is always the eventfd; pidfds start at 1.
    items.assign(1, pollfd{FWakeUp, POLLIN, 0});
    int64_t deadline = FWaits.front().Deadline;
    for (const TWait& wait : FWaits) {
      deadline = std::min(deadline, wait.Deadline);
      // A probe-only wait must be looked at every 40 ms even though it has no descriptor to poll.
      if (wait.Processes.empty()) deadline = std::min(deadline, NowMilliseconds() + ProbeIntervalMs);
      for (size_t i = 0; i < wait.Processes.size(); ++i)
        if (!wait.Ended[i]) items.push_back({wait.Processes[i], POLLIN, 0});
    }
    lock.unlock();
    const int64_t left = std::max<int64_t>(deadline - NowMilliseconds(), 0);
    // Capped at a minute so the int cannot overflow; a longer deadline simply polls again.
    poll(items.data(), items.size(), static_cast<int>(std::min<int64_t>(left, 60'000)));
    if (items[0].revents != 0) {
      uint64_t wakeUps = 0;
      // Draining the counter keeps the eventfd from reading as ready at the next poll.
      [[maybe_unused]] const ssize_t got = read(FWakeUp, &wakeUps, sizeof wakeUps);
    }
    lock.lock();
    // The pidfds that became readable, by descriptor: a wait added meanwhile is looked at next time.
    std::vector<int> endedFds;
    for (size_t i = 1; i < items.size(); ++i)
      if (items[i].revents != 0) endedFds.push_back(items[i].fd);
    // Sorted for the binary search below; a pidfd shared by two waits marks both.
    std::sort(endedFds.begin(), endedFds.end());
    const int64_t now = NowMilliseconds();
    std::vector<std::pair<TThen, bool>> over;
    for (auto it = FWaits.begin(); it != FWaits.end();) {
      for (size_t i = 0; i < it->Processes.size(); ++i)
        if (std::binary_search(endedFds.begin(), endedFds.end(), it->Processes[i])) it->Ended[i] = true;
      bool ended = false;
      if (!Over(*it, now, ended)) {
        ++it;
        continue;
      }
      over.emplace_back(std::move(it->Then), ended);
      it = FWaits.erase(it);
    }
    if (over.empty()) continue;
    // Callbacks run unlocked so they can queue new waits or jobs.
    lock.unlock();
    // What follows the waits that end together shares one look at the process table.
    FTableFresh = false;
    for (auto& [then, ended] : over)
      RunReported([&] { then(ended); });
    const size_t done = over.size();
    over.clear();  // what the callbacks hold goes here, outside the lock
    lock.lock();
    // Lowered only after the callbacks ran, so WaitAll returns after them and a wait they added is
    // already counted.
    FPending -= done;
    if (FPending == 0) FIdle.notify_all();
  }
}

}  // namespace movarix
