/*
 * Tests a worker-thread base class and a periodic timer built on it, using real threads and real
 * time. TRecordingThread records what Execute sees from inside the thread: the system thread name
 * and whether termination was already requested. It also sets a return value that WaitFor hands
 * back. Each timer test installs an OnTimer callback that feeds a collector, waits for a number of
 * ticks and checks their times against the timer's grid, with tolerances of tens of milliseconds.
 * The exception tests capture the common output and check how an exception leaving the thread or a
 * tick is reported.
 */
#include "process/uQoThread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>

#include "process/ProcessTestSupport.h"
#include "process/uQoThreadTimer.h"
#include "util/uExceptions.h"

namespace movarix {
namespace {

using namespace std::chrono_literals;
using test::TCollector;
using test::TOutputCapture;

class TRecordingThread : public TQoThread {
 public:
  using TQoThread::TQoThread;
  // Joins the thread here, while Ran, SawTerminated and SystemName still exist, because Execute
  // writes all three from the worker thread.
  ~TRecordingThread() override { TerminateAndWaitFor(); }
  std::atomic<bool> Ran{false};
  std::atomic<bool> SawTerminated{false};
  std::string SystemName;

 protected:
  void Execute() override {
    char name[16] = {};
    // A Linux thread name holds at most 16 bytes including the terminating zero, so this buffer
    // fits the longest name the system can return.
    pthread_getname_np(pthread_self(), name, sizeof name);
    SystemName = name;
    SawTerminated = Terminated();
    Ran = true;
    // 7 is the value the first test expects back from WaitFor.
    SetReturnValue(7);
  }
};

TEST(QoThread, RunsOnlyAfterStartUnderItsNameAndReturnsItsValue) {
  TRecordingThread thread("ExternalApplication.Read.Output");
  // Constructing the object does not run Execute; only Start does.
  EXPECT_FALSE(thread.Started());
  EXPECT_FALSE(thread.Ran);
  thread.Start();
  EXPECT_EQ(thread.WaitFor(), 7u);
  EXPECT_TRUE(thread.Ran);
  EXPECT_FALSE(thread.SawTerminated);
  // The 31-character name is cut to its first 15 characters, the most a Linux thread name keeps.
  EXPECT_EQ(thread.SystemName, "ExternalApplica");
}

TEST(QoThread, TerminateWakesASuspendedThreadThatThenEnds) {
  TRecordingThread thread("Worker");
  // Terminate is called without Start: the suspended thread is resumed, runs Execute once and
  // finds Terminated() already true.
  thread.Terminate();
  thread.WaitFor();
  EXPECT_TRUE(thread.Ran);
  EXPECT_TRUE(thread.SawTerminated);
}

TEST(QoThread, AnEscapingExceptionIsReported) {
  TOutputCapture capture;
  // Default-constructed with no name; it joins in its own destructor for the same reason as
  // TRecordingThread.
  struct TFailing : TQoThread {
    ~TFailing() override { TerminateAndWaitFor(); }
    void Execute() override { throw Exception("worker failed"); }
  } thread;
  thread.Start();
  thread.WaitFor();
  // Exactly one message: the exception's text at mlFatalError level.
  ASSERT_EQ(capture.Output().Messages().size(), 1u);
  EXPECT_EQ(capture.Output().Messages()[0].first, "worker failed");
  EXPECT_EQ(capture.Output().Messages()[0].second, mlFatalError);
}

// Tick times in milliseconds after the timer's grid start.
double MillisecondsSince(uint64_t start) {
  // IntervalFrom turns the raw start value into the elapsed span, which is then given in
  // milliseconds.
  return TTimeSpan(static_cast<int64_t>(MainTimer.IntervalFrom(start))).ToMilliseconds();
}

TEST(QoThreadTimer, ATickThatRunsLongSkipsTheGridPointsItMissed) {
  TCollector<double> ticks;
  TQoThreadTimer timer;
  timer.SetInterval(TTimeSpan::FromMilliseconds(200));
  timer.SetOnTimer([&](TQoThreadTimer& sender) {
    ticks.Add(MillisecondsSince(sender.StartTime()));
    // Grid points fall at 0, 200, 400, 600 and 800 ms. The first tick starts near 0 and sleeps
    // until about 500.
    if (ticks.Values().size() == 1) std::this_thread::sleep_for(500ms);  // the long work of the first tick
  });
  timer.SetEnabled(true);
  ASSERT_TRUE(ticks.WaitForCount(3));
  const auto values = ticks.Values();
  EXPECT_LT(values[0], 60);
  // Points 200 and 400 passed during the long tick and are skipped. The next tick waits for 600,
  // the next grid point, instead of 500 plus one interval.
  EXPECT_NEAR(values[1], 600, 60);  // not at 700
  EXPECT_NEAR(values[2], 800, 60);
  // WorkingTime includes the 500 ms spent inside the callback. IdleTime includes the sleeps
  // between ticks, such as the 100 ms from 500 to 600.
  EXPECT_GE(timer.WorkingTime().ToMilliseconds(), 500);
  EXPECT_GT(timer.IdleTime().ToMilliseconds(), 100);
}

TEST(QoThreadTimer, IntervalZeroTicksWithoutSleeping) {
  TCollector<int> ticks;
  TQoThreadTimer timer;
  // With a zero interval, 500 ticks must come in under 1000 ms of elapsed time. A sleep of even 2
  // ms per tick would use up that whole second.
  timer.SetInterval(TTimeSpan());
  timer.SetOnTimer([&](TQoThreadTimer&) { ticks.Add(0); });
  const TTimeSpan start = MainTimer.Value();
  timer.SetEnabled(true);
  ASSERT_TRUE(ticks.WaitForCount(500, 2s));
  EXPECT_LT(MainTimer.IntervalFrom(start).ToMilliseconds(), 1000);
}

TEST(QoThreadTimer, DisablingStopsTicksAndEnablingStartsANewGrid) {
  TCollector<double> ticks;  // milliseconds since the test's start
  const TTimeSpan testStart = MainTimer.Value();
  const auto now = [&] { return MainTimer.IntervalFrom(testStart).ToMilliseconds(); };
  TQoThreadTimer timer;
  timer.SetInterval(TTimeSpan::FromMilliseconds(100));
  timer.SetOnTimer([&](TQoThreadTimer&) { ticks.Add(now()); });
  timer.SetEnabled(true);
  ASSERT_TRUE(ticks.WaitForCount(2));
  timer.SetEnabled(false);
  const size_t countWhenDisabled = ticks.Values().size();
  // Nothing is expected to happen: wait for more than two intervals and check that nothing did.
  EXPECT_FALSE(ticks.WaitForCount(countWhenDisabled + 2, 300ms));
  const size_t countBeforeEnable = ticks.Values().size();
  EXPECT_LE(countBeforeEnable, countWhenDisabled + 1);  // a tick already under way may finish
  const double enabledAt = now();
  timer.SetEnabled(true);
  ASSERT_TRUE(ticks.WaitForCount(countBeforeEnable + 1));
  // The first tick after re-enabling comes one interval, 100 ms within 40, after SetEnabled(true).
  // The grid restarts at the enable and does not continue the old one.
  EXPECT_NEAR(ticks.Values()[countBeforeEnable] - enabledAt, 100, 40);
}

TEST(QoThreadTimer, EnablingAndDisablingInQuickSuccessionLosesNoWakeUp) {
  TCollector<int> ticks;
  TQoThreadTimer timer;
  timer.SetInterval(TTimeSpan::FromMilliseconds(5));
  timer.SetOnTimer([&](TQoThreadTimer&) { ticks.Add(0); });
  timer.SetEnabled(true);
  ASSERT_TRUE(ticks.WaitForCount(1));
  // 2000 disable/enable pairs at a 5 ms interval race the setting against the thread's sleep. The
  // final wait for three more ticks fails if a wake-up was lost and the thread stayed asleep.
  for (int i = 0; i < 2000; ++i) {
    timer.SetEnabled(false);
    timer.SetEnabled(true);
  }
  timer.SetEnabled(false);
  timer.SetEnabled(true);
  const size_t count = ticks.Values().size();
  EXPECT_TRUE(ticks.WaitForCount(count + 3));
}

// The console program sets the interval of its run after the manager's timer made its first tick.
TEST(QoThreadTimer, AShorterIntervalCutsTheSleepUnderWay) {
  TQoThreadTimer timer;
  std::atomic<int> ticks{0};
  // An interval of an hour: unless the change below interrupts the sleep under way, the second
  // tick cannot come within the 10 s loop limit.
  timer.SetInterval(TTimeSpan::FromSeconds(int64_t{3600}));
  timer.SetOnTimer([&](TQoThreadTimer&) { ++ticks; });
  timer.SetEnabled(true);
  const auto start = std::chrono::steady_clock::now();
  while (ticks.load() < 1)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Set while the thread sleeps toward the 3600 s point. Two more ticks must follow soon enough
  // for all three to come within 2 s of the start.
  timer.SetInterval(TTimeSpan::FromMilliseconds(100));
  while (ticks.load() < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_GE(ticks.load(), 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(QoThreadTimer, FreeingASleepingTimerReturnsWithinAQuarterSecond) {
  TCollector<int> ticks;
  auto timer = std::make_unique<TQoThreadTimer>();
  timer->SetInterval(TTimeSpan::FromSeconds(int64_t{10}));
  timer->SetOnTimer([&](TQoThreadTimer&) { ticks.Add(0); });
  timer->SetEnabled(true);
  ASSERT_TRUE(ticks.WaitForCount(1));
  const TTimeSpan start = MainTimer.Value();
  // Destroying the timer must wake it from its 10 s sleep and join it within 400 ms, and no second
  // tick may run on the way out.
  timer.reset();
  EXPECT_LT(MainTimer.IntervalFrom(start).ToMilliseconds(), 400);
  EXPECT_EQ(ticks.Values().size(), 1u);
}

TEST(QoThreadTimer, AnExceptionFromATickIsReportedOnceAndEndsTheTimer) {
  TOutputCapture capture;
  std::atomic<int> ticks{0};
  TQoThreadTimer timer;
  timer.SetInterval(TTimeSpan());
  timer.SetOnTimer([&](TQoThreadTimer&) {
    ++ticks;
    throw Exception("tick failed");
  });
  timer.SetEnabled(true);
  timer.WaitFor();
  // The exception ends the thread after a single tick. Enabled() still reports true, because the
  // thread ended without the timer being disabled.
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(timer.Enabled());
  const auto messages = capture.Output().Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "tick failed");
  EXPECT_EQ(messages[0].second, mlFatalError);
}

TEST(QoThreadTimer, ASilentAbortEndsTheTimerWithoutAMessage) {
  TOutputCapture capture;
  TQoThreadTimer timer;
  timer.SetInterval(TTimeSpan());
  // EAbort ends the timer like any exception, but adds no message, unlike Exception.
  timer.SetOnTimer([](TQoThreadTimer&) { throw EAbort("stop"); });
  timer.SetEnabled(true);
  timer.WaitFor();
  EXPECT_TRUE(capture.Output().Messages().empty());
}

}  // namespace
}  // namespace movarix
