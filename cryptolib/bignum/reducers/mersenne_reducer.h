// Reduction modulo the FIPS 186-3 primes P-192, P-224, P-256, P-384 and
// P-521 (FIPS 186-3, Appendix D.2): no multiplication and no division, only
// word moves, additions and subtractions. The reducer serves its one prime
// and refuses any other modulus.
//
// P-192 ... P-384: the signed terms are summed column by column with a signed
// carry t, so the value is r + t 2^(32L); subtracting t p leaves r + t d with
// d = 2^(32L) - p far below p, which one masked addition and one masked
// subtraction of p bring into [0, p). P-521 = 2^521 - 1 folds like every
// 2^N - C. The steps do not depend on the value.
#pragma once

#include <cstdint>
#include <utility>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/bignum/reducers/nist_terms.h"
#include "cryptolib/bignum/reducers/pseudo_mersenne_fold.h"
#include "cryptolib/bignum/reducers/reducer_base.h"
#include "cryptolib/bignum/reducers/fold_reducer_primes.h"
#include "cryptolib/common/constant_time.h"

namespace cryptolib {

template <int N, int Variant>
class TMersenneReducer : public TReducerBase<N, TBigNum<N>> {
  using Base = TReducerBase<N, TBigNum<N>>;
  static_assert(Variant == 0 && (N == 192 || N == 224 || N == 256 || N == 384 || N == 521),
                "the FIPS 186-3 primes are the only ones served");

 public:
  using T = TBigNum<N>;
  using Base::kValueWords;
  using Base::kWords;

  explicit TMersenneReducer(const T& modulus) : Base(modulus) {
    if (!kPrime.Matches(modulus)) this->Refuse();
  }

  // r = x mod p for a double-length x below p^2 (a product of two elements):
  // words 0 ... 2L - 1 of x are read (P-521: bits 0 ... 1041). Only the
  // kWords words of r are written. x and r may be the same object.
  void Reduce(const T& x, T& r) const override {
    uint32_t* out = r;
    if (this->ClearIfRefused(out)) return;
    if constexpr (N == 521) {
      TPseudoMersenneFold<521, 1>::Reduce(x, out);
    } else {
      SumTerms(x, out);
    }
    out[kWords - 1] = 0;
  }

 private:
  static constexpr TPrimeWords<kWords> kPrime = NistPrime<N>();

  // x = the low word of carry + column J; carry = the rest, signed.
  template <int J>
  static void SumColumn(const uint32_t* c, uint32_t& x, int64_t& carry) {
    static constexpr TNistColumn kColumn = NistColumn<N, J>();
    int64_t sum = carry;
    [&]<int... K>(std::integer_sequence<int, K...>) {
      ((sum += int64_t(kColumn.coefficient[K]) * c[kColumn.source[K]]), ...);
    }(std::make_integer_sequence<int, kColumn.count>{});
    x = static_cast<uint32_t>(sum);
    carry = sum >> 32;  // arithmetic: the borrow of a negative column
  }

  static void SumTerms(const uint32_t* c, uint32_t* out) {
    using Terms = TNistTerms<N>;
    constexpr int L = Terms::kWords;
    static_assert(L == kValueWords, "one term word per value word");
    // x = r + t 2^(32L) as W words in two's complement, the columns written
    // out at compile time.
    uint32_t x[L + 1];
    int64_t carry = 0;
    [&]<int... J>(std::integer_sequence<int, J...>) {
      (SumColumn<J>(c, x[J], carry), ...);
    }(std::make_integer_sequence<int, L>{});
    x[L] = static_cast<uint32_t>(carry);
    // x = x - t p: t p by |t|, negated when t < 0, then subtracted.
    const uint32_t negative = static_cast<uint32_t>(carry >> 63);
    const uint32_t magnitude = (static_cast<uint32_t>(carry) ^ negative) - negative;
    uint32_t tp[L + 1];
    uint64_t product = 0;
    for (int i = 0; i <= L; ++i) {
      product += uint64_t(kPrime.w[i]) * magnitude;
      tp[i] = static_cast<uint32_t>(product);
      product >>= 32;
    }
    uint64_t plusOne = negative & 1u;
    for (int i = 0; i <= L; ++i) {
      const uint64_t t = uint64_t(tp[i] ^ negative) + plusOne;
      tp[i] = static_cast<uint32_t>(t);
      plusOne = t >> 32;
    }
    SubtractWords(x, tp, x, kWords);
    // Now x is in (-p, 2p): add p when negative, then subtract p when that
    // does not borrow.
    AddMaskedWords(x, kPrime.w, MaskFromBit(x[L] >> 31), kWords);
    uint32_t diff[L + 1];
    const uint32_t borrow = SubtractWords(x, kPrime.w, diff, kWords);
    SelectWords(MaskFromBit(borrow ^ 1u), diff, x, out, L);
  }
};

}  // namespace cryptolib
