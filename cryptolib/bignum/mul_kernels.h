// Full-product, square and multiply-by-word kernels on n-word operands, one
// thread. Mul and Sqr run on 64-bit limbs (limb_products.h): unrolled columns
// up to 19 words, Karatsuba from its measured size up. The 32-bit column sums
// below serve the team back-end (mul_parallel.h).
//
// Column k of a*b holds the word products a[i]*b[k-i]. Its value is kept as two
// 64-bit sums, of the products' low words and of their high words; a column has
// at most 512 products, so neither sum nor the carry between columns can
// overflow. Column rule: t = carry + low; word k = t mod 2^32;
// carry = t / 2^32 + high.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/limb_products.h"

namespace cryptolib {

template <int n>
struct TMulKernels {
  static_assert(n >= 1 && n <= 512, "column sums are sized for at most 512 products");

  static int FirstIndex(int k) { return k < n ? 0 : k - n + 1; }
  static int LastIndex(int k) { return k < n ? k : n - 1; }

  // Low-word and high-word sums of column k of a*b.
  static void MulColumnSum(const uint32_t* a, const uint32_t* b, int k, uint64_t* low, uint64_t* high) {
    int i = FirstIndex(k);
    const int last = LastIndex(k);
    uint64_t lo = 0, hi0 = 0, hi1 = 0;
    for (; i < last; i += 2) {
      const uint64_t p0 = static_cast<uint64_t>(a[i]) * b[k - i];
      const uint64_t p1 = static_cast<uint64_t>(a[i + 1]) * b[k - i - 1];
      lo += static_cast<uint32_t>(p0);
      lo += static_cast<uint32_t>(p1);
      hi0 += p0 >> 32;
      hi1 += p1 >> 32;
    }
    if (i == last) {
      const uint64_t p = static_cast<uint64_t>(a[i]) * b[k - i];
      lo += static_cast<uint32_t>(p);
      hi0 += p >> 32;
    }
    *low = lo;
    *high = hi0 + hi1;
  }

  // The same for column k of a*a: each cross product formed once and doubled
  // word by word (the sums are doubled once, which is the same), the square
  // term of an even column added once.
  static void SqrColumnSum(const uint32_t* a, int k, uint64_t* low, uint64_t* high) {
    const int first = FirstIndex(k);
    const int crossProducts = (k - 2 * first + 1) / 2;  // pairs i < j with i + j = k
    const uint32_t* up = a + first;
    const uint32_t* down = a + (k - first);
    uint64_t lo = 0, hi0 = 0, hi1 = 0;
    int t = 0;
    for (; t + 1 < crossProducts; t += 2) {
      const uint64_t p0 = static_cast<uint64_t>(up[t]) * down[-t];
      const uint64_t p1 = static_cast<uint64_t>(up[t + 1]) * down[-t - 1];
      lo += static_cast<uint32_t>(p0);
      lo += static_cast<uint32_t>(p1);
      hi0 += p0 >> 32;
      hi1 += p1 >> 32;
    }
    if (t < crossProducts) {
      const uint64_t p = static_cast<uint64_t>(up[t]) * down[-t];
      lo += static_cast<uint32_t>(p);
      hi0 += p >> 32;
    }
    lo <<= 1;
    uint64_t hi = (hi0 + hi1) << 1;
    if ((k & 1) == 0) {
      const uint64_t p = static_cast<uint64_t>(a[k / 2]) * a[k / 2];
      lo += static_cast<uint32_t>(p);
      hi += p >> 32;
    }
    *low = lo;
    *high = hi;
  }

  // Columns first ... last of a*b by the column rule from `carry`, writing
  // dst[first ... last]; returns the final carry.
  static uint64_t MulColumns(uint32_t* dst, const uint32_t* a, const uint32_t* b, int first, int last,
                             uint64_t carry) {
    for (int k = first; k <= last; ++k) {
      uint64_t lo, hi;
      MulColumnSum(a, b, k, &lo, &hi);
      const uint64_t t = carry + lo;
      dst[k] = static_cast<uint32_t>(t);
      carry = (t >> 32) + hi;
    }
    return carry;
  }

  static uint64_t SqrColumns(uint32_t* dst, const uint32_t* a, int first, int last, uint64_t carry) {
    for (int k = first; k <= last; ++k) {
      uint64_t lo, hi;
      SqrColumnSum(a, k, &lo, &hi);
      const uint64_t t = carry + lo;
      dst[k] = static_cast<uint32_t>(t);
      carry = (t >> 32) + hi;
    }
    return carry;
  }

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
