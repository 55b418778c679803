// Makes the library's object allocations fail on demand: the library
// allocates its objects aligned and without exceptions, and this file
// replaces that one allocation function for the whole test binary.
//
// It defines the replacement, so exactly one source file of a test binary
// includes it; the others include aligned_allocation_switches.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "tests/support/aligned_allocation_switches.h"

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
