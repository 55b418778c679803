// Carry-less multiplication and squaring of binary polynomials by the
// processor's PCLMULQDQ instruction, beside the portable kernels of
// poly_mul.h and with the same word layout and results. The kernels are
// compiled for that instruction alone (function target attributes) and run
// only where UseClmul() says so.
#pragma once

#include <cstdint>

#include "cryptolib/common/cpu_features.h"

namespace cryptolib::f2m {

// True when the processor has PCLMULQDQ and the portable code is not forced
// (VY_PORTABLE_CRYPTO=1); decided on the first call.
inline bool UseClmul() {
  static const bool use = CpuHas(CpuFeature::kPclmul);
  return use;
}

// t (4n + 2 words, all written) = a * b over n 64-bit digits; n is 1 to 9.
template <int n>
void ClmulMul(uint32_t* t, const uint32_t* a, const uint32_t* b);

// t (4n words) = the square of the n digits of a; t may be a.
template <int n>
void ClmulSqr(uint32_t* t, const uint32_t* a);

}  // namespace cryptolib::f2m
