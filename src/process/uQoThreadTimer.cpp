/*
 * Drives the timer thread. TimerLoop calls the event while enabled, suspends while disabled, and
 * then sleeps to the next point of the grid measured from FStartTime. SleepToNextTick sleeps in
 * ppoll on FSleepCut's handle, so SetInterval and Terminate can shorten a sleep without a lock.
 * The two stopwatches, under FStopwatchMutex, add up the time spent in the event and the time
 * spent asleep.
 */
#include "process/uQoThreadTimer.h"

#include <poll.h>

#include <chrono>
#include <cmath>

#include "log/uMessages.h"

namespace movarix {

namespace {
uint64_t Now() {
  return static_cast<uint64_t>(MainTimer.Value().Ticks);
}
}  // namespace

TQoThreadTimer::TQoThreadTimer()
    : TQoThread("TQoThreadTimer"), FInterval(TTimeSpan::FromSeconds(int64_t{1})) {}

TQoThreadTimer::~TQoThreadTimer() {
  TerminateAndWaitFor();
}

void TQoThreadTimer::SetEnabled(bool value) {
  {
    auto lock = LockState();
    if (value == Enabled()) return;
    // The start is reset under the state lock, so the grid restarts from the moment of enabling.
    if (value) FStartTime.store(Now(), std::memory_order_release);
    FEnabled.store(value, std::memory_order_release);
  }
  if (!value) return;
  // Wake reaches a thread suspended while disabled; Start covers the first call.
  Wake();
  Start();
}

void TQoThreadTimer::SetInterval(TTimeSpan value) {
  FInterval.store(value, std::memory_order_release);
  TTimeSpan sleep = FSleepTime.load(std::memory_order_acquire);
  // Lowers the sleep only: sleeping 900 ticks with a new interval of 500 stores 500; a new
  // interval of 2000 leaves 900.
  while (sleep.Ticks > value.Ticks && !FSleepTime.compare_exchange_weak(sleep, value)) {
  }
  FSleepCut.Add();
}

void TQoThreadTimer::SetOnTimer(TThreadTimerEvent value) {
  std::lock_guard lock(FEventMutex);
  FOnTimer = std::move(value);
}

TTimeSpan TQoThreadTimer::WorkingTime() const {
  std::lock_guard lock(FStopwatchMutex);
  return FWorkingStopwatch.Elapsed();
}

TTimeSpan TQoThreadTimer::IdleTime() const {
  std::lock_guard lock(FStopwatchMutex);
  return FIdleStopwatch.Elapsed();
}

TTimeSpan TQoThreadTimer::ElapsedTime() {
  const TTimeSpan elapsed(static_cast<int64_t>(MainTimer.IntervalFrom(StartTime())));
  FElapsedTime.store(elapsed, std::memory_order_release);
  return elapsed;
}

void TQoThreadTimer::Terminate() {
  TQoThread::Terminate();
  // A zero sleep makes the remaining time not positive, so SleepToNextTick returns at its next
  // look.
  FSleepTime.store(TTimeSpan(), std::memory_order_release);
  FSleepCut.Add();
}

void TQoThreadTimer::SleepToNextTick() {
  const TTimeSpan start = MainTimer.Value();
  const double frequency = static_cast<double>(MainTimer.Frequency());
  pollfd cut{FSleepCut.WakeUpHandle(), POLLIN, 0};
  for (;;) {
    // Measured from the start of this sleep, so a cut to less than has already passed ends it at
    // once.
    const TTimeSpan remaining = FSleepTime.load(std::memory_order_acquire) - MainTimer.IntervalFrom(start);
    if (remaining.Ticks <= 0 || Terminated()) return;
    // Rounded up: at 10,000,000 ticks a second, 15 ticks become 1500 ns.
    const auto nanoseconds = static_cast<int64_t>(std::ceil(remaining.Ticks * 1e9 / frequency));
    const timespec time{static_cast<time_t>(nanoseconds / 1'000'000'000), nanoseconds % 1'000'000'000};
    // One system call sleeps, and a cut (a shorter interval, Terminate) ends it: the sleep is looked at
    // again after the cut is taken.
    if (ppoll(&cut, 1, &time, nullptr) > 0) FSleepCut.TakeWakeUp();
  }
}

void TQoThreadTimer::DoTimer() {
  TThreadTimerEvent event;
  {
    std::lock_guard lock(FEventMutex);
    // A copy, so SetOnTimer during a tick does not replace the function being called.
    event = FOnTimer;
  }
  if (event) event(*this);
}

void TQoThreadTimer::Execute() {
  try {
    TimerLoop();
  } catch (const std::exception& e) {
    ReportException(e);
  }
}

void TQoThreadTimer::TimerLoop() {
  FStartTime.store(Now(), std::memory_order_release);
  while (!Terminated()) {
    if (Enabled()) {
      {
        std::lock_guard lock(FStopwatchMutex);
        FWorkingStopwatch.Start();
      }
      try {
        DoTimer();
      } catch (...) {
        // The stopwatch is stopped before the exception goes on to Execute, which reports it and
        // ends the thread.
        std::lock_guard lock(FStopwatchMutex);
        FWorkingStopwatch.Stop();
        throw;
      }
      {
        std::lock_guard lock(FStopwatchMutex);
        FWorkingStopwatch.Stop();
      }
    } else {
      // After enabling, the start was reset, so the computed sleep is about one interval and the
      // first event comes then, not at once.
      SuspendUntil([this] { return Enabled(); });
    }
    if (Terminated()) break;
    const uint64_t interval = static_cast<uint64_t>(Interval().Ticks);
    const uint64_t elapsed = static_cast<uint64_t>(ElapsedTime().Ticks);
    // Example: interval 1000 and elapsed 2350 give a sleep of 650, waking at 3000; a late tick
    // skips missed points instead of catching up. Interval 0 never sleeps.
    const uint64_t sleep = interval == 0 ? 0 : interval - elapsed % interval;
    FSleepTime.store(TTimeSpan(static_cast<int64_t>(sleep)), std::memory_order_release);
    // Terminate may have cut the sleep before it was stored.
    if (Terminated()) break;
    {
      std::lock_guard lock(FStopwatchMutex);
      FIdleStopwatch.Start();
    }
    SleepToNextTick();
    {
      std::lock_guard lock(FStopwatchMutex);
      FIdleStopwatch.Stop();
    }
  }
}

}  // namespace movarix
