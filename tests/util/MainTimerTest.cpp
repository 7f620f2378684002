/*
 * Checks the global MainTimer, TMainTimer instances for each measure type, TTimeSpan conversions,
 * TStopwatch and SleepFor. Spans count ticks of 10,000,000 per second, so 1500 ms is 15,000,000
 * ticks. SpinFor busy-waits on MainTimer, and the timing checks pair lower bounds with generous
 * upper ones.
 */
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "util/uMainTimer.h"

namespace movarix {
namespace {

// Waits on the clock itself until span has passed.
void SpinFor(TTimeSpan span) {
  const TTimeSpan start = MainTimer.Value();
  while (MainTimer.IntervalFrom(start) < span) {
  }
}

// The global timer runs on mtPerformanceCounter at 10 MHz with 7 digits, the millisecond counters
// report 1000 Hz and 3 digits, and mtTSC reports 0 for both. Each type must not go backwards
// between two reads, and mtNone throws on Value.
TEST(MainTimer, MeasureTypesSetFrequencyAndPrecision) {
  EXPECT_EQ(MainTimer.MeasureType(), mtPerformanceCounter);
  EXPECT_EQ(MainTimer.Frequency(), 10'000'000u);
  EXPECT_EQ(MainTimer.PrecisionDigits(), 7);
  const struct {
    TMeasureType Type;
    uint64_t Frequency;
    uint8_t PrecisionDigits;
  } cases[] = {{mtGetTickCount32, 1000, 3},
               {mtGetTickCount64, 1000, 3},
               {mtPerformanceCounter, 10'000'000, 7},
               {mtTSC, 0, 0}};
  for (const auto& c : cases) {
    TMainTimer timer(c.Type);
    EXPECT_EQ(timer.Frequency(), c.Frequency) << int(c.Type);
    EXPECT_EQ(timer.PrecisionDigits(), c.PrecisionDigits) << int(c.Type);
    const TTimeSpan first = timer.Value();
    EXPECT_GE(timer.Value(), first);
  }
  TMainTimer none(mtNone);
  try {
    none.Value();
    FAIL() << "no exception";
  } catch (const EInvalidOpException& e) {
    EXPECT_EQ(e.Message(), "Measure type is not initialized.");
  }
}

TEST(MainTimer, ValueFollowsTheMonotonicClock) {
  TMainTimer milliseconds(mtGetTickCount64);
  const TTimeSpan fast = MainTimer.Value();
  const TTimeSpan slow = milliseconds.Value();
  // Both count from the same clock: the 10 MHz count is the millisecond count times 10,000, give or take.
  EXPECT_NEAR(static_cast<double>(fast.Ticks) / 10'000.0, static_cast<double>(slow.Ticks), 50.0);
  const auto before = static_cast<uint64_t>(MainTimer.Value().Ticks);
  // IntervalFrom a raw start of 0 returns the current raw count, so it must fall between the two
  // readings taken around it.
  const uint64_t interval = MainTimer.IntervalFrom(uint64_t{0});
  const auto after = static_cast<uint64_t>(MainTimer.Value().Ticks);
  EXPECT_GE(interval, before);
  EXPECT_LE(interval, after);
  // A start after now wraps modulo 2^64.
  EXPECT_GT(MainTimer.IntervalFrom(after + 1'000'000'000), UINT64_MAX - 1'000'000'000);
}

// Integer conversions truncate: 1.5 s gives 1 second, 19,999 ticks give 1 ms, and two days less
// one tick give 1 day. FromHz gives the period, 100 Hz being 100,000 ticks, and ToStringInSeconds
// drops trailing zeros down to a single tick, "0.0000001".
TEST(TTimeSpan, Conversions) {
  const TTimeSpan oneAndHalf = TTimeSpan::FromMilliseconds(1500);
  EXPECT_EQ(oneAndHalf.Ticks, 15'000'000);
  EXPECT_DOUBLE_EQ(oneAndHalf.ToSeconds(), 1.5);
  EXPECT_EQ(oneAndHalf.ToSecondsInt(), 1);
  EXPECT_DOUBLE_EQ(oneAndHalf.ToMilliseconds(), 1500.0);
  EXPECT_EQ(TTimeSpan(19'999).ToMillisecondsInt(), 1);
  EXPECT_EQ(TTimeSpan::FromSeconds(1.5), oneAndHalf);
  EXPECT_EQ(TTimeSpan::FromSeconds(int64_t{2}).Ticks, 20'000'000);
  EXPECT_EQ(TTimeSpan::FromDays(2).ToDays(), 2);
  EXPECT_EQ((TTimeSpan::FromDays(2) - TTimeSpan(1)).ToDays(), 1);
  EXPECT_EQ(TTimeSpan::FromHz(100).Ticks, 100'000);
  EXPECT_EQ(TTimeSpan::FromMilliseconds(-5).Ticks, -50'000);
  EXPECT_LT(TTimeSpan(1) - TTimeSpan(2), TTimeSpan());
  EXPECT_EQ(oneAndHalf.ToStringInSeconds(), "1.5");
  EXPECT_EQ(TTimeSpan(1).ToStringInSeconds(), "0.0000001");
  EXPECT_EQ(TTimeSpan::FromSeconds(3).ToString(), "3");
}

// Stop before Start and a second Start both throw, Elapsed freezes after Stop, Reset clears both
// the elapsed span and the start time, and Restart leaves the watch running.
TEST(TStopwatch, StatesAndErrors) {
  TStopwatch watch;
  EXPECT_FALSE(watch.IsRunning());
  EXPECT_EQ(watch.Elapsed(), TTimeSpan());
  try {
    watch.Stop();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Stopwatch is not started.");
  }
  watch.Start();
  EXPECT_TRUE(watch.IsRunning());
  try {
    watch.Start();
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Stopwatch already started.");
  }
  watch.Stop();
  EXPECT_FALSE(watch.IsRunning());
  const TTimeSpan stopped = watch.Elapsed();
  EXPECT_EQ(watch.Elapsed(), stopped);
  watch.Reset();
  EXPECT_EQ(watch.Elapsed(), TTimeSpan());
  EXPECT_EQ(watch.StartTime(), 0u);
  watch.Restart();
  EXPECT_TRUE(watch.IsRunning());
}

// Start after Stop resumes: elapsed time adds up only the running stretches, so the 60 ms pause
// must not show in the second reading.
TEST(TStopwatch, ResumeDoesNotCountTheStoppedTime) {
  const TTimeSpan pause = TTimeSpan::FromMilliseconds(60);
  TStopwatch watch;
  watch.Start();
  SpinFor(TTimeSpan::FromMilliseconds(5));
  watch.Stop();
  const TTimeSpan first = watch.Elapsed();
  EXPECT_GE(first, TTimeSpan::FromMilliseconds(5));
  SpinFor(pause);
  watch.Start();
  watch.Stop();
  const TTimeSpan second = watch.Elapsed();
  EXPECT_GE(second, first);
  EXPECT_LT(second - first, pause);
}

TEST(SleepFor, WaitsTheSpanAndEndsEarlyWhenCut) {
  const TTimeSpan start = MainTimer.Value();
  SleepFor(TTimeSpan::FromMilliseconds(30));
  EXPECT_GE(MainTimer.IntervalFrom(start), TTimeSpan::FromMilliseconds(30));

  // SleepFor gets the atomic span itself, and the test expects it to notice the other thread
  // setting it to zero and return well before the 30 seconds.
  std::atomic<TTimeSpan> span(TTimeSpan::FromSeconds(int64_t{30}));
  const TTimeSpan cutStart = MainTimer.Value();
  std::thread cutter([&span] { span.store(TTimeSpan()); });
  SleepFor(span);
  cutter.join();
  EXPECT_LT(MainTimer.IntervalFrom(cutStart), TTimeSpan::FromSeconds(int64_t{2}));
}

}  // namespace
}  // namespace movarix
