// The curve equation object of one RFC 7748 curve: A and the two fields,
// which belong to the parameter object and outlive this one.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/edwards/curve_equation_base.h"
#include "cryptolib/rfc7748/montgomery_curve.h"
#include "cryptolib/rfc7748/x25519_fast.h"
#include "cryptolib/rfc7748/x448_fast.h"
#include "cryptolib/rings/constant_time_inverse.h"
#include "cryptolib/rings/field25519.h"
#include "cryptolib/rings/field448.h"

namespace cryptolib {

template <int N, class T>
class TFpMontgomeryCurveEquation : public TCurveEquationBase<T, IFpMontgomeryCurveEquation<N, T>> {
  using Base = IFpMontgomeryCurveEquation<N, T>;
  using Common = TCurveEquationBase<T, IFpMontgomeryCurveEquation<N, T>>;
  using Common::AddMod, Common::SubMod, Common::NegateMod, Common::field_, Common::orderField_;

 public:
  using typename Base::Affine;
  using typename Base::Field;
  using typename Base::Projective;
  using typename Base::Scalar;
  using Common::W;
  static constexpr int kRandomPointDraws = 256;

  TFpMontgomeryCurveEquation(uint32_t a, const Field& field, const Field& orderField)
      : Common(field, orderField), a_(a), a24_((a - 2) / 4), onLimbs_(OwnCurve()) {}

  uint32_t GetA() const { return a_; }

  void ToAffine(const Projective& p, Affine& r) const override;
  void ToAffineConstantTime(const Projective& p, Affine& r) const override;
  void Add(const Projective& p, const Projective& q, Projective& r) const override { Sum(p, q, r); }
  void AddAffine(const Affine& p, const Affine& q, Affine& r) const override;
  void Double(const Projective& p, Projective& r) const override;
  void DoubleAffine(const Affine& p, Affine& r) const override { AddAffine(p, p, r); }
  void AddMixed(const Projective& p, const Affine& q, Projective& r) const override { Sum(p, Projective(q), r); }
  void AddNormalized(const Projective& p, const Projective& q, Projective& r) const override {
    Projective z1 = q;
    std::memset(z1.Z.w, 0, sizeof z1.Z.w);
    z1.Z.w[0] = 1;
    Sum(p, z1, r);
  }
  void Negate(Projective& p) const override { NegateMod(p.Y); }
  void NegateAffine(Affine& p) const override {
    if (!p.IsInfinity()) NegateMod(p.y);
  }
  void GetCoordinate(const Affine& p, T& out) const override { out = p.x; }
  int32_t Decompress(const T& u, Affine& r) const override;
  int32_t RandomPoint(IRNG& rng, Affine& r) const override;
  int32_t IsOnCurve(const Affine& p) const override;
  int32_t IsOnCurveProjective(const Projective& p) const override;
  void Multiply(const Affine& p, const Scalar& k, Affine& r) const override;
  void LadderU(const T& u, const Scalar& k, T& out) const override;

 private:
  static const T& Zero() {
    static const T zero{};
    return zero;
  }
  static uint32_t IsZeroMask(const T& a) { return ZeroMask(a.w, W); }
  // True for curve25519 and curve448 themselves, which run on their limb
  // fields.
  bool OwnCurve() const {
    const uint32_t* m = field_.GetModulus()->w;
    if (N == 255) return a_ == 486662 && f25519::IsPrime(m);
    return N == 448 && a_ == 156326 && f448::IsPrime(m);
  }
  // The limb field takes coordinates below p.
  bool Reduced(const T& a) const { return T::Compare(a.w, field_.GetModulus()->w) < 0; }
  // u^3 + A u^2 + u.
  void RightSide(const T& u, T& f) const;
  // The projective sum for every pair of operands: the general formula, the
  // doubling, and the point at infinity or an operand where they apply,
  // chosen by masks.
  void Sum(const Projective& p, const Projective& q, Projective& r) const;
  // (X2 : Z2) = k P and (X3 : Z3) = (k + 1) P from u of P, over every value
  // bit of k with a masked swap per bit.
  void Ladder(const T& u, const Scalar& k, T& x2, T& z2, T& x3, T& z3) const;
  static void SelectPoint(uint32_t mask, const Projective& a, Projective& r) {
    SelectWords(mask, a.X.w, r.X.w, r.X.w, W);
    SelectWords(mask, a.Y.w, r.Y.w, r.Y.w, W);
    SelectWords(mask, a.Z.w, r.Z.w, r.Z.w, W);
  }

  uint32_t a_;
  uint32_t a24_;  // (A - 2) / 4, the ladder's constant
  bool onLimbs_;
};

template <int N, class T>
void TFpMontgomeryCurveEquation<N, T>::RightSide(const T& u, T& f) const {
  T t;
  field_.AddWord(u, a_, t);  // u + A
  field_.Mul(t, u, t);       // u^2 + A u
  field_.AddWord(t, 1, t);
  field_.Mul(t, u, f);
}

// h = U1 - U2, r = S1 - S2 with U1 = X2 Z1, U2 = X1 Z2, S1 = Y2 Z1,
// S2 = Y1 Z2, ZZ = Z1 Z2: Z3 = h^3 ZZ, X3 = h (r^2 ZZ - h^2 (A ZZ + U1 +
// U2)), Y3 = h^2 (r (A ZZ + U1 + 2 U2) - S2 h) - r^3 ZZ.
template <int N, class T>
void TFpMontgomeryCurveEquation<N, T>::Sum(const Projective& p, const Projective& q, Projective& r) const {
  T u1, u2, s1, s2, h, rr, zz, h2, h3, t, s;
  field_.Mul(q.X, p.Z, u1);
  field_.Mul(p.X, q.Z, u2);
  field_.Mul(q.Y, p.Z, s1);
  field_.Mul(p.Y, q.Z, s2);
  SubMod(u1, u2, h);
  SubMod(s1, s2, rr);
  field_.Mul(p.Z, q.Z, zz);
  field_.Sqr(h, h2);
  field_.Mul(h2, h, h3);
  Projective g;
  field_.Mul(h3, zz, g.Z);
  field_.MulWord(zz, a_, t);  // A ZZ
  AddMod(t, u1, s);
  AddMod(s, u2, s);  // A ZZ + U1 + U2
  field_.Mul(h2, s, s);
  field_.Sqr(rr, g.X);
  field_.Mul(g.X, zz, g.X);
  SubMod(g.X, s, g.X);
  field_.Mul(g.X, h, g.X);
  AddMod(t, u1, s);
  AddMod(s, u2, s);
  AddMod(s, u2, s);  // A ZZ + U1 + 2 U2
  field_.Mul(rr, s, s);
  field_.Mul(s2, h, t);
  SubMod(s, t, s);
  field_.Mul(h2, s, g.Y);
  field_.Sqr(rr, t);
  field_.Mul(t, rr, t);
  field_.Mul(t, zz, t);
  SubMod(g.Y, t, g.Y);

  Projective twice, infinity;
  Double(p, twice);
  const uint32_t pInf = IsZeroMask(p.Z), qInf = IsZeroMask(q.Z);
  const uint32_t hZero = IsZeroMask(h), rZero = IsZeroMask(rr);
  SelectPoint(hZero, infinity, g);           // P = -Q
  SelectPoint(hZero & rZero, twice, g);      // P = Q
  SelectPoint(qInf, p, g);
  SelectPoint(pInf, q, g);                   // q itself when both are infinite
  r = g;
}

// w = Y Z, c = w Y, e = 3 X^2 + 2 A X Z + Z^2; X3 = 2 w (e^2 - 4 (2 X + A Z)
// c), Y3 = e (4 (3 X + A Z) c - e^2) - 8 c^2, Z3 = 8 w^3. A point with Y = 0
// (order 2) or Z = 0 gives Z3 = 0.
template <int N, class T>
void TFpMontgomeryCurveEquation<N, T>::Double(const Projective& p, Projective& r) const {
  T w, c, e, t, az, x2, s;
  field_.Mul(p.Y, p.Z, w);
  field_.Mul(w, p.Y, c);
  field_.Sqr(p.X, x2);
  field_.MulWord(p.Z, a_, az);
  field_.Mul(p.X, az, t);
  AddMod(t, t, e);
  field_.MulWord(x2, 3, t);
  AddMod(e, t, e);
  field_.Sqr(p.Z, t);
  AddMod(e, t, e);  // e
  Projective d;
  AddMod(p.X, p.X, s);
  AddMod(s, az, s);
  field_.Mul(s, c, s);
  field_.MulWord(s, 4, s);
  field_.Sqr(e, t);  // e^2
  SubMod(t, s, d.X);
  field_.Mul(d.X, w, d.X);
  AddMod(d.X, d.X, d.X);
  field_.MulWord(p.X, 3, s);
  AddMod(s, az, s);
  field_.Mul(s, c, s);
  field_.MulWord(s, 4, s);
  SubMod(s, t, s);
  field_.Mul(e, s, d.Y);
  field_.Sqr(c, t);
  field_.MulWord(t, 8, t);
  SubMod(d.Y, t, d.Y);
  field_.Sqr(w, t);
  field_.Mul(t, w, t);
  field_.MulWord(t, 8, d.Z);
  r = d;
}

template <int N, class T>
void TFpMontgomeryCurveEquation<N, T>::ToAffine(const Projective& p, Affine& r) const {
  if (p.IsInfinity()) {
    r.SetInfinity();
    return;
  }
  this->ScaleToAffine(p, r);
}

template <int N, class T>
void TFpMontgomeryCurveEquation<N, T>::ToAffineConstantTime(const Projective& p, Affine& r) const {
  this->ScaleToAffineConstantTime(p, r);
  const uint32_t infinite = IsZeroMask(p.Z);
  Affine neutral;
  SelectWords(infinite, neutral.x.w, r.x.w, r.x.w, W);
  SelectWords(infinite, neutral.y.w, r.y.w, r.y.w, W);
}

// Public operands: lambda = (v2 - v1) / (u2 - u1), or (3 u^2 + 2 A u + 1) /
// (2 v) for P = Q; u3 = lambda^2 - A - u1 - u2, v3 = lambda (u1 - u3) - v1.
template <int N, class T>
void TFpMontgomeryCurveEquation<N, T>::AddAffine(const Affine& p, const Affine& q, Affine& r) const {
  if (this->AddNeutral(p, q, r)) return;
  T num, den, lambda, u3, t;
  if (ed_detail::Equal<W>(p.x.w, q.x.w)) {
    AddMod(p.y, q.y, t);
    if (ed_detail::IsZero<W>(t.w)) {  // P = -Q, or P = Q of order 2
      r.SetInfinity();
      return;
    }
    field_.Sqr(p.x, num);
    field_.MulWord(num, 3, num);
    field_.MulWord(p.x, 2 * a_, t);
    AddMod(num, t, num);
    field_.AddWord(num, 1, num);
    AddMod(p.y, p.y, den);
  } else {
    SubMod(q.y, p.y, num);
    SubMod(q.x, p.x, den);
  }
  field_.Inverse(den, den);
  field_.Mul(num, den, lambda);
  field_.Sqr(lambda, u3);
  field_.SubWord(u3, a_, u3);
  SubMod(u3, p.x, u3);
  SubMod(u3, q.x, u3);
  SubMod(p.x, u3, t);
  field_.Mul(lambda, t, t);
  SubMod(t, p.y, r.y);
  r.x = u3;
}

template <int N, class T>
int32_t TFpMontgomeryCurveEquation<N, T>::Decompress(const T& u, Affine& r) const {
  T f, v;
  if (onLimbs_ && Reduced(u)) {
    v = Zero();
    if (!(N == 255 ? x25519_fast::Decompress(u.w, v.w) : x448_fast::Decompress(u.w, v.w))) return kPointRejected;
    r.x = u;
    r.y = v;
    r.SetUncompressed();
    return kOk;
  }
  RightSide(u, f);
  if (!field_.Sqrt(f, v)) return kPointRejected;
  r.x = u;
  r.y = v;
  r.SetUncompressed();
  return kOk;
}

template <int N, class T>
int32_t TFpMontgomeryCurveEquation<N, T>::RandomPoint(IRNG& rng, Affine& r) const {
  for (int draw = 0; draw < kRandomPointDraws; ++draw) {
    T u;
    int32_t status = field_.Random(rng, u);
    if (status != kOk) return status;
    if (ed_detail::IsZero<W>(u.w) || ed_detail::IsWordOne<W>(u.w)) continue;
    if (Decompress(u, r) != kOk) continue;
    uint8_t bit = 0;
    status = rng.GenerateRandom(&bit, 1);
    if (status != kOk) return status;
    if ((bit & 1u) != 0) NegateAffine(r);
    return kOk;
  }
  return kNoRandomElement;
}

template <int N, class T>
int32_t TFpMontgomeryCurveEquation<N, T>::IsOnCurve(const Affine& p) const {
  if (p.IsInfinity()) return kOk;
  T f, v2;
  RightSide(p.x, f);
  field_.Sqr(p.y, v2);
  return ed_detail::Equal<W>(f.w, v2.w) ? kOk : kPointRejected;
}

// Y^2 Z = X^3 + A X^2 Z + X Z^2.
template <int N, class T>
int32_t TFpMontgomeryCurveEquation<N, T>::IsOnCurveProjective(const Projective& p) const {
  if (p.IsInfinity()) return kOk;
  T left, right, t;
  field_.Sqr(p.Y, left);
  field_.Mul(left, p.Z, left);
  field_.MulWord(p.Z, a_, t);
  AddMod(t, p.X, t);  // X + A Z
  field_.Mul(t, p.X, t);
  field_.Sqr(p.Z, right);
  AddMod(t, right, t);  // X^2 + A X Z + Z^2
  field_.Mul(t, p.X, right);
  return ed_detail::Equal<W>(left.w, right.w) ? kOk : kPointRejected;
}

// RFC 7748's ladder: per bit a masked swap, one differential addition and
// one doubling, x1 = u.
template <int N, class T>
void TFpMontgomeryCurveEquation<N, T>::Ladder(const T& u, const Scalar& k, T& x2, T& z2, T& x3, T& z3) const {
  T a, aa, b, bb, e, c, d, da, cb;
  x2 = Zero();
  x2.w[0] = 1;
  z2 = Zero();
  x3 = u;
  z3 = Zero();
  z3.w[0] = 1;
  uint32_t swapped = 0;
  for (int i = 32 * Scalar::kValueWords - 1; i >= 0; --i) {
    const uint32_t bit = (k.w[i / 32] >> (i % 32)) & 1u;
    const uint32_t mask = MaskFromBit(bit ^ swapped);
    swapped = bit;
    SwapWords(mask, x2.w, x3.w, W);
    SwapWords(mask, z2.w, z3.w, W);
    AddMod(x2, z2, a);
    field_.Sqr(a, aa);
    SubMod(x2, z2, b);
    field_.Sqr(b, bb);
    SubMod(aa, bb, e);
    AddMod(x3, z3, c);
    SubMod(x3, z3, d);
    field_.Mul(d, a, da);
    field_.Mul(c, b, cb);
    AddMod(da, cb, x3);
    field_.Sqr(x3, x3);
    SubMod(da, cb, z3);
    field_.Sqr(z3, z3);
    field_.Mul(z3, u, z3);
    field_.Mul(aa, bb, x2);
    field_.MulWord(e, a24_, z2);
    AddMod(z2, aa, z2);
    field_.Mul(z2, e, z2);
  }
  const uint32_t mask = MaskFromBit(swapped);
  SwapWords(mask, x2.w, x3.w, W);
  SwapWords(mask, z2.w, z3.w, W);
  for (T* t : {&a, &aa, &b, &bb, &e, &c, &d, &da, &cb}) SecureWipe(t->w, sizeof t->w);
}

template <int N, class T>
void TFpMontgomeryCurveEquation<N, T>::LadderU(const T& u, const Scalar& k, T& out) const {
  if (onLimbs_ && Reduced(u)) {
    out = Zero();
    (N == 255 ? x25519_fast::LadderU : x448_fast::LadderU)(u.w, k.w, out.w);
    return;
  }
  T x2, z2, x3, z3, inv;
  Ladder(u, k, x2, z2, x3, z3);
  const T* m = field_.GetModulus();
  TConstantTimeInverse<N>::Run(m->w, field_.GetBitLength(), z2.w, inv.w);  // 0 for z2 = 0
  field_.Mul(x2, inv, out);
  for (T* t : {&x2, &z2, &x3, &z3, &inv}) SecureWipe(t->w, sizeof t->w);
}

// The ladder gives u of Q = k P (X1 : Z1) and of Q + P (Xn : Zn); with P =
// (x, y) (Okeya and Sakurai):
//   v(Q) = ([(x X1 + Z1)(x Z1 + X1 + 2 A Z1) - 2 A Z1^2] Zn - (x Z1 - X1)^2 Xn)
//          / (2 y Z1^2 Zn).
// Q = infinity (Z1 = 0), Q = -P (Zn = 0) and P of order 2 (y = 0, u = 0,
// where the ladder's differential addition degenerates) are chosen by masks.
template <int N, class T>
void TFpMontgomeryCurveEquation<N, T>::Multiply(const Affine& p, const Scalar& k, Affine& r) const {
  const uint8_t form = r.form;
  if (p.IsInfinity()) {  // a public property of P
    r.SetInfinity();
    return;
  }
  if (onLimbs_ && Reduced(p.x) && Reduced(p.y)) {
    r.x = Zero();
    r.y = Zero();
    (N == 255 ? x25519_fast::Multiply : x448_fast::Multiply)(p.x.w, p.y.w, k.w, r.x.w, r.y.w);
    r.form = form;
    return;
  }
  T x1, z1, xn, zn, s, t, num, twoY;
  Ladder(p.x, k, x1, z1, xn, zn);
  Projective q;
  // numerator
  field_.Mul(p.x, x1, s);
  AddMod(s, z1, s);  // x X1 + Z1
  field_.Mul(p.x, z1, t);
  AddMod(t, x1, num);
  field_.MulWord(z1, 2 * a_, t);  // 2 A Z1
  AddMod(num, t, num);
  field_.Mul(s, num, num);
  field_.Mul(t, z1, t);  // 2 A Z1^2
  SubMod(num, t, num);
  field_.Mul(num, zn, num);
  field_.Mul(p.x, z1, t);
  SubMod(t, x1, t);
  field_.Sqr(t, t);
  field_.Mul(t, xn, t);
  SubMod(num, t, q.Y);
  // denominator 2 y Z1^2 Zn and X = X1 2 y Z1 Zn
  AddMod(p.y, p.y, twoY);
  field_.Mul(twoY, z1, s);
  field_.Mul(s, zn, s);  // 2 y Z1 Zn
  field_.Mul(x1, s, q.X);
  field_.Mul(s, z1, q.Z);

  const Projective plus(p);
  Projective minus = plus, infinity;
  Negate(minus);
  const uint32_t oddK = MaskFromBit(k.w[0]);
  const uint32_t orderTwo = IsZeroMask(p.x);
  SelectPoint(IsZeroMask(zn), minus, q);
  SelectPoint(IsZeroMask(z1), infinity, q);
  SelectPoint(orderTwo & oddK, plus, q);
  SelectPoint(orderTwo & ~oddK, infinity, q);
  ToAffineConstantTime(q, r);
  r.form = form;
  q.Wipe();
  for (T* w : {&x1, &z1, &xn, &zn, &s, &t, &num}) SecureWipe(w->w, sizeof w->w);
}

}  // namespace cryptolib
