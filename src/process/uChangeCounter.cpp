#include "process/uChangeCounter.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "util/uExceptions.h"

namespace movarix {

TChangeCounter::TChangeCounter() : FWakeUp(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  if (FWakeUp < 0) throw EIOException("eventfd", errno);
}

TChangeCounter::~TChangeCounter() {
  close(FWakeUp);
}

void TChangeCounter::Add() {
  FValue.fetch_add(1, std::memory_order_release);
  if (FWakeUpPending.exchange(true, std::memory_order_acq_rel)) return;
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(FWakeUp, &one, sizeof one);
}

void TChangeCounter::TakeWakeUp() {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t got = read(FWakeUp, &count, sizeof count);
  // After the read: a change that comes later writes again. Reading the flag of a change that came
  // before makes its count visible to the caller's next Value.
  FWakeUpPending.exchange(false, std::memory_order_acq_rel);
}

}  // namespace movarix
