// A count of changes that one thread can wait for without looking again and again.
#pragma once

#include <atomic>
#include <cstdint>

namespace movarix {

// Add() counts a change and makes WakeUpHandle readable unless it is already: a burst of changes costs
// the waiting thread one wake-up, and the counting threads one write.
class TChangeCounter {
 public:
  TChangeCounter();
  ~TChangeCounter();
  TChangeCounter(const TChangeCounter&) = delete;
  TChangeCounter& operator=(const TChangeCounter&) = delete;

  // Safe from any thread.
  void Add();
  uint64_t Value() const { return FValue.load(std::memory_order_acquire); }
  // A descriptor to poll for reading: readable once changes came since the last TakeWakeUp.
  int WakeUpHandle() const { return FWakeUp; }
  // Makes the handle unreadable until the next change; a Value read after it includes every change that
  // came before it.
  void TakeWakeUp();

 private:
  std::atomic<uint64_t> FValue{0};
  std::atomic<bool> FWakeUpPending{false};
  int FWakeUp;
};

}  // namespace movarix
