// The two inverses of RSA key generation, taken from the secret primes in
// steps that do not depend on them: qInv = q^-1 mod p and d = e^-1 mod λ.
// Both values are unique, so they equal what any correct inversion gives.
#pragma once

#include <cstdint>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/declassify.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rings/constant_time_inverse.h"
#include "cryptolib/rsa/rsa_numbers.h"

namespace cryptolib {

// qInv = q^-1 mod p for an odd p of at most H bits and any q of H bits;
// false (qInv zero) when q and p share a factor, for a prime p when p
// divides q. Only that verdict is made public.
template <int H>
bool InvertModPrime(const TBigReg<H>& p, const TBigReg<H>& q, TBigReg<H>& qInv) {
  ClearReg(qInv);
  TConstantTimeInverse<H>::Run(p.w, H, q.w, qInv.w);
  return PublicVerdict(~ZeroMask(qInv.w, TBigNum<H>::kWords));
}

namespace rsainverse {

// a mod m for a public odd m >= 3: one bit at a time from the top, each
// step a masked subtraction.
template <int N>
uint32_t ModWord(const TBigReg<N>& a, uint32_t m) {
  uint64_t r = 0;
  for (int bit = TBigNum<N>::kWords * 32 - 1; bit >= 0; --bit) {
    r = (r << 1) | ((a.w[bit / 32] >> (bit % 32)) & 1u);
    const uint64_t below = (r - m) >> 63;  // r < 2m, so r - m < 2^63 when r >= m
    r -= m & (below - 1);
  }
  return static_cast<uint32_t>(r);
}

// m^-1 mod 2^32 for an odd m (Newton's iteration doubles the correct bits).
inline uint32_t InverseModWordBase(uint32_t m) {
  uint32_t x = m;  // right in 3 bits
  for (int i = 0; i < 4; ++i) x *= 2u - m * x;
  return x;
}

}  // namespace rsainverse

// d = e^-1 mod λ for a public odd e >= 3 and a secret λ of at most N bits.
// With u = λ^-1 mod e, λ (e - u) + 1 is a multiple of e whose quotient is
// below λ, so that quotient is d; it is found by exact division, word by
// word from the bottom, with multiplications alone. False (d zero) when e
// and λ share a factor.
template <int N>
bool InvertPublicExponent(uint32_t e, const TBigReg<N>& lambda, TBigReg<N>& d) {
  constexpr int W = TBigNum<N>::kWords;
  ClearReg(d);
  if ((e & 1u) == 0 || e < 3) return false;
  uint32_t modulus[TBigNum<32>::kWords] = {e};
  uint32_t rest[TBigNum<32>::kWords] = {rsainverse::ModWord<N>(lambda, e)};
  uint32_t u[TBigNum<32>::kWords] = {};
  TConstantTimeInverse<32>::Run(modulus, 32, rest, u);
  const uint32_t invertible = ~ZeroMask(u, TBigNum<32>::kWords);
  const uint32_t k = (e - u[0]) & invertible;

  // x = λ k + 1, which fits the spare word: λ < 2^N and k < 2^32.
  uint32_t x[W];
  uint64_t carry = 1;
  for (int i = 0; i < W; ++i) {
    carry += static_cast<uint64_t>(lambda.w[i]) * k;
    x[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  // Exact division: each quotient word clears the lowest word left, and the
  // high half of its product with e is taken from the next one.
  const uint32_t eInverse = rsainverse::InverseModWordBase(e);
  uint64_t borrow = 0;
  for (int i = 0; i < W; ++i) {
    const uint64_t low = static_cast<uint64_t>(x[i]) - borrow;
    const uint32_t q = static_cast<uint32_t>(low) * eInverse;
    d.w[i] = q & invertible;
    borrow = ((static_cast<uint64_t>(q) * e) >> 32) + (low >> 63);
  }
  // Nothing is left over when e divides x: the multiple was exact.
  uint32_t leftover = static_cast<uint32_t>(borrow);
  const uint32_t exact = ZeroMask(&leftover, 1);
  SecureWipe(x, sizeof x);
  SecureWipe(rest, sizeof rest);
  SecureWipe(u, sizeof u);
  return PublicVerdict(invertible & exact);
}

}  // namespace cryptolib
