// Barrett reduction modulo a fixed modulus of at most N bits. The reducers of
// the two-section and team back-ends (TBarrettReducer2x, TBarrettReducerMx)
// run the single-thread reduction: its two products are dependent, so a split
// would join twice per reduction, and a join costs more than it saves at every
// ring size (kParallelProductWords, big_num.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/limb_products.h"
#include "cryptolib/bignum/reducers/reducer_base.h"
#include "cryptolib/bignum/word_kernels.h"
#include "cryptolib/common/constant_time.h"

namespace cryptolib {

template <int N, class T>
class TBarrettReducer : public TReducerBase<N, T> {
  using Base = TReducerBase<N, T>;

 public:
  using Base::kDoubleWords;
  using Base::kValueWords;
  using Base::kWords;

  T mu;             // floor(b^(2k) / m), b = 2^32, kept whole; higher words zero
  int32_t k;        // word length of m
  int32_t kMinus1;  // k - 1
  int32_t kPlus1;   // k + 1

  explicit TBarrettReducer(const T& modulus) : Base(modulus) {
    std::memset(&mu, 0, sizeof mu);
    k = static_cast<int32_t>(static_cast<uint32_t>(this->topBit + 32) >> 5);
    kMinus1 = k - 1;
    kPlus1 = k + 1;
    muWords_ = 0;
    if (!this->IsUsable()) return;
    alignas(16) uint32_t x[kDoubleWords] = {};
    alignas(16) uint32_t y[kDoubleWords] = {};
    x[2 * k] = 1;
    std::memcpy(y, Base::WordsOf(this->m), sizeof(uint32_t) * kWords);
    ComputeMu(x, y, Base::WordsOf(mu));
    // k + 1 words, or k + 2 for m = b^(k-1), whose constant is b^(k+1).
    muWords_ = Words2::TopBit(Base::WordsOf(mu)) / 32 + 1;
    SetMultiples();
  }

  // The modulus may be secret (an RSA prime), and so are mu and its multiples.
  ~TBarrettReducer() override {
    SecureWipe(&mu, sizeof mu);
    SecureWipe(multiples_, sizeof multiples_);
  }

  // r = x mod m for a double-length x (every word of it counts); x and r may
  // be the same object. Only the low kWords words of r are written. The steps
  // depend on the modulus's length only, never on x.
  void Reduce(const T& x, T& r) const override;

  // The same for x below m^2 (a product of two residues, or a residue times
  // a word): words 0 ... 2k - 1 of x are read, in one Barrett step.
  void ReduceProduct(const T& x, T& r) const;

  // mu = floor(x / y) by binary shift-and-subtract on double-length operands;
  // the quotient is kept whole, and a zero y gives zero rather than a loop.
  static void ComputeMu(const uint32_t* x, const uint32_t* y, uint32_t* mu);

 private:
  using Words2 = TWordKernels<kDoubleWords>;
  // Limbs for the widest operand of the products: mu, of k + 2 words.
  static constexpr int kScratchLimbs = limbs::LimbsOf(kValueWords + 2);

  // rem (k + 1 words) = a mod m for a < b^(2k) given as 2k words, in
  // constant time.
  void ReduceBelowSquare(const uint32_t* a, uint32_t* rem) const;
  // The k words of rem into the kWords words of out, the rest zero.
  void Store(const uint32_t* rem, uint32_t* out) const;

  // m, 2m and 3m as limbs of k + 1 words (3m < 4m <= b^(k+1)).
  void SetMultiples();
  // rem = rem - j m for the largest j in 0 ... 3 with j m <= rem, for rem
  // below 4m (n limbs): the three differences in one pass, then masked
  // selections, so the work is the same for every value.
  void SubtractLargestMultiple(limbs::u64* rem, int n) const;

  int32_t muWords_;
  // multiples_[j - 1] = j m: the final correction's candidates.
  limbs::u64 multiples_[3][kScratchLimbs] = {};
};

template <int N, class T>
class TBarrettReducer2x : public TBarrettReducer<N, T> {
 public:
  explicit TBarrettReducer2x(const T& modulus) : TBarrettReducer<N, T>(modulus) {}
};

template <int N, class T>
class TBarrettReducerMx : public TBarrettReducer<N, T> {
 public:
  explicit TBarrettReducerMx(const T& modulus) : TBarrettReducer<N, T>(modulus) {}
};

template <int N, class T>
void TBarrettReducer<N, T>::ComputeMu(const uint32_t* x, const uint32_t* y, uint32_t* mu) {
  // Restoring division over every bit of x: the steps depend on the lengths
  // of x and y only, never on y's value (the modulus may be a secret prime).
  // The remainder stays below y, so twice it fits in y's words plus one.
  Words2::Clear(mu);
  if (Words2::IsZero(y)) return;
  const int32_t top = Words2::TopBit(x);
  const int n = Words2::TopBit(y) / 32 + 2;
  alignas(16) uint32_t rem[kDoubleWords + 1] = {};
  alignas(16) uint32_t diff[kDoubleWords + 1];
  alignas(16) uint32_t divisor[kDoubleWords + 1] = {};
  std::memcpy(divisor, y, sizeof(uint32_t) * kDoubleWords);
  for (int32_t i = top; i >= 0; --i) {
    uint32_t in = (x[i / 32] >> (i % 32)) & 1u;
    for (int j = 0; j < n; ++j) {
      const uint32_t out = rem[j] >> 31;
      rem[j] = (rem[j] << 1) | in;
      in = out;
    }
    uint32_t borrow = 0;
    for (int j = 0; j < n; ++j) {
      const uint64_t d = static_cast<uint64_t>(rem[j]) - divisor[j] - borrow;
      diff[j] = static_cast<uint32_t>(d);
      borrow = static_cast<uint32_t>(d >> 63);
    }
    const uint32_t keep = 0u - (borrow ^ 1u);  // all ones when rem >= y
    for (int j = 0; j < n; ++j) rem[j] = (diff[j] & keep) | (rem[j] & ~keep);
    mu[i / 32] |= (keep & 1u) << (i % 32);
  }
  SecureWipe(rem, sizeof rem);
  SecureWipe(diff, sizeof diff);
  SecureWipe(divisor, sizeof divisor);
}

template <int N, class T>
void TBarrettReducer<N, T>::ReduceBelowSquare(const uint32_t* a, uint32_t* rem) const {
  // The lengths are read from the reducer, not fixed when compiled: with
  // constant bounds the compiler turns the product columns' carries into
  // branches.
  using limbs::u64;
  const int kw = k;
  const int muWords = muWords_;
  const uint32_t* m = Base::WordsOf(this->m);
  u64 x[kScratchLimbs];
  u64 y[kScratchLimbs];
  u64 p[2 * kScratchLimbs];

  // q3 = floor(floor(a / b^(k-1)) * mu / b^(k+1)) from the product's limb
  // columns `from` and up, on 64-bit limbs. The columns left out sum, with
  // their carries, to less than 2 from 2^(64 (from + 1)) <= 2 from b^(k-1),
  // far below b^(k+1): q3 is at most one below the quotient of the whole
  // product, and so at most three below floor(a / m).
  const int from = kw >= 3 ? (kw - 3) / 2 : 0;
  const int q1Limbs = limbs::LimbsOf(kw + 1);
  const int muLimbs = limbs::LimbsOf(muWords);
  limbs::Load(x, a + kw - 1, kw + 1);
  limbs::Load(y, Base::WordsOf(mu), muWords);
  const int top = q1Limbs + muLimbs - 1;
  p[top] = static_cast<u64>(limbs::ColumnRange(p, x, q1Limbs, y, muLimbs, from, top));
  // q3 has at most as many words as mu, from word k + 1 of the product on.
  limbs::LoadWords(x, p, kw + 1, muWords);

  // a - q3 * m is below 4m < b^(k+1), so working mod b^(k+1) loses nothing:
  // the limb columns of q3 * m that hold words 0 ... k.
  const int remLimbs = limbs::LimbsOf(kw + 1);
  limbs::Load(y, m, kw);
  limbs::ColumnRange(p, x, muLimbs, y, limbs::LimbsOf(kw), 0, remLimbs);
  limbs::Load(x, a, kw + 1);
  limbs::Sub(x, x, p, remLimbs);
  // Only words 0 ... k of the difference are the remainder's: for an odd
  // k + 1 the upper half of the top limb goes.
  if ((kw + 1) & 1) x[remLimbs - 1] &= 0xFFFFFFFFu;
  SubtractLargestMultiple(x, remLimbs);
  limbs::Store(rem, x, kw + 1);
}

template <int N, class T>
void TBarrettReducer<N, T>::SetMultiples() {
  const int n = limbs::LimbsOf(kPlus1);
  limbs::Load(multiples_[0], Base::WordsOf(this->m), k);
  limbs::Add(multiples_[1], multiples_[0], multiples_[0], n);
  limbs::Add(multiples_[2], multiples_[1], multiples_[0], n);
}

// Every limb below n of d1..d3 is written by the loop before the selections
// read it; for the largest sizes GCC's flow analysis loses that and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
template <int N, class T>
inline void TBarrettReducer<N, T>::SubtractLargestMultiple(limbs::u64* rem, int n) const {
  using limbs::u128;
  using limbs::u64;
  u64 d1[kScratchLimbs], d2[kScratchLimbs], d3[kScratchLimbs];
  u64 b1 = 0, b2 = 0, b3 = 0;
  for (int i = 0; i < n; ++i) {
    const u128 t1 = static_cast<u128>(rem[i]) - multiples_[0][i] - b1;
    const u128 t2 = static_cast<u128>(rem[i]) - multiples_[1][i] - b2;
    const u128 t3 = static_cast<u128>(rem[i]) - multiples_[2][i] - b3;
    d1[i] = static_cast<u64>(t1);
    d2[i] = static_cast<u64>(t2);
    d3[i] = static_cast<u64>(t3);
    b1 = static_cast<u64>(t1 >> 64) & 1u;
    b2 = static_cast<u64>(t2 >> 64) & 1u;
    b3 = static_cast<u64>(t3 >> 64) & 1u;
  }
  // The borrows pass through an empty asm: known to be 0 or 1, they would
  // let the compiler turn the masked selections into conditional moves.
  asm("" : "+r"(b1), "+r"(b2), "+r"(b3));
  // j m <= rem exactly when its difference did not borrow; the larger
  // multiples are taken after the smaller, so the last one taken stays.
  limbs::Select(rem, b1 - 1, d1, rem, n);
  limbs::Select(rem, b2 - 1, d2, rem, n);
  limbs::Select(rem, b3 - 1, d3, rem, n);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

template <int N, class T>
void TBarrettReducer<N, T>::Reduce(const T& x, T& r) const {
  uint32_t* out = Base::WordsOf(r);
  if (this->ClearIfRefused(out)) return;
  const uint32_t* xw = Base::WordsOf(x);
  alignas(16) uint32_t window[2 * kValueWords] = {};
  alignas(16) uint32_t rem[kValueWords + 1] = {};
  // The top 2k words first, then k words at a time below them, each step
  // below m * b^k: how many steps depends on k alone, not on the value.
  int i = kDoubleWords - 2 * k;
  std::memcpy(window, xw + i, sizeof(uint32_t) * 2 * k);
  ReduceBelowSquare(window, rem);
  while (i > 0) {
    const int c = i < k ? i : k;
    std::memset(window, 0, sizeof window);
    std::memcpy(window, xw + (i - c), sizeof(uint32_t) * c);
    std::memcpy(window + c, rem, sizeof(uint32_t) * k);
    ReduceBelowSquare(window, rem);
    i -= c;
  }
  Store(rem, out);
}

template <int N, class T>
void TBarrettReducer<N, T>::ReduceProduct(const T& x, T& r) const {
  uint32_t* out = Base::WordsOf(r);
  if (this->ClearIfRefused(out)) return;
  alignas(16) uint32_t rem[kValueWords + 1] = {};
  ReduceBelowSquare(Base::WordsOf(x), rem);
  Store(rem, out);
}

template <int N, class T>
void TBarrettReducer<N, T>::Store(const uint32_t* rem, uint32_t* out) const {
  // Words k ... kValueWords of rem are zero (the remainder is below m, and
  // the callers' rem starts zeroed), so its kWords words copy whole.
  std::memcpy(out, rem, sizeof(uint32_t) * kWords);
}

}  // namespace cryptolib
