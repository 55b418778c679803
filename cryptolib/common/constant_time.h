// Comparison whose running time does not depend on where two buffers differ
// (hash values, tags and check blocks are compared this way).
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptolib {

inline bool ConstantTimeEqual(const void* a, const void* b, std::size_t length) {
  const volatile uint8_t* x = static_cast<const volatile uint8_t*>(a);
  const volatile uint8_t* y = static_cast<const volatile uint8_t*>(b);
  uint8_t diff = 0;
  for (std::size_t i = 0; i < length; ++i) diff |= static_cast<uint8_t>(x[i] ^ y[i]);
  return diff == 0;
}

}  // namespace cryptolib
