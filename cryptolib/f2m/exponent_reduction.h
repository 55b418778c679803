// Reduction modulo a trinomial or pentanomial given at run time,
// f = x^m + x^k1 (+ x^k2 + x^k3) + 1, by its exponents: every fold is the
// shifted XOR of one digit per term, as in the reducers of the standard
// polynomials (fixed_reduction.h), with the shifts read at run time. No
// branch or address depends on the value reduced.
//
// 64-bit digits fold from the top down when every term lies more than a
// digit below x^m; a term closer to x^m would feed bits back into the digit
// being folded, so such polynomials fold the whole part above x^m at once
// instead, as many times as the gap between x^m and the highest term requires.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/f2m/poly_words.h"

namespace cryptolib::f2m {

// W is the word count of an element; the values reduced have 2W words.
template <int W>
class TExponentReduction {
  static constexpr int kDouble = 2 * W;
  static constexpr int kDigits = W;  // 64-bit digits of a double-length value

 public:
  static constexpr int kMaxLowTerms = 4;

  // Takes f (W words) of degree d > 0. False, and nothing kept, when f is
  // not x^d + x^k1 + 1 or x^d + x^k1 + x^k2 + x^k3 + 1.
  bool Build(const uint32_t* f, int d) {
    int count = 0;
    int low[kMaxLowTerms + 1];
    for (int e = d - 1; e >= 0; --e) {
      if (!TPolyWords<W>::TestBit(f, e)) continue;
      if (count == kMaxLowTerms + 1) return false;
      low[count++] = e;
    }
    if ((count != 2 && count != 4) || low[count - 1] != 0) return false;
    m_ = d;
    count_ = count;
    for (int i = 0; i < count; ++i) {
      low_[i] = low[i];
      const int delta = low[i] - d;  // where bit 0 of a folded digit lands, less 64i
      shift_[i] = ((delta % 64) + 64) % 64;
      digitOffset_[i] = (delta - shift_[i]) / 64;
    }
    const int gap = d - low[0];
    digitFolds_ = gap > 64 && low[0] + 63 - d % 64 < d && d % 64 != 0;
    // Each fold of the whole part lowers its top by the gap.
    passes_ = (32 * kDouble - d + gap - 1) / gap;
    return true;
  }

  // r (2W words) = x (2W words) mod f; x and r may be the same buffer.
  void Reduce(const uint32_t* x, uint32_t* r) const {
    if (digitFolds_) {
      uint64_t c[kDigits];
      std::memcpy(c, x, sizeof c);
      if (count_ == 2) {
        FoldDigits<2>(c);
      } else {
        FoldDigits<4>(c);
      }
      std::memcpy(r, c, sizeof c);
    } else {
      uint32_t c[kDouble];
      for (int i = 0; i < kDouble; ++i) c[i] = x[i];
      for (int pass = 0; pass < passes_; ++pass) FoldHigh(c);
      for (int i = 0; i < kDouble; ++i) r[i] = c[i];
    }
  }

 private:
  // Digit i (above the digit of x^m) lands at bit 64i - m + k for each term:
  // the same shift within a digit for every i. Every term lies more than a
  // digit below x^m, so a fold reaches only digits below i. Digits above
  // that of x^m come out zero.
  template <int kCount>
  void FoldDigits(uint64_t* c) const {
    const int topDigit = m_ / 64, topBits = m_ % 64;
    for (int i = kDigits - 1; i > topDigit; --i) {
      const uint64_t t = c[i];
      c[i] = 0;
      for (int j = 0; j < kCount; ++j) {
        const unsigned __int128 v = static_cast<unsigned __int128>(t) << shift_[j];
        c[i + digitOffset_[j]] ^= static_cast<uint64_t>(v);
        c[i + digitOffset_[j] + 1] ^= static_cast<uint64_t>(v >> 64);
      }
    }
    const uint64_t t = c[topDigit] >> topBits;
    c[topDigit] &= (uint64_t{1} << topBits) - 1;
    for (int j = 0; j < kCount; ++j) {
      const unsigned __int128 v = static_cast<unsigned __int128>(t) << (low_[j] % 64);
      c[low_[j] / 64] ^= static_cast<uint64_t>(v);
      c[low_[j] / 64 + 1] ^= static_cast<uint64_t>(v >> 64);
    }
  }

  // c ^= t * x^offset for a word t and offset >= 0, inside the 2W words.
  static void AddShiftedWord(uint32_t* c, uint32_t t, int offset) {
    const int word = offset / 32;
    const uint64_t v = static_cast<uint64_t>(t) << (offset % 32);
    if (word < kDouble) c[word] ^= static_cast<uint32_t>(v);
    if (word + 1 < kDouble) c[word + 1] ^= static_cast<uint32_t>(v >> 32);
  }

  // c = (c mod x^m) + (c div x^m) * (f - x^m).
  void FoldHigh(uint32_t* c) const {
    const int topWord = m_ / 32, topBits = m_ % 32;
    uint32_t high[kDouble];
    TPolyWords<kDouble>::ShiftRight(high, static_cast<uint32_t>(m_), c);
    c[topWord] &= (1u << topBits) - 1;
    for (int i = topWord + 1; i < kDouble; ++i) c[i] = 0;
    for (int j = 0; j < count_; ++j)
      for (int i = 0; i < kDouble - topWord; ++i) AddShiftedWord(c, high[i], 32 * i + low_[j]);
  }

  int m_ = 0;
  int count_ = 0;
  int low_[kMaxLowTerms] = {};
  int shift_[kMaxLowTerms] = {};
  int digitOffset_[kMaxLowTerms] = {};
  bool digitFolds_ = false;
  int passes_ = 0;
};

}  // namespace cryptolib::f2m
