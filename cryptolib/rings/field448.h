// Arithmetic modulo p = 2^448 - 2^224 - 1 on eight 56-bit limbs (radix
// 2^56), the field of curve448 and edwards448.
//
// Every function takes the same steps for every value: no branch and no
// memory address depends on a limb. Limbs stay below 2^57 after every
// operation, so any output is a valid input of any operation; an element is
// reduced to [0, p) only on encoding. 2^448 = 2^224 + 1 (mod p) folds the
// high half of a product into its low half.
#pragma once

#include <cstdint>
#include <cstring>

namespace cryptolib {
namespace f448 {

struct Fe {
  uint64_t v[8];
};

using u128 = unsigned __int128;
// The limb loops are unrolled whole, so that the column sums live in
// registers.
#define VY_F448_UNROLL _Pragma("GCC unroll 16")
constexpr uint64_t kMask56 = (uint64_t{1} << 56) - 1;

inline Fe Zero() { return Fe{{0, 0, 0, 0, 0, 0, 0, 0}}; }
inline Fe One() { return Fe{{1, 0, 0, 0, 0, 0, 0, 0}}; }
inline Fe FromWord(uint64_t w) { return Fe{{w, 0, 0, 0, 0, 0, 0, 0}}; }

// 56 little-endian bytes; values from p to 2^448 - 1 are taken as they are
// and reduced by the arithmetic.
inline Fe FromBytes(const uint8_t s[56]) {
  Fe r;
  VY_F448_UNROLL
  for (int i = 0; i < 8; ++i) {
    uint64_t limb = 0;
    VY_F448_UNROLL
    for (int j = 6; j >= 0; --j) limb = (limb << 8) | s[7 * i + j];
    r.v[i] = limb;
  }
  return r;
}

// Carries limb into limb, each left below 2^56; the carry out of 2^448.
inline uint64_t CarryUp(Fe& h) {
  VY_F448_UNROLL
  for (int i = 0; i < 7; ++i) {
    h.v[i + 1] += h.v[i] >> 56;
    h.v[i] &= kMask56;
  }
  const uint64_t top = h.v[7] >> 56;
  h.v[7] &= kMask56;
  return top;
}

// One carry pass: limbs below 2^56 except v[0] and v[4], below 2^56 + 2^8.
inline void Carry(Fe& h) {
  const uint64_t top = CarryUp(h);
  h.v[0] += top;
  h.v[4] += top;
}

// The canonical 56 bytes of h, in [0, p).
inline void ToBytes(uint8_t s[56], const Fe& f) {
  Fe h = f;
  Carry(h);
  Carry(h);  // now h < 2p
  // q = 1 exactly when h >= p, i.e. when h + 2^224 + 1 reaches 2^448.
  uint64_t q = (h.v[0] + 1) >> 56;
  VY_F448_UNROLL
  for (int i = 1; i < 8; ++i) q = (h.v[i] + q + (i == 4 ? 1 : 0)) >> 56;
  h.v[0] += q;
  h.v[4] += q;
  CarryUp(h);  // drops 2^448
  VY_F448_UNROLL
  for (int i = 0; i < 8; ++i) {
    VY_F448_UNROLL
    for (int j = 0; j < 7; ++j) s[7 * i + j] = static_cast<uint8_t>(h.v[i] >> (8 * j));
  }
}

inline Fe Add(const Fe& a, const Fe& b) {
  Fe r;
  VY_F448_UNROLL
  for (int i = 0; i < 8; ++i) r.v[i] = a.v[i] + b.v[i];
  Carry(r);
  return r;
}

// a - b as a + 4p - b: 4p's limbs exceed any input limb.
inline Fe Sub(const Fe& a, const Fe& b) {
  Fe r;
  VY_F448_UNROLL
  for (int i = 0; i < 8; ++i) r.v[i] = a.v[i] + (i == 4 ? 4 * (kMask56 - 1) : 4 * kMask56) - b.v[i];
  Carry(r);
  return r;
}

inline Fe Neg(const Fe& a) { return Sub(Zero(), a); }

// Columns c[0..14] of a product folded by 2^448 = 2^224 + 1 and carried.
__attribute__((always_inline)) inline Fe Reduce(u128 c[15]) {
  VY_F448_UNROLL
  for (int k = 14; k >= 8; --k) {
    c[k - 8] += c[k];
    c[k - 4] += c[k];
  }
  VY_F448_UNROLL
  for (int i = 0; i < 7; ++i) {
    c[i + 1] += c[i] >> 56;
    c[i] &= kMask56;
  }
  const uint64_t top = static_cast<uint64_t>(c[7] >> 56);
  Fe h;
  VY_F448_UNROLL
  for (int i = 0; i < 8; ++i) h.v[i] = static_cast<uint64_t>(c[i]) & kMask56;
  h.v[0] += top;
  h.v[4] += top;
  h.v[1] += h.v[0] >> 56;
  h.v[0] &= kMask56;
  h.v[5] += h.v[4] >> 56;
  h.v[4] &= kMask56;
  return h;
}

__attribute__((always_inline)) inline Fe Mul(const Fe& a, const Fe& b) {
  u128 c[15] = {};
  VY_F448_UNROLL
  for (int i = 0; i < 8; ++i) {
    VY_F448_UNROLL
    for (int j = 0; j < 8; ++j) c[i + j] += static_cast<u128>(a.v[i]) * b.v[j];
  }
  return Reduce(c);
}

// The square as a product of a limb and a doubled limb above the diagonal:
// 36 products in place of 64 (doubled limbs stay below 2^58, each product
// below 2^115 and each column below 2^118).
__attribute__((always_inline)) inline Fe Sqr(const Fe& a) {
  uint64_t twice[8];
  VY_F448_UNROLL
  for (int i = 0; i < 8; ++i) twice[i] = a.v[i] << 1;
  u128 c[15] = {};
  VY_F448_UNROLL
  for (int i = 0; i < 8; ++i) {
    c[2 * i] += static_cast<u128>(a.v[i]) * a.v[i];
    VY_F448_UNROLL
    for (int j = i + 1; j < 8; ++j) c[i + j] += static_cast<u128>(twice[i]) * a.v[j];
  }
  return Reduce(c);
}

inline Fe SqrTimes(Fe a, int n) {
  VY_F448_UNROLL
  for (int i = 0; i < n; ++i) a = Sqr(a);
  return a;
}

// a times a small constant (below 2^32).
inline Fe MulSmall(const Fe& a, uint32_t k) {
  u128 c[15] = {};
  VY_F448_UNROLL
  for (int i = 0; i < 8; ++i) c[i] = static_cast<u128>(a.v[i]) * k;
  return Reduce(c);
}

inline void CondSwap(Fe& a, Fe& b, uint64_t mask) {
  VY_F448_UNROLL
  for (int i = 0; i < 8; ++i) {
    const uint64_t t = mask & (a.v[i] ^ b.v[i]);
    a.v[i] ^= t;
    b.v[i] ^= t;
  }
}

inline void CondMove(Fe& r, const Fe& a, uint64_t mask) {
  VY_F448_UNROLL
  for (int i = 0; i < 8; ++i) r.v[i] ^= mask & (r.v[i] ^ a.v[i]);
}

inline uint64_t ZeroMask(const Fe& a) {
  uint8_t s[56];
  ToBytes(s, a);
  uint64_t any = 0;
  VY_F448_UNROLL
  for (uint8_t b : s) any |= b;
  return ((any | (0 - any)) >> 63) - 1;
}

inline uint64_t EqualMask(const Fe& a, const Fe& b) { return ZeroMask(Sub(a, b)); }

inline uint64_t Parity(const Fe& a) {
  uint8_t s[56];
  ToBytes(s, a);
  return s[0] & 1u;
}

// a^(2^222 - 1) and a^7 = a^(2^3 - 1). Compiled once, in field448.cpp: the
// unrolled chain of 222 squares is the largest function of the field.
void PowHead(const Fe& a, Fe& x222, Fe& x3);

// a^(p - 2) = a^((2^223 - 1) 2^225 + (2^222 - 1) 4 + 1): 1 / a, 0 for 0.
Fe Invert(const Fe& a);

// a^((p + 1) / 4) = a^((2^224 - 1) 2^222): a square root of a square a.
inline Fe PowP14(const Fe& a) {
  Fe x222, x3;
  PowHead(a, x222, x3);
  const Fe x224 = Mul(SqrTimes(x222, 2), Mul(Sqr(a), a));
  return SqrTimes(x224, 222);
}

// a^((p - 3) / 4) = a^((2^223 - 1) 2^223 + 2^222 - 1), the power of the
// ratio square root u / v.
inline Fe PowP34(const Fe& a) {
  Fe x222, x3;
  PowHead(a, x222, x3);
  const Fe x223 = Mul(Sqr(x222), a);
  return Mul(SqrTimes(x223, 223), x222);
}

// True when fifteen little-endian 32-bit words hold p.
inline bool IsPrime(const uint32_t w[15]) {
  uint32_t diff = (w[7] ^ 0xFFFFFFFEu) | w[14];
  VY_F448_UNROLL
  for (int i = 0; i < 14; ++i) {
    if (i != 7) diff |= w[i] ^ 0xFFFFFFFFu;
  }
  return diff == 0;
}

}  // namespace f448
}  // namespace cryptolib

#undef VY_F448_UNROLL
