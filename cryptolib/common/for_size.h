// Compile-time curve sizes chosen by a run-time size argument, as the
// signature and key-agreement factories of the named curves take them.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "cryptolib/common/status.h"

namespace cryptolib {

// call(std::integral_constant<int, N>) for the N of Sizes equal to size;
// kKeySizeNotOffered when none is. Out-of-memory exceptions of the standard
// library become kNotCreated.
template <int... Sizes, class Call>
int32_t ForSize(uint32_t size, Call&& call) {
  try {
    int32_t status = kKeySizeNotOffered;
    (void)((size == static_cast<uint32_t>(Sizes) ? (status = call(std::integral_constant<int, Sizes>{}), true)
                                                 : false) ||
           ...);
    return status;
  } catch (const std::bad_alloc&) {
    return kNotCreated;
  }
}

// The index of a curve of `bits` bits in its table, whose sizes rise.
template <int... Sizes>
constexpr uint32_t IndexOfSize(int bits) {
  uint32_t index = 0;
  (void)((Sizes == bits || (++index, false)) || ...);
  return index;
}

}  // namespace cryptolib
