// The formulas every Edwards curve over GF(p) computes alike, written for
//   a u^2 + v^2 = 1 + d u^2 v^2,  neutral element (u, v) = (0, 1):
// the projective sum for every pair of operands (and so the additions the
// groups call), the affine sum, the two equation tests and u^2 from v.
//
// The families differ in what they call u and v and in the kind of their
// coefficients. kUIsY: the family's curve is x^2 + a y^2 = 1 + d x^2 y^2, so
// u is its y and v its x; otherwise u is x. Coefficients computes r = a c,
// r = d c and r = c - a (TimesA, TimesD, MinusA) over the field, without a
// branch on c.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/status.h"
#include "cryptolib/ec/edwards/curve_equation_base.h"

namespace cryptolib {

template <class T, class Interface, class Coefficients, bool kUIsY>
class TEdwardsCurveEquationBase : public TCurveEquationBase<T, Interface> {
  using Common = TCurveEquationBase<T, Interface>;

 public:
  using typename Common::Affine;
  using typename Common::Field;
  using typename Common::Projective;
  using Common::W;

  void Add(const Projective& p, const Projective& q, Projective& r) const override {
    T a;
    this->field_.Mul(p.Z, q.Z, a);
    Sum(p.*kPU, p.*kPV, a, q.*kPU, q.*kPV, r);
  }
  void AddMixed(const Projective& p, const Affine& q, Projective& r) const override {
    const T a = p.Z;
    Sum(p.*kPU, p.*kPV, a, q.*kAU, q.*kAV, r);
  }
  void AddNormalized(const Projective& p, const Projective& q, Projective& r) const override {
    const T a = p.Z;
    Sum(p.*kPU, p.*kPV, a, q.*kPU, q.*kPV, r);
  }

  // u3 = (u1 v2 + v1 u2) / (1 + t), v3 = (v1 v2 - a u1 u2) / (1 - t) with
  // t = d u1 u2 v1 v2. Only the coordinates of r are written, after the
  // operands are read.
  void AddAffine(const Affine& p, const Affine& q, Affine& r) const override {
    T c, d, t, num, den, s, one;
    std::memset(one.w, 0, sizeof one.w);
    one.w[0] = 1;
    this->field_.Mul(p.*kAU, q.*kAU, c);
    this->field_.Mul(p.*kAV, q.*kAV, d);
    this->field_.Mul(c, d, t);
    coefficients_.TimesD(this->field_, t, t);
    this->field_.Mul(p.*kAU, q.*kAV, num);
    this->field_.Mul(p.*kAV, q.*kAU, s);
    this->AddMod(num, s, num);
    this->AddMod(one, t, den);
    this->field_.Inverse(den, den);
    this->field_.Mul(num, den, s);  // u3
    coefficients_.TimesA(this->field_, c, c);
    this->SubMod(d, c, num);
    this->SubMod(one, t, den);
    this->field_.Inverse(den, den);
    this->field_.Mul(num, den, r.*kAV);
    r.*kAU = s;
  }

 protected:
  TEdwardsCurveEquationBase(const Coefficients& coefficients, const Field& field, const Field& orderField)
      : Common(field, orderField), coefficients_(coefficients) {}

  // a u^2 + v^2 = 1 + d u^2 v^2: 0, or kPointRejected.
  int32_t EquationHolds(const Affine& p) const {
    T u2, v2, left, right;
    this->field_.Sqr(p.*kAU, u2);
    this->field_.Sqr(p.*kAV, v2);
    coefficients_.TimesA(this->field_, u2, left);
    this->AddMod(left, v2, left);
    this->field_.Mul(u2, v2, right);
    coefficients_.TimesD(this->field_, right, right);
    this->field_.AddWord(right, 1, right);
    return ed_detail::Equal<W>(left.w, right.w) ? kOk : kPointRejected;
  }
  // (a U^2 + V^2) Z^2 = Z^4 + d U^2 V^2: 0, or kPointRejected.
  int32_t EquationHolds(const Projective& p) const {
    T u2, v2, z2, left, right;
    this->field_.Sqr(p.*kPU, u2);
    this->field_.Sqr(p.*kPV, v2);
    this->field_.Sqr(p.Z, z2);
    coefficients_.TimesA(this->field_, u2, left);
    this->AddMod(left, v2, left);
    this->field_.Mul(left, z2, left);
    this->field_.Mul(u2, v2, right);
    coefficients_.TimesD(this->field_, right, right);
    this->field_.Sqr(z2, z2);
    this->AddMod(right, z2, right);
    return ed_detail::Equal<W>(left.w, right.w) ? kOk : kPointRejected;
  }

  // u2 = (v^2 - 1) / (d v^2 - a), the square of the u that goes with v.
  void USquaredOf(const T& v, T& u2) const {
    T v2, num, den;
    this->field_.Sqr(v, v2);
    this->field_.SubWord(v2, 1, num);
    coefficients_.TimesD(this->field_, v2, den);
    coefficients_.MinusA(this->field_, den, den);
    this->field_.Inverse(den, den);
    this->field_.Mul(num, den, u2);
  }

  static constexpr auto kAU = kUIsY ? &Affine::y : &Affine::x;
  static constexpr auto kAV = kUIsY ? &Affine::x : &Affine::y;
  static constexpr auto kPU = kUIsY ? &Projective::Y : &Projective::X;
  static constexpr auto kPV = kUIsY ? &Projective::X : &Projective::Y;

  const Coefficients coefficients_;

 private:
  // The projective sum with A = Z1 Z2 (or the one Z that is not 1) given:
  // B = A^2, C = U1 U2, D = V1 V2, E = d C D, F = B - E, G = B + E,
  // U3 = A F ((U1 + V1)(U2 + V2) - C - D), V3 = A G (D - a C), Z3 = F G.
  // The operands are read before r is written, so r may be one of them.
  void Sum(const T& u1, const T& v1, const T& a, const T& u2, const T& v2, Projective& r) const {
    T b, c, d, e, f, g, s, t;
    this->field_.Sqr(a, b);
    this->field_.Mul(u1, u2, c);
    this->field_.Mul(v1, v2, d);
    this->field_.Mul(c, d, e);
    coefficients_.TimesD(this->field_, e, e);
    this->SubMod(b, e, f);
    this->AddMod(b, e, g);
    this->AddMod(u1, v1, s);
    this->AddMod(u2, v2, t);
    this->field_.Mul(s, t, s);
    this->SubMod(s, c, s);
    this->SubMod(s, d, s);  // U1 V2 + V1 U2
    coefficients_.TimesA(this->field_, c, c);
    this->SubMod(d, c, d);  // D - a C
    this->field_.Mul(f, g, r.Z);
    this->field_.Mul(f, s, f);
    this->field_.Mul(a, f, r.*kPU);
    this->field_.Mul(g, d, g);
    this->field_.Mul(a, g, r.*kPV);
  }
};

}  // namespace cryptolib
