// Carry-less (GF(2)[x]) multiplication and squaring of binary polynomials held
// as 32-bit words, done on 64-bit digits. The kernels know nothing of a field
// polynomial: one instance per digit count serves every field of that count.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/f2m/poly_mul_clmul.h"

namespace cryptolib::f2m {

// The largest operand, in 64-bit digits, of the carry-less multiply kernels
// (m = 571 has 9).
constexpr int kClmulMaxDigits = 9;

inline uint64_t LoadDigit(const uint32_t* words, int digit) {
  return static_cast<uint64_t>(words[2 * digit]) | (static_cast<uint64_t>(words[2 * digit + 1]) << 32);
}

inline void StoreDigit(uint32_t* words, int digit, uint64_t value) {
  words[2 * digit] = static_cast<uint32_t>(value);
  words[2 * digit + 1] = static_cast<uint32_t>(value >> 32);
}

// 128-bit carry-less product of two digits in plain integer arithmetic: a
// shifted copy of a for every bit of b, kept or dropped by a mask. No table
// is indexed and no branch is taken by the operands' bits, so secret
// elements may pass through (the portable path has no PCLMULQDQ to hide
// behind).
inline void MulDigits(uint64_t a, uint64_t b, uint64_t& lo, uint64_t& hi) {
  uint64_t l = a & (0 - (b & 1));
  uint64_t h = 0;
  for (int j = 1; j < 64; ++j) {
    const uint64_t mask = 0 - ((b >> j) & 1);
    l ^= (a << j) & mask;
    h ^= (a >> (64 - j)) & mask;
  }
  lo = l;
  hi = h;
}

// Inserts a zero bit above every bit of a 32-bit word: the square of a
// polynomial over GF(2) has no cross terms.
inline uint64_t SpreadBits(uint32_t v) {
  uint64_t x = v;
  x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
  x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  x = (x | (x << 4)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x << 2)) & 0x3333333333333333ull;
  x = (x | (x << 1)) & 0x5555555555555555ull;
  return x;
}

// dst (2 * valueWords words) = the square of the valueWords low words of src.
template <int valueWords>
inline void SpreadSquare(uint32_t* dst, const uint32_t* src) {
  for (int j = valueWords - 1; j >= 0; --j) {  // top down, so dst may be src
    const uint64_t s = SpreadBits(src[j]);
    dst[2 * j] = static_cast<uint32_t>(s);
    dst[2 * j + 1] = static_cast<uint32_t>(s >> 32);
  }
}

// Kernels for operands of n 64-bit digits, that is elements of 2n + 1 words
// (the top word is spare and never read) and double-length buffers of 4n + 2.
template <int n>
struct TPolyMul {
  static constexpr int kElementWords = 2 * n + 1;
  static constexpr int kDoubleWords = 4 * n + 2;

  // t (4n + 2 words, all written) = a * b: by the carry-less multiply
  // instruction where the processor has it, by product scanning otherwise;
  // both in constant time.
  static void Mul(uint32_t* t, const uint32_t* a, const uint32_t* b) {
    if constexpr (n <= kClmulMaxDigits) {
      if (UseClmul()) {
        ClmulMul<n>(t, a, b);
        return;
      }
    }
    uint64_t bd[n];
    for (int i = 0; i < n; ++i) bd[i] = LoadDigit(b, i);
    uint64_t column[2 * n] = {};
    for (int i = 0; i < n; ++i) {
      const uint64_t ad = LoadDigit(a, i);
      for (int j = 0; j < n; ++j) {
        uint64_t lo, hi;
        MulDigits(ad, bd[j], lo, hi);
        column[i + j] ^= lo;
        column[i + j + 1] ^= hi;
      }
    }
    for (int c = 0; c < 2 * n; ++c) StoreDigit(t, c, column[c]);
    t[4 * n] = 0;
    t[4 * n + 1] = 0;
  }

  // t (4n words) = the square of a; t may be a.
  static void Sqr(uint32_t* t, const uint32_t* a) {
    if constexpr (n <= kClmulMaxDigits) {
      if (UseClmul()) {
        ClmulSqr<n>(t, a);
        return;
      }
    }
    SpreadSquare<2 * n>(t, a);
  }

  // t = a * w(x), w a 32-bit word read as a polynomial of degree at most 31.
  // Writes words 0 to 2n + 3 of t; the caller clears the rest.
  static void MulWord(uint32_t* t, const uint32_t* a, uint32_t w) {
    uint32_t carry = 0;
    for (int i = 0; i < n; ++i) {
      uint64_t lo, hi;
      MulDigits(LoadDigit(a, i), w, lo, hi);
      StoreDigit(t, i, lo ^ carry);
      carry = static_cast<uint32_t>(hi);  // a product with w has at most 95 bits
    }
    t[2 * n] = carry;
    t[2 * n + 1] = 0;
    t[2 * n + 2] = 0;
    t[2 * n + 3] = 0;
  }
};

}  // namespace cryptolib::f2m
