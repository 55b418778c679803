// The prime field GF(p), p an odd prime of at most N bits, with the reducer R
// doing every reduction modulo p. The field is its own reducer: an IField
// view first, the reducer view second.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/rings/ifield.h"
#include "cryptolib/rings/reduce_product.h"
#include "cryptolib/rings/residue_arith.h"
#include "cryptolib/rings/exp/fp_sqrt.h"
#include "cryptolib/rings/exp/plain_exp.h"

namespace cryptolib {

template <int N, class R>
class TFpField : public IField<N, TBigNum<N>>, public R {
 public:
  using Element = TBigNum<N>;
  static constexpr int kValueWords = (N + 31) / 32;
  static constexpr int kWords = kValueWords + 1;

  // An even p (or p below 3) is refused: IsUsable() false.
  explicit TFpField(const Element& p) : R(p) {
    if ((this->m.w[0] & 1u) == 0 || this->bitLength < 2) this->Refuse();
  }

  const Element* GetModulus() const override { return &this->m; }
  int32_t GetBitLength() const override { return this->bitLength; }
  void Reduce(const Element& x, Element& r) const override { R::Reduce(x, r); }

  void MulWord(const Element& a, uint32_t w, Element& r) const override {
    Element prod;
    std::memset(&prod, 0, sizeof prod);
    TMulKernels<kValueWords>::MulWord(prod, a, w);
    ReduceProductWith<R>(*this, prod, r);
  }

  void Mul(const Element& a, const Element& b, Element& r) const override {
    Element prod;
    std::memset(&prod, 0, sizeof prod);
    TMulKernels<kValueWords>::Mul(prod, a, b);
    ReduceProductWith<R>(*this, prod, r);
  }

  void Sqr(const Element& a, Element& r) const override {
    Element prod;
    std::memset(&prod, 0, sizeof prod);
    TMulKernels<kValueWords>::Sqr(prod, a);
    ReduceProductWith<R>(*this, prod, r);
  }

  void ShiftLeft1(const Element& a, Element& r) const override { Arith::ShiftLeft1(a, this->m, r); }

  void ShiftLeft(const Element& a, uint32_t s, Element& r) const override {
    Element wide;
    std::memset(&wide, 0, sizeof wide);
    std::memcpy(&wide, &a, sizeof(uint32_t) * kWords);
    Arith::K::ShiftLeft(wide, s, wide);
    R::Reduce(wide, r);
  }

  void ShiftRight1(const Element& a, Element& r) const override { Arith::K::ShiftRight1(r, a); }
  void ShiftRight(const Element& a, uint32_t s, Element& r) const override { Arith::K::ShiftRight(r, s, a); }
  void AddWord(const Element& a, uint32_t w, Element& r) const override { Arith::AddWord(a, w, this->m, r); }
  void Add(const Element& a, const Element& b, Element& r) const override { Arith::Add(a, b, this->m, r); }
  void AddWordInPlace(uint32_t w, Element& a) const override { Arith::AddWord(a, w, this->m, a); }
  void AddInPlace(const Element& b, Element& a) const override { Arith::Add(a, b, this->m, a); }
  void SubWord(const Element& a, uint32_t w, Element& r) const override { Arith::SubWord(a, w, this->m, r); }
  void Sub(const Element& a, const Element& b, Element& r) const override { Arith::Sub(a, b, this->m, r); }
  void SubWordInPlace(uint32_t w, Element& a) const override { Arith::SubWord(a, w, this->m, a); }
  void SubInPlace(const Element& b, Element& a) const override { Arith::Sub(a, b, this->m, a); }

  // Binary extended Euclid for an odd p; zero and multiples of p give 0.
  void Inverse(const Element& a, Element& r) const override;

  // By the residue of p: one power, Atkin's method or Lucas sequences;
  // false with r unchanged for a non-square.
  bool Sqrt(const Element& a, Element& r) const override { return FieldSqrt(*this, a, r); }

  void RandomRand(Element& r) const override { Arith::RandomRand(this->m, this->topBit, r); }
  int32_t Random(IRNG& rng, Element& r) const override {
    return Arith::Random(rng, this->m, this->topBit, r);
  }

  void Negate(const Element& a, Element& r) const override { Arith::Sub(this->m, a, this->m, r); }
  void NegateInPlace(Element& a) const override { Arith::Sub(this->m, a, this->m, a); }

  // Left to right with the field's own Sqr and Mul; a zero exponent gives 1.
  void PowWord(const Element& a, uint32_t w, Element& r) const override { PlainPowWord(*this, a, w, r); }
  void Pow(const Element& a, const Element& e, Element& r) const override { PlainPow(*this, a, e, r); }

  int32_t Trace(const Element&) const override { return 0; }
  void HalfTrace(const Element&, Element&) const override {}

  // (a | p); 2 where it is undefined (a > p, or p even).
  int32_t Jacobi(const Element& a) const override {
    const int32_t c = Arith::K::Compare(a, this->m);
    if (c > 0 || (this->m.w[0] & 1u) == 0) return 2;
    if (c == 0) return 0;
    return Arith::K::Jacobi(a, this->m);
  }

 protected:
  using Arith = TResidueArith<kWords>;
};

template <int N, class R>
void TFpField<N, R>::Inverse(const Element& a, Element& r) const {
  using K = typename Arith::K;
  const uint32_t* p = this->m;
  alignas(16) uint32_t u[kWords];
  alignas(16) uint32_t v[kWords];
  Element x1;
  K::Copy(u, a);
  K::Copy(v, p);
  K::Clear(x1);
  x1.w[0] = 1;
  K::Clear(r);  // r is x2
  if (!this->IsUsable()) return;
  // x1 a = u and x2 a = v (mod p), both cofactors in [0, p).
  while (!K::IsZero(u)) {
    while ((u[0] & 1u) == 0) {
      K::ShiftRight1(u, u);
      if (x1.w[0] & 1u) K::AddAssign(x1, p);
      K::ShiftRight1(x1, x1);
    }
    while ((v[0] & 1u) == 0) {
      K::ShiftRight1(v, v);
      if (r.w[0] & 1u) K::AddAssign(r, p);
      K::ShiftRight1(r, r);
    }
    if (K::Compare(u, v) >= 0) {
      K::SubAssign(u, v);
      SubInPlace(r, x1);
    } else {
      K::SubAssign(v, u);
      SubInPlace(x1, r);
    }
  }
  // v = gcd(a, p): anything but 1 means no inverse.
  bool one = v[0] == 1;
  for (int i = 1; one && i < kWords; ++i) one = v[i] == 0;
  if (!one) K::Clear(r);
}

}  // namespace cryptolib
