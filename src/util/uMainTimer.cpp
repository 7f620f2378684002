/*
 * Reads the process-wide main timer and converts tick spans to and from seconds, milliseconds,
 * days and rates at the timer's current frequency. Every conversion calls MainTimer.Frequency()
 * again, so a span keeps its ticks after the measure type changes but is then read at the new
 * rate. When the frequency is 0 (mtTSC, mtNone), the To* conversions give 0. The stopwatch stores
 * raw tick values, with 0 meaning unset. The sleep loop rereads its span on each pass and measures
 * it from a start taken from Value.
 */
#include "util/uMainTimer.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "util/uFormat.h"

namespace movarix {

constinit TMainTimer MainTimer{mtPerformanceCounter};

namespace {

__extension__ typedef __int128 TInt128;

uint64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<uint64_t>(now.tv_nsec);
}

int64_t Frequency() {
  return static_cast<int64_t>(MainTimer.Frequency());
}

}  // namespace

TTimeSpan TMainTimer::Value() const {
  switch (FMeasureType) {
    case mtGetTickCount32:
      // Milliseconds are cut to 32 bits, so this reading wraps to 0 after 2^32 ms, about 49.7
      // days.
      return TTimeSpan(static_cast<uint32_t>(MonotonicNanoseconds() / 1'000'000));
    case mtGetTickCount64:
      return TTimeSpan(static_cast<int64_t>(MonotonicNanoseconds() / 1'000'000));
    case mtPerformanceCounter:
      // 1'000'000'000 / 10'000'000 = 100, so each tick is 100 ns of the monotonic clock.
      return TTimeSpan(static_cast<int64_t>(MonotonicNanoseconds() / (1'000'000'000 / PerformanceFrequency)));
    case mtTSC:
#if defined(__x86_64__) || defined(__i386__)
      // This is the raw time-stamp counter. SetMeasureType gives this type frequency 0, so its
      // spans convert to 0 seconds.
      return TTimeSpan(static_cast<int64_t>(__rdtsc()));
#else
      return TTimeSpan(static_cast<int64_t>(MonotonicNanoseconds()));
#endif
    case mtNone:
      break;
  }
  // Only mtNone, or a value outside the enumeration, reaches this point.
  throw EInvalidOpException("Measure type is not initialized.");
}

TTimeSpan TTimeSpan::FromDays(int64_t days) {
  return TTimeSpan(days * 86'400 * Frequency());
}

TTimeSpan TTimeSpan::FromWholeSeconds(int64_t seconds) {
  return TTimeSpan(seconds * Frequency());
}

TTimeSpan TTimeSpan::FromSeconds(double seconds) {
  return TTimeSpan(static_cast<int64_t>(std::llround(seconds * static_cast<double>(Frequency()))));
}

TTimeSpan TTimeSpan::FromMilliseconds(int64_t milliseconds) {
  // The 128-bit product keeps milliseconds * Frequency from overflowing before the division. At 10
  // MHz, 250 ms gives 250 * 10'000'000 / 1000 = 2'500'000 ticks.
  return TTimeSpan(static_cast<int64_t>(static_cast<TInt128>(milliseconds) * Frequency() / 1000));
}

TTimeSpan TTimeSpan::FromHz(double rate) {
  if (rate <= 0) return TTimeSpan();
  // The period is truncated to whole ticks: 60 Hz at 10 MHz gives 10'000'000 / 60 = 166'666 ticks.
  // A zero or negative rate gives an empty span.
  return TTimeSpan(static_cast<int64_t>(static_cast<double>(Frequency()) / rate));
}

double TTimeSpan::ToSeconds() const {
  if (Frequency() == 0) return 0;
  return static_cast<double>(Ticks) / static_cast<double>(Frequency());
}

int64_t TTimeSpan::ToSecondsInt() const {
  if (Frequency() == 0) return 0;
  return Ticks / Frequency();
}

double TTimeSpan::ToMilliseconds() const {
  if (Frequency() == 0) return 0;
  return static_cast<double>(Ticks) * 1000.0 / static_cast<double>(Frequency());
}

int64_t TTimeSpan::ToMillisecondsInt() const {
  if (Frequency() == 0) return 0;
  // This is widened like FromMilliseconds, so Ticks * 1000 cannot overflow. The quotient truncates
  // toward zero.
  return static_cast<int64_t>(static_cast<TInt128>(Ticks) * 1000 / Frequency());
}

int64_t TTimeSpan::ToDays() const {
  if (Frequency() == 0) return 0;
  return Ticks / (86'400 * Frequency());
}

std::string TTimeSpan::ToStringInSeconds() const {
  const int32_t digits = MainTimer.PrecisionDigits();
  return DecimalFloatText(digits, digits, erNever, ToSeconds());
}

void TStopwatch::Start() {
  const uint64_t now = static_cast<uint64_t>(MainTimer.Value().Ticks);
  // Both times set means stopped. Resuming moves the start forward by the pause: start 1000, stop
  // 1500, resume at 2000 gives start 1500, so Elapsed counts only running ticks.
  if (FStartTime != 0 && FStopTime != 0) {
    FStartTime += now - FStopTime;
    FStopTime = 0;
    return;
  }
  if (FStartTime != 0) throw Exception("Stopwatch already started.");
  FStartTime = now;
}

void TStopwatch::Stop() {
  if (FStartTime == 0) throw Exception("Stopwatch is not started.");
  FStopTime = static_cast<uint64_t>(MainTimer.Value().Ticks);
}

TTimeSpan TStopwatch::Elapsed() const {
  if (FStartTime == 0) return TTimeSpan();
  if (FStopTime != 0) return TTimeSpan(static_cast<int64_t>(FStopTime - FStartTime));
  // While running, this gives the ticks from start to now. The subtraction is unsigned, so a
  // counter wrap still gives the right difference.
  return TTimeSpan(static_cast<int64_t>(MainTimer.IntervalFrom(FStartTime)));
}

namespace {

// Sleeps in steps of at most 250 ms, reading the span anew before each, so that a span cut from another
// thread ends the wait within a step. The last step sleeps exactly what is left: the system's sleep is
// precise to well below a millisecond, so no time is spent spinning.
template <class TRead>
void SleepUntilPassed(TRead readSpan) {
  const TTimeSpan start = MainTimer.Value();
  const double frequency = static_cast<double>(MainTimer.Frequency());
  // With mtTSC the frequency is 0 and the call returns at once. With mtNone, Value above has
  // already raised.
  if (frequency <= 0) return;
  for (;;) {
    const TTimeSpan remaining = readSpan() - MainTimer.IntervalFrom(start);
    if (remaining.Ticks <= 0) break;
    const double remainingUs = static_cast<double>(remaining.Ticks) * 1e6 / frequency;
    // Each step is capped at 250'000 µs and rounded up, so a remainder of one 100 ns tick still
    // sleeps 1 µs instead of 0.
    const auto sleepUs = static_cast<int64_t>(std::ceil(std::min(250000.0, remainingUs)));
    std::this_thread::sleep_for(std::chrono::microseconds(sleepUs));
  }
}

}  // namespace

void SleepFor(TTimeSpan span) {
  SleepUntilPassed([span] { return span; });
}

void SleepFor(const std::atomic<TTimeSpan>& span) {
  // The span is captured by reference, so each pass loads its current value.
  SleepUntilPassed([&span] { return span.load(); });
}

}  // namespace movarix
