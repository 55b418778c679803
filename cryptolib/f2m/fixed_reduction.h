// Reduction modulo a field polynomial known at compile time,
// f = x^m + x^k1 + ... + x^kt. The code is generated from the exponents: every
// shift is a constant, and the only loop runs over the 64-bit digits to fold,
// with fixed bounds, so the compiler unrolls it and keeps the digits in
// registers.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/f2m/f2m_polynomials.h"

// GCC otherwise pairs digits into vector registers at odd offsets, and the
// pairs it spills and reloads across two earlier stores stall the processor
// (a failed store forwarding costs more than the whole fold); digit by digit
// the folds stay in general registers.
#if defined(__GNUC__) && !defined(__clang__)
#define VY_F2M_SCALAR_FOLDS __attribute__((optimize("no-tree-slp-vectorize")))
#else
#define VY_F2M_SCALAR_FOLDS
#endif

namespace cryptolib::f2m {

// Folds a value of kInWords words into its remainder and writes the
// kOutWords low words of r (the remainder, then zero words). x and r may be
// the same buffer.
template <int m, int kInWords, int kOutWords>
struct TFixedReduction {
  static constexpr int kInDigits = kInWords / 2;
  static constexpr int kTopDigit = m / 64;  // the digit holding bit m
  static constexpr int kTopBits = m % 64;   // bits of the remainder in that digit
  // Digits that hold the remainder; the first one folded away.
  static constexpr int kLastFolded = kTopBits == 0 ? kTopDigit : kTopDigit + 1;

  static_assert(kInWords % 2 == 0, "the value is read as whole digits");
  static_assert(kInDigits > kTopDigit, "input too short");
  static_assert(2 * kLastFolded <= kOutWords, "output too short for the remainder digits");

  template <int... kLow>
  VY_F2M_SCALAR_FOLDS static void Reduce(TLowTerms<kLow...> terms, const uint32_t* x, uint32_t* r) {
    // Every term must fold at least a whole digit down, so a digit never
    // feeds itself, and the last fold of the top digit must land below x^m.
    static_assert(((m - kLow > 63) && ...), "a term lies too close to x^m");
    static_assert(((kLow + 63 - kTopBits < m) && ...), "the top fold would reach x^m");

    uint64_t c[kInDigits];
    std::memcpy(c, x, sizeof c);

    // x^(64i + b) = x^(64i + b - m) * (f - x^m): digit i moves to bit
    // 64i - m + k for each term k. The shift within a digit is the same for
    // every i. When x^m starts a digit (m a multiple of 64), that digit is
    // folded whole too.
#pragma GCC unroll 32
    for (int i = kInDigits - 1; i >= kLastFolded; --i) {
      const uint64_t t = c[i];
      (FoldDigit<kLow>(c, i, t), ...);
    }

    // Bits m and above of a partly filled top digit, once more.
    if constexpr (kTopBits != 0) {
      const uint64_t t = c[kTopDigit] >> kTopBits;
      c[kTopDigit] &= (uint64_t{1} << kTopBits) - 1;
      (AddShifted<kLow>(c, t), ...);
    }

    // Digit by digit: a copy of the whole would reload the digits from the
    // stack in pairs, across two stores each.
#pragma GCC unroll 16
    for (int i = 0; i < kLastFolded; ++i) {
      r[2 * i] = static_cast<uint32_t>(c[i]);
      r[2 * i + 1] = static_cast<uint32_t>(c[i] >> 32);
    }
    for (int i = 2 * kLastFolded; i < kOutWords; ++i) r[i] = 0;
    (void)terms;
  }

 private:
  // Folds t, the digit at index i, by the term x^k.
  template <int k>
  static void FoldDigit(uint64_t* c, int i, uint64_t t) {
    constexpr int kBitShift = ((k - m) % 64 + 64) % 64;
    constexpr int kDigitOffset = (k - m - kBitShift) / 64;  // negative
    c[i + kDigitOffset] ^= t << kBitShift;
    if constexpr (kBitShift != 0) c[i + kDigitOffset + 1] ^= t >> (64 - kBitShift);
  }

  // c ^= t * x^k, for t of fewer than 64 bits.
  template <int k>
  static void AddShifted(uint64_t* c, uint64_t t) {
    c[k / 64] ^= t << (k % 64);
    if constexpr (k % 64 != 0) c[k / 64 + 1] ^= t >> (64 - k % 64);
  }
};

}  // namespace cryptolib::f2m
