// The thread timer: runs its event on its own worker thread at the points of a fixed grid (start time plus
// multiples of the interval) and measures how long it worked and how long it slept.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "process/uChangeCounter.h"
#include "process/uQoThread.h"
#include "util/uMainTimer.h"

namespace movarix {

class TQoThreadTimer;
using TThreadTimerEvent = std::function<void(TQoThreadTimer& sender)>;

class TQoThreadTimer : public TQoThread {
 public:
  TQoThreadTimer();
  // Terminates and waits: a tick under way finishes first, a sleep ends at once.
  ~TQoThreadTimer() override;

  bool Enabled() const { return FEnabled.load(std::memory_order_acquire); }
  // True when it was false: a new grid from now, and the thread runs (started on the first call).
  void SetEnabled(bool value);
  TTimeSpan Interval() const { return FInterval.load(std::memory_order_acquire); }
  // A sleep under way that is longer than the new interval is cut to it, so that a shorter interval
  // applies from the next tick.
  void SetInterval(TTimeSpan value);
  void SetOnTimer(TThreadTimerEvent value);
  uint64_t StartTime() const { return FStartTime.load(std::memory_order_acquire); }
  TTimeSpan WorkingTime() const;
  TTimeSpan IdleTime() const;
  // Now minus StartTime.
  TTimeSpan ElapsedTime();

  // Also cuts a sleep under way short.
  void Terminate() override;

 protected:
  // Calls OnTimer with this timer as sender when it is set.
  virtual void DoTimer();
  void Execute() override;

 private:
  void TimerLoop();
  // Sleeps FSleepTime; a cut of it (Terminate, a shorter interval) wakes the thread at once.
  void SleepToNextTick();

  std::atomic<bool> FEnabled{false};
  std::atomic<TTimeSpan> FInterval;
  std::mutex FEventMutex;
  TThreadTimerEvent FOnTimer;
  mutable std::mutex FStopwatchMutex;
  TStopwatch FWorkingStopwatch;
  TStopwatch FIdleStopwatch;
  std::atomic<TTimeSpan> FSleepTime;
  // Readable once the sleep was cut: the sleep waits for it without a lock.
  TChangeCounter FSleepCut;
  std::atomic<uint64_t> FStartTime{0};
  std::atomic<TTimeSpan> FElapsedTime;
};

}  // namespace movarix
