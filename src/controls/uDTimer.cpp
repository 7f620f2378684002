/*
 * TDTimer objects are stepped from one shared TDIdleTimer instead of each owning a system timer.
 * Each timer registers itself on construction. The driver's zero-length single-shot QTimer calls
 * Idle, which steps every registered timer with the main timer's milliseconds and restarts after
 * half the shortest wait. Application state changes suspend or resume ActiveOnly timers. The
 * driver deletes itself with the last timer, and when that happens inside Idle it waits until the
 * steps are done.
 */
#include "controls/uDTimer.h"

#include <QGuiApplication>
#include <algorithm>

#include "log/uMessages.h"
#include "util/uMainTimer.h"

namespace movarix {

namespace {

std::unique_ptr<TDIdleTimer>& IdleTimerInstance() {
  static std::unique_ptr<TDIdleTimer> instance;
  return instance;
}

}  // namespace

int64_t IdleClockMs() {
  return MainTimer.Value().ToMillisecondsInt();
}

TDTimer::TDTimer() {
  TDIdleTimer::Instance()->Register(this);
}

TDTimer::~TDTimer() {
  // This reads the instance directly rather than through Instance(), so a timer destroyed after
  // the driver is gone does not create a new one.
  if (TDIdleTimer* idle = IdleTimerInstance().get()) idle->Unregister(this);
}

void TDTimer::SetEnabled(bool enabled) {
  FEnabled = enabled;
  // Re-enabling restarts the schedule from the next step.
  FLast = -1;
}

void TDTimer::Activate(bool active) {
  if (!ActiveOnly) return;
  FSuspended = !active;
  if (active && OnActivate) OnActivate();
  if (!active && OnDeactivate) OnDeactivate();
}

int64_t TDTimer::Step(int64_t now) {
  if (!FEnabled || FSuspended) return -1;
  // The first step only sets the starting point and returns the full interval, unless the interval
  // is at most Tolerance.
  if (FLast < 0) FLast = now;
  const int64_t elapsed = now - FLast;
  // An event may fire up to Tolerance early: with interval 1000 it fires once 980 ms have elapsed.
  if (elapsed + Tolerance < FInterval) return FInterval - elapsed;
  // Advance by the whole intervals that passed so that the schedule does not drift.
  const int64_t passed = std::max<int64_t>(1, (elapsed + Tolerance) / FInterval);
  FLagCount += static_cast<uint64_t>(passed - 1);
  FLast += passed * FInterval;
  ++FTimerCount;
  FFrameRate = elapsed > 0 ? 1000.0 / (double(elapsed) / passed) : 0;
  try {
    if (OnTimer) OnTimer();
  } catch (...) {
    ReportCurrentException();
  }
  return std::max<int64_t>(0, FLast + FInterval - now);
}

TDIdleTimer* TDIdleTimer::Instance() {
  auto& instance = IdleTimerInstance();
  if (!instance) instance.reset(new TDIdleTimer());
  return instance.get();
}

TDIdleTimer::TDIdleTimer() {
  FIdle.setSingleShot(true);
  QObject::connect(&FIdle, &QTimer::timeout, [this] { Idle(); });
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    FActivation =
        QObject::connect(app, &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState s) {
          for (TDTimer* t : FTimers)
            t->Activate(s == Qt::ApplicationActive);
        });
}

void TDIdleTimer::Register(TDTimer* timer) {
  FTimers.push_back(timer);
  if (!FIdle.isActive()) FIdle.start(0);
}

void TDIdleTimer::Unregister(TDTimer* timer) {
  std::erase(FTimers, timer);
  if (!FTimers.empty()) return;
  if (FInIdle) {
    FFreeAfterIdle = true;
    return;
  }
  QObject::disconnect(FActivation);
  IdleTimerInstance().reset();
}

void TDIdleTimer::Idle() {
  const int64_t now = IdleClockMs();
  int64_t shortest = -1;
  FInIdle = true;
  // A copy is iterated because OnTimer may register or unregister timers.
  for (TDTimer* t : std::vector<TDTimer*>(FTimers)) {
    if (std::find(FTimers.begin(), FTimers.end(), t) == FTimers.end()) continue;  // freed by an earlier event
    const int64_t next = t->Step(now);
    if (next >= 0 && (shortest < 0 || next < shortest)) shortest = next;
  }
  FInIdle = false;
  if (FFreeAfterIdle && FTimers.empty()) {
    QObject::disconnect(FActivation);
    IdleTimerInstance().reset();
    return;
  }
  if (shortest < 0) return;  // no timer runs: wait for the next message
  const int64_t half = shortest / 2;
  // The wait is half the shortest one, capped at 40 ms, or 0 when that half is 1 ms or less.
  FIdle.start(static_cast<int>(half > 1 ? std::min<int64_t>(half, 40) : 0));
}

}  // namespace movarix
