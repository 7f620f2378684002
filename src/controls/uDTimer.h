// TDTimer: timers stepped from the application's idle time instead of system timers, and their one driver
// TDIdleTimer, which lives from the first timer to the last.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace movarix {

enum TEventStep : uint8_t { esInterval, esIntervalInSeconds, esFrequency, esCPU };

class TDTimer {
 public:
  TDTimer();
  ~TDTimer();
  TDTimer(const TDTimer&) = delete;
  TDTimer& operator=(const TDTimer&) = delete;

  static constexpr int64_t Tolerance = 20;  // milliseconds

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  // Milliseconds between events, at least 1.
  int64_t Interval() const { return FInterval; }
  void SetInterval(int64_t milliseconds) { FInterval = std::max<int64_t>(1, milliseconds); }
  double IntervalInSeconds() const { return FInterval / 1000.0; }
  void SetIntervalInSeconds(double seconds) { SetInterval(static_cast<int64_t>(seconds * 1000 + 0.5)); }
  TEventStep EventStep = esInterval;
  bool ActiveOnly = false;
  std::function<void()> OnTimer;
  std::function<void()> OnActivate;
  std::function<void()> OnDeactivate;

  uint64_t TimerCount() const { return FTimerCount; }
  uint64_t LagCount() const { return FLagCount; }
  double FrameRate() const { return FFrameRate; }
  // One idle step at the time now (milliseconds of the main timer): fires when due, counting missed
  // intervals as lags; returns the milliseconds until the next event, or -1 when not running.
  int64_t Step(int64_t now);
  void Activate(bool active);

 private:
  bool FEnabled = true;
  bool FSuspended = false;
  int64_t FInterval = 1000;
  int64_t FLast = -1;
  uint64_t FTimerCount = 0;
  uint64_t FLagCount = 0;
  double FFrameRate = 0;
};

// Steps every timer from the event loop's idle time; created with the first timer, freed with the last.
class TDIdleTimer {
 public:
  static TDIdleTimer* Instance();
  void Register(TDTimer* timer);
  void Unregister(TDTimer* timer);
  // Steps all timers now and schedules the next idle call.
  void Idle();

 private:
  TDIdleTimer();
  std::vector<TDTimer*> FTimers;
  QTimer FIdle;
  QMetaObject::Connection FActivation;
  bool FInIdle = false;
  bool FFreeAfterIdle = false;
};

// The main timer in milliseconds.
int64_t IdleClockMs();

}  // namespace movarix
