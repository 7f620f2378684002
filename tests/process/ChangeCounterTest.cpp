#include <gtest/gtest.h>
#include <poll.h>

#include <thread>
#include <vector>

#include "process/uChangeCounter.h"

using namespace movarix;

namespace {

bool Readable(const TChangeCounter& counter, int timeoutMs) {
  pollfd item{counter.WakeUpHandle(), POLLIN, 0};
  return poll(&item, 1, timeoutMs) == 1;
}

}  // namespace

TEST(ChangeCounter, ABurstOfChangesIsOneWakeUpAndTheNextChangeWakesAgain) {
  TChangeCounter counter;
  EXPECT_FALSE(Readable(counter, 0));
  for (int i = 0; i < 5; ++i)
    counter.Add();
  EXPECT_EQ(counter.Value(), 5u);
  EXPECT_TRUE(Readable(counter, 0));
  counter.TakeWakeUp();
  EXPECT_FALSE(Readable(counter, 0));
  counter.Add();
  EXPECT_TRUE(Readable(counter, 0));
}

// A waiter that takes its wake-up while changes keep coming never misses one: whenever the count has risen
// beyond what it saw after taking its last wake-up, the handle becomes readable.
TEST(ChangeCounter, AWaiterMissesNoChangeThatCameWhileItTookItsWakeUp) {
  constexpr uint64_t PerThread = 50'000;
  TChangeCounter counter;
  std::vector<std::thread> producers;
  for (int t = 0; t < 2; ++t)
    producers.emplace_back([&counter] {
      for (uint64_t i = 0; i < PerThread; ++i) {
        counter.Add();
        if (i % 1000 == 0) std::this_thread::yield();
      }
    });
  uint64_t seen = 0;
  while (seen < 2 * PerThread) {
    // A change counted before the handle is looked at has written its wake-up within a moment.
    if (!Readable(counter, 1000) && counter.Value() > seen && !Readable(counter, 100)) break;
    counter.TakeWakeUp();
    seen = counter.Value();
  }
  for (std::thread& producer : producers)
    producer.join();
  EXPECT_EQ(seen, 2 * PerThread) << "a change after the first " << seen << " made no wake-up";
  EXPECT_EQ(counter.Value(), 2 * PerThread);
}
