// The curve equation object of one RFC 8032 curve: the sign of a, d and the
// two fields, which belong to the parameter object and outlive this one.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/masked_mod_arith.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/edwards/edwards_curve_equation_base.h"
#include "cryptolib/rfc8032/ed25519_fast.h"
#include "cryptolib/rfc8032/ed448_fast.h"
#include "cryptolib/rfc8032/rfc8032_curve.h"

namespace cryptolib {

// a and d of an RFC 8032 curve: a is -1 or +1, d a field element.
template <class T>
struct SRFC8032Coefficients {
  int32_t a;
  T d;

  template <class Field>
  void TimesA(const Field& field, const T& c, T& r) const {
    if (a < 0) {
      T zero;
      std::memset(zero.w, 0, sizeof zero.w);
      SubModMasked(zero, c, *field.GetModulus(), r, T::kWords);
    } else {
      r = c;
    }
  }
  template <class Field>
  void TimesD(const Field& field, const T& c, T& r) const { field.Mul(c, d, r); }
  template <class Field>
  void MinusA(const Field& field, const T& c, T& r) const {
    if (a < 0) {
      field.AddWord(c, 1, r);
    } else {
      field.SubWord(c, 1, r);
    }
  }
};

template <int N, class T>
class TFpRFC8032EdwardsCurveEquation
    : public TEdwardsCurveEquationBase<T, IFpRFC8032EdwardsCurveEquation<N, T>, SRFC8032Coefficients<T>, false> {
  using Base = IFpRFC8032EdwardsCurveEquation<N, T>;
  using Edwards = TEdwardsCurveEquationBase<T, IFpRFC8032EdwardsCurveEquation<N, T>, SRFC8032Coefficients<T>, false>;
  using Edwards::AddMod, Edwards::SubMod, Edwards::NegateMod, Edwards::IsZero, Edwards::field_, Edwards::coefficients_;

 public:
  using typename Base::Affine;
  using typename Base::Field;
  using typename Base::Projective;
  using typename Base::Scalar;
  using Base::kEncodedBytes;
  using Edwards::W;
  static constexpr int kRandomPointDraws = 256;

  // a is -1 or +1; d is reduced modulo p.
  TFpRFC8032EdwardsCurveEquation(int32_t a, const T& d, const Field& field, const Field& orderField)
      : Edwards(SRFC8032Coefficients<T>{a, d}, field, orderField),
        onLimbs_(N == 255 ? a == -1 && ed25519_fast::IsCurve(field.GetModulus()->w, d.w)
                          : N == 448 && a == 1 && ed448_fast::IsCurve(field.GetModulus()->w, d.w)) {}

  int32_t GetA() const { return coefficients_.a; }

  // Z = 0 (no point) gives (0, 0). The form byte is left alone.
  void ToAffine(const Projective& p, Affine& r) const override { this->ScaleToAffine(p, r); }
  void ToAffineConstantTime(const Projective& p, Affine& r) const override {
    this->ScaleToAffineConstantTime(p, r);
  }
  void Double(const Projective& p, Projective& r) const override;
  // The affine sum is complete, so the neutral point needs no branch.
  void DoubleAffine(const Affine& p, Affine& r) const override { this->AddAffine(p, p, r); }
  void Negate(Projective& p) const override { NegateMod(p.X); }
  void NegateAffine(Affine& p) const override { NegateMod(p.x); }
  void Encode(const Affine& p, uint8_t* out) const override;
  int32_t Decode(const uint8_t* in, Affine& r) const override;
  int32_t RandomPoint(IRNG& rng, Affine& r) const override;
  int32_t IsOnCurveAffine(const Affine& p) const override { return this->EquationHolds(p); }
  // Z = 0 is rejected.
  int32_t IsOnCurve(const Projective& p) const override {
    return IsZero(p.Z) ? kPointRejected : this->EquationHolds(p);
  }
  void Multiply(const Affine& p, const Scalar& k, Affine& r) const override { this->LadderMultiply(p, k, r); }

 private:
  bool onLimbs_;  // edwards25519 or edwards448 itself, on its limb field
};

// B = (X + Y)^2, C = X^2, D = Y^2, E = a C, F = E + D, H = Z^2, J = F - 2H,
// X3 = (B - C - D) J, Y3 = F (E - D), Z3 = F J.
template <int N, class T>
void TFpRFC8032EdwardsCurveEquation<N, T>::Double(const Projective& p, Projective& r) const {
  T b, c, d, e, f, h, j;
  AddMod(p.X, p.Y, b);
  field_.Sqr(b, b);
  field_.Sqr(p.X, c);
  field_.Sqr(p.Y, d);
  coefficients_.TimesA(field_, c, e);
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

template <int N, class T>
void TFpRFC8032EdwardsCurveEquation<N, T>::Encode(const Affine& p, uint8_t* out) const {
  std::memset(out, 0, kEncodedBytes);
  for (uint32_t i = 0; i < Affine::kL; ++i) out[i] = static_cast<uint8_t>(p.y.w[i / 4] >> (8 * (i % 4)));
  out[kEncodedBytes - 1] |= static_cast<uint8_t>((p.x.w[0] & 1u) << 7);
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
  this->USquaredOf(y, x2);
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
    this->USquaredOf(r.y, x2);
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

}  // namespace cryptolib
