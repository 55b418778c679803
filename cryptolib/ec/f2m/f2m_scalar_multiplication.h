// Scalar multiplication of the binary curves: the Lopez-Dahab Montgomery
// ladder (CHES 1999) over x-only projective pairs, with y recovered at the
// end by one inversion.
//
// Secret scalars (Multiply) run a fixed number of steps: the scalar is moved
// to k + n or k + 2n, whose top bit is bit t of every scalar (t the bit
// length of the order n), so the ladder takes the same t steps for every k;
// the bit becomes a swap mask and the final inversion is a fixed power. The
// projective ladder formulas stay exact when a pair holds the point at
// infinity, so no step needs a special case. Public scalars (MultiplyPublic)
// start at their own top bit.
#pragma once

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/f2m/f2m_curve_equation.h"
#include "cryptolib/ec/secret_scalar.h"
#include "cryptolib/f2m/constant_time_inverse.h"

namespace cryptolib {

#define VY_F2M_CURVE template <int m, class E>
#define VY_F2M_SELF TF2mEllipticCurveEquationW<m, E>

VY_F2M_CURVE void VY_F2M_SELF::LadderAdd(const E& x, E& Xa, E& Za, const E& Xb, const E& Zb) const {
  E T;
  Words::Copy(T, Xb);
  field_->Mul(Xa, Zb, Xa);
  field_->Mul(Za, T, Za);
  field_->Mul(Xa, Za, T);
  field_->AddInPlace(Xa, Za);
  field_->Sqr(Za, Za);
  field_->Mul(Za, x, Xa);
  field_->AddInPlace(T, Xa);
}

VY_F2M_CURVE void VY_F2M_SELF::LadderDouble(E& X, E& Z) const {
  E T;
  field_->Sqr(X, X);
  field_->Sqr(Z, T);
  field_->Mul(T, X, Z);
  field_->Sqr(X, X);
  field_->Sqr(T, T);
  field_->Mul(T, b_, T);
  field_->AddInPlace(T, X);
}

VY_F2M_CURVE void VY_F2M_SELF::LadderStart(const E& x, E& X1, E& Z1, E& X2, E& Z2) const {
  Words::Copy(X1, x);
  Words::SetOne(Z1);
  field_->Sqr(X1, Z2);
  field_->Sqr(Z2, X2);
  field_->AddInPlace(b_, X2);
}

VY_F2M_CURVE void VY_F2M_SELF::LadderSteps(const E& x, const uint32_t* k, int top, E& X1, E& Z1, E& X2,
                                           E& Z2) const {
  // Every bit runs the same addition and doubling; a branch-free swap puts
  // the pair to be doubled second for a 0 bit and swaps it back after.
  for (int j = top - 1; j >= 0; --j) {
    const uint32_t swap = ((k[j / 32] >> (j % 32)) & 1u) ^ 1u;
    ConditionalSwap(swap, X1, X2);
    ConditionalSwap(swap, Z1, Z2);
    LadderAdd(x, X1, Z1, X2, Z2);
    LadderDouble(X2, Z2);
    ConditionalSwap(swap, X1, X2);
    ConditionalSwap(swap, Z1, Z2);
  }
}

VY_F2M_CURVE void VY_F2M_SELF::LadderToAffine(const E& x, const E& y, E& X1, E& Z1, E& X2, E& Z2) const {
  // k*P = O (Z1 = 0) and (k+1)*P = O (Z2 = 0, k*P = -P) are chosen by masks
  // after the general formula, which then runs on a zero inverse.
  const uint32_t atInfinity = ZeroMask(Z1, W - 1);
  const uint32_t minusP = ZeroMask(Z2, W - 1) & ~atInfinity;
  E T, U;
  field_->Mul(Z1, Z2, T);
  field_->Mul(Z1, x, Z1);
  field_->AddInPlace(X1, Z1);
  field_->Mul(Z2, x, Z2);
  field_->Mul(X1, Z2, X1);
  field_->AddInPlace(X2, Z2);
  field_->Mul(Z2, Z1, Z2);
  field_->Sqr(x, U);
  field_->AddInPlace(y, U);
  field_->Mul(U, T, U);
  field_->AddInPlace(Z2, U);
  field_->Mul(T, x, T);
  InverseConstantTime(*field_, T, T);
  field_->Mul(U, T, U);
  field_->Mul(X1, T, X2);
  field_->Add(x, X2, Z2);
  field_->Mul(Z2, U, Z2);
  field_->AddInPlace(y, Z2);
  E negatedY;
  field_->Add(x, y, negatedY);
  SelectWords(minusP, x, X2, X2, W);
  SelectWords(minusP, negatedY, Z2, Z2, W);
  for (int i = 0; i < W; ++i) {
    X2.w[i] &= ~atInfinity;
    Z2.w[i] &= ~atInfinity;
  }
}

VY_F2M_CURVE void VY_F2M_SELF::Multiply(const Affine& p, const Scalar& k, Affine& r) const {
  // Whether p is O or of order two is public, and the fixed-top scalar is
  // only right for points of the order n: such points go the public way.
  if (IsZero(p.x)) {
    MultiplyPublic(p, k, r);
    return;
  }
  uint32_t s[Scalar::kWords];
  const int top = TSecretScalar<m>::FixedTop(k, *orderField_->GetModulus(), s);
  // k = 1 copies p's form byte, as the public path does.
  uint32_t one = k.w[0] ^ 1u;
  for (int i = 1; i < Scalar::kWords; ++i) one |= k.w[i];
  const uint32_t isOne = ZeroMask(&one, 1);
  E X1, Z1, X2, Z2;
  LadderStart(p.x, X1, Z1, X2, Z2);
  LadderSteps(p.x, s, top, X1, Z1, X2, Z2);
  SecureWipe(s, sizeof s);
  LadderToAffine(p.x, p.y, X1, Z1, X2, Z2);
  Words::Copy(r.x, X2);
  Words::Copy(r.y, Z2);
  r.form = static_cast<uint8_t>(r.form ^ (isOne & (r.form ^ p.form)));
}

VY_F2M_CURVE void VY_F2M_SELF::MultiplyPublic(const Affine& p, const Scalar& k, Affine& r) const {
  const int top = Scalar::TopBit(k);
  if (top < 0) {
    r.SetInfinity();
    return;
  }
  if (top == 0) {
    r = p;
    return;
  }
  if (IsZero(p.x) || (top + 1 == orderField_->GetBitLength() && Scalar::Compare(*orderField_->GetModulus(), k) == 0)) {
    this->MultiplyAffine(p, k, r);
    return;
  }
  E X1, Z1, X2, Z2;
  LadderStart(p.x, X1, Z1, X2, Z2);
  LadderSteps(p.x, k.w, top, X1, Z1, X2, Z2);
  LadderToAffine(p.x, p.y, X1, Z1, X2, Z2);
  Words::Copy(r.x, X2);
  Words::Copy(r.y, Z2);
}

VY_F2M_CURVE void VY_F2M_SELF::MultiplyAffine(const Affine& p, const Scalar& k, Affine& r) const {
  const int top = Scalar::TopBit(k);
  if (top < 0) {
    r.SetInfinity();
    return;
  }
  if (top == 0) {
    r = p;
    return;
  }
  Affine q;
  for (int j = top; j >= 0; --j) {
    this->DoubleAffine(q, q);
    if (ScalarBit(k, j)) this->AddAffine(q, p, q);
  }
  r = q;
}

#undef VY_F2M_SELF
#undef VY_F2M_CURVE

}  // namespace cryptolib
