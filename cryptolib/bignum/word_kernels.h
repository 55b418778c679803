// Word-level kernels on fixed-size numbers: little-endian arrays of W 32-bit
// words. One instance per word count serves every number type of that count.
//
// Arithmetic is modulo 2^(32W): carries, borrows and bits shifted past the top
// word are dropped. Unless noted, an output may be the same array as an input.
// Nothing here allocates or keeps state. Compare, Add, Sub and the word
// additions run in constant time; the bit searches, shifts by a count,
// division, gcd and recoding do not.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/constant_time.h"

namespace cryptolib {

// Index of the highest / lowest set bit of a nonzero word.
inline int32_t HighBitOfWord(uint32_t x) { return 31 - __builtin_clz(x); }
inline int32_t LowBitOfWord(uint32_t x) { return __builtin_ctz(x); }

// Compares words `top` down to 0 of a and b: 1, -1 or 0, reading every word
// whatever the values; a negative `top` gives 0 without reading either array.
int32_t CompareWordsFrom(const uint32_t* a, const uint32_t* b, int32_t top);

// Binary long division on Width-word registers (long_division.h).
template <int Width>
void LongDivide(uint32_t* rem, const uint32_t* divisor, uint32_t* quot);

template <int W>
struct TWordKernels {
  static_assert(W >= 1, "a number has at least one word");
  static constexpr uint32_t kBits = 32u * W;

  static void Copy(uint32_t* dst, const uint32_t* src) { std::memmove(dst, src, sizeof(uint32_t) * W); }
  static void Clear(uint32_t* a) { std::memset(a, 0, sizeof(uint32_t) * W); }

  static bool IsZero(const uint32_t* a) {
    uint32_t any = 0;
    for (int i = 0; i < W; ++i) any |= a[i];
    return any == 0;
  }

  // 1 if a > b, -1 if a < b, 0 if equal; every word is read.
  static int32_t Compare(const uint32_t* a, const uint32_t* b) { return CompareWordsConstantTime(a, b, W); }

  // Index of the highest set bit over all W words, -1 for zero.
  static int32_t TopBit(const uint32_t* a) {
    for (int i = W - 1; i >= 0; --i) {
      if (a[i] != 0) return 32 * i + HighBitOfWord(a[i]);
    }
    return -1;
  }

  // Index of the lowest set bit, -1 for zero.
  static int32_t LowBit(const uint32_t* a) {
    for (int i = 0; i < W; ++i) {
      if (a[i] != 0) return 32 * i + LowBitOfWord(a[i]);
    }
    return -1;
  }

  static void Add(uint32_t* dst, const uint32_t* a, const uint32_t* b) {
    uint64_t carry = 0;
    for (int i = 0; i < W; ++i) {
      carry += static_cast<uint64_t>(a[i]) + b[i];
      dst[i] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
  }

  static void AddAssign(uint32_t* a, const uint32_t* b) { Add(a, a, b); }

  // Returns 0xFF when no borrow left the top word, 0 otherwise.
  static uint8_t Sub(uint32_t* dst, const uint32_t* a, const uint32_t* b) {
    uint32_t borrow = 0;
    for (int i = 0; i < W; ++i) {
      const uint64_t diff = static_cast<uint64_t>(a[i]) - b[i] - borrow;
      dst[i] = static_cast<uint32_t>(diff);
      borrow = static_cast<uint32_t>(diff >> 63);
    }
    return static_cast<uint8_t>(MaskFromBit(borrow ^ 1u));
  }

  static void SubAssign(uint32_t* a, const uint32_t* b) { Sub(a, a, b); }

  // The carry runs through every word, so the work does not depend on w.
  static void AddWordAssign(uint32_t* a, uint32_t w) {
    uint64_t carry = w;
    for (int i = 0; i < W; ++i) {
      carry += a[i];
      a[i] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
  }

  static void SubWordAssign(uint32_t* a, uint32_t w) {
    uint32_t borrow = w;
    for (int i = 0; i < W; ++i) {
      const uint64_t diff = static_cast<uint64_t>(a[i]) - borrow;
      a[i] = static_cast<uint32_t>(diff);
      borrow = static_cast<uint32_t>(diff >> 63);
    }
  }

  // Written from the top down, so dst may be src.
  static void ShiftLeft1(uint32_t* dst, const uint32_t* src) {
    for (int i = W - 1; i >= 1; --i) dst[i] = (src[i] << 1) | (src[i - 1] >> 31);
    dst[0] = src[0] << 1;
  }

  // Written from the bottom up, so dst may be src.
  static void ShiftRight1(uint32_t* dst, const uint32_t* src) {
    for (int i = 0; i < W - 1; ++i) dst[i] = (src[i] >> 1) | (src[i + 1] << 31);
    dst[W - 1] = src[W - 1] >> 1;
  }

  // dst = src * 2^s mod 2^(32W); a count of 32W or more gives zero.
  static uint32_t* ShiftLeft(uint32_t* dst, uint32_t s, const uint32_t* src);
  // dst = floor(src / 2^s); a count of 32W or more gives zero.
  static uint32_t* ShiftRight(uint32_t* dst, uint32_t s, const uint32_t* src);

  // Keeps bits 0 ... b and clears the higher ones; b > limit changes nothing.
  static void ClearBitsAbove(uint32_t* a, uint32_t b, uint32_t limit) {
    if (b > limit || b >= kBits) return;
    const uint32_t j = b / 32;
    const uint32_t t = b % 32;
    a[j] &= (t == 31) ? 0xFFFFFFFFu : ((1u << (t + 1)) - 1u);
    for (uint32_t i = j + 1; i < static_cast<uint32_t>(W); ++i) a[i] = 0;
  }

  // Little-endian byte export of a number of `byteLength` bytes; fixed == 1
  // exports all of them, any other value the minimal length. Status 0, -6
  // (buffer short, needed length in *len), -14 (null buffer or length pointer;
  // the full length in *len when it can be written), -24 (zero in minimal mode,
  // *len bytes of out zeroed).
  static int32_t ToBytes(const uint32_t* a, uint8_t* out, uint32_t* len, uint8_t fixed, uint32_t byteLength);

  // Width-w non-adjacent form of k, least significant digit first. Widths
  // outside 2 ... 8 are taken as the nearest of them: 1 would never end and
  // wider digits would not fit a signed byte.
  static void ToWNAF(int32_t w, const uint32_t* k, int8_t* digits, int32_t* count);

  // r = gcd(a, b), binary algorithm; gcd(0, b) = b.
  static void Gcd(uint32_t* r, const uint32_t* a, const uint32_t* b);

  // r = x mod m; a zero m gives r = 0. r may be x or m. Returns r.
  static uint32_t* Mod(const uint32_t* x, const uint32_t* m, uint32_t* r);

  // Jacobi symbol (a | n) for an odd n: 1, -1, or 0 for a common factor.
  static int32_t Jacobi(const uint32_t* a, const uint32_t* n);
};

}  // namespace cryptolib

#include "cryptolib/bignum/word_kernels_impl.h"
