// The switches of the aligned-allocation failure hook
// (aligned_allocation_failure.h), for the other source files of its binary.
#pragma once

#include <atomic>

namespace vytest {
// While true, every aligned nothrow allocation answers null.
inline bool gFailAlignedAllocation = false;
// When not negative: that many more aligned nothrow allocations succeed,
// every later one answers null (reset it to -1 to end the failures).
inline std::atomic<long> gAlignedAllocationsBeforeFailure{-1};
}  // namespace vytest
