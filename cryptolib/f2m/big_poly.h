// The element of GF(2^m) in polynomial basis, and the binary polynomial the
// reducers work on.
//
// W = 2 * ceil(m/64) + 1 little-endian 32-bit words take part in the
// arithmetic: the coefficient of x^i is bit (i mod 32) of word i / 32, the low
// W - 1 words are the value (whole 64-bit digits) and word W - 1 is a spare
// word, zero in a reduced element. The object holds more words than that: room
// for a double-length value of 2W words, which the reducers use as work space
// while they reduce into it. A result argument is therefore always a whole
// element object.
#pragma once

#include <cstdint>

#include "cryptolib/common/crand.h"
#include "cryptolib/f2m/poly_mul.h"
#include "cryptolib/f2m/poly_words.h"

namespace cryptolib {

template <int m>
struct alignas(16) TBigPoly {
  static_assert(m > 0, "a field has at least one bit");
  static constexpr int kBits = m;
  static constexpr int kDigits = (m + 63) / 64;
  static constexpr int kWords = 2 * kDigits + 1;
  static constexpr int kValueWords = kWords - 1;
  static constexpr int kDoubleWords = 2 * kWords;
  static constexpr int kStorageWords = 4 * (2 * ((m + 127) / 128) + 1);
  static_assert(kStorageWords >= kDoubleWords, "an element must hold a double-length value");
  using Words = f2m::TPolyWords<kWords>;
  using Products = f2m::TPolyMul<kDigits>;

  uint32_t w[kStorageWords];

  operator uint32_t*() { return w; }
  operator const uint32_t*() const { return w; }

  // r = a XOR b over W words; r may be a or b.
  static void Add(uint32_t* r, const uint32_t* a, const uint32_t* b) { Words::Add(r, a, b); }
  // a ^= b over W words.
  static void AddAssign(uint32_t* a, const uint32_t* b) { Words::AddAssign(a, b); }
  // r = a shifted right by n bits over W words; r may be a.
  static void ShiftRight(uint32_t* r, uint32_t n, const uint32_t* a) { Words::ShiftRight(r, n, a); }

  // t (2W words) = the carry-less product of the value words of a and b.
  static void Mul(uint32_t* t, const uint32_t* a, const uint32_t* b) { Products::Mul(t, a, b); }
  // t = a * w(x); writes words 0 to 2 * kDigits + 3, the caller clears the rest.
  static uint32_t* MulWord(uint32_t* t, const uint32_t* a, uint32_t w) {
    Products::MulWord(t, a, w);
    return t;
  }
  // dst (words 0 to 2W - 3) = the square of the value words of src, unreduced.
  static void Sqr(uint32_t* dst, const uint32_t* src) { Products::Sqr(dst, src); }

  // Keeps bits 0 to b and clears every higher bit of the W words; a b above
  // m changes nothing.
  static void ClearBitsAbove(uint32_t* a, uint32_t b) {
    if (b > static_cast<uint32_t>(m)) return;
    Words::ClearBitsAbove(a, b);
  }

  // Value words from the per-thread 15-bit generator, two draws a word (the
  // first in the high half), spare word zero. Non-secret values only.
  static void RandomFill(uint32_t* a) {
    for (int j = 0; j < kValueWords; ++j) {
      const uint32_t high = static_cast<uint32_t>(CRand15());
      const uint32_t low = static_cast<uint32_t>(CRand15());
      a[j] = (high << 16) | low;
    }
    a[kWords - 1] = 0;
  }
};

}  // namespace cryptolib
