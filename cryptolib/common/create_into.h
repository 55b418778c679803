// The last step every object-making operation shares: *out = a new T made
// from the arguments, through the interface the caller asked for.
#pragma once

#include <cstdint>
#include <utility>

#include "cryptolib/common/status.h"

namespace cryptolib {

// kNullPointer for a null out (nothing made); kNotCreated, *out null, when
// memory is short (T allocates through TMemAligner, which answers null).
template <class T, class I, class... Args>
int32_t CreateInto(I** out, Args&&... args) {
  if (out == nullptr) return kNullPointer;
  *out = new T(std::forward<Args>(args)...);
  return *out != nullptr ? kOk : kNotCreated;
}

}  // namespace cryptolib
