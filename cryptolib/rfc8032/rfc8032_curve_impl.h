// The curve equation object of one RFC 8032 curve: the sign of a, d and the
// two fields, which belong to the parameter object and outlive this one.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/edwards/curve_equation_base.h"
#include "cryptolib/rfc8032/ed25519_fast.h"
#include "cryptolib/rfc8032/ed448_fast.h"
#include "cryptolib/rfc8032/rfc8032_curve.h"
#include "cryptolib/rings/constant_time_inverse.h"

namespace cryptolib {

template <int N, class T>
class TFpRFC8032EdwardsCurveEquation : public TCurveEquationBase<T, IFpRFC8032EdwardsCurveEquation<N, T>> {
  using Base = IFpRFC8032EdwardsCurveEquation<N, T>;
  using Common = TCurveEquationBase<T, IFpRFC8032EdwardsCurveEquation<N, T>>;
  using Common::AddMod, Common::SubMod, Common::NegateMod, Common::IsZero, Common::field_, Common::orderField_;

 public:
  using typename Base::Affine;
  using typename Base::Field;
  using typename Base::Projective;
  using typename Base::Scalar;
  using Base::kEncodedBytes;
  using Common::W;
  static constexpr int kRandomPointDraws = 256;

  // a is -1 or +1; d is reduced modulo p.
  TFpRFC8032EdwardsCurveEquation(int32_t a, const T& d, const Field& field, const Field& orderField)
      : Common(field, orderField), a_(a), d_(d),
        onLimbs_(N == 255 ? a == -1 && ed25519_fast::IsCurve(field.GetModulus()->w, d.w)
                          : N == 448 && a == 1 && ed448_fast::IsCurve(field.GetModulus()->w, d.w)) {}

  int32_t GetA() const { return a_; }

  void ToAffine(const Projective& p, Affine& r) const override;
  void ToAffineConstantTime(const Projective& p, Affine& r) const override;
  void Add(const Projective& p, const Projective& q, Projective& r) const override;
  void AddAffine(const Affine& p, const Affine& q, Affine& r) const override;
  void Double(const Projective& p, Projective& r) const override;
  void DoubleAffine(const Affine& p, Affine& r) const override { AddAffine(p, p, r); }
  void AddMixed(const Projective& p, const Affine& q, Projective& r) const override;
  void AddNormalized(const Projective& p, const Projective& q, Projective& r) const override;
  void Negate(Projective& p) const override { NegateMod(p.X); }
  void NegateAffine(Affine& p) const override { NegateMod(p.x); }
  void Encode(const Affine& p, uint8_t* out) const override;
  int32_t Decode(const uint8_t* in, Affine& r) const override;
  int32_t RandomPoint(IRNG& rng, Affine& r) const override;
  int32_t IsOnCurveAffine(const Affine& p) const override;
  int32_t IsOnCurve(const Projective& p) const override;
  void Multiply(const Affine& p, const Scalar& k, Affine& r) const override { this->LadderMultiply(p, k, r); }

 private:
  // r = a c, for a = +1 or -1.
  void TimesA(const T& c, T& r) const {
    if (a_ < 0) {
      T zero;
      std::memset(zero.w, 0, sizeof zero.w);
      SubMod(zero, c, r);
    } else {
      r = c;
    }
  }
  // The projective sum with A = Z1 Z2 (or the one Z that is not 1) given:
  // B = A^2, C = X1 X2, D = Y1 Y2, E = d C D, F = B - E, G = B + E,
  // X3 = A F ((X1 + Y1)(X2 + Y2) - C - D), Y3 = A G (D - a C), Z3 = F G.
  void Sum(const T& x1, const T& y1, const T& a, const T& x2, const T& y2, Projective& r) const;
  // x^2 = (y^2 - 1) / (d y^2 - a) into x2.
  void XSquaredOf(const T& y, T& x2) const;

  int32_t a_;
  T d_;
  bool onLimbs_;  // edwards25519 or edwards448 itself, on its limb field
};

template <int N, class T>
void TFpRFC8032EdwardsCurveEquation<N, T>::Sum(const T& x1, const T& y1, const T& a, const T& x2, const T& y2,
                                               Projective& r) const {
  T b, c, d, e, f, g, s, t;
  field_.Sqr(a, b);
  field_.Mul(x1, x2, c);
  field_.Mul(y1, y2, d);
  field_.Mul(c, d, e);
  field_.Mul(e, d_, e);
  SubMod(b, e, f);
  AddMod(b, e, g);
  AddMod(x1, y1, s);
  AddMod(x2, y2, t);
  field_.Mul(s, t, s);
  SubMod(s, c, s);
  SubMod(s, d, s);  // X1 Y2 + Y1 X2
  TimesA(c, c);
  SubMod(d, c, d);  // D - a C
  field_.Mul(f, g, r.Z);
  field_.Mul(f, s, f);
  field_.Mul(a, f, r.X);
  field_.Mul(g, d, g);
  field_.Mul(a, g, r.Y);
}

template <int N, class T>
void TFpRFC8032EdwardsCurveEquation<N, T>::Add(const Projective& p, const Projective& q, Projective& r) const {
  T a;
  field_.Mul(p.Z, q.Z, a);
  Sum(p.X, p.Y, a, q.X, q.Y, r);
}

template <int N, class T>
void TFpRFC8032EdwardsCurveEquation<N, T>::AddMixed(const Projective& p, const Affine& q, Projective& r) const {
  const T a = p.Z;
  Sum(p.X, p.Y, a, q.x, q.y, r);
}

template <int N, class T>
void TFpRFC8032EdwardsCurveEquation<N, T>::AddNormalized(const Projective& p, const Projective& q,
                                                         Projective& r) const {
  const T a = p.Z;
  Sum(p.X, p.Y, a, q.X, q.Y, r);
}

// B = (X + Y)^2, C = X^2, D = Y^2, E = a C, F = E + D, H = Z^2, J = F - 2H,
// X3 = (B - C - D) J, Y3 = F (E - D), Z3 = F J.
template <int N, class T>
void TFpRFC8032EdwardsCurveEquation<N, T>::Double(const Projective& p, Projective& r) const {
  T b, c, d, e, f, h, j;
  AddMod(p.X, p.Y, b);
  field_.Sqr(b, b);
  field_.Sqr(p.X, c);
  field_.Sqr(p.Y, d);
  TimesA(c, e);
  AddMod(e, d, f);
  field_.Sqr(p.Z, h);
  AddMod(h, h, h);
  SubMod(f, h, j);
  SubMod(b, c, b);
  SubMod(b, d, b);
  SubMod(e, d, e);
  field_.Mul(b, j, r.X);
  field_.Mul(f, e, r.Y);
  field_.Mul(f, j, r.Z);
}

// Z = 0 (no point) gives (0, 0). The form byte is left alone.
template <int N, class T>
void TFpRFC8032EdwardsCurveEquation<N, T>::ToAffine(const Projective& p, Affine& r) const {
  T inv;
  field_.Inverse(p.Z, inv);
  field_.Mul(p.X, inv, r.x);
  field_.Mul(p.Y, inv, r.y);
}

template <int N, class T>
void TFpRFC8032EdwardsCurveEquation<N, T>::ToAffineConstantTime(const Projective& p, Affine& r) const {
  T inv;
  const T* m = field_.GetModulus();
  TConstantTimeInverse<N>::Run(m->w, field_.GetBitLength(), p.Z.w, inv.w);
  field_.Mul(p.X, inv, r.x);
  field_.Mul(p.Y, inv, r.y);
  SecureWipe(inv.w, sizeof inv.w);
}

// x3 = (x1 y2 + y1 x2) / (1 + t), y3 = (y1 y2 - a x1 x2) / (1 - t) with
// t = d x1 x2 y1 y2; complete, so the neutral point needs no branch.
template <int N, class T>
void TFpRFC8032EdwardsCurveEquation<N, T>::AddAffine(const Affine& p, const Affine& q, Affine& r) const {
  T c, d, t, num, den, s, one;
  std::memset(one.w, 0, sizeof one.w);
  one.w[0] = 1;
  field_.Mul(p.x, q.x, c);
  field_.Mul(p.y, q.y, d);
  field_.Mul(c, d, t);
  field_.Mul(t, d_, t);
  field_.Mul(p.x, q.y, num);
  field_.Mul(p.y, q.x, s);
  AddMod(num, s, num);
  AddMod(one, t, den);
  field_.Inverse(den, den);
  field_.Mul(num, den, s);  // x3
  TimesA(c, c);
  SubMod(d, c, num);
  SubMod(one, t, den);
  field_.Inverse(den, den);
  field_.Mul(num, den, r.y);
  r.x = s;
}

template <int N, class T>
void TFpRFC8032EdwardsCurveEquation<N, T>::Encode(const Affine& p, uint8_t* out) const {
  std::memset(out, 0, kEncodedBytes);
  for (uint32_t i = 0; i < Affine::kL; ++i) out[i] = static_cast<uint8_t>(p.y.w[i / 4] >> (8 * (i % 4)));
  out[kEncodedBytes - 1] |= static_cast<uint8_t>((p.x.w[0] & 1u) << 7);
}

template <int N, class T>
void TFpRFC8032EdwardsCurveEquation<N, T>::XSquaredOf(const T& y, T& x2) const {
  T y2, u, v;
  field_.Sqr(y, y2);
  field_.SubWord(y2, 1, u);
  field_.Mul(y2, d_, v);
  if (a_ < 0) {
    field_.AddWord(v, 1, v);
  } else {
    field_.SubWord(v, 1, v);
  }
  field_.Inverse(v, v);
  field_.Mul(u, v, x2);
}

template <int N, class T>
int32_t TFpRFC8032EdwardsCurveEquation<N, T>::Decode(const uint8_t* in, Affine& r) const {
  if (onLimbs_) {
    T x{}, y{};
    if (!(N == 255 ? ed25519_fast::Decode : ed448_fast::Decode)(in, x.w, y.w)) return kPointRejected;
    r.x = x;
    r.y = y;
    r.SetUncompressed();
    return kOk;
  }
  uint8_t bytes[kEncodedBytes];
  std::memcpy(bytes, in, kEncodedBytes);
  const uint32_t sign = bytes[kEncodedBytes - 1] >> 7;
  bytes[kEncodedBytes - 1] &= 0x7F;
  if (N == 448 && bytes[kEncodedBytes - 1] != 0) return kPointRejected;  // only the sign bit may be set
  T y;
  std::memset(y.w, 0, sizeof y.w);
  for (uint32_t i = 0; i < Affine::kL; ++i) y.w[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
  if (T::Compare(y.w, field_.GetModulus()->w) >= 0) return kPointRejected;
  T x2, x;
  XSquaredOf(y, x2);
  if (IsZero(x2)) {
    if (sign != 0) return kPointRejected;
    std::memset(x.w, 0, sizeof x.w);
  } else {
    if (!field_.Sqrt(x2, x)) return kPointRejected;
    if ((x.w[0] & 1u) != sign) field_.NegateInPlace(x);
  }
  r.x = x;
  r.y = y;
  r.SetUncompressed();
  return kOk;
}

template <int N, class T>
int32_t TFpRFC8032EdwardsCurveEquation<N, T>::RandomPoint(IRNG& rng, Affine& r) const {
  for (int draw = 0; draw < kRandomPointDraws; ++draw) {
    int32_t status = field_.Random(rng, r.y);
    if (status != kOk) {
      r.SetInfinity();
      return status;
    }
    T x2;
    XSquaredOf(r.y, x2);
    if (!field_.Sqrt(x2, r.x)) continue;
    uint8_t bit = 0;
    status = rng.GenerateRandom(&bit, 1);
    if (status != kOk) {
      r.SetInfinity();
      return status;
    }
    if ((bit & 1u) != 0) field_.NegateInPlace(r.x);
    r.SetUncompressed();
    return kOk;
  }
  r.SetInfinity();
  return kNoRandomElement;
}

// a x^2 + y^2 = 1 + d x^2 y^2.
template <int N, class T>
int32_t TFpRFC8032EdwardsCurveEquation<N, T>::IsOnCurveAffine(const Affine& p) const {
  T x2, y2, left, right;
  field_.Sqr(p.x, x2);
  field_.Sqr(p.y, y2);
  TimesA(x2, left);
  AddMod(left, y2, left);
  field_.Mul(x2, y2, right);
  field_.Mul(right, d_, right);
  field_.AddWord(right, 1, right);
  return ed_detail::Equal<W>(left.w, right.w) ? kOk : kPointRejected;
}

// (a X^2 + Y^2) Z^2 = Z^4 + d X^2 Y^2, Z not 0.
template <int N, class T>
int32_t TFpRFC8032EdwardsCurveEquation<N, T>::IsOnCurve(const Projective& p) const {
  if (IsZero(p.Z)) return kPointRejected;
  T x2, y2, z2, left, right;
  field_.Sqr(p.X, x2);
  field_.Sqr(p.Y, y2);
  field_.Sqr(p.Z, z2);
  TimesA(x2, left);
  AddMod(left, y2, left);
  field_.Mul(left, z2, left);
  field_.Mul(x2, y2, right);
  field_.Mul(right, d_, right);
  field_.Sqr(z2, z2);
  AddMod(right, z2, right);
  return ed_detail::Equal<W>(left.w, right.w) ? kOk : kPointRejected;
}

}  // namespace cryptolib
