// Inversion in GF(p) whose steps do not depend on the element: the binary
// extended Euclid with every branch turned into a mask, run a fixed number
// of times set by the word count and by p's bit length alone. For secret
// values (keys, nonces); the field's own Inverse slot branches on the bits
// and serves public values. Both give the same results: a^-1 mod p in
// [0, p), and 0 for a multiple of p (zero included).
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

// The inversion on W 32-bit words: the sizes N that share a word count
// share one instance.
template <int W>
struct TConstantTimeInverseWords {
  // The rounds run on 64-bit limbs: the same integers as W 32-bit words
  // (padded with a zero word when W is odd), half the limb operations.
  static constexpr int L = (W + 1) / 2;
  using Limb = uint64_t;
  using Wide = unsigned __int128;

  // r = a^-1 mod p for an odd p that fits W words; a is any W-word value.
  // Defined below the class, so that a unit that sees the extern instance
  // does not compile its own copy.
  static void Run(const uint32_t* p, int32_t bitLength, const uint32_t* a, uint32_t* r);

 private:
  static void Load(const uint32_t* words, Limb* limbs) {
    for (int i = 0; i < L; ++i) {
      const Limb high = 2 * i + 1 < W ? words[2 * i + 1] : 0;
      limbs[i] = words[2 * i] | (high << 32);
    }
  }
  // All ones when bit 0 of x is set, else zero.
  static Limb Mask(Limb x) { return Limb(0) - (x & 1); }
  // r = a - b; the borrow out.
  [[gnu::always_inline]] static Limb Subtract(const Limb* a, const Limb* b, Limb* r) {
    Limb borrow = 0;
    for (int i = 0; i < L; ++i) {
      const Wide d = Wide(a[i]) - b[i] - borrow;
      r[i] = Limb(d);
      borrow = Limb(d >> 64) & 1;
    }
    return borrow;
  }
  // a += b & mask, modulo 2^(64 L).
  [[gnu::always_inline]] static void AddMasked(Limb* a, const Limb* b, Limb mask) {
    Limb carry = 0;
    for (int i = 0; i < L; ++i) {
      const Wide s = Wide(a[i]) + (b[i] & mask) + carry;
      a[i] = Limb(s);
      carry = Limb(s >> 64);
    }
  }
  // r = mask ? a : r.
  [[gnu::always_inline]] static void Select(Limb mask, const Limb* a, Limb* r) {
    for (int i = 0; i < L; ++i) r[i] ^= (a[i] ^ r[i]) & mask;
  }
  [[gnu::always_inline]] static void Swap(Limb mask, Limb* a, Limb* b) {
    for (int i = 0; i < L; ++i) {
      const Limb d = (a[i] ^ b[i]) & mask;
      a[i] ^= d;
      b[i] ^= d;
    }
  }
  [[gnu::always_inline]] static void ShiftRight1(Limb* a) {
    for (int i = 0; i < L - 1; ++i) a[i] = (a[i] >> 1) | (a[i + 1] << 63);
    a[L - 1] >>= 1;
  }
};

template <int W>
void TConstantTimeInverseWords<W>::Run(const uint32_t* p, int32_t bitLength, const uint32_t* a, uint32_t* r) {
  Limb u[L], v[L], x1[L], x2[L], t[L], m[L];
  Load(a, u);
  Load(p, v);
  Load(p, m);
  for (int i = 0; i < L; ++i) x1[i] = x2[i] = 0;
  x1[0] = 1;
  // u = x1 a and v = x2 a (mod p), v odd. Each round at least halves u v
  // while u is not zero, so 32W + bitLength rounds bring u to zero and
  // leave v = gcd(a, p).
  const int rounds = 32 * W + bitLength;
  for (int round = 0; round < rounds; ++round) {
    const Limb odd = Mask(u[0]);
    // An odd u below v: swap the pairs, so that u - v is not negative.
    const Limb swap = odd & Mask(Subtract(u, v, t));
    Swap(swap, u, v);
    Swap(swap, x1, x2);
    // An odd u: u = u - v and x1 = x1 - x2 mod p.
    Subtract(u, v, t);
    Select(odd, t, u);
    const Limb below = Mask(Subtract(x1, x2, t));
    AddMasked(t, m, below);
    Select(odd, t, x1);
    // u is even now: u = u / 2 and x1 = x1 / 2 mod p.
    ShiftRight1(u);
    AddMasked(x1, m, Mask(x1[0]));
    ShiftRight1(x1);
  }
  // gcd 1: the inverse is x2; anything else has none.
  Limb rest = v[0] ^ 1u;
  for (int i = 1; i < L; ++i) rest |= v[i];
  const Limb invertible = Mask(((rest | (0 - rest)) >> 63) ^ 1);
  for (int i = 0; i < W; ++i) r[i] = uint32_t((x2[i / 2] & invertible) >> (32 * (i % 2)));
  for (Limb* block : {u, v, x1, x2, t}) SecureWipe(block, sizeof u);
}

template <int N>
struct TConstantTimeInverse {
  static constexpr int W = TBigNum<N>::kWords;

  // r = a^-1 mod p for an odd p of at most N bits; a is any W-word value.
  static void Run(const uint32_t* p, int32_t bitLength, const uint32_t* a, uint32_t* r) {
    TConstantTimeInverseWords<W>::Run(p, bitLength, a, r);
  }
};

// r = a^-1 in the prime field, in steps that do not depend on a; r may be a.
// A field whose prime is unusable (even, or refused) gives 0.
template <int N>
void InverseConstantTime(const IField<N, TBigNum<N>>& field, const TBigNum<N>& a, TBigNum<N>& r) {
  const uint32_t* p = *field.GetModulus();
  if ((p[0] & 1u) == 0) {
    TWordKernels<TBigNum<N>::kWords>::Clear(r);
    return;
  }
  TConstantTimeInverse<N>::Run(p, field.GetBitLength(), a, r);
}

}  // namespace cryptolib

// Word counts compiled once, in constant_time_inverse.cpp: those of the
// curve fields and orders (160 to 768 bits), of the RSA primes (256 to 8192
// bits) and of the 32-bit inverse of the key checks. Other counts are
// instantiated where they are used.
#define VY_CONSTANT_TIME_INVERSE_WORDS(X) \
  X(2) X(6) X(7) X(8) X(9) X(10) X(11) X(13) X(14) X(15) X(17) X(18) X(19) X(25) X(33) X(49) X(65) X(113) X(121) \
  X(129) X(241) X(257)
#define VY_EXTERN_CONSTANT_TIME_INVERSE(W) extern template struct cryptolib::TConstantTimeInverseWords<W>;
VY_CONSTANT_TIME_INVERSE_WORDS(VY_EXTERN_CONSTANT_TIME_INVERSE)
#undef VY_EXTERN_CONSTANT_TIME_INVERSE
