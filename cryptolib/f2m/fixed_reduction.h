// Reduction modulo a field polynomial known at compile time,
// f = x^m + x^k1 + ... + x^kt. The code is generated from the exponents: every
// shift is a constant, and the only loop runs over the words to fold.
#pragma once

#include <cstdint>

#include "cryptolib/f2m/f2m_polynomials.h"

namespace cryptolib::f2m {

// Folds a value of kInWords words into its remainder and writes the
// kOutWords low words of r (the remainder, then zero words). x and r may be
// the same buffer.
template <int m, int kInWords, int kOutWords>
struct TFixedReduction {
  static constexpr int kTopWord = m / 32;   // the word holding bit m
  static constexpr int kTopBits = m % 32;   // bits of the remainder in that word
  // Words that hold the remainder; the first one folded away.
  static constexpr int kLastFolded = kTopBits == 0 ? kTopWord : kTopWord + 1;

  static_assert(kOutWords > kTopWord && kInWords > kTopWord, "buffers too short");

  template <int... kLow>
  static void Reduce(TLowTerms<kLow...> terms, const uint32_t* x, uint32_t* r) {
    // Every term must fold at least two words down, so a word never feeds
    // itself or its neighbour that is still to be folded, and the last fold
    // of the top word must land below x^m.
    static_assert(((m - kLow > 32) && ...), "a term lies too close to x^m");
    static_assert(((kLow + 31 - kTopBits < m) && ...), "the top fold would reach x^m");

    uint32_t c[kInWords];
    for (int i = 0; i < kInWords; ++i) c[i] = x[i];

    // x^(32i + b) = x^(32i + b - m) * (f - x^m): word i moves to bit 32i - m + k
    // for each term k. The shift within a word is the same for every i. When
    // x^m starts a word (m a multiple of 32), that word is folded whole too.
    for (int i = kInWords - 1; i >= kLastFolded; --i) {
      const uint32_t t = c[i];
      (FoldWord<kLow>(c, i, t), ...);
    }

    // Bits m and above of a partly filled top word, once more.
    if constexpr (kTopBits != 0) {
      const uint32_t t = c[kTopWord] >> kTopBits;
      c[kTopWord] &= (1u << kTopBits) - 1;
      (AddShifted<kLow>(c, t), ...);
    }

    for (int i = 0; i < kLastFolded; ++i) r[i] = c[i];
    for (int i = kLastFolded; i < kOutWords; ++i) r[i] = 0;
    (void)terms;
  }

 private:
  // Folds t, the word at index i, by the term x^k.
  template <int k>
  static void FoldWord(uint32_t* c, int i, uint32_t t) {
    constexpr int kBitShift = ((k - m) % 32 + 32) % 32;
    constexpr int kWordOffset = (k - m - kBitShift) / 32;  // negative
    c[i + kWordOffset] ^= t << kBitShift;
    if constexpr (kBitShift != 0) c[i + kWordOffset + 1] ^= t >> (32 - kBitShift);
  }

  // c ^= t * x^k, for t of fewer than 32 bits.
  template <int k>
  static void AddShifted(uint32_t* c, uint32_t t) {
    c[k / 32] ^= t << (k % 32);
    if constexpr (k % 32 != 0) c[k / 32 + 1] ^= t >> (32 - k % 32);
  }
};

}  // namespace cryptolib::f2m
