// Group law, conversions and membership tests of the binary curves. Steps
// run in an order in which every operand coordinate is read for the last time
// before a result coordinate that may share its storage is written.
#pragma once

#include "cryptolib/common/constant_time.h"
#include "cryptolib/ec/f2m/f2m_curve_equation.h"
#include "cryptolib/ec/point_operation_steps.h"
#include "cryptolib/f2m/constant_time_inverse.h"

namespace cryptolib {

// Adds, doubles, negates and converts points of y^2 + xy = x^3 + ax^2 + b, and tests points
// against that equation. Projective operations carry Z instead of inverting, and the ToAffine
// family pays for the inversion at the end. The additions with a Z = 1 operand share
// AddZ1Differences and AddZ1Sum and then finish Y3 themselves. The branching ones go through
// AddZ1Start, which settles p = q and p = -q, while AddMixedConstantTime computes those cases too
// and selects by mask. AddInPlace(a, b) adds a into b, and in characteristic 2 subtraction is the
// same as addition.
#define VY_F2M_CURVE template <int m, class E>
#define VY_F2M_SELF TF2mEllipticCurveEquationW<m, E>

VY_F2M_CURVE void VY_F2M_SELF::ToAffine(const Projective& p, Affine& r) const {
  // Z = 0 has no inverse, so infinity must leave before Inverse is called.
  if (p.IsInfinity()) {
    r.SetInfinity();
    return;
  }
  E t;
  field_->Inverse(p.Z, t);
  field_->Mul(t, p.X, r.x);
  field_->Sqr(t, t);
  field_->Mul(t, p.Y, r.y);
}

VY_F2M_CURVE void VY_F2M_SELF::ToAffineConstantTime(const Projective& p, Affine& r) const {
  // Z = 0 has the inverse 0 here, which gives (0, 0): the point at infinity.
  E t;
  InverseConstantTime(*field_, p.Z, t);
  field_->Mul(t, p.X, r.x);
  field_->Sqr(t, t);
  field_->Mul(t, p.Y, r.y);
}

// The forward pass multiplies up the Z, one inversion follows, and the backward pass peels off one
// Z at a time. For Z = a, b, c, before holds 1, a, ab and inverse starts as 1/(abc); at i = 2, t =
// ab/(abc) = 1/c, and inverse times c leaves 1/(ab) for i = 1.
VY_F2M_CURVE void VY_F2M_SELF::ToAffineBatch(const Projective* p, Affine* r, int count) const {
  // before[i]: the product of the Z before point i (points at infinity left out).
  std::vector<E> before(count);
  E running, inverse, t;
  Words::SetOne(running);
  for (int i = 0; i < count; ++i) {
    before[i] = running;
    // A single zero Z would turn the whole product, and with it every other point's inverse, to
    // zero. The backward loop must skip exactly the same points.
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
    field_->Mul(t, p[i].X, r[i].x);
    field_->Sqr(t, t);
    field_->Mul(t, p[i].Y, r[i].y);
  }
}

// The negative of (x, y) is (x, x + y). Since y is Y/Z^2 and x is XZ/Z^2, Y gains XZ while X and Z
// stay; with Z = 0 nothing changes.
VY_F2M_CURVE void VY_F2M_SELF::Negate(Projective& p) const {
  E t;
  field_->Mul(p.Z, p.X, t);
  field_->AddInPlace(t, p.Y);
}

VY_F2M_CURVE void VY_F2M_SELF::NegateAffine(Affine& p) const { field_->AddInPlace(p.x, p.y); }

VY_F2M_CURVE int32_t VY_F2M_SELF::CheckOnCurveAffine(const Affine& p) const {
  E t1, t2, t3;
  // At x = 0 the equation shrinks to y^2 = b. For a non-zero b this rejects (0, 0), so infinity
  // fails here, although CheckOnCurve accepts it.
  if (IsZero(p.x)) {
    field_->Sqr(p.y, t1);
    return ValueEqual(t1, b_) ? kOk : kPointRejected;
  }
  field_->Sqr(p.x, t1);
  field_->Mul(p.x, t1, t2);
  field_->AddInPlace(b_, t2);
  if (a_ != 0) field_->AddInPlace(t1, t2);
  field_->Sqr(p.y, t3);
  field_->Mul(p.x, p.y, t1);
  field_->AddInPlace(t1, t3);
  return ValueEqual(t3, t2) ? kOk : kPointRejected;
}

// Tests the affine equation multiplied by Z^4, which needs no inversion: Y^2 + XYZ, gathered in
// t3, against X^3 Z + a X^2 Z^2 + b Z^4, gathered in t4.
VY_F2M_CURVE int32_t VY_F2M_SELF::CheckOnCurve(const Projective& p) const {
  if (p.IsInfinity()) return kOk;
  E t1, t2, t3, t4;
  field_->Sqr(p.Z, t1);
  field_->Sqr(t1, t2);
  field_->Mul(t2, b_, t2);
  field_->Sqr(p.X, t3);
  field_->Mul(p.X, t3, t4);
  field_->Mul(p.Z, t4, t4);
  field_->AddInPlace(t2, t4);
  if (a_ != 0) {
    field_->Mul(t3, t1, t3);
    field_->AddInPlace(t3, t4);
  }
  field_->Sqr(p.Y, t1);
  field_->Mul(p.X, p.Y, t3);
  field_->Mul(t3, p.Z, t3);
  field_->AddInPlace(t1, t3);
  return ValueEqual(t3, t4) ? kOk : kPointRejected;
}

VY_F2M_CURVE void VY_F2M_SELF::ScalarFromX(const Affine& p, E& r) const {
  using Number = TBigNum<m>;
  const Number& n = *orderField_->GetModulus();
  Number x;
  std::memset(x.w, 0, sizeof x.w);
  // The bits of x are read as an integer. The element's last word is left out, as in ValueEqual,
  // and the copy is bounded by the shorter type because the two word counts may differ.
  std::memcpy(x.w, p.x.w, sizeof(uint32_t) * (W - 1 < Number::kWords ? W - 1 : Number::kWords));
  if (Number::Compare(x, n) >= 0) {
    Number reduced;
    orderField_->Reduce(x, reduced);
    std::memcpy(x.w, reduced.w, sizeof(uint32_t) * Number::kWords);
  }
  Words::Clear(r);
  std::memcpy(r.w, x.w, sizeof(uint32_t) * (W < Number::kWords ? W : Number::kWords));
}

VY_F2M_CURVE void VY_F2M_SELF::Double(const Projective& p, Projective& r) const {
  if (IsZero(p.X) || p.IsInfinity()) {
    r.SetInfinity();
    return;
  }
  DoubleConstantTime(p, r);
}

// For X = 0 (the point of order two) or Z = 0 the formula gives Z = 0.
VY_F2M_CURVE void VY_F2M_SELF::DoubleConstantTime(const Projective& p, Projective& r) const {
  // With S = b Z^4: Z3 = X^2 Z^2, X3 = X^4 + S, Y3 = (Y^2 + S + a Z3) X3 + S Z3. For a = 0, b = 1,
  // the point (1 : 0 : 1) gives Z3 = 1, X3 = 1 + 1 = 0 and Y3 = 1, that is (0, 1), the point of
  // order two.
  E T, S, U, V;
  field_->Sqr(p.Z, T);
  field_->Sqr(T, S);
  field_->Mul(S, b_, S);
  field_->Sqr(p.X, U);
  field_->Sqr(p.Y, V);  // read Y1 before any coordinate of r is written
  field_->Mul(T, U, r.Z);
  field_->Sqr(U, r.X);
  field_->AddInPlace(S, r.X);
  field_->AddInPlace(S, V);
  // Adding Z3 once stands for a * Z3, so a_ has to be 0 or 1. The affine formulas instead add a_
  // as a word, which agrees for these two values.
  if (a_ != 0) field_->AddInPlace(r.Z, V);
  field_->Mul(V, r.X, r.Y);
  field_->Mul(S, r.Z, V);
  field_->AddInPlace(V, r.Y);
}

VY_F2M_CURVE void VY_F2M_SELF::AddZ1Differences(const Projective& p, const E& qx, const E& qy, E& A, E& B) const {
  field_->Mul(qx, p.Z, B);
  field_->AddInPlace(p.X, B);
  field_->Sqr(p.Z, A);
  field_->Mul(A, qy, A);
  field_->AddInPlace(p.Y, A);
}

VY_F2M_CURVE bool VY_F2M_SELF::AddZ1Start(const Projective& p, const E& qx, const E& qy, Projective& r, E& A,
                                          E& C) const {
  E B;
  AddZ1Differences(p, qx, qy, A, B);
  // B = 0 means equal x-coordinates. The general formula would then yield Z3 = 0 even for p = q,
  // so A decides: zero is the same point and needs a doubling, anything else is p = -q. For p = (1
  // : 0 : 1) and q = (1, 1), B = 0 and A = 1, so the sum is infinity.
  if (IsZero(B)) {
    if (IsZero(A)) {
      this->Double(p, r);
    } else {
      r.SetInfinity();
    }
    return false;
  }
  AddZ1Sum(p, A, B, r, C);
  return true;
}

// C = Z B, Z3 = C^2, X3 = A^2 + C (A + B^2) + a Z3. Of p only Z is still needed, and it is read
// before r.Z is written; p's X and Y are already absorbed in A and B.
VY_F2M_CURVE void VY_F2M_SELF::AddZ1Sum(const Projective& p, const E& A, const E& B, Projective& r, E& C) const {
  E T;
  field_->Mul(p.Z, B, C);
  field_->Sqr(C, r.Z);
  field_->Sqr(B, T);
  field_->AddInPlace(A, T);
  field_->Mul(T, C, r.X);
  field_->Sqr(A, T);
  field_->AddInPlace(T, r.X);
  if (a_ != 0) field_->AddInPlace(r.Z, r.X);
}

VY_F2M_CURVE void VY_F2M_SELF::AddMixed(const Projective& p, const Affine& q, Projective& r) const {
  // An affine operand at infinity (a sum that came out as O) adds nothing.
  if (q.IsInfinity()) {
    if (&r != &p) r = p;
    return;
  }
  if (p.IsInfinity()) {
    Words::Copy(r.X, q.x);
    Words::Copy(r.Y, q.y);
    Words::SetOne(r.Z);
    return;
  }
  E A, C;
  if (!AddZ1Start(p, q.x, q.y, r, A, C)) return;
  AddMixedFinish(q, A, C, r);
}

// Y3 = (A C + Z3)(qx Z3 + X3) + (qx + qy) Z3^2. It reads X3 and Z3 from r, so AddZ1Sum must have
// run on the same r first.
VY_F2M_CURVE void VY_F2M_SELF::AddMixedFinish(const Affine& q, const E& A, const E& C, Projective& r) const {
  E F, G, H;
  field_->Mul(q.x, r.Z, F);
  field_->AddInPlace(r.X, F);
  field_->Mul(A, C, r.Y);
  field_->AddInPlace(r.Z, r.Y);
  field_->Mul(r.Y, F, r.Y);
  field_->Add(q.x, q.y, G);
  field_->Sqr(r.Z, H);
  field_->Mul(G, H, G);
  field_->AddInPlace(G, r.Y);
}

VY_F2M_CURVE void VY_F2M_SELF::AddMixedConstantTime(const Projective& p, const Affine& q, Projective& r) const {
  // The general sum, and beside it the cases it does not cover, chosen by
  // masks: p = q (the double of q), p = O (q itself), q = O (p itself). For
  // p = -q the general sum already has Z = 0.
  E A, B, C;
  AddZ1Differences(p, q.x, q.y, A, B);
  const uint32_t same = ZeroMask(A, W - 1) & ZeroMask(B, W - 1);
  const uint32_t pAtInfinity = ZeroMask(p.Z, W - 1);
  const uint32_t qAtInfinity = ZeroMask(q.x, W - 1) & ZeroMask(q.y, W - 1);
  Projective sum, twice;
  AddZ1Sum(p, A, B, sum, C);
  AddMixedFinish(q, A, C, sum);
  const Projective lifted(q);
  DoubleConstantTime(lifted, twice);
  // The order matters because a later selection overrides an earlier one. With both operands at
  // infinity, the last line returns p, which is infinity. All candidates are computed whatever the
  // case, and r is written only at the end, so it may be p.
  SelectPoint(same, twice, sum);
  SelectPoint(pAtInfinity, lifted, sum);
  SelectPoint(qAtInfinity, p, sum);
  r = sum;
}

VY_F2M_CURVE void VY_F2M_SELF::AddNormalized(const Projective& p, const Projective& q, Projective& r) const {
  if (p.IsInfinity()) {
    r = q;
    return;
  }
  E A, C, T, U, V, Ev;
  if (!AddZ1Start(p, q.X, q.Y, r, A, C)) return;
  // The same Y3 as in AddMixedFinish, grouped differently: Z3 (qY Z3 + A C qX) + X3 (A C + Z3).
  field_->Mul(q.Y, r.Z, T);
  field_->Mul(A, C, Ev);
  field_->Mul(Ev, q.X, r.Y);
  field_->AddInPlace(r.Y, T);
  field_->Mul(T, r.Z, r.Y);
  field_->Add(Ev, r.Z, U);
  field_->Mul(r.X, U, V);
  field_->AddInPlace(V, r.Y);
}

VY_F2M_CURVE void VY_F2M_SELF::Add(const Projective& p, const Projective& q, Projective& r) const {
  if (IsOne(q.Z)) {
    this->AddNormalized(p, q, r);
    return;
  }
  if (ec_steps::SumWithInfinity(p, q, r)) return;
  E A, B, C, D, Ev, F, G, H, I, J, T, U;
  field_->Mul(q.X, p.Z, B);
  field_->Mul(p.X, q.Z, A);
  field_->Add(B, A, Ev);
  field_->Sqr(p.Z, H);
  field_->Mul(H, q.Y, H);
  field_->Sqr(q.Z, G);
  field_->Mul(G, p.Y, G);
  field_->Add(H, G, I);
  if (IsZero(Ev)) {
    if (IsZero(I)) {
      this->Double(p, r);
    } else {
      r.SetInfinity();
    }
    return;
  }
  field_->Sqr(B, D);
  field_->Sqr(A, C);
  // Squaring is additive in characteristic 2, so F = A^2 + B^2 is also Ev^2.
  field_->Add(D, C, F);
  field_->Mul(I, Ev, J);
  field_->Add(G, C, T);
  field_->Mul(T, B, T);
  field_->Add(H, D, U);
  E Z3;
  field_->Mul(p.Z, q.Z, Z3);  // both Z read before r is written
  field_->Mul(Z3, F, Z3);
  // X3 = A (H + D) + B (G + C). Neither a nor b appears: the formula relies on both operands
  // satisfying the curve equation.
  field_->Mul(U, A, r.X);
  field_->AddInPlace(T, r.X);
  Words::Copy(r.Z, Z3);
  // Y3 = (B J + H F) F + (J + Z3) X3, which needs the finished X3 and Z3.
  field_->Mul(B, J, T);
  field_->Mul(H, F, U);
  field_->Add(T, U, r.Y);
  field_->Mul(r.Y, F, r.Y);
  field_->Add(J, r.Z, T);
  field_->Mul(T, r.X, T);
  field_->AddInPlace(T, r.Y);
}

VY_F2M_CURVE void VY_F2M_SELF::AddAffine(const Affine& p, const Affine& q, Affine& r) const {
  if (IsZero(p.x)) {
    r = q;
    return;
  }
  if (IsZero(q.x)) {
    r = p;
    return;
  }
  E L, M, lambda, S, N, T;
  if (!ValueEqual(p.x, q.x)) {
    // Chord through two points with different x: lambda = (y1 + y2)/(x1 + x2), and x3 = lambda^2 +
    // lambda + x1 + x2 + a.
    field_->Add(p.x, q.x, L);
    field_->Add(p.y, q.y, M);
    field_->Inverse(L, L);
    field_->Mul(M, L, lambda);
    field_->Sqr(lambda, S);
    field_->Add(S, lambda, N);
    field_->AddInPlace(p.x, N);
    field_->AddInPlace(q.x, N);
  } else if (!ValueEqual(p.y, q.y)) {
    // Equal x with different y leaves only q = -p.
    r.SetInfinity();
    return;
  } else {
    // Equal points take the tangent slope lambda = x + y/x. The terms x1 + x2 cancel, so N omits
    // them.
    field_->Inverse(p.x, lambda);
    field_->Mul(lambda, p.y, lambda);
    field_->AddInPlace(p.x, lambda);
    field_->Sqr(lambda, S);
    field_->Add(S, lambda, N);
  }
  N.w[0] ^= a_;
  // y3 = lambda (x2 + x3) + x3 + y2. The new x waits in N until q's coordinates have been read, so
  // r may be p or q.
  field_->Add(q.x, N, T);
  field_->Mul(T, lambda, T);
  field_->AddInPlace(N, T);
  field_->Add(q.y, T, r.y);
  Words::Copy(r.x, N);
}

VY_F2M_CURVE void VY_F2M_SELF::DoubleAffine(const Affine& p, Affine& r) const {
  // Both (0, 0) and the point of order two have x = 0, and both double to infinity; the slope
  // below would need 1/x.
  if (IsZero(p.x)) {
    r.SetInfinity();
    return;
  }
  E lambda, S, N, T;
  field_->Inverse(p.x, lambda);
  field_->Mul(lambda, p.y, lambda);
  field_->AddInPlace(p.x, lambda);
  field_->Sqr(lambda, S);
  field_->Add(S, lambda, N);
  N.w[0] ^= a_;
  field_->Add(p.x, N, T);
  field_->Mul(T, lambda, T);
  field_->AddInPlace(N, T);
  field_->Add(p.y, T, r.y);
  Words::Copy(r.x, N);
}

VY_F2M_CURVE void VY_F2M_SELF::SubtractAffine(const Affine& p, const Affine& q, Affine& r) const {
  if (IsZero(p.x)) {
    E x = q.x;
    r = q;
    field_->Add(x, q.y, r.y);
    return;
  }
  if (IsZero(q.x)) {
    r = p;
    return;
  }
  // Negates a copy, since q is const and may be p or r. For p = q with x non-zero, AddAffine then
  // sees equal x and different y and returns infinity.
  Affine negated(q);
  field_->AddInPlace(q.x, negated.y);
  this->AddAffine(p, negated, r);
}

VY_F2M_CURVE void VY_F2M_SELF::MultiplyWord(const Affine& p, uint32_t k, Affine& r) const {
  ec_steps::MultiplyByWord(*this, p, k, r);
}

#undef VY_F2M_SELF
#undef VY_F2M_CURVE

}  // namespace cryptolib
