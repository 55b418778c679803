// Fixed-length numbers of 64-bit limbs (least significant first) for the
// prime-curve fields: compile-time parsing of the curves' hex constants and
// the carry chains the field and the scalar code share. Every routine reads
// and writes all limbs whatever their values.
#pragma once

#include <array>
#include <cstdint>

// Limb loops are unrolled whatever the optimisation level: their count is a
// compile-time constant and the carries then stay in registers.
#define VY_LIMB_LOOP _Pragma("GCC unroll 16")

namespace cryptolib::pcurve {

using Limb = uint64_t;
using WideLimb = unsigned __int128;

template <int L>
using LimbArray = std::array<Limb, L>;

// The value of a big-endian hex string (no prefix) in L limbs.
template <int L>
constexpr LimbArray<L> FromHex(const char* hex) {
  LimbArray<L> r{};
  int length = 0;
  while (hex[length] != '\0') ++length;
  for (int i = 0; i < length; ++i) {
    const char c = hex[length - 1 - i];
    const Limb digit = c >= '0' && c <= '9' ? Limb(c - '0') : c >= 'a' && c <= 'f' ? Limb(c - 'a' + 10) : Limb(c - 'A' + 10);
    r[i / 16] |= digit << (4 * (i % 16));
  }
  return r;
}

// r = a + b; returns the carry.
template <int L>
[[gnu::always_inline]] inline constexpr Limb AddLimbs(const Limb* a, const Limb* b, Limb* r) {
  Limb carry = 0;
  VY_LIMB_LOOP
  for (int i = 0; i < L; ++i) {
    const WideLimb s = WideLimb(a[i]) + b[i] + carry;
    r[i] = Limb(s);
    carry = Limb(s >> 64);
  }
  return carry;
}

// r = a - b; returns the borrow (1 when a < b).
template <int L>
[[gnu::always_inline]] inline constexpr Limb SubLimbs(const Limb* a, const Limb* b, Limb* r) {
  Limb borrow = 0;
  VY_LIMB_LOOP
  for (int i = 0; i < L; ++i) {
    const WideLimb d = WideLimb(a[i]) - b[i] - borrow;
    r[i] = Limb(d);
    borrow = Limb(d >> 64) & 1;
  }
  return borrow;
}

// r = mask ? a : b, mask all ones or zero.
template <int L>
[[gnu::always_inline]] inline void SelectLimbs(Limb mask, const Limb* a, const Limb* b, Limb* r) {
  VY_LIMB_LOOP
  for (int i = 0; i < L; ++i) r[i] = b[i] ^ (mask & (a[i] ^ b[i]));
}

// All ones when the L limbs are zero.
template <int L>
[[gnu::always_inline]] inline Limb ZeroLimbsMask(const Limb* a) {
  Limb acc = 0;
  VY_LIMB_LOOP
  for (int i = 0; i < L; ++i) acc |= a[i];
  return Limb(0) - (((acc | (Limb(0) - acc)) >> 63) ^ 1);
}

// The limbs from 2L little-endian 32-bit words and back.
template <int L>
inline void LimbsFromWords(const uint32_t* w, Limb* r) {
  VY_LIMB_LOOP
  for (int i = 0; i < L; ++i) r[i] = Limb(w[2 * i]) | Limb(w[2 * i + 1]) << 32;
}
template <int L>
inline void LimbsToWords(const Limb* a, uint32_t* w) {
  VY_LIMB_LOOP
  for (int i = 0; i < L; ++i) {
    w[2 * i] = uint32_t(a[i]);
    w[2 * i + 1] = uint32_t(a[i] >> 32);
  }
}

}  // namespace cryptolib::pcurve
