// Arithmetic modulo p = 2^255 - 19 on five 51-bit limbs (radix 2^51), the
// field of curve25519 and edwards25519.
//
// Every function takes the same steps for every value: no branch and no
// memory address depends on a limb. Limbs stay below 2^52 after every
// operation (products are carried, sums and differences too), so any output
// is a valid input of any operation; an element is reduced to [0, p) only on
// encoding. 2^255 = 19 (mod p) folds the high half of a product into its low
// half. The exceptions are AddUncarried and SubUncarried, whose limbs
// (below 2^53) only Mul, Sqr and MulSmall take.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/rings/field25519_chain.h"

namespace cryptolib {
namespace f25519 {

struct Fe {
  uint64_t v[5];
};

using u128 = unsigned __int128;
// The limb loops are unrolled whole, so that the limbs stay in registers.
#define VY_F25519_UNROLL _Pragma("GCC unroll 5")
constexpr uint64_t kMask51 = (uint64_t{1} << 51) - 1;

inline uint64_t Load64(const uint8_t* s) {
  uint64_t r;
  std::memcpy(&r, s, 8);  // little-endian host
  return r;
}

inline void Store64(uint8_t* s, uint64_t v) { std::memcpy(s, &v, 8); }

inline Fe Zero() { return Fe{{0, 0, 0, 0, 0}}; }
inline Fe One() { return Fe{{1, 0, 0, 0, 0}}; }
inline Fe FromWord(uint64_t w) { return Fe{{w, 0, 0, 0, 0}}; }

// The 255 low bits of 32 little-endian bytes (bit 255 is dropped); values
// from p to 2^255 - 1 are taken as they are and reduced by the arithmetic.
inline Fe FromBytes(const uint8_t s[32]) {
  const uint64_t a0 = Load64(s), a1 = Load64(s + 8), a2 = Load64(s + 16), a3 = Load64(s + 24);
  Fe r;
  r.v[0] = a0 & kMask51;
  r.v[1] = ((a0 >> 51) | (a1 << 13)) & kMask51;
  r.v[2] = ((a1 >> 38) | (a2 << 26)) & kMask51;
  r.v[3] = ((a2 >> 25) | (a3 << 39)) & kMask51;
  r.v[4] = (a3 >> 12) & kMask51;
  return r;
}

// Carries limb into limb, each left below 2^51; the carry out of 2^255.
inline uint64_t CarryUp(Fe& h) {
  VY_F25519_UNROLL
  for (int i = 0; i < 4; ++i) {
    h.v[i + 1] += h.v[i] >> 51;
    h.v[i] &= kMask51;
  }
  const uint64_t top = h.v[4] >> 51;
  h.v[4] &= kMask51;
  return top;
}

// One carry pass: limbs below 2^51 except v[0], below 2^51 + 19 * 2^13.
inline void Carry(Fe& h) { h.v[0] += 19 * CarryUp(h); }

// The canonical 32 bytes of h, in [0, p).
inline void ToBytes(uint8_t s[32], const Fe& f) {
  Fe h = f;
  Carry(h);
  Carry(h);  // now h < 2p
  // q = 1 exactly when h >= p, i.e. when h + 19 reaches 2^255.
  uint64_t q = (h.v[0] + 19) >> 51;
  q = (h.v[1] + q) >> 51;
  q = (h.v[2] + q) >> 51;
  q = (h.v[3] + q) >> 51;
  q = (h.v[4] + q) >> 51;
  h.v[0] += 19 * q;
  CarryUp(h);  // drops 2^255
  Store64(s, h.v[0] | (h.v[1] << 51));
  Store64(s + 8, (h.v[1] >> 13) | (h.v[2] << 38));
  Store64(s + 16, (h.v[2] >> 26) | (h.v[3] << 25));
  Store64(s + 24, (h.v[3] >> 39) | (h.v[4] << 12));
}

// a + b left uncarried, for an operand of Mul, Sqr or MulSmall: limbs below
// 2^52 give limbs below 2^53.
inline Fe AddUncarried(const Fe& a, const Fe& b) {
  Fe r;
  VY_F25519_UNROLL
  for (int i = 0; i < 5; ++i) r.v[i] = a.v[i] + b.v[i];
  return r;
}

// a + k p - b, limb by limb, uncarried: no limb goes negative where b's
// limbs do not exceed k p's.
template <uint64_t k>
inline Fe SubViaMultipleOfP(const Fe& a, const Fe& b) {
  constexpr uint64_t kp0 = k * ((uint64_t{1} << 51) - 19), kpi = k * kMask51;
  Fe r;
  r.v[0] = a.v[0] + kp0 - b.v[0];
  VY_F25519_UNROLL
  for (int i = 1; i < 5; ++i) r.v[i] = a.v[i] + kpi - b.v[i];
  return r;
}

// a - b as a + 2p - b left uncarried, for an operand of Mul, Sqr or MulSmall.
// b's limbs must not exceed 2p's (2^52 - 38, then 2^52 - 2), as a product's
// never do; a's below 2^52 give limbs below 2^53.
inline Fe SubUncarried(const Fe& a, const Fe& b) { return SubViaMultipleOfP<2>(a, b); }

inline Fe Add(const Fe& a, const Fe& b) {
  Fe r = AddUncarried(a, b);
  Carry(r);
  return r;
}

// a - b as a + 4p - b: 4p's limbs exceed any input limb, so none goes
// negative.
inline Fe Sub(const Fe& a, const Fe& b) {
  Fe r = SubViaMultipleOfP<4>(a, b);
  Carry(r);
  return r;
}

inline Fe Neg(const Fe& a) { return Sub(Zero(), a); }

// The five column sums of a product, each below 2^113, carried into limbs
// along two chains at once (columns 0, 1, 2 into 3 and columns 3, 4 into 0,
// 1), so that each carry waits on half as many. Limbs 1 and 4 end below
// 2^51 + 2^12, the others below 2^51. The carry out of column 4 stays below
// 2^58 (the column has no multiple of 19), so 19 times it fits a word.
[[gnu::always_inline]] inline Fe CarryWide(u128 r0, u128 r1, u128 r2, u128 r3, u128 r4) {
  Fe h;
  r1 += static_cast<uint64_t>(r0 >> 51);
  r4 += static_cast<uint64_t>(r3 >> 51);
  h.v[0] = static_cast<uint64_t>(r0) & kMask51;
  h.v[3] = static_cast<uint64_t>(r3) & kMask51;
  r2 += static_cast<uint64_t>(r1 >> 51);
  h.v[0] += 19 * static_cast<uint64_t>(r4 >> 51);
  h.v[1] = static_cast<uint64_t>(r1) & kMask51;
  h.v[4] = static_cast<uint64_t>(r4) & kMask51;
  h.v[3] += static_cast<uint64_t>(r2 >> 51);
  h.v[2] = static_cast<uint64_t>(r2) & kMask51;
  h.v[1] += h.v[0] >> 51;
  h.v[0] &= kMask51;
  h.v[4] += h.v[3] >> 51;
  h.v[3] &= kMask51;
  return h;
}

// Mul and Sqr take limbs below 2^53: a column then sums at most 77 products
// below 2^106 (19 times the four that wrap around), below 2^113. They are
// inlined where they are used, as the ladder and the inversion are nothing
// but these products.
[[gnu::always_inline]] inline Fe Mul(const Fe& a, const Fe& b) {
  const uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
  const uint64_t b0 = b.v[0], b1 = b.v[1], b2 = b.v[2], b3 = b.v[3], b4 = b.v[4];
  const uint64_t b1_19 = 19 * b1, b2_19 = 19 * b2, b3_19 = 19 * b3, b4_19 = 19 * b4;
  const u128 r0 = (u128)a0 * b0 + (u128)a1 * b4_19 + (u128)a2 * b3_19 + (u128)a3 * b2_19 + (u128)a4 * b1_19;
  const u128 r1 = (u128)a0 * b1 + (u128)a1 * b0 + (u128)a2 * b4_19 + (u128)a3 * b3_19 + (u128)a4 * b2_19;
  const u128 r2 = (u128)a0 * b2 + (u128)a1 * b1 + (u128)a2 * b0 + (u128)a3 * b4_19 + (u128)a4 * b3_19;
  const u128 r3 = (u128)a0 * b3 + (u128)a1 * b2 + (u128)a2 * b1 + (u128)a3 * b0 + (u128)a4 * b4_19;
  const u128 r4 = (u128)a0 * b4 + (u128)a1 * b3 + (u128)a2 * b2 + (u128)a3 * b1 + (u128)a4 * b0;
  return CarryWide(r0, r1, r2, r3, r4);
}

// The square with the doubled cross products: 15 products in place of 25.
[[gnu::always_inline]] inline Fe Sqr(const Fe& a) {
  const uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
  const uint64_t d0 = 2 * a0, d1 = 2 * a1, d2 = 2 * a2;
  const uint64_t a3_19 = 19 * a3, a4_19 = 19 * a4;
  const u128 r0 = (u128)a0 * a0 + (u128)d1 * a4_19 + (u128)d2 * a3_19;
  const u128 r1 = (u128)d0 * a1 + (u128)a3 * a3_19 + (u128)d2 * a4_19;
  const u128 r2 = (u128)d0 * a2 + (u128)a1 * a1 + (u128)(2 * a3) * a4_19;
  const u128 r3 = (u128)d0 * a3 + (u128)d1 * a2 + (u128)a4 * a4_19;
  const u128 r4 = (u128)d0 * a4 + (u128)d1 * a3 + (u128)a2 * a2;
  return CarryWide(r0, r1, r2, r3, r4);
}

// a^(2^n).
inline Fe SqrTimes(Fe a, int n) {
  for (int i = 0; i < n; ++i) a = Sqr(a);
  return a;
}

// a times a constant k below 2^32, for limbs below 2^53: one product a limb
// (below 2^85), whose bits from 51 up (below 2^34) move to the next limb, 19
// times from the top one to limb 0. No carry waits on another; limbs end
// below 2^51 + 2^39.
inline Fe MulSmall(const Fe& a, uint32_t k) {
  uint64_t low[5], high[5];
  VY_F25519_UNROLL
  for (int i = 0; i < 5; ++i) {
    const u128 t = (u128)a.v[i] * k;
    low[i] = static_cast<uint64_t>(t) & kMask51;
    high[i] = static_cast<uint64_t>(t >> 51);
  }
  Fe r;
  r.v[0] = low[0] + 19 * high[4];
  VY_F25519_UNROLL
  for (int i = 1; i < 5; ++i) r.v[i] = low[i] + high[i - 1];
  return r;
}

// mask all ones: a and b exchange; mask 0: nothing changes.
inline void CondSwap(Fe& a, Fe& b, uint64_t mask) {
  VY_F25519_UNROLL
  for (int i = 0; i < 5; ++i) {
    const uint64_t t = mask & (a.v[i] ^ b.v[i]);
    a.v[i] ^= t;
    b.v[i] ^= t;
  }
}

// mask all ones: r = a; mask 0: r unchanged.
inline void CondMove(Fe& r, const Fe& a, uint64_t mask) {
  VY_F25519_UNROLL
  for (int i = 0; i < 5; ++i) r.v[i] ^= mask & (r.v[i] ^ a.v[i]);
}

// All ones when a = 0 (mod p), else 0.
inline uint64_t ZeroMask(const Fe& a) {
  uint8_t s[32];
  ToBytes(s, a);
  uint64_t any = 0;
  for (int i = 0; i < 4; ++i) any |= Load64(s + 8 * i);
  return ((any | (0 - any)) >> 63) - 1;
}

inline uint64_t EqualMask(const Fe& a, const Fe& b) { return ZeroMask(Sub(a, b)); }

// The low bit of the canonical value (the "sign" of RFC 8032).
inline uint64_t Parity(const Fe& a) {
  uint8_t s[32];
  ToBytes(s, a);
  return s[0] & 1u;
}

// True when nine little-endian 32-bit words hold p.
inline bool IsPrime(const uint32_t w[9]) {
  uint32_t diff = (w[0] ^ 0xFFFFFFEDu) | (w[7] ^ 0x7FFFFFFFu) | w[8];
  for (int i = 1; i < 7; ++i) diff |= w[i] ^ 0xFFFFFFFFu;
  return diff == 0;
}

// 1 / a (0 for a = 0) and a^((p - 5) / 8), by the field's addition chain.
inline Fe Invert(const Fe& a) { return f25519_chain::Invert(a); }
inline Fe PowP58(const Fe& a) { return f25519_chain::PowP58(a); }

// sqrt(-1) = 2^((p - 1) / 4) = 2^(2 (2^252 - 3) + 1).
inline Fe SqrtMinusOne() { return Mul(Sqr(PowP58(FromWord(2))), FromWord(2)); }

#undef VY_F25519_UNROLL

}  // namespace f25519
}  // namespace cryptolib
