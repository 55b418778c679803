// Sums and differences modulo m of numbers below m, without a branch on
// their values: the curve formulas and scalar sums that handle secrets use
// them. Numbers are fixed-size word arrays (member w) of which the low count
// words take part; the carry of a sum needs no extra word as long as
// 2m < 2^(32 count).
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/constant_time.h"

namespace cryptolib {

// r = (a + b) mod m; r may be a or b.
template <class T>
void AddModMasked(const T& a, const T& b, const T& m, T& r, int count) {
  T sum, diff;
  std::memset(sum.w, 0, sizeof sum.w);
  uint64_t carry = 0;
  for (int i = 0; i < count; ++i) {
    carry += uint64_t(a.w[i]) + b.w[i];
    sum.w[i] = static_cast<uint32_t>(carry);
    carry >>= 32;
  }
  const uint32_t borrow = SubtractWords(sum.w, m.w, diff.w, count);
  SelectWords(MaskFromBit(borrow ^ 1u), diff.w, sum.w, r.w, count);
}

// r = (a - b) mod m; r may be a or b.
template <class T>
void SubModMasked(const T& a, const T& b, const T& m, T& r, int count) {
  T diff;
  const uint32_t borrow = SubtractWords(a.w, b.w, diff.w, count);
  AddMaskedWords(diff.w, m.w, MaskFromBit(borrow), count);
  std::memcpy(r.w, diff.w, sizeof(uint32_t) * count);
}

}  // namespace cryptolib
