// The byte scans of the read path (line ends, escapes) take thirty-two bytes at a time where the processor
// has AVX2, and sixteen (SSE2) elsewhere; the program is built for every x86-64 processor.
#pragma once

#include <atomic>

#if defined(__x86_64__) && defined(__GNUC__)
#define MOVARIX_WIDE_SCANS 1
#include <immintrin.h>  // the AVX2 intrinsics, for functions built for AVX2 with [[gnu::target("avx2")]]
#else
#define MOVARIX_WIDE_SCANS 0
#endif

namespace movarix {

extern std::atomic<bool> WideScansOn;

// True when the wide scans are used.
inline bool WideScans() {
  return WideScansOn.load(std::memory_order_relaxed);
}

// Turns the wide scans off, or back on where the processor has them (so that tests check both).
void SetWideScans(bool on);

}  // namespace movarix
