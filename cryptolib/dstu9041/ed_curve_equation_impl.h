// The curve equation object of one DSTU 9041 parameter set: a, d, c and the
// two fields, which belong to the parameter object and outlive this one.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/status.h"
#include "cryptolib/dstu9041/ed_curve_equation.h"
#include "cryptolib/ec/edwards/edwards_curve_equation_base.h"

namespace cryptolib {

// a and d of a DSTU 9041 set, both one word.
struct SDSTU9041Coefficients {
  uint32_t a;
  uint32_t d;

  template <class Field, class E>
  void TimesA(const Field& field, const E& c, E& r) const { field.MulWord(c, a, r); }
  template <class Field, class E>
  void TimesD(const Field& field, const E& c, E& r) const { field.MulWord(c, d, r); }
  template <class Field, class E>
  void MinusA(const Field& field, const E& c, E& r) const { field.SubWord(c, a, r); }
};

// x^2 + a y^2 = 1 + d x^2 y^2 is a u^2 + v^2 = 1 + d u^2 v^2 with u = y.
template <int N, class T>
class TFpDSTU9041EllipticCurveEquationE
    : public TEdwardsCurveEquationBase<T, IFpDSTU9041EdwardsCurveEquation<N, T>, SDSTU9041Coefficients, true> {
  using Base = IFpDSTU9041EdwardsCurveEquation<N, T>;
  using Edwards = TEdwardsCurveEquationBase<T, IFpDSTU9041EdwardsCurveEquation<N, T>, SDSTU9041Coefficients, true>;
  using Edwards::NegateMod, Edwards::IsZero, Edwards::field_, Edwards::coefficients_;

 public:
  using typename Base::Affine;
  using typename Base::Field;
  using typename Base::Projective;
  using typename Base::Scalar;
  using Edwards::W;
  // Draws of RandomPoint before it gives up: each finds a point with
  // probability about 1/2.
  static constexpr int kRandomPointDraws = 256;

  TFpDSTU9041EllipticCurveEquationE(uint32_t a, uint32_t d, uint32_t c, const Field& field, const Field& orderField)
      : Edwards(SDSTU9041Coefficients{a, d}, field, orderField), c_(c) {}

  uint32_t GetA() const { return coefficients_.a; }
  uint32_t GetD() const { return coefficients_.d; }
  uint32_t GetC() const { return c_; }

  // x = X / Z, y = Y / Z with an inversion whose steps do not depend on Z;
  // Z = 0 (no point) gives (0, 0). The form byte is left alone.
  void ToAffine(const Projective& p, Affine& r) const override { this->ScaleToAffineConstantTime(p, r); }
  void ToAffineConstantTime(const Projective& p, Affine& r) const override { ToAffine(p, r); }
  void AddAffine(const Affine& p, const Affine& q, Affine& r) const override;
  // The sum formula with both operands equal.
  void Double(const Projective& p, Projective& r) const override { this->Add(p, p, r); }
  void DoubleAffine(const Affine& p, Affine& r) const override;
  void Negate(Projective& p) const override { NegateMod(p.Y); }
  void NegateAffine(Affine& p) const override { NegateMod(p.y); }
  int32_t Compress(const Affine& p, T& out, uint8_t flag) const override;
  int32_t Decompress(const T& in, Affine& r, int32_t flag) const override;
  int32_t RandomPoint(IRNG& rng, Affine& r) const override;
  int32_t IsOnCurveAffine(const Affine& p) const override { return p.IsInfinity() ? kOk : this->EquationHolds(p); }
  // Z = 0 is not tested further.
  int32_t IsOnCurve(const Projective& p) const override { return IsZero(p.Z) ? kOk : this->EquationHolds(p); }
  void GetX(const Affine& p, T& out) const override { out = p.x; }
  void GetX(const Projective& p, T& out) const override { out = p.X; }
  void Multiply(const Affine& p, const Scalar& k, Affine& r) const override { this->LadderMultiply(p, k, r); }

 private:
  uint32_t c_;
};

// Public operands: the neutral point by its test, then the affine sum
// x3 = (x1 x2 - a y1 y2) / (1 - E), y3 = (x1 y2 + y1 x2) / (1 + E),
// E = d x1 x2 y1 y2.
template <int N, class T>
void TFpDSTU9041EllipticCurveEquationE<N, T>::AddAffine(const Affine& p, const Affine& q, Affine& r) const {
  if (!this->AddNeutral(p, q, r)) Edwards::AddAffine(p, q, r);
}

template <int N, class T>
void TFpDSTU9041EllipticCurveEquationE<N, T>::DoubleAffine(const Affine& p, Affine& r) const {
  if (p.IsInfinity()) {
    r.SetInfinity();
    return;
  }
  const Affine q = p;
  AddAffine(q, q, r);
}

template <int N, class T>
int32_t TFpDSTU9041EllipticCurveEquationE<N, T>::Compress(const Affine& p, T& out, uint8_t flag) const {
  std::memset(out.w, 0, sizeof out.w);
  T minusOne;
  field_.SubWord(*field_.GetModulus(), 1, minusOne);
  if (p.IsInfinity() || (IsZero(p.y) && ed_detail::Equal<W>(p.x.w, minusOne.w))) return kOk;
  const uint32_t parity = p.y.w[0] & 1u;
  if (flag == 0) {
    T::ShiftLeft1(out.w, p.x.w);
    out.w[0] |= parity;
    return kOk;
  }
  out = p.x;
  return static_cast<int32_t>(2 + parity);
}

// y^2 = (x^2 - 1) / (d x^2 - a); the root of the asked parity.
template <int N, class T>
int32_t TFpDSTU9041EllipticCurveEquationE<N, T>::Decompress(const T& in, Affine& r, int32_t flag) const {
  uint32_t parity;
  if (flag == 0) {
    parity = in.w[0] & 1u;
    T::ShiftRight1(r.x.w, in.w);
  } else {
    parity = static_cast<uint32_t>(flag) & 1u;
    r.x = in;
  }
  if (ed_detail::IsWordOne<W>(r.x.w)) return kPointRejected;
  T y2;
  this->USquaredOf(r.x, y2);
  if (!field_.Sqrt(y2, r.y)) return kPointRejected;
  if ((r.y.w[0] & 1u) != parity) field_.NegateInPlace(r.y);
  r.SetUncompressed();
  return kOk;
}

// y drawn at random, x^2 = (a y^2 - 1) / (d y^2 - 1) when that is a square
// (y = 0 gives x^2 = 1; d y^2 = 1 gives no x and a new draw), then y negated
// by a random bit. Bounded; every draw's status is checked.
template <int N, class T>
int32_t TFpDSTU9041EllipticCurveEquationE<N, T>::RandomPoint(IRNG& rng, Affine& r) const {
  for (int draw = 0; draw < kRandomPointDraws; ++draw) {
    int32_t status = field_.Random(rng, r.y);
    if (status != kOk) {
      r.SetInfinity();
      return status;
    }
    T y2, num, den;
    field_.Sqr(r.y, y2);
    coefficients_.TimesA(field_, y2, num);
    field_.SubWord(num, 1, num);
    coefficients_.TimesD(field_, y2, den);
    field_.SubWord(den, 1, den);
    if (IsZero(den)) continue;
    field_.Inverse(den, den);
    field_.Mul(num, den, num);
    if (!field_.Sqrt(num, r.x)) continue;
    uint8_t bit = 0;
    status = rng.GenerateRandom(&bit, 1);
    if (status != kOk) {
      r.SetInfinity();
      return status;
    }
    if ((bit & 1u) != 0) field_.NegateInPlace(r.y);
    return kOk;
  }
  r.SetInfinity();
  return kNoRandomElement;
}

}  // namespace cryptolib
