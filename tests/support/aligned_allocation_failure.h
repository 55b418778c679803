// Makes the library's object allocations fail on demand: the library
// allocates its objects aligned and without exceptions, and this file
// replaces that one allocation function for the whole test binary.
//
// It defines the replacement, so exactly one source file of a test binary
// includes it.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace vytest {
// While true, every aligned nothrow allocation answers null.
inline bool gFailAlignedAllocation = false;
}  // namespace vytest

void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  if (vytest::gFailAlignedAllocation) return nullptr;
  const std::size_t a = static_cast<std::size_t>(align);
  return std::aligned_alloc(a, (size + a - 1) / a * a);
}
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
