// Full-product, square and multiply-by-word kernels on n-word operands, one
// thread. Mul and Sqr run on 64-bit limbs (limb_products.h): unrolled columns
// up to 19 words, the MULX/ADX rows where the processor has them, Karatsuba
// from its measured sizes up.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/limb_products.h"

namespace cryptolib {

template <int n>
struct TMulKernels {
  static_assert(n >= 1, "a number has at least one word");

  // dst[0 ... 2n] = a*b with dst[2n] = 0. Reads words 0 ... n-1 of a and b;
  // dst must not overlap them (a may be b).
  static void Mul(uint32_t* dst, const uint32_t* a, const uint32_t* b);

  // dst[0 ... 2n] = a*a with dst[2n] = 0; dst must not overlap a.
  static void Sqr(uint32_t* dst, const uint32_t* a);

  // dst[0 ... n] = a*w, dst[n+1] = 0; higher words untouched. dst may be a.
  static void MulWord(uint32_t* dst, const uint32_t* a, uint32_t w);
};

// The limbs of an odd word count have a zero upper half at the top, so the
// product's top limb is zero and its words 0 ... 2n-1 are all there is.
template <int n>
void TMulKernels<n>::Mul(uint32_t* dst, const uint32_t* a, const uint32_t* b) {
  constexpr int L = limbs::LimbsOf(n);
  limbs::u64 x[L], y[L], p[2 * L];
  limbs::Load(x, a, n);
  limbs::Load(y, b, n);
  limbs::MulLimbs<L>(p, x, y);
  limbs::Store(dst, p, 2 * n);
  dst[2 * n] = 0;
}

template <int n>
void TMulKernels<n>::Sqr(uint32_t* dst, const uint32_t* a) {
  constexpr int L = limbs::LimbsOf(n);
  limbs::u64 x[L], p[2 * L];
  limbs::Load(x, a, n);
  limbs::SqrLimbs<L>(p, x);
  limbs::Store(dst, p, 2 * n);
  dst[2 * n] = 0;
}

template <int n>
void TMulKernels<n>::MulWord(uint32_t* dst, const uint32_t* a, uint32_t w) {
  uint64_t carry = 0;
  for (int i = 0; i < n; ++i) {
    carry += static_cast<uint64_t>(a[i]) * w;
    dst[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  dst[n] = static_cast<uint32_t>(carry);
  dst[n + 1] = 0;
}

}  // namespace cryptolib
