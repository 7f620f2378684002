#include "process/uPowerRequest.h"

#include "util/uExceptions.h"

namespace movarix {

void TSystemPowerRequest::Increment() {
  if (FCount == 0 && !FCreated) {
    FReason = FTitle;
    FCreated = true;
  }
  ++FCount;
}

void TSystemPowerRequest::Decrement() {
  if (FCount == 0) throw Exception("Can not decrement request which hasn't been incremented.");
  --FCount;
}

}  // namespace movarix
