// What the lookups of the named curves' fast paths share: a number given as
// 32-bit words compared with a curve constant, and the choice of the field
// product the processor runs (made once per process).
#pragma once

#include <cstdint>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/ec/pcurve/limbs.h"
#include "cryptolib/ec/pcurve/mont_mul_adx4.h"

namespace cryptolib::pcurve {

// True when the `words` little-endian words w hold the value (any words
// beyond the value's limbs zero, and the value's limbs beyond `words` too).
template <int L>
bool SameNumber(const LimbArray<L>& value, const uint32_t* w, int words) {
  constexpr int kWords = 2 * L;
  uint32_t expected[kWords];
  LimbsToWords<L>(value.data(), expected);
  for (int i = 0; i < words; ++i)
    if (w[i] != (i < kWords ? expected[i] : 0u)) return false;
  for (int i = words; i < kWords; ++i)
    if (expected[i] != 0) return false;
  return true;
}

// True where the 4-limb fields take the MULX/ADX product: the processor has
// BMI2 and ADX, and VY_PORTABLE_CRYPTO does not force the portable code.
inline bool MulxAdxUsable() {
  static const bool usable = kMulxAdxBuilt && CpuHas(CpuFeature::kBmi2) && CpuHas(CpuFeature::kAdx);
  return usable;
}

}  // namespace cryptolib::pcurve
