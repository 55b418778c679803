// Compression, decompression, random points, the on-curve tests and x mod n
// of the prime-field curves.
#pragma once

#include <cstring>

#include "cryptolib/ec/fp/fp_curve_equation.h"

namespace cryptolib {

#define VY_FP_CURVE template <int m, class I, class C>
#define VY_FP_SELF TFpCurveEquation<m, I, C>

VY_FP_CURVE void VY_FP_SELF::RightHandSide(const E& x, E& r) const {
  E t;
  field_->Sqr(x, t);
  field_->Mul(x, t, r);
  coefficients_.AddB(*field_, r);
  coefficients_.AddATimes(*field_, x, r);
}

VY_FP_CURVE int32_t VY_FP_SELF::Compress(const Affine& p, E& c, uint8_t prefixed) const {
  if (p.IsInfinity()) {
    Words::Clear(c.w);
    return 0;
  }
  const uint32_t parity = p.y.w[0] & 1u;
  if (prefixed != 0) {
    Words::Copy(c.w, p.x.w);
    return static_cast<int32_t>(2 + parity);
  }
  // Coordinates are below p, so 2x fits in the spare top word.
  Words::ShiftLeft1(c.w, p.x.w);
  c.w[0] |= parity;
  return 0;
}

VY_FP_CURVE int32_t VY_FP_SELF::Decompress(const E& c, Affine& r, int32_t form) const {
  const uint32_t parity = form != 0 ? static_cast<uint32_t>(form) & 1u : c.w[0] & 1u;
  E x, rhs, y;
  if (form != 0) {
    Words::Copy(x.w, c.w);
  } else {
    Words::ShiftRight1(x.w, c.w);
  }
  // x = 0 is refused on every curve, as is an x that is no residue.
  if (IsZero(x) || !BelowP(x)) return kPointRejected;
  RightHandSide(x, rhs);
  if (!field_->Sqrt(rhs, y)) return kPointRejected;
  if ((y.w[0] & 1u) != parity) field_->NegateInPlace(y);
  Words::Copy(r.x.w, x.w);
  Words::Copy(r.y.w, y.w);
  r.SetUncompressed();
  return kOk;
}

VY_FP_CURVE int32_t VY_FP_SELF::RandomPoint(IRNG& rng, Affine& r) const {
  E x, rhs, y;
  for (int draw = 0; draw < kRandomPointDraws; ++draw) {
    const int32_t status = field_->Random(rng, x);
    if (status != kOk) return status;
    if (IsZero(x)) continue;
    RightHandSide(x, rhs);
    if (IsZero(rhs)) {
      Words::Clear(y.w);
    } else {
      if (!field_->Sqrt(rhs, y)) continue;
      if (rng.GenerateBit()) field_->NegateInPlace(y);
    }
    Words::Copy(r.x.w, x.w);
    Words::Copy(r.y.w, y.w);
    return kOk;
  }
  return kNoRandomElement;
}

VY_FP_CURVE int32_t VY_FP_SELF::CheckOnCurveAffine(const Affine& p) const {
  if (!BelowP(p.x) || !BelowP(p.y)) return kPointRejected;
  // A named curve's fast path checks the same equation in its own field at
  // a fraction of the cost (the words above its size are zero below p).
  if (fast_ != nullptr) return fast_->OnCurve(p.x.w, p.y.w) ? kOk : kPointRejected;
  E rhs, yy;
  RightHandSide(p.x, rhs);
  field_->Sqr(p.y, yy);
  return ValueEqual(rhs, yy) ? kOk : kPointRejected;
}

VY_FP_CURVE int32_t VY_FP_SELF::CheckOnCurve(const Projective& p) const {
  if (!BelowP(p.X) || !BelowP(p.Y) || !BelowP(p.Z)) return kPointRejected;
  if (IsZero(p.Z)) return kOk;
  // Y^2 = X^3 + a X Z^4 + b Z^6.
  E z2, z4, z6, rhs, yy;
  field_->Sqr(p.Z, z2);
  field_->Sqr(z2, z4);
  field_->Mul(z4, z2, z6);
  field_->Sqr(p.X, rhs);
  field_->Mul(rhs, p.X, rhs);
  coefficients_.AddBTimes(*field_, z6, rhs);
  if constexpr (!C::kAZero) {
    field_->Mul(z4, p.X, z4);
    coefficients_.AddATimes(*field_, z4, rhs);
  }
  field_->Sqr(p.Y, yy);
  return ValueEqual(rhs, yy) ? kOk : kPointRejected;
}

VY_FP_CURVE void VY_FP_SELF::ScalarFromX(const Affine& p, E& r) const {
  const E& n = *orderField_->GetModulus();
  if (Words::Compare(p.x.w, n.w) < 0) {
    Words::Copy(r.w, p.x.w);
    return;
  }
  E wide;
  std::memset(wide.w, 0, sizeof wide.w);
  Words::Copy(wide.w, p.x.w);
  orderField_->Reduce(wide, r);
}

#undef VY_FP_SELF
#undef VY_FP_CURVE

}  // namespace cryptolib
