// Conversions, additions and doublings of the prime-field curves in Jacobian
// coordinates. The general sums are add-1998-cmo-2 and madd-2004-hmv; the
// a = 0 curves take dbl-2009-l and madd-2007-bl. Every result is formed in
// locals and written last, so a result may be any of the operands.
#pragma once

#include <vector>

#include "cryptolib/ec/fp/fp_curve_equation.h"
#include "cryptolib/ec/point_operation_steps.h"
#include "cryptolib/rings/constant_time_inverse.h"

namespace cryptolib {

#define VY_FP_CURVE template <int m, class I, class C>
#define VY_FP_SELF TFpCurveEquation<m, I, C>

namespace fp_detail {

// The parts of a Jacobian sum p + q before the case split: U1, S1 and the
// differences H = U2 - U1 and R = S2 - S1 (doubled on the a = 0 curves,
// which also keep Z1^2 and H^2).
template <int m>
struct TSumParts {
  TBigNum<m> U1, S1, H, R, ZZ, HH;
};

}  // namespace fp_detail

VY_FP_CURVE void VY_FP_SELF::ToAffine(const Projective& p, Affine& r) const {
  if (p.IsInfinity()) {
    r.SetInfinity();
    return;
  }
  E t, u;
  field_->Inverse(p.Z, t);
  field_->Sqr(t, u);
  field_->Mul(u, p.X, r.x);
  field_->Mul(t, u, t);
  field_->Mul(t, p.Y, r.y);
}

VY_FP_CURVE void VY_FP_SELF::ToAffineConstantTime(const Projective& p, Affine& r) const {
  // Z = 0 has the inverse 0 here, which gives (0, 0): the point at infinity.
  E t, u;
  InverseConstantTime(*field_, p.Z, t);
  field_->Sqr(t, u);
  field_->Mul(u, p.X, r.x);
  field_->Mul(t, u, t);
  field_->Mul(t, p.Y, r.y);
}

VY_FP_CURVE void VY_FP_SELF::ToAffineBatch(const Projective* p, Affine* r, int count) const {
  if (count <= 0) return;
  // before[i]: the product of the Z before point i (points at infinity left out).
  std::vector<E> before(count);
  E running, inverse, t, u;
  Words::Clear(running.w);
  running.w[0] = 1;
  for (int i = 0; i < count; ++i) {
    before[i] = running;
    if (!p[i].IsInfinity()) field_->Mul(running, p[i].Z, running);
  }
  field_->Inverse(running, inverse);
  for (int i = count - 1; i >= 0; --i) {
    if (p[i].IsInfinity()) {
      r[i].SetInfinity();
      continue;
    }
    field_->Mul(inverse, before[i], t);  // 1 / Z_i
    field_->Mul(inverse, p[i].Z, inverse);
    field_->Sqr(t, u);
    field_->Mul(u, p[i].X, r[i].x);
    field_->Mul(t, u, t);
    field_->Mul(t, p[i].Y, r[i].y);
  }
}

VY_FP_CURVE void VY_FP_SELF::DoubleFormula(const Projective& p, Projective& r) const {
  E X3, Y3, Z3, T1, T2, T3, T4;
  if constexpr (C::kAZero) {
    field_->Sqr(p.X, T1);          // A = X^2
    field_->Sqr(p.Y, T2);          // B = Y^2
    field_->Sqr(T2, T3);           // C = B^2
    field_->Add(p.X, T2, T4);
    field_->Sqr(T4, T4);
    field_->SubInPlace(T1, T4);
    field_->SubInPlace(T3, T4);
    field_->AddInPlace(T4, T4);    // D = 2((X + B)^2 - A - C) = 4XY^2
    field_->Add(T1, T1, T2);
    field_->AddInPlace(T1, T2);    // E = 3X^2
    field_->Sqr(T2, T1);           // F = E^2
    field_->Sub(T1, T4, X3);
    field_->SubInPlace(T4, X3);    // X3 = F - 2D
    field_->AddInPlace(T3, T3);
    field_->AddInPlace(T3, T3);
    field_->AddInPlace(T3, T3);    // 8C
    field_->SubInPlace(X3, T4);
    field_->Mul(T2, T4, Y3);
    field_->SubInPlace(T3, Y3);    // Y3 = E(D - X3) - 8C
  } else {
    field_->Sqr(p.Y, T1);          // Y^2
    field_->Mul(p.X, T1, T2);
    field_->AddInPlace(T2, T2);
    field_->AddInPlace(T2, T2);    // S = 4XY^2
    field_->Sqr(p.Z, T3);
    field_->Sqr(T3, T4);           // Z^4
    field_->Sqr(p.X, Z3);
    field_->Add(Z3, Z3, T3);
    field_->AddInPlace(Z3, T3);    // 3X^2
    coefficients_.AddATimes(*field_, T4, T3);  // M = 3X^2 + aZ^4
    field_->Sqr(T3, X3);
    field_->Add(T2, T2, T4);
    field_->SubInPlace(T4, X3);    // X3 = M^2 - 2S
    field_->SubInPlace(X3, T2);
    field_->Mul(T3, T2, Y3);
    field_->Sqr(T1, T1);
    field_->AddInPlace(T1, T1);
    field_->AddInPlace(T1, T1);
    field_->AddInPlace(T1, T1);    // 8Y^4
    field_->SubInPlace(T1, Y3);    // Y3 = M(S - X3) - 8Y^4
  }
  field_->Mul(p.Y, p.Z, Z3);
  field_->AddInPlace(Z3, Z3);      // Z3 = 2YZ
  Words::Copy(r.X.w, X3.w);
  Words::Copy(r.Y.w, Y3.w);
  Words::Copy(r.Z.w, Z3.w);
}

VY_FP_CURVE void VY_FP_SELF::Double(const Projective& p, Projective& r) const {
  if (IsZero(p.Y) || IsZero(p.Z)) {
    r.SetInfinity();
    return;
  }
  DoubleFormula(p, r);
}

VY_FP_CURVE void VY_FP_SELF::DoubleConstantTime(const Projective& p, Projective& r) const { DoubleFormula(p, r); }

VY_FP_CURVE void VY_FP_SELF::DoubleAffine(const Affine& p, Affine& r) const {
  if (IsZero(p.y)) {
    r.SetInfinity();
    return;
  }
  E L, T, U;
  field_->Add(p.y, p.y, L);
  field_->Inverse(L, L);
  field_->Sqr(p.x, T);
  field_->Add(T, T, U);
  field_->AddInPlace(T, U);
  coefficients_.AddA(*field_, U);  // 3x^2 + a
  field_->Mul(L, U, L);            // lambda
  field_->Sqr(L, U);
  field_->SubInPlace(p.x, U);
  field_->SubInPlace(p.x, U);      // x' = lambda^2 - 2x
  field_->Sub(p.x, U, T);
  field_->Mul(T, L, T);
  field_->Sub(T, p.y, r.y);
  Words::Copy(r.x.w, U.w);
}

VY_FP_CURVE void VY_FP_SELF::AddAffine(const Affine& p, const Affine& q, Affine& r) const {
  if (p.IsInfinity()) {
    r = q;
    return;
  }
  if (q.IsInfinity()) {
    r = p;
    return;
  }
  E L, D, U;
  if (!ValueEqual(p.x, q.x)) {
    field_->Sub(p.x, q.x, L);
    field_->Sub(p.y, q.y, D);
    field_->Inverse(L, L);
    field_->Mul(D, L, D);  // chord slope
  } else {
    if (!ValueEqual(p.y, q.y) || IsZero(q.y)) {
      r.SetInfinity();
      return;
    }
    field_->Add(q.y, q.y, D);
    field_->Inverse(D, D);
    field_->Sqr(q.x, L);
    field_->Add(L, L, U);
    field_->AddInPlace(L, U);
    coefficients_.AddA(*field_, U);
    field_->Mul(D, U, D);  // tangent slope
  }
  field_->Sqr(D, U);
  field_->SubInPlace(q.x, U);
  field_->SubInPlace(p.x, U);  // x3 = lambda^2 - x2 - x1
  field_->Sub(q.x, U, L);
  field_->Mul(L, D, L);
  field_->Sub(L, q.y, r.y);
  Words::Copy(r.x.w, U.w);
}

VY_FP_CURVE void VY_FP_SELF::SubtractAffine(const Affine& p, const Affine& q, Affine& r) const {
  Affine negated = q;
  NegateAffine(negated);
  AddAffine(p, negated, r);
}

// The differences of p + q: U1 = X1 Z2^2, S1 = Y1 Z2^3, H = X2 Z1^2 - U1,
// R = Y2 Z1^3 - S1; q2 null stands for Z2 = 1.
template <int m, class F>
void SumDifferences(const F& field, const TPrjECPoint<m, TBigNum<m>>& p, const TBigNum<m>& x2,
                    const TBigNum<m>& y2, const TBigNum<m>* z2, fp_detail::TSumParts<m>& s) {
  TBigNum<m> T1, T2;
  field.Sqr(p.Z, s.ZZ);
  field.Mul(x2, s.ZZ, s.H);
  field.Mul(s.ZZ, p.Z, T1);
  field.Mul(T1, y2, s.R);
  if (z2 != nullptr) {
    field.Sqr(*z2, T2);
    field.Mul(p.X, T2, s.U1);
    field.Mul(T2, *z2, T2);
    field.Mul(T2, p.Y, s.S1);
  } else {
    TBigNum<m>::Words::Copy(s.U1.w, p.X.w);
    TBigNum<m>::Words::Copy(s.S1.w, p.Y.w);
  }
  field.SubInPlace(s.U1, s.H);
  field.SubInPlace(s.S1, s.R);
}

// The sum from its differences; H = 0 with R != 0 (p = -q) gives Z3 = 0.
// z2 null stands for Z2 = 1.
template <int m, class F>
void SumFinish(const F& field, const TBigNum<m>& z1, const TBigNum<m>* z2, const fp_detail::TSumParts<m>& s,
               TPrjECPoint<m, TBigNum<m>>& r) {
  TBigNum<m> X3, Y3, Z3, T2, T4, T5;
  field.Mul(s.H, z1, Z3);
  if (z2 != nullptr) field.Mul(Z3, *z2, Z3);
  field.Sqr(s.H, T5);
  field.Mul(s.U1, T5, T4);       // U1 H^2
  field.Sqr(s.R, X3);
  field.Mul(s.H, T5, T2);        // H^3
  field.SubInPlace(T2, X3);
  field.SubInPlace(T4, X3);
  field.SubInPlace(T4, X3);      // X3 = R^2 - H^3 - 2 U1 H^2
  field.SubInPlace(X3, T4);
  field.Mul(T4, s.R, Y3);
  field.Mul(T2, s.S1, T2);
  field.SubInPlace(T2, Y3);      // Y3 = R (U1 H^2 - X3) - S1 H^3
  using Words = typename TBigNum<m>::Words;
  Words::Copy(r.X.w, X3.w);
  Words::Copy(r.Y.w, Y3.w);
  Words::Copy(r.Z.w, Z3.w);
}

// p + (x2 : y2 : 1) on an a = 0 curve (madd-2007-bl: Z3 = 2 Z1 H).
template <int m, class F>
void SumFinishAZero(const F& field, const TPrjECPoint<m, TBigNum<m>>& p, const fp_detail::TSumParts<m>& s,
                    TPrjECPoint<m, TBigNum<m>>& r) {
  TBigNum<m> X3, Y3, Z3, I, J, V, T;
  field.Add(s.HH, s.HH, I);
  field.AddInPlace(I, I);          // I = 4 H^2
  field.Mul(s.H, I, J);            // J = H I
  field.Mul(p.X, I, V);            // V = X1 I
  field.Sqr(s.R, T);
  field.SubInPlace(J, T);
  field.SubInPlace(V, T);
  field.Sub(T, V, X3);             // X3 = r^2 - J - 2V
  field.SubInPlace(X3, V);
  field.Mul(p.Y, J, T);
  field.AddInPlace(T, T);          // 2 Y1 J
  field.Mul(s.R, V, Y3);
  field.SubInPlace(T, Y3);         // Y3 = r (V - X3) - 2 Y1 J
  field.Add(p.Z, s.H, Z3);
  field.Sqr(Z3, Z3);
  field.SubInPlace(s.ZZ, Z3);
  field.SubInPlace(s.HH, Z3);      // Z3 = (Z1 + H)^2 - Z1^2 - H^2
  using Words = typename TBigNum<m>::Words;
  Words::Copy(r.X.w, X3.w);
  Words::Copy(r.Y.w, Y3.w);
  Words::Copy(r.Z.w, Z3.w);
}

VY_FP_CURVE bool VY_FP_SELF::AddZ1Formula(const Projective& p, const E& qx, const E& qy, Projective& r) const {
  fp_detail::TSumParts<m> s;
  SumDifferences<m>(*field_, p, qx, qy, nullptr, s);
  if constexpr (C::kAZero) {
    field_->AddInPlace(s.R, s.R);
    field_->Sqr(s.H, s.HH);
  }
  if (IsZero(s.H) && IsZero(s.R)) return false;
  if constexpr (C::kAZero) {
    SumFinishAZero(*field_, p, s, r);
  } else {
    SumFinish<m>(*field_, p.Z, nullptr, s, r);
  }
  return true;
}

VY_FP_CURVE void VY_FP_SELF::AddZ1(const Projective& p, const E& qx, const E& qy, Projective& r) const {
  if (!AddZ1Formula(p, qx, qy, r)) Double(p, r);
  if (IsZero(r.Z)) r.SetInfinity();
}

VY_FP_CURVE void VY_FP_SELF::AddMixed(const Projective& p, const Affine& q, Projective& r) const {
  if (q.IsInfinity()) {
    r = p;
    return;
  }
  if (p.IsInfinity()) {
    r = Projective(q);
    return;
  }
  AddZ1(p, q.x, q.y, r);
}

VY_FP_CURVE void VY_FP_SELF::AddNormalized(const Projective& p, const Projective& q, Projective& r) const {
  if (p.IsInfinity()) {
    r = q;
    return;
  }
  AddZ1(p, q.X, q.Y, r);
}

VY_FP_CURVE bool VY_FP_SELF::AddFormula(const Projective& p, const Projective& q, Projective& r) const {
  fp_detail::TSumParts<m> s;
  SumDifferences<m>(*field_, p, q.X, q.Y, &q.Z, s);
  if (IsZero(s.H) && IsZero(s.R)) return false;
  SumFinish<m>(*field_, p.Z, &q.Z, s, r);
  return true;
}

VY_FP_CURVE void VY_FP_SELF::Add(const Projective& p, const Projective& q, Projective& r) const {
  if (IsOne(q.Z)) {
    AddNormalized(p, q, r);
    return;
  }
  if (ec_steps::SumWithInfinity(p, q, r)) return;
  if (!AddFormula(p, q, r)) {
    Double(p, r);
    return;
  }
  if (IsZero(r.Z)) r.SetInfinity();
}

VY_FP_CURVE void VY_FP_SELF::AddConstantTime(const Projective& p, const Projective& q, Projective& r) const {
  const uint32_t pAtInfinity = ZeroMask(p.Z.w, W);
  const uint32_t qAtInfinity = ZeroMask(q.Z.w, W);
  fp_detail::TSumParts<m> s;
  Projective sum;
  SumDifferences<m>(*field_, p, q.X, q.Y, &q.Z, s);
  SumFinish<m>(*field_, p.Z, &q.Z, s, sum);
  SelectPoint(pAtInfinity, q, sum);
  SelectPoint(qAtInfinity, p, sum);
  r = sum;
}

VY_FP_CURVE void VY_FP_SELF::AddMixedConstantTime(const Projective& p, const Affine& q, Projective& r) const {
  // The general sum, and beside it the cases it does not cover, chosen by
  // masks: p = q (the double of q), p = O (q itself), q = O (p itself). For
  // p = -q the general sum already has Z = 0.
  fp_detail::TSumParts<m> s;
  SumDifferences<m>(*field_, p, q.x, q.y, nullptr, s);
  if constexpr (C::kAZero) {
    field_->AddInPlace(s.R, s.R);
    field_->Sqr(s.H, s.HH);
  }
  const uint32_t same = ZeroMask(s.H.w, W) & ZeroMask(s.R.w, W);
  const uint32_t pAtInfinity = ZeroMask(p.Z.w, W);
  const uint32_t qAtInfinity = ZeroMask(q.x.w, W) & ZeroMask(q.y.w, W);
  Projective sum, twice;
  if constexpr (C::kAZero) {
    SumFinishAZero(*field_, p, s, sum);
  } else {
    SumFinish<m>(*field_, p.Z, nullptr, s, sum);
  }
  const Projective lifted(q);
  DoubleFormula(lifted, twice);
  SelectPoint(same, twice, sum);
  SelectPoint(pAtInfinity, lifted, sum);
  SelectPoint(qAtInfinity, p, sum);
  r = sum;
}

#undef VY_FP_SELF
#undef VY_FP_CURVE

}  // namespace cryptolib
