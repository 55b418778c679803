// Reduction modulo a generalised Mersenne prime, by folding the high part of
// a double-length value onto the low part:
//   2^N - C with a small C (Poly1305's 2^130 - 5, the 2^255 - 19 of X25519
//   and Ed25519): 2^N = C (mod p), so x = L + 2^N H = L + C H;
//   2^448 - 2^224 - 1 (X448 and Ed448), Variant 0 with C = 0: 2^448 =
//   2^224 + 1 (mod p).
// The folds run a fixed number of times and the final subtraction of p is a
// masked selection: the work does not depend on the value (Poly1305 reduces
// secret accumulators). The reducer serves its one prime and refuses any
// other modulus.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/bignum/reducers/pseudo_mersenne_fold.h"
#include "cryptolib/bignum/reducers/reducer_base.h"
#include "cryptolib/bignum/reducers/fold_reducer_primes.h"
#include "cryptolib/bignum/reducers/word_multiple_fold.h"
#include "cryptolib/common/constant_time.h"

namespace cryptolib {

// Variant is the layout of p's words; 0 is the plain 2^N - C, or for N = 448
// (C = 0) the prime 2^448 - 2^224 - 1; 1 is 2^N - C with N a multiple of 32
// and C below 2^15 (the DSTU 9041 primes, specialised below).
template <int N, int Variant, uint32_t C>
class TGMersenneReducer : public TReducerBase<N, TBigNum<N>> {
  using Base = TReducerBase<N, TBigNum<N>>;
  static constexpr bool kGoldilocks = N == 448 && Variant == 0 && C == 0;
  static_assert(kGoldilocks || (Variant == 0 && N % 32 != 0 && C > 0 && C < 64),
                "the folds are sized for 2^N - C with a small C, and for 2^448 - 2^224 - 1");

 public:
  using T = TBigNum<N>;
  using Base::kValueWords;
  using Base::kWords;
  static constexpr uint32_t kC = C;

  explicit TGMersenneReducer(const T& modulus) : Base(modulus) {
    if (!kPrime.Matches(modulus)) this->Refuse();
  }

  // r = x mod p for x below 2^(2N) (a product of two elements); higher bits
  // are not read. Every word of r up to kWords is written. x and r may be the
  // same object.
  void Reduce(const T& x, T& r) const override {
    uint32_t* out = r;
    if (this->ClearIfRefused(out)) return;
    if constexpr (kGoldilocks) {
      ReduceGoldilocks(x, out);
    } else {
      TPseudoMersenneFold<N, C>::Reduce(x, out);
    }
    for (int i = kValueWords; i < kWords; ++i) out[i] = 0;
  }

 private:
  static constexpr TPrimeWords<kWords> MakePrime() {
    if constexpr (kGoldilocks) {
      return PrimeFromPowers<kWords>({{448, 1}, {224, -1}, {0, -1}});
    } else {
      // 2^N - C: C subtracted bit by bit.
      TPrimeWords<kWords> p = PrimeFromPowers<kWords>({{N, 1}});
      uint64_t borrow = C;
      for (int i = 0; i < kWords; ++i) {
        const uint64_t t = uint64_t(p.w[i]) - borrow;
        p.w[i] = static_cast<uint32_t>(t);
        borrow = (t >> 63) & 1u;
      }
      return p;
    }
  }
  static constexpr TPrimeWords<kWords> kPrime = MakePrime();

  // x = A0 + A1 2^224 + A2 2^448 + A3 2^672 with 224-bit parts (seven words
  // each) is (A0 + A2 + A3) + (A1 + A2 + 2 A3) 2^224 modulo p, as
  // 2^672 = 2 2^224 + 1. What reaches 2^448 folds back twice; then one
  // masked subtraction of p.
  static void ReduceGoldilocks(const uint32_t* c, uint32_t* out) {
    constexpr int kHalf = 7;
    uint32_t acc[2 * kHalf + 1];
    uint64_t carry = 0;
    for (int i = 0; i < kHalf; ++i) {
      carry += uint64_t(c[i]) + c[2 * kHalf + i] + c[3 * kHalf + i];
      acc[i] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    for (int i = 0; i < kHalf; ++i) {
      carry += uint64_t(c[kHalf + i]) + c[2 * kHalf + i] + 2 * uint64_t(c[3 * kHalf + i]);
      acc[kHalf + i] = static_cast<uint32_t>(carry);
      carry >>= 32;
    }
    acc[2 * kHalf] = static_cast<uint32_t>(carry);
    // q 2^448 = q 2^224 + q: the first fold leaves at most 1 above 2^448,
    // the second nothing.
    for (int round = 0; round < 2; ++round) {
      const uint32_t q = acc[2 * kHalf];
      carry = 0;
      for (int i = 0; i < 2 * kHalf; ++i) {
        carry += uint64_t(acc[i]) + ((i == 0 || i == kHalf) ? q : 0u);
        acc[i] = static_cast<uint32_t>(carry);
        carry >>= 32;
      }
      acc[2 * kHalf] = static_cast<uint32_t>(carry);
    }
    uint32_t diff[2 * kHalf];
    const uint32_t borrow = SubtractWords(acc, kPrime.w, diff, 2 * kHalf);
    SelectWords(MaskFromBit(borrow ^ 1u), diff, acc, out, 2 * kHalf);
  }
};

// The DSTU 9041 primes 2^N - C (N = 256, 384, 512, 768): the reducer holds C
// and the fold of its size reads it, so the instances of one N share one
// reduction routine.
template <int N, uint32_t C>
class TGMersenneReducer<N, 1, C> : public TReducerBase<N, TBigNum<N>> {
  using Base = TReducerBase<N, TBigNum<N>>;
  static_assert(N % 32 == 0 && C > 0 && C < (1u << 15), "2^N - C with a word-aligned N and C below 2^15");

 public:
  using T = TBigNum<N>;
  using Base::kValueWords;
  using Base::kWords;
  static constexpr uint32_t kC = C;

  explicit TGMersenneReducer(const T& modulus) : Base(modulus), c_(C) {
    // 2^N - C: all ones above the low word, which holds 2^32 - C.
    uint32_t p[kWords] = {};
    for (int i = 0; i < kValueWords; ++i) p[i] = 0xFFFFFFFFu;
    p[0] = 0u - C;
    if (!MatchesWords(modulus, p)) this->Refuse();
  }

  // r = x mod p for x below 2^(2N); words 0 ... kWords - 1 of r written.
  void Reduce(const T& x, T& r) const override {
    uint32_t* out = r;
    if (this->ClearIfRefused(out)) return;
    TWordMultipleFold<N>::Reduce(x, this->m, c_, out);
  }

  uint32_t GetC() const { return c_; }

 private:
  static bool MatchesWords(const T& modulus, const uint32_t* p) {
    const uint32_t* w = modulus;
    uint32_t diff = 0;
    for (int i = 0; i < kWords; ++i) diff |= w[i] ^ p[i];
    return diff == 0;
  }

  uint32_t c_;
};

}  // namespace cryptolib
