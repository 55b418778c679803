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

template <int N>
struct TConstantTimeInverse {
  static constexpr int W = TBigNum<N>::kWords;

  // r = a^-1 mod p for an odd p of at most N bits; a is any W-word value.
  static void Run(const uint32_t* p, int32_t bitLength, const uint32_t* a, uint32_t* r) {
    uint32_t u[W], v[W], x1[W], x2[W], t[W];
    for (int i = 0; i < W; ++i) {
      u[i] = a[i];
      v[i] = p[i];
      x1[i] = 0;
      x2[i] = 0;
    }
    x1[0] = 1;
    // u = x1 a and v = x2 a (mod p), v odd. Each round at least halves u v
    // while u is not zero, so 32W + bitLength rounds bring u to zero and
    // leave v = gcd(a, p).
    const int rounds = 32 * W + bitLength;
    for (int round = 0; round < rounds; ++round) {
      const uint32_t odd = MaskFromBit(u[0]);
      // An odd u below v: swap the pairs, so that u - v is not negative.
      const uint32_t swap = odd & MaskFromBit(SubtractWords(u, v, t, W));
      SwapWords(swap, u, v, W);
      SwapWords(swap, x1, x2, W);
      // An odd u: u = u - v and x1 = x1 - x2 mod p.
      SubtractWords(u, v, t, W);
      SelectWords(odd, t, u, u, W);
      const uint32_t below = MaskFromBit(SubtractWords(x1, x2, t, W));
      AddMaskedWords(t, p, below, W);
      SelectWords(odd, t, x1, x1, W);
      // u is even now: u = u / 2 and x1 = x1 / 2 mod p.
      ShiftRight1(u);
      AddMaskedWords(x1, p, MaskFromBit(x1[0]), W);
      ShiftRight1(x1);
    }
    // gcd 1: the inverse is x2; anything else has none.
    uint32_t rest = v[0] ^ 1u;
    for (int i = 1; i < W; ++i) rest |= v[i];
    const uint32_t invertible = ZeroMask(&rest, 1);
    for (int i = 0; i < W; ++i) r[i] = x2[i] & invertible;
    SecureWipe(u, sizeof u);
    SecureWipe(v, sizeof v);
    SecureWipe(x1, sizeof x1);
    SecureWipe(x2, sizeof x2);
    SecureWipe(t, sizeof t);
  }

 private:
  static void ShiftRight1(uint32_t* a) {
    for (int i = 0; i < W - 1; ++i) a[i] = (a[i] >> 1) | (a[i + 1] << 31);
    a[W - 1] >>= 1;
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
