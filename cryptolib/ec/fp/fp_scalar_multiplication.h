// Scalar multiplication of the prime-field curves.
//
// Public scalars (MultiplyPublic, MultiplyWord): left-to-right double-and-add
// with the affine point as addend.
//
// Secret scalars (Multiply): the Montgomery ladder over the Jacobian pair
// (R0, R1) = (mP, (m+1)P), one addition and one doubling per bit. The
// scalar is moved to k + n or k + 2n, whose top bit is bit t of every scalar
// (t the bit length of the order n), so the ladder takes the same t steps
// for every k; bits become masks, the pair's special cases (R0 = O at the
// end, R0 = -R1) are taken by masks, and the final inversion is a fixed
// power.
//
// The named curves hand both to their fast paths first (fp_fast_path.h).
#pragma once

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/fp/fp_curve_equation.h"
#include "cryptolib/ec/point_operation_steps.h"
#include "cryptolib/ec/secret_scalar.h"

namespace cryptolib {

#define VY_FP_CURVE template <int m, class I, class C>
#define VY_FP_SELF TFpCurveEquation<m, I, C>

VY_FP_CURVE void VY_FP_SELF::MultiplyWord(const Affine& p, uint32_t k, Affine& r) const {
  ec_steps::MultiplyByWord(*this, p, k, r);
}

VY_FP_CURVE void VY_FP_SELF::MultiplyPublic(const Affine& p, const Scalar& k, Affine& r) const {
  if (MultiplyPublicFast(p, k, r)) return;
  const int top = Scalar::TopBit(k.w);
  if (top < 0) {
    r.SetInfinity();
    return;
  }
  if (top == 0) {
    r = p;
    return;
  }
  Projective q;
  for (int i = top; i >= 0; --i) {
    Double(q, q);
    if ((k.w[i / 32] >> (i % 32)) & 1u) AddMixed(q, p, q);
  }
  ToAffine(q, r);
}

VY_FP_CURVE void VY_FP_SELF::LadderStart(const Affine& p, Projective& r0, Projective& r1) const {
  r0 = Projective(p);
  DoubleFormula(r0, r1);
}

VY_FP_CURVE void VY_FP_SELF::LadderStep(uint32_t bit, const Projective& r0, const Projective& r1, Projective& sum,
                                        Projective& twice) const {
  AddConstantTime(r0, r1, sum);
  Projective doubled = r0;
  SelectPoint(MaskFromBit(bit), r1, doubled);
  DoubleFormula(doubled, twice);
}

VY_FP_CURVE void VY_FP_SELF::LadderPair(uint32_t bit, const Projective& sum, const Projective& twice, Projective& r0,
                                        Projective& r1) {
  const uint32_t mask = MaskFromBit(bit);
  r0 = twice;
  r1 = sum;
  SelectPoint(mask, sum, r0);
  SelectPoint(mask, twice, r1);
}

VY_FP_CURVE void VY_FP_SELF::LadderSteps(const uint32_t* k, int top, Projective& r0, Projective& r1) const {
  Projective sum, twice;
  for (int j = top - 1; j >= 0; --j) {
    const uint32_t bit = (k[j / 32] >> (j % 32)) & 1u;
    LadderStep(bit, r0, r1, sum, twice);
    LadderPair(bit, sum, twice, r0, r1);
  }
  SecureWipe(&sum, sizeof sum);
  SecureWipe(&twice, sizeof twice);
}

VY_FP_CURVE void VY_FP_SELF::Multiply(const Affine& p, const Scalar& k, Affine& r) const {
  // Whether p is O is public; the fixed-top scalar is right for points of
  // the order n only.
  if (p.IsInfinity()) {
    r.SetInfinity();
    return;
  }
  if (MultiplyFast(p, k, r)) return;
  const uint8_t form = p.form;
  uint32_t s[Scalar::kWords];
  const int top = TSecretScalar<m>::FixedTop(k.w, orderField_->GetModulus()->w, s);
  // k = 1 copies p's form byte, as the public path does.
  uint32_t one = k.w[0] ^ 1u;
  for (int i = 1; i < Scalar::kWords; ++i) one |= k.w[i];
  const uint32_t isOne = ZeroMask(&one, 1);
  Projective r0, r1;
  LadderStart(p, r0, r1);
  LadderSteps(s, top, r0, r1);
  SecureWipe(s, sizeof s);
  ToAffineConstantTime(r0, r);
  r.form = static_cast<uint8_t>(r.form ^ (isOne & (r.form ^ form)));
  SecureWipe(&r0, sizeof r0);
  SecureWipe(&r1, sizeof r1);
}

#undef VY_FP_SELF
#undef VY_FP_CURVE

}  // namespace cryptolib
