// Reduction modulo p = 2^N - C for a small C (N not a multiple of 32) by
// folding: 2^N = C (mod p), so x = L + 2^N H = L + C H. Two more folds of
// what reaches past bit N and one masked subtraction of p finish it. The
// steps do not depend on the value, so secret accumulators may pass through.
#pragma once

#include <cstdint>

#include "cryptolib/common/constant_time.h"

namespace cryptolib {

template <int N, uint32_t C>
struct TPseudoMersenneFold {
  static_assert(N % 32 != 0 && C > 0 && C < 64, "sized for 2^N - C with a small C and a partial top word");

  static constexpr int kValueWords = (N + 31) / 32;      // words of p
  static constexpr int kTop = N / 32;                    // the word holding bit N
  static constexpr int kShift = N % 32;                  // bit N within it
  static constexpr int kInputWords = (2 * N + 31) / 32;  // words holding bits 0 ... 2N - 1
  static constexpr uint32_t kTopMask = (1u << kShift) - 1;

  // out (kValueWords words) = x mod p. Bits 2N and up of x are not read.
  static void Reduce(const uint32_t* in, uint32_t* out) {
    uint32_t acc[kValueWords + 1];
    // acc = L + C H, below (C + 1) 2^N.
    uint64_t carry = 0;
    for (int i = 0; i < kValueWords; ++i) {
      const uint32_t low = i < kTop ? in[i] : in[i] & kTopMask;
      uint32_t high = in[kTop + i] >> kShift;
      if (kTop + i + 1 < kInputWords) high |= in[kTop + i + 1] << (32 - kShift);
      if (i == kValueWords - 1) high &= kTopMask;
      const uint64_t t = uint64_t(low) + uint64_t(C) * high + carry;
      acc[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    acc[kValueWords] = static_cast<uint32_t>(carry);
    // The first fold leaves acc below 2^N + C^2, the second below 2^N.
    Fold(acc);
    Fold(acc);
    // acc - p = acc + C - 2^N: taken when that sum reaches 2^N.
    uint32_t plus[kValueWords];
    carry = C;
    for (int i = 0; i < kValueWords; ++i) {
      const uint64_t t = uint64_t(acc[i]) + carry;
      plus[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    const uint32_t take = MaskFromBit(plus[kTop] >> kShift);
    plus[kTop] &= kTopMask;
    SelectWords(take, plus, acc, out, kValueWords);
  }

 private:
  // acc = (acc mod 2^N) + C (acc div 2^N).
  static void Fold(uint32_t* acc) {
    const uint32_t q = (acc[kTop] >> kShift) | (acc[kTop + 1] << (32 - kShift));
    acc[kTop] &= kTopMask;
    acc[kTop + 1] = 0;
    uint64_t carry = uint64_t(C) * q;
    for (int i = 0; i <= kValueWords; ++i) {
      const uint64_t t = uint64_t(acc[i]) + carry;
      acc[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
  }
};

}  // namespace cryptolib
