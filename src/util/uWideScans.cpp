#include "util/uWideScans.h"

namespace movarix {

namespace {

bool ProcessorHasWideScans() {
#if MOVARIX_WIDE_SCANS
  __builtin_cpu_init();  // this may run before the constructors that would otherwise have done it
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace

std::atomic<bool> WideScansOn{ProcessorHasWideScans()};

void SetWideScans(bool on) {
  WideScansOn.store(on && ProcessorHasWideScans(), std::memory_order_relaxed);
}

}  // namespace movarix
