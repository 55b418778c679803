// Point compression, decompression and random points of the binary curves.
//
// With z = y/x the two points with one x are (x, x*z) and (x, x*(z + 1)); the
// generic form selects by the lowest bit of z (SEC 1), the DSTU 4145 form by
// the trace of z, which it carries in the lowest bit of x.
#pragma once

#include "cryptolib/ec/f2m/f2m_curve_equation.h"

namespace cryptolib {

#define VY_F2M_CURVE template <int m, class E>
#define VY_F2M_SELF TF2mEllipticCurveEquationW<m, E>

VY_F2M_CURVE void VY_F2M_SELF::RightHandSide(const E& x, E& u) const {
  E t1, t2;
  field_->Sqr(x, t1);
  field_->Mul(t1, x, t2);
  field_->AddInPlace(b_, t2);
  if (a_ != 0) field_->AddInPlace(t1, t2);
  field_->Inverse(t1, t1);
  field_->Mul(t1, t2, u);
}

VY_F2M_CURVE bool VY_F2M_SELF::SolveQuadratic(const E& u, E& z) const {
  if (field_->Trace(u) != 0) return false;
  E root, check;
  if (field_->GetBitLength() % 2 == 0) {  // m odd: the half-trace is a root
    field_->HalfTrace(u, root);
    field_->Sqr(root, check);
    field_->AddInPlace(root, check);
    if (!ValueEqual(check, u)) return false;
    Words::Copy(z, root);
    return true;
  }
  // m even (a run-time polynomial): the randomised method of IEEE 1363,
  // each attempt checked, a bounded number of attempts.
  for (int attempt = 0; attempt < 64; ++attempt) {
    E tau, w, w2;
    field_->RandomRand(tau);
    Words::Clear(root);
    Words::Copy(w, u);
    for (int i = 1; i < m; ++i) {
      field_->Sqr(root, root);
      field_->Sqr(w, w2);
      field_->Mul(w2, tau, w2);
      field_->AddInPlace(w2, root);
      field_->Sqr(w, w);
      field_->AddInPlace(u, w);
    }
    field_->Sqr(root, check);
    field_->AddInPlace(root, check);
    if (ValueEqual(check, u)) {
      Words::Copy(z, root);
      return true;
    }
  }
  return false;
}

VY_F2M_CURVE void VY_F2M_SELF::SetSqrtB(Affine& r) const {
  Words::Clear(r.x);
  field_->Sqrt(b_, r.y);
}

VY_F2M_CURVE int32_t VY_F2M_SELF::CompressGeneric(const Affine& p, E& c, uint8_t prefixed) const {
  if (IsZero(p.x)) {
    Words::Clear(c);
    return 0;
  }
  E t;
  field_->Inverse(p.x, t);
  field_->Mul(t, p.y, t);
  if (prefixed != 0) {
    Words::Copy(c, p.x);
    return 2 + static_cast<int32_t>(t.w[0] & 1u);
  }
  Words::ShiftLeft1(c, p.x);
  c.w[0] = (c.w[0] & ~1u) | (t.w[0] & 1u);
  return 0;
}

VY_F2M_CURVE int32_t VY_F2M_SELF::CompressDstu(const Affine& p, E& c, uint8_t prefixed) const {
  if (prefixed != 0) return CompressGeneric(p, c, prefixed);
  if (IsZero(p.x)) {
    Words::Clear(c);
    return 0;
  }
  E t;
  field_->Inverse(p.x, t);
  field_->Mul(t, p.y, t);
  const uint32_t trace = static_cast<uint32_t>(field_->Trace(t)) & 1u;
  Words::Copy(c, p.x);
  c.w[0] = (c.w[0] & ~1u) | trace;
  return 0;
}

VY_F2M_CURVE int32_t VY_F2M_SELF::FinishDecompress(Affine& r, uint32_t bit, bool byTrace) const {
  E u, z;
  RightHandSide(r.x, u);
  if (!SolveQuadratic(u, z)) return kPointRejected;
  if (byTrace) {
    if ((static_cast<uint32_t>(field_->Trace(z)) & 1u) != bit) z.w[0] ^= 1u;
  } else {
    z.w[0] = (z.w[0] & ~1u) | bit;
  }
  field_->Mul(r.x, z, r.y);
  r.SetUncompressed();
  return kOk;
}

VY_F2M_CURVE int32_t VY_F2M_SELF::DecompressPrefixed(const E& c, Affine& r, int32_t form) const {
  if (IsZero(c)) {
    SetSqrtB(r);
    r.SetUncompressed();
    return kOk;
  }
  Words::Copy(r.x, c);
  return FinishDecompress(r, static_cast<uint32_t>(form) & 1u, false);
}

VY_F2M_CURVE int32_t VY_F2M_SELF::DecompressGeneric(const E& c, Affine& r, int32_t form) const {
  if (form != 0) return DecompressPrefixed(c, r, form);
  const uint32_t bit = c.w[0] & 1u;
  Words::ShiftRight1(r.x, c);
  if (IsZero(r.x)) {
    SetSqrtB(r);
    r.SetUncompressed();
    return kOk;
  }
  return FinishDecompress(r, bit, false);
}

VY_F2M_CURVE int32_t VY_F2M_SELF::DecompressDstu(const E& c, Affine& r, int32_t form) const {
  if (form != 0) return DecompressPrefixed(c, r, form);
  if (IsZero(c)) {
    SetSqrtB(r);
    r.SetUncompressed();
    return kOk;
  }
  const uint32_t bit = c.w[0] & 1u;
  Words::Copy(r.x, c);
  // x's own lowest bit is recovered from Tr(x) = Tr(a) (m odd: Tr(1) = 1).
  r.x.w[0] &= ~1u;
  const int32_t traceOfA = a_ == 1 ? 1 : 0;
  if (field_->Trace(r.x) != traceOfA) r.x.w[0] |= 1u;
  return FinishDecompress(r, bit, true);
}

VY_F2M_CURVE int32_t VY_F2M_SELF::RandomPointOf(IRNG& rng, Affine& r, bool randomRoot) const {
  for (int draw = 0; draw < kRandomPointDraws; ++draw) {
    E x;
    const int32_t status = field_->Random(rng, x);
    if (status != kOk) return status;
    if (IsZero(x)) {
      SetSqrtB(r);
      return kOk;
    }
    E t1, t2, z;
    field_->Sqr(x, t1);
    field_->Mul(t1, x, t2);
    field_->AddInPlace(b_, t2);
    if (a_ != 0) field_->AddInPlace(t1, t2);
    if (IsZero(t2)) {
      Words::Copy(r.x, x);
      Words::Clear(r.y);
      return kOk;
    }
    field_->Inverse(t1, t1);
    field_->Mul(t1, t2, t1);
    if (!SolveQuadratic(t1, z)) continue;
    if (randomRoot) z.w[0] ^= rng.GenerateBit() & 1u;
    Words::Copy(r.x, x);
    field_->Mul(z, x, r.y);
    return kOk;
  }
  return kNoRandomElement;
}

#undef VY_F2M_SELF
#undef VY_F2M_CURVE

}  // namespace cryptolib
