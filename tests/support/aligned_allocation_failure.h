// Makes the library's object allocations fail on demand: the library
// allocates its objects aligned and without exceptions, and this file
// replaces that one allocation function for the whole test binary.
//
// It defines the replacement, so exactly one source file of a test binary
// includes it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace vytest {
// While true, every aligned nothrow allocation answers null.
inline bool gFailAlignedAllocation = false;
// When not negative: that many more aligned nothrow allocations succeed,
// every later one answers null (reset it to -1 to end the failures).
inline std::atomic<long> gAlignedAllocationsBeforeFailure{-1};
}  // namespace vytest

void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  if (vytest::gFailAlignedAllocation) return nullptr;
  for (long left = vytest::gAlignedAllocationsBeforeFailure.load(); left >= 0;) {
    if (left == 0) return nullptr;
    if (vytest::gAlignedAllocationsBeforeFailure.compare_exchange_weak(left, left - 1)) break;
  }
  const std::size_t a = static_cast<std::size_t>(align);
  return std::aligned_alloc(a, (size + a - 1) / a * a);
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
