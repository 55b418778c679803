// Reduction modulo a generalised Mersenne prime p = 2^N - C with a small C,
// by folding: 2^N = C (mod p), so x = L + 2^N H = L + C H. Poly1305's field
// GF(2^130 - 5) is the one instance (N = 130, C = 5).
//
// The folds run a fixed number of times and the final subtraction of p is a
// masked selection: the work does not depend on the value (Poly1305 reduces
// secret accumulators).
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/bignum/reducers/reducer_base.h"
#include "cryptolib/common/constant_time.h"

namespace cryptolib {

// Variant is the layout of p's words; 0 is the plain 2^N - C.
template <int N, int Variant, uint32_t C>
class TGMersenneReducer : public TReducerBase<N, TBigNum<N>> {
  using Base = TReducerBase<N, TBigNum<N>>;
  static_assert(N == 130 && Variant == 0 && C > 0 && C < 64,
                "the folds below are sized for 2^130 - C with a small C");

 public:
  using T = TBigNum<N>;
  using Base::kWords;
  static constexpr uint32_t kC = C;

  explicit TGMersenneReducer(const T& modulus) : Base(modulus) {}

  // r = x mod p for x below 2^260 (the low nine words of x are read); every
  // word of r up to kWords is written. x and r may be the same object.
  void Reduce(const T& x, T& r) const override {
    const uint32_t* in = x;
    uint32_t acc[5];
    // x = L + 2^130 H: acc = L + C H, below 2^135.
    uint64_t carry = 0;
    for (int i = 0; i < 5; ++i) {
      const uint32_t low = i < 4 ? in[i] : in[4] & 3u;
      const uint32_t high = (in[4 + i] >> 2) | (i + 5 < 9 ? in[5 + i] << 30 : 0u);
      const uint64_t t = uint64_t(low) + uint64_t(C) * high + carry;
      acc[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    // Two folds of the bits from 130 up bring acc below 2^130.
    Fold(acc);
    Fold(acc);
    // acc - p = acc + C - 2^130: taken when that sum reaches 2^130.
    uint32_t plus[5];
    carry = C;
    for (int i = 0; i < 5; ++i) {
      const uint64_t t = uint64_t(acc[i]) + carry;
      plus[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    const uint32_t take = MaskFromBit(plus[4] >> 2);
    plus[4] &= 3u;
    uint32_t* out = r;
    SelectWords(take, plus, acc, out, 5);
    for (int i = 5; i < kWords; ++i) out[i] = 0;
  }

 private:
  // acc = (acc mod 2^130) + C (acc div 2^130).
  static void Fold(uint32_t* acc) {
    const uint32_t q = acc[4] >> 2;
    acc[4] &= 3u;
    uint64_t carry = uint64_t(C) * q;
    for (int i = 0; i < 5; ++i) {
      const uint64_t t = uint64_t(acc[i]) + carry;
      acc[i] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
  }
};

}  // namespace cryptolib
