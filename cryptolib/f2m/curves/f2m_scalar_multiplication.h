// Scalar multiplication of the binary curves: the Lopez-Dahab Montgomery
// ladder (CHES 1999) over x-only projective pairs, with y recovered at the
// end by one inversion.
#pragma once

#include "cryptolib/f2m/curves/f2m_curve_equation.h"

namespace cryptolib {

// Computes kP on a binary curve. Set-up either settles the scalar itself or loads the pair (P,
// 2P). Each ladder step then keeps two x-only points that differ by P, and the conversion at the
// end uses that difference to recover y. A scalar equal to the group order goes to the affine
// double-and-add instead.
#define VY_F2M_CURVE template <int m, class E>
#define VY_F2M_SELF TF2mEllipticCurveEquationW<m, E>

// Gives Za' = (Xa Zb + Xb Za)^2 and Xa' = x Za' + Xa Zb Xb Za, valid only while the two points
// differ by the point whose affine x is passed.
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

// Gives X' = X^4 + b Z^4 and Z' = X^2 Z^2.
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

// Leaves affine x in X2 and y in Z2; infinity comes out as two zeros.
VY_F2M_CURVE void VY_F2M_SELF::LadderToAffine(const E& x, const E& y, E& X1, E& Z1, E& X2, E& Z2) const {
  if (IsZero(Z1)) {
    Words::Clear(X2);
    Words::Clear(Z2);
    return;
  }
  // (k+1)P is infinity, so kP = -P = (x, x + y).
  if (IsZero(Z2)) {
    Words::Copy(X2, x);
    field_->Add(x, y, Z2);
    return;
  }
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
  // One inverse of x Z1 Z2 serves both coordinates. With x = 0, 2P is infinity, so one Z is zero
  // and an early return was taken.
  field_->Inverse(T, T);
  field_->Mul(U, T, U);
  field_->Mul(X1, T, X2);
  field_->Add(x, X2, Z2);
  field_->Mul(Z2, U, Z2);
  field_->AddInPlace(y, Z2);
}

// False means r already holds the result and the pair is not set.
VY_F2M_CURVE bool VY_F2M_SELF::LadderSetUp(const Affine& p, const Scalar& k, Affine& r, int& top, E& X1, E& Z1,
                                           E& X2, E& Z2) const {
  top = Scalar::TopBit(k);
  if (top < 0) {
    r.SetInfinity();
    return false;
  }
  if (top == 0) {
    r = p;
    return false;
  }
  if (top + 1 == orderField_->GetBitLength() && Scalar::Compare(*orderField_->GetModulus(), k) == 0) {
    this->MultiplyAffine(p, k, r);
    return false;
  }
  // P and 2P = (x^4 + b : x^2) account for the top bit, so the ladder starts one bit lower.
  Words::Copy(X1, p.x);
  Words::SetOne(Z1);
  field_->Sqr(X1, Z2);
  field_->Sqr(Z2, X2);
  field_->AddInPlace(b_, X2);
  return true;
}

VY_F2M_CURVE void VY_F2M_SELF::Multiply(const Affine& p, const Scalar& k, Affine& r) const {
  E X1, Z1, X2, Z2;
  int top = 0;
  if (!LadderSetUp(p, k, r, top, X1, Z1, X2, Z2)) return;
  // Every bit runs the same addition and doubling; a branch-free swap puts
  // the pair to be doubled second for a 0 bit and swaps it back after.
  for (int j = top - 1; j >= 0; --j) {
    // The pair holds (nP, (n+1)P) for the bits read so far: k = 6 (110) gives (1,2), (3,4), (6,7).
    const uint32_t swap = ScalarBit(k, j) ? 0u : 1u;
    ConditionalSwap(swap, X1, X2);
    ConditionalSwap(swap, Z1, Z2);
    // The addition must come first, since doubling overwrites the second point it reads.
    LadderAdd(p.x, X1, Z1, X2, Z2);
    LadderDouble(X2, Z2);
    ConditionalSwap(swap, X1, X2);
    ConditionalSwap(swap, Z1, Z2);
  }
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
  // The loop includes the top bit, so q must start as infinity.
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
