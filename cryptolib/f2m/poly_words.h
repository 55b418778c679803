// Word-array kernels for binary polynomials: W little-endian 32-bit words,
// the coefficient of x^i in bit (i mod 32) of word i / 32. Additions are XOR,
// nothing carries. Every width is a compile-time constant so the loops have
// fixed bounds; none of the kernels allocates.
#pragma once

#include <cstdint>

namespace cryptolib::f2m {

template <int W>
struct TPolyWords {
  static_assert(W >= 2, "an element has at least one value word and the spare word");

  static void Copy(uint32_t* r, const uint32_t* a) {
    for (int i = 0; i < W; ++i) r[i] = a[i];
  }

  static void Clear(uint32_t* r) {
    for (int i = 0; i < W; ++i) r[i] = 0;
  }

  static void SetOne(uint32_t* r) {
    Clear(r);
    r[0] = 1;
  }

  // r = a XOR b; r may be a or b.
  static void Add(uint32_t* r, const uint32_t* a, const uint32_t* b) {
    for (int i = 0; i < W; ++i) r[i] = a[i] ^ b[i];
  }

  // a ^= b.
  static void AddAssign(uint32_t* a, const uint32_t* b) {
    for (int i = 0; i < W; ++i) a[i] ^= b[i];
  }

  // True when the value words (all but the spare top word) are zero.
  static bool IsZero(const uint32_t* a) {
    uint32_t acc = 0;
    for (int i = 0; i < W - 1; ++i) acc |= a[i];
    return acc == 0;
  }

  // True when all W words are equal.
  static bool Equal(const uint32_t* a, const uint32_t* b) {
    uint32_t acc = 0;
    for (int i = 0; i < W; ++i) acc |= a[i] ^ b[i];
    return acc == 0;
  }

  // Degree over the low `words` words (by default the value words, the spare
  // word not looked at): index of the highest set bit, or -1 when those
  // words are all zero.
  static int Degree(const uint32_t* a, int words = W - 1) {
    for (int i = words - 1; i >= 0; --i) {
      if (a[i] != 0) return 32 * i + 31 - __builtin_clz(a[i]);
    }
    return -1;
  }

  // r = a shifted left by one bit over W words; the top bit of word W - 1 is
  // lost. r may be a (words are produced from the top down).
  static void ShiftLeft1(uint32_t* r, const uint32_t* a) {
    for (int i = W - 1; i > 0; --i) r[i] = (a[i] << 1) | (a[i - 1] >> 31);
    r[0] = a[0] << 1;
  }

  // r = a shifted right by one bit over W words. r may be a.
  static void ShiftRight1(uint32_t* r, const uint32_t* a) {
    for (int i = 0; i < W - 1; ++i) r[i] = (a[i] >> 1) | (a[i + 1] << 31);
    r[W - 1] = a[W - 1] >> 1;
  }

  // r = a shifted right by n bits over W words; n = 0 copies, n >= 32 * W
  // clears. r may be a (words are produced from the bottom up).
  static void ShiftRight(uint32_t* r, uint32_t n, const uint32_t* a) {
    if (n >= 32u * W) {
      Clear(r);
      return;
    }
    const int q = static_cast<int>(n / 32);
    const int s = static_cast<int>(n % 32);
    if (s == 0) {
      for (int j = 0; j < W - q; ++j) r[j] = a[j + q];
    } else {
      for (int j = 0; j < W - 1 - q; ++j) r[j] = (a[j + q] >> s) | (a[j + q + 1] << (32 - s));
      r[W - 1 - q] = a[W - 1] >> s;
    }
    for (int j = W - q; j < W; ++j) r[j] = 0;
  }

  // r = a shifted left by n bits over W words, bits beyond the top word lost,
  // vacated low bits zero. r must not be a.
  static void ShiftLeftInto(uint32_t* r, uint32_t n, const uint32_t* a) {
    Clear(r);
    if (n >= 32u * W) return;
    const int q = static_cast<int>(n / 32);
    const int s = static_cast<int>(n % 32);
    if (s == 0) {
      for (int j = q; j < W; ++j) r[j] = a[j - q];
    } else {
      r[q] = a[0] << s;
      for (int j = q + 1; j < W; ++j) r[j] = (a[j - q] << s) | (a[j - q - 1] >> (32 - s));
    }
  }

  // Keeps bits 0 to b of a and clears every higher bit of the W words. A b at
  // or beyond the last bit of the W words changes nothing.
  static void ClearBitsAbove(uint32_t* a, uint32_t b) {
    if (b >= 32u * W - 1) return;
    const int word = static_cast<int>(b / 32);
    const int bit = static_cast<int>(b % 32);
    if (bit != 31) a[word] &= (2u << bit) - 1;
    for (int j = word + 1; j < W; ++j) a[j] = 0;
  }

  static bool TestBit(const uint32_t* a, int i) { return ((a[i / 32] >> (i % 32)) & 1u) != 0; }
};

}  // namespace cryptolib::f2m
