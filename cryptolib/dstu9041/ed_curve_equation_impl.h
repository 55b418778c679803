// The curve equation object of one DSTU 9041 parameter set: a, d, c and the
// two fields, which belong to the parameter object and outlive this one.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/status.h"
#include "cryptolib/dstu9041/ed_curve_equation.h"
#include "cryptolib/ec/edwards/curve_equation_base.h"
#include "cryptolib/rings/constant_time_inverse.h"

namespace cryptolib {

template <int N, class T>
class TFpDSTU9041EllipticCurveEquationE : public TCurveEquationBase<T, IFpDSTU9041EdwardsCurveEquation<N, T>> {
  using Base = IFpDSTU9041EdwardsCurveEquation<N, T>;
  using Common = TCurveEquationBase<T, IFpDSTU9041EdwardsCurveEquation<N, T>>;
  using Common::AddMod, Common::SubMod, Common::NegateMod, Common::IsZero, Common::field_, Common::orderField_;

 public:
  using typename Base::Affine;
  using typename Base::Field;
  using typename Base::Projective;
  using typename Base::Scalar;
  using Common::W;
  // Draws of RandomPoint before it gives up: each finds a point with
  // probability about 1/2.
  static constexpr int kRandomPointDraws = 256;

  TFpDSTU9041EllipticCurveEquationE(uint32_t a, uint32_t d, uint32_t c, const Field& field, const Field& orderField)
      : Common(field, orderField), a_(a), d_(d), c_(c) {}

  uint32_t GetA() const { return a_; }
  uint32_t GetD() const { return d_; }
  uint32_t GetC() const { return c_; }

  void ToAffine(const Projective& p, Affine& r) const override;
  // ToAffine's inversion already takes the same steps for every Z.
  void ToAffineConstantTime(const Projective& p, Affine& r) const override { ToAffine(p, r); }
  void Add(const Projective& p, const Projective& q, Projective& r) const override;
  void AddAffine(const Affine& p, const Affine& q, Affine& r) const override;
  void Double(const Projective& p, Projective& r) const override;
  void DoubleAffine(const Affine& p, Affine& r) const override;
  void AddMixed(const Projective& p, const Affine& q, Projective& r) const override;
  void AddNormalized(const Projective& p, const Projective& q, Projective& r) const override;
  void Negate(Projective& p) const override { NegateMod(p.Y); }
  void NegateAffine(Affine& p) const override { NegateMod(p.y); }
  int32_t Compress(const Affine& p, T& out, uint8_t flag) const override;
  int32_t Decompress(const T& in, Affine& r, int32_t flag) const override;
  int32_t RandomPoint(IRNG& rng, Affine& r) const override;
  int32_t IsOnCurveAffine(const Affine& p) const override;
  int32_t IsOnCurve(const Projective& p) const override;
  void GetX(const Affine& p, T& out) const override { out = p.x; }
  void GetX(const Projective& p, T& out) const override { out = p.X; }
  void Multiply(const Affine& p, const Scalar& k, Affine& r) const override { this->LadderMultiply(p, k, r); }

 private:
  // The projective sum of (X1 : Y1 : Z1) and (X2 : Y2 : Z2) with A = Z1 Z2
  // given (or Z1 alone when Z2 = 1).
  void Sum(const T& x1, const T& y1, const T& a, const T& b, const T& x2, const T& y2, Projective& r) const;

  uint32_t a_;
  uint32_t d_;
  uint32_t c_;
};

template <int N, class T>
void TFpDSTU9041EllipticCurveEquationE<N, T>::Sum(const T& x1, const T& y1, const T& a, const T& b, const T& x2,
                                                  const T& y2, Projective& r) const {
  T c, d, e, f, g, s, t;
  field_.Mul(x1, x2, c);
  field_.Mul(y1, y2, d);
  field_.Mul(c, d, e);
  field_.MulWord(e, d_, e);
  SubMod(b, e, f);
  AddMod(b, e, g);
  AddMod(x1, y1, s);
  AddMod(x2, y2, t);
  field_.Mul(s, t, s);
  SubMod(s, c, s);
  SubMod(s, d, s);  // X1 Y2 + Y1 X2
  field_.MulWord(d, a_, d);
  SubMod(c, d, c);  // C - a D
  field_.Mul(f, g, r.Z);
  field_.Mul(g, c, g);
  field_.Mul(a, g, r.X);
  field_.Mul(f, s, f);
  field_.Mul(a, f, r.Y);
}

template <int N, class T>
void TFpDSTU9041EllipticCurveEquationE<N, T>::Add(const Projective& p, const Projective& q, Projective& r) const {
  T a, b;
  field_.Mul(p.Z, q.Z, a);
  field_.Sqr(a, b);
  Sum(p.X, p.Y, a, b, q.X, q.Y, r);
}

template <int N, class T>
void TFpDSTU9041EllipticCurveEquationE<N, T>::AddMixed(const Projective& p, const Affine& q, Projective& r) const {
  T a = p.Z, b;
  field_.Sqr(a, b);
  Sum(p.X, p.Y, a, b, q.x, q.y, r);
}

template <int N, class T>
void TFpDSTU9041EllipticCurveEquationE<N, T>::AddNormalized(const Projective& p, const Projective& q,
                                                            Projective& r) const {
  T a = p.Z, b;
  field_.Sqr(a, b);
  Sum(p.X, p.Y, a, b, q.X, q.Y, r);
}

// The sum formula with both operands equal: A = Z1^2, B = A^2.
template <int N, class T>
void TFpDSTU9041EllipticCurveEquationE<N, T>::Double(const Projective& p, Projective& r) const {
  T a, b;
  field_.Sqr(p.Z, a);
  field_.Sqr(a, b);
  const T x = p.X, y = p.Y;
  Sum(x, y, a, b, x, y, r);
}

// x = X / Z, y = Y / Z with an inversion whose steps do not depend on Z; Z = 0
// (no point) gives (0, 0). The form byte is left alone.
template <int N, class T>
void TFpDSTU9041EllipticCurveEquationE<N, T>::ToAffine(const Projective& p, Affine& r) const {
  T inv;
  const T* m = field_.GetModulus();
  TConstantTimeInverse<N>::Run(m->w, field_.GetBitLength(), p.Z.w, inv.w);
  field_.Mul(p.X, inv, r.x);
  field_.Mul(p.Y, inv, r.y);
}

// Public operands: the neutral point by its test, then
// x3 = (x1 x2 - a y1 y2) / (1 - E), y3 = (x1 y2 + y1 x2) / (1 + E),
// E = d x1 x2 y1 y2. Only the coordinates of r are written.
template <int N, class T>
void TFpDSTU9041EllipticCurveEquationE<N, T>::AddAffine(const Affine& p, const Affine& q, Affine& r) const {
  if (p.IsInfinity()) {
    r.x = q.x;
    r.y = q.y;
    return;
  }
  if (q.IsInfinity()) {
    r.x = p.x;
    r.y = p.y;
    return;
  }
  T c, d, e, num, den, s;
  field_.Mul(p.x, q.x, c);
  field_.Mul(p.y, q.y, d);
  field_.Mul(c, d, e);
  field_.MulWord(e, d_, e);
  field_.Mul(p.x, q.y, num);
  field_.Mul(p.y, q.x, s);
  AddMod(num, s, num);
  field_.AddWord(e, 1, den);
  field_.Inverse(den, den);
  field_.Mul(num, den, s);  // y3
  field_.MulWord(d, a_, d);
  SubMod(c, d, num);
  T one;
  std::memset(one.w, 0, sizeof one.w);
  one.w[0] = 1;
  SubMod(one, e, den);
  field_.Inverse(den, den);
  field_.Mul(num, den, r.x);
  r.y = s;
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
  T x2, num, den;
  field_.Sqr(r.x, x2);
  field_.SubWord(x2, 1, num);
  field_.MulWord(x2, d_, den);
  field_.SubWord(den, a_, den);
  field_.Inverse(den, den);
  field_.Mul(num, den, num);
  if (!field_.Sqrt(num, r.y)) return kPointRejected;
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
    field_.MulWord(y2, a_, num);
    field_.SubWord(num, 1, num);
    field_.MulWord(y2, d_, den);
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

template <int N, class T>
int32_t TFpDSTU9041EllipticCurveEquationE<N, T>::IsOnCurveAffine(const Affine& p) const {
  if (p.IsInfinity()) return kOk;
  T x2, y2, left, right;
  field_.Sqr(p.x, x2);
  field_.Sqr(p.y, y2);
  field_.MulWord(y2, a_, left);
  AddMod(left, x2, left);
  field_.Mul(x2, y2, right);
  field_.MulWord(right, d_, right);
  field_.AddWord(right, 1, right);
  return ed_detail::Equal<W>(left.w, right.w) ? kOk : kPointRejected;
}

// (X^2 + a Y^2) Z^2 = Z^4 + d X^2 Y^2; Z = 0 is not tested further.
template <int N, class T>
int32_t TFpDSTU9041EllipticCurveEquationE<N, T>::IsOnCurve(const Projective& p) const {
  if (IsZero(p.Z)) return kOk;
  T x2, y2, z2, left, right;
  field_.Sqr(p.X, x2);
  field_.Sqr(p.Y, y2);
  field_.Sqr(p.Z, z2);
  field_.MulWord(y2, a_, left);
  AddMod(left, x2, left);
  field_.Mul(left, z2, left);
  field_.Mul(x2, y2, right);
  field_.MulWord(right, d_, right);
  field_.Sqr(z2, z2);
  AddMod(right, z2, right);
  return ed_detail::Equal<W>(left.w, right.w) ? kOk : kPointRejected;
}

}  // namespace cryptolib
