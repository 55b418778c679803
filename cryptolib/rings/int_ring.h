// Integers modulo m of at most N bits, reduced by a Barrett reducer R over
// the number back-end T; E is the exponent register. The ring is its own
// reducer: an IRing view first, the reducer view second.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/rings/int_inverse.h"
#include "cryptolib/rings/iring.h"
#include "cryptolib/rings/reduce_product.h"
#include "cryptolib/rings/residue_arith.h"
#include "cryptolib/rings/exp/plain_exp.h"

namespace cryptolib {

template <int N, class E, class T, class R>
class TIntRing : public IRing<N, T, E>, public R {
 public:
  static constexpr int kValueWords = N / 32;
  static constexpr int kWords = kValueWords + 1;
  static constexpr int kDoubleWords = 2 * kValueWords + 1;
  static_assert(N % 32 == 0, "ring sizes are whole words");

  E exponent;           // the fixed exponent; zero without one
  uint8_t hasExponent;  // 1 when built with an exponent

  explicit TIntRing(const T& modulus) : R(modulus) {
    std::memset(&exponent, 0, sizeof exponent);
    hasExponent = 0;
  }

  TIntRing(const T& modulus, const E& e) : R(modulus) {
    std::memset(&exponent, 0, sizeof exponent);
    std::memcpy(&exponent, &e, sizeof(uint32_t) * kWords);
    hasExponent = 1;
  }

  // The exponent may be a private one.
  ~TIntRing() override { SecureWipe(&exponent, sizeof exponent); }

  const T* GetModulus() const override { return &this->m; }
  int32_t GetBitLength() const override { return this->bitLength; }
  void Reduce(const T& x, T& r) const override { R::Reduce(x, r); }

  void MulWord(const T& a, uint32_t w, T& r) const override {
    T prod;
    std::memset(&prod, 0, sizeof prod);
    TLargeNum<N>::MulWord(prod, a, w);
    ReduceProductWith<R>(*this, prod, r);
  }

  void Mul(const T& a, const T& b, T& r) const override {
    T prod;
    std::memset(&prod, 0, sizeof prod);
    T::Mul(prod, a, b);
    ReduceProductWith<R>(*this, prod, r);
  }

  void Sqr(const T& a, T& r) const override {
    T prod;
    std::memset(&prod, 0, sizeof prod);
    T::Sqr(prod, a);
    ReduceProductWith<R>(*this, prod, r);
  }

  void ShiftLeft1(const T& a, T& r) const override { Arith::ShiftLeft1(a, this->m, r); }

  void ShiftLeft(const T& a, uint32_t s, T& r) const override {
    T wide;
    std::memset(&wide, 0, sizeof wide);
    std::memcpy(&wide, &a, sizeof(uint32_t) * kWords);
    Arith::K::ShiftLeft(wide, s, wide);
    R::Reduce(wide, r);
  }

  void ShiftRight1(const T& a, T& r) const override { Arith::K::ShiftRight1(r, a); }
  void ShiftRight(const T& a, uint32_t s, T& r) const override { Arith::K::ShiftRight(r, s, a); }
  void AddWord(const T& a, uint32_t w, T& r) const override { Arith::AddWord(a, w, this->m, r); }
  void Add(const T& a, const T& b, T& r) const override { Arith::Add(a, b, this->m, r); }
  void AddWordInPlace(uint32_t w, T& a) const override { Arith::AddWord(a, w, this->m, a); }
  void AddInPlace(const T& b, T& a) const override { Arith::Add(a, b, this->m, a); }
  void SubWord(const T& a, uint32_t w, T& r) const override { Arith::SubWord(a, w, this->m, r); }
  void Sub(const T& a, const T& b, T& r) const override { Arith::Sub(a, b, this->m, r); }
  void SubWordInPlace(uint32_t w, T& a) const override { Arith::SubWord(a, w, this->m, a); }
  void SubInPlace(const T& b, T& a) const override { Arith::Sub(a, b, this->m, a); }

  // By the parity of m: InvertOdd for an odd m, Invert otherwise.
  void Inverse(const T& a, T& r) const override {
    if ((this->m.w[0] & 1u) != 0) {
      InvertOdd(a, r);
    } else {
      Invert(a, r);
    }
  }

  void RandomRand(T& r) const override { Arith::RandomRand(this->m, this->topBit, r); }
  int32_t Random(IRNG& rng, T& r) const override {
    return Arith::Random(rng, this->m, this->topBit, r);
  }

  void Negate(const T& a, T& r) const override { Arith::Sub(this->m, a, this->m, r); }
  void NegateInPlace(T& a) const override { Arith::Sub(this->m, a, this->m, a); }

  // Left to right with the ring's own Sqr and Mul; a zero exponent gives 1
  // (0 when m = 1), PowFixed without an exponent gives 0.
  void PowWord(const T& a, uint32_t w, T& r) const override { PlainPowWord(*this, a, w, r); }
  void PowFixed(const T& a, T& r) const override { PlainPowFixed(*this, a, r); }
  void Pow(const T& a, const E& e, T& r) const override { PlainPow(*this, a, e, r); }

  // out = a^-1 mod m for an odd m; out unchanged when there is no inverse.
  bool InvertOdd(const T& a, T& out) const { return Inv::InvertOdd(a, this->m, out); }
  // The same for any m.
  bool Invert(const T& a, T& out) const { return Inv::Invert(a, this->m, out); }

 protected:
  using Arith = TResidueArith<kWords>;
  using Inv = TIntInverse<kWords>;
};

}  // namespace cryptolib
