// The framework's clock: the monotonic main timer, its tick-based time span, the accumulating stopwatch and
// the interruptible sleep.
#pragma once

#include <atomic>
#include <compare>
#include <concepts>
#include <cstdint>
#include <string>

#include "util/uExceptions.h"

namespace movarix {

// An operation that is not valid in the object's current state.
MOVARIX_DECLARE_EXCEPTION(EInvalidOpException, Exception);

enum TMeasureType : uint8_t { mtNone, mtGetTickCount32, mtGetTickCount64, mtPerformanceCounter, mtTSC };

// A count of main-timer ticks. Signed, so that a difference can be tested for "zero or less"; arithmetic
// wraps modulo 2^64 like the counter itself.
struct TTimeSpan {
  int64_t Ticks = 0;

  constexpr TTimeSpan() = default;
  constexpr explicit TTimeSpan(int64_t ticks) : Ticks(ticks) {}

  static TTimeSpan FromDays(int64_t days);
  static TTimeSpan FromSeconds(std::integral auto seconds) {
    return FromWholeSeconds(static_cast<int64_t>(seconds));
  }
  static TTimeSpan FromWholeSeconds(int64_t seconds);
  static TTimeSpan FromSeconds(double seconds);  // rounded to the nearest tick
  static TTimeSpan FromMilliseconds(int64_t milliseconds);
  // The period of a rate in Hz.
  static TTimeSpan FromHz(double rate);

  double ToSeconds() const;
  int64_t ToSecondsInt() const;
  double ToMilliseconds() const;
  int64_t ToMillisecondsInt() const;
  int64_t ToDays() const;
  // The seconds with at most the main timer's precision digits after the point ("1.5", "0.0000001").
  std::string ToStringInSeconds() const;
  std::string ToString() const { return ToStringInSeconds(); }

  bool IsZero() const { return Ticks == 0; }
  friend constexpr TTimeSpan operator+(TTimeSpan a, TTimeSpan b) {
    return TTimeSpan(static_cast<int64_t>(static_cast<uint64_t>(a.Ticks) + static_cast<uint64_t>(b.Ticks)));
  }
  friend constexpr TTimeSpan operator-(TTimeSpan a, TTimeSpan b) {
    return TTimeSpan(static_cast<int64_t>(static_cast<uint64_t>(a.Ticks) - static_cast<uint64_t>(b.Ticks)));
  }
  TTimeSpan& operator+=(TTimeSpan other) { return *this = *this + other; }
  TTimeSpan& operator-=(TTimeSpan other) { return *this = *this - other; }
  friend constexpr auto operator<=>(TTimeSpan, TTimeSpan) = default;
};

// The monotonic clock. Value counts ticks of Frequency per second; PrecisionDigits is the number of fraction
// digits of a second that a tick resolves.
class TMainTimer {
 public:
  // The high-resolution counter ticks at 10 MHz (CLOCK_MONOTONIC in units of 100 ns), giving 7 precision
  // digits.
  static constexpr uint64_t PerformanceFrequency = 10'000'000;

  constexpr explicit TMainTimer(TMeasureType measureType = mtPerformanceCounter) {
    SetMeasureType(measureType);
  }

  TTimeSpan Value() const;
  uint64_t Frequency() const { return FFrequency; }
  uint8_t PrecisionDigits() const { return FPrecisionDigits; }
  TMeasureType MeasureType() const { return FMeasureType; }
  constexpr void SetMeasureType(TMeasureType value) {
    FMeasureType = value;
    switch (value) {
      case mtGetTickCount32:
      case mtGetTickCount64:
        FFrequency = 1000;
        FPrecisionDigits = 3;
        return;
      case mtPerformanceCounter:
        FFrequency = PerformanceFrequency;
        FPrecisionDigits = DigitCount(PerformanceFrequency) - 1;
        return;
      case mtTSC:
      case mtNone:
        FFrequency = 0;
        FPrecisionDigits = 0;
        return;
    }
  }
  // now - start, modulo 2^64.
  uint64_t IntervalFrom(uint64_t startTime) const { return static_cast<uint64_t>(Value().Ticks) - startTime; }
  TTimeSpan IntervalFrom(TTimeSpan startTime) const { return Value() - startTime; }

 private:
  static constexpr uint8_t DigitCount(uint64_t value) {
    uint8_t digits = 1;
    for (; value >= 10; value /= 10)
      ++digits;
    return digits;
  }

  TMeasureType FMeasureType = mtNone;
  uint64_t FFrequency = 0;
  uint8_t FPrecisionDigits = 0;
};

// The process-wide main timer, ready before any other unit starts (constant-initialised).
extern constinit TMainTimer MainTimer;

// An accumulating stopwatch on the main timer. Used by one thread at a time.
class TStopwatch {
 public:
  // Starts, or resumes after Stop (the stopped time is not counted); raises when already running.
  void Start();
  // Raises when never started.
  void Stop();
  void Reset() {
    FStartTime = 0;
    FStopTime = 0;
  }
  void Restart() {
    Reset();
    Start();
  }
  TTimeSpan Elapsed() const;
  bool IsRunning() const { return FStartTime != 0 && FStopTime == 0; }
  uint64_t StartTime() const { return FStartTime; }
  uint64_t StopTime() const { return FStopTime; }

 private:
  uint64_t FStartTime = 0;
  uint64_t FStopTime = 0;
};

// Waits until span has passed since the call. The atomic form reads span anew on every pass, so another
// thread can end the wait early by cutting it to zero (within about 250 ms).
void SleepFor(TTimeSpan span);
void SleepFor(const std::atomic<TTimeSpan>& span);

}  // namespace movarix
