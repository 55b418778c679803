// Secret scalars (keys, nonces) prepared for a multiplication whose steps do
// not depend on their value: reduced modulo the group order n by masked
// subtractions, and for the ladder moved to k + n or k + 2n, whichever has
// bit t set (t = the bit length of n), so that every scalar has the same top
// bit and the ladder runs the same t steps for every key.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/secure_wipe.h"

namespace cryptolib {

template <int N>
struct TSecretScalar {
  static constexpr int W = TBigNum<N>::kWords;

  // r (W words) = k mod n over every word of k: binary long division in which
  // each step subtracts n * 2^s and keeps the difference by a mask. n is
  // public; a zero n copies k. r may be k.
  static void Reduce(const uint32_t* k, const uint32_t* n, uint32_t* r) {
    uint32_t x[W], d[W], diff[W];
    for (int i = 0; i < W; ++i) x[i] = k[i];
    const int t = BitLength(n);
    if (t > 0) {
      const int shift = 32 * W - t;  // n * 2^shift has its top bit at the top of the words
      ShiftLeft(n, shift, d);
      for (int s = shift; s >= 0; --s) {
        const uint32_t borrow = Subtract(x, d, diff);
        SelectWords(MaskFromBit(borrow ^ 1u), diff, x, x, W);
        ShiftRight1(d);
      }
    }
    for (int i = 0; i < W; ++i) r[i] = x[i];
    SecureWipe(x, sizeof x);
    SecureWipe(diff, sizeof diff);
  }

  // r (W words) = (k mod n) + n or (k mod n) + 2n, the one of the two in
  // [2^t, 2^(t+1)); returns t, the index of its top bit. n must be above 1.
  static int FixedTop(const uint32_t* k, const uint32_t* n, uint32_t* r) {
    const int t = BitLength(n);
    uint32_t once[W], twice[W];
    Reduce(k, n, once);
    Add(once, n, once);
    Add(once, n, twice);
    const uint32_t high = (once[t / 32] >> (t % 32)) & 1u;
    SelectWords(MaskFromBit(high), once, twice, r, W);
    SecureWipe(once, sizeof once);
    SecureWipe(twice, sizeof twice);
    return t;
  }

  // The number of bits up to the top set bit of the public n.
  static int BitLength(const uint32_t* n) { return TBigNum<N>::TopBit(n) + 1; }

 private:
  static void ShiftLeft(const uint32_t* a, int s, uint32_t* r) {
    const int q = s / 32, b = s % 32;
    for (int i = W - 1; i >= 0; --i) {
      const uint64_t high = i - q >= 0 ? a[i - q] : 0;
      const uint64_t low = i - q - 1 >= 0 ? a[i - q - 1] : 0;
      r[i] = static_cast<uint32_t>(((high << 32 | low) << b) >> 32);
    }
  }
  static void ShiftRight1(uint32_t* a) {
    for (int i = 0; i < W - 1; ++i) a[i] = (a[i] >> 1) | (a[i + 1] << 31);
    a[W - 1] >>= 1;
  }
  // r = a - b; returns the borrow out of the top word.
  static uint32_t Subtract(const uint32_t* a, const uint32_t* b, uint32_t* r) {
    uint64_t borrow = 0;
    for (int i = 0; i < W; ++i) {
      const uint64_t v = static_cast<uint64_t>(a[i]) - b[i] - borrow;
      r[i] = static_cast<uint32_t>(v);
      borrow = (v >> 32) & 1u;
    }
    return static_cast<uint32_t>(borrow);
  }
  // r = a + b, the carry out of the top word dropped; r may be a.
  static void Add(const uint32_t* a, const uint32_t* b, uint32_t* r) {
    uint64_t carry = 0;
    for (int i = 0; i < W; ++i) {
      const uint64_t v = static_cast<uint64_t>(a[i]) + b[i] + carry;
      r[i] = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
  }
};

}  // namespace cryptolib

// The reduction at the curve sizes, which most curve, group, key-agreement,
// signature and parameter units call out of line: compiled once, in
// inst_secret_scalar.cpp (GCC still inlines it where it did).
#define VY_SECRET_SCALAR_SIZES(X)                                                                                \
  X(160) X(163) X(167) X(173) X(179) X(191) X(192) X(224) X(225) X(233) X(255) X(256) X(257) X(283) X(307) X(320) \
  X(367) X(384) X(409) X(431) X(448) X(512) X(521) X(571) X(768)
#define VY_SECRET_SCALAR_REDUCE(KW, N) \
  KW template void cryptolib::TSecretScalar<N>::Reduce(const uint32_t*, const uint32_t*, uint32_t*);
#define VY_EXTERN_SECRET_SCALAR_REDUCE(N) VY_SECRET_SCALAR_REDUCE(extern, N)
VY_SECRET_SCALAR_SIZES(VY_EXTERN_SECRET_SCALAR_REDUCE)
#undef VY_EXTERN_SECRET_SCALAR_REDUCE
