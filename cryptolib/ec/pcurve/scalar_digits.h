// Scalar recodings of the prime-curve multiplications.
//
// SignedWindows (secret scalars): digits d_i in [-2^(w-1), 2^(w-1)] with
// k = sum d_i 2^(wi), computed by masks from the bits, the same steps for
// every k. Nafs (public scalars): the width-w non-adjacent form, odd digits
// below 2^(w-1) in magnitude with at least w-1 zeros between them.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/ec/pcurve/limbs.h"

namespace cryptolib::pcurve {

// Bits pos .. pos + w - 1 of the L limbs k (zero beyond them); pos is public.
template <int L>
inline uint32_t WindowBits(const Limb* k, int pos, int w) {
  const int limb = pos / 64, shift = pos % 64;
  Limb v = limb < L ? k[limb] >> shift : 0;
  if (shift != 0 && limb + 1 < L) v |= k[limb + 1] << (64 - shift);
  return static_cast<uint32_t>(v) & ((1u << w) - 1);
}

// count digits of width w for k below 2^(w*count - 1).
template <int L>
inline void SignedWindows(const Limb* k, int w, int count, int32_t* digits) {
  uint32_t carry = 0;
  const int32_t half = 1 << (w - 1);
  for (int i = 0; i < count; ++i) {
    const int32_t v = static_cast<int32_t>(WindowBits<L>(k, w * i, w) + carry);
    // v above half becomes v - 2^w with a carry into the next window.
    carry = static_cast<uint32_t>(half - v) >> 31;
    digits[i] = v - static_cast<int32_t>(carry << w);
  }
}

// The magnitude and an all-ones mask for a negative digit.
inline uint32_t DigitMagnitude(int32_t d, uint32_t& negative) {
  const uint32_t sign = static_cast<uint32_t>(d >> 31);
  negative = sign;
  return (static_cast<uint32_t>(d) ^ sign) - sign;
}

// All ones when a equals b.
inline uint64_t EqualMask64(uint32_t a, uint32_t b) {
  const uint64_t d = a ^ b;
  return uint64_t(0) - (((d | (uint64_t(0) - d)) >> 63) ^ 1);
}

// The width-w NAF of the public number of `words` 32-bit words k, into
// naf (room for 32 * words + 1 digits); returns the digit count.
inline int Nafs(const uint32_t* k, int words, int w, int8_t* naf) {
  uint32_t t[80] = {};
  std::memcpy(t, k, sizeof(uint32_t) * static_cast<size_t>(words));
  const int32_t full = 1 << w, half = 1 << (w - 1);
  int length = 0, top = words;
  auto isZero = [&] {
    while (top > 0 && t[top - 1] == 0) --top;
    return top == 0;
  };
  while (!isZero()) {
    int32_t d = 0;
    if (t[0] & 1) {
      d = static_cast<int32_t>(t[0] & (full - 1));
      if (d >= half) d -= full;
      // t -= d: a subtraction of a small positive or addition of a small
      // negative value.
      uint64_t carry = 0;
      if (d > 0) {
        uint64_t borrow = static_cast<uint32_t>(d);
        for (int i = 0; i <= words && borrow != 0; ++i) {
          const uint64_t v = static_cast<uint64_t>(t[i]) - borrow;
          t[i] = static_cast<uint32_t>(v);
          borrow = v >> 63;
        }
      } else {
        carry = static_cast<uint32_t>(-d);
        for (int i = 0; i <= words && carry != 0; ++i) {
          const uint64_t v = static_cast<uint64_t>(t[i]) + carry;
          t[i] = static_cast<uint32_t>(v);
          carry = v >> 32;
        }
        if (top <= words) top = words + 1;
      }
    }
    naf[length++] = static_cast<int8_t>(d);
    for (int i = 0; i < top; ++i) t[i] = t[i] >> 1 | (i + 1 < top ? t[i + 1] << 31 : 0);
  }
  return length;
}

}  // namespace cryptolib::pcurve
