// The folder ec/fp: the short Weierstrass curves over GF(p): the curve equation
// for each way its coefficients are held (this header), Koblitz and Brainpool
// variants, point arithmetic and encoding, scalar multiplication and the hand-over
// to the named curves' fast path (ec/pcurve). Relies on ec, rings, bignum and
// common.
//
// The short Weierstrass curve y^2 = x^3 + a*x + b over GF(p), one body for
// the three ways the coefficients are held (fp_curve_coefficients.h): a small
// signed a and an element b, elements a and b, and a = 0 with a small b.
//
// Projective points are Jacobian (X : Y : Z) for (X/Z^2, Y/Z^3), the point at
// infinity (1 : 1 : 0) and recognised by Z = 0; affine (0, 0) is the point at
// infinity. Coordinates are residues in [0, p). The object never changes
// after construction, so any number of threads may use it at once, each with
// its own output points. It holds both fields by plain pointer: whoever
// builds it keeps them alive.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/elliptic_curve_equation.h"
#include "cryptolib/ec/fp/fp_curve_coefficients.h"
#include "cryptolib/ec/pcurve/fast_prime_curve.h"

namespace cryptolib {

template <int m, class Interface, class Coefficients>
class TFpCurveEquation : public Interface, public TMemAligner<16> {
 protected:
  using E = TBigNum<m>;
  using Words = typename E::Words;
  static constexpr int W = E::kWords;

 public:
  using typename Interface::Affine;
  using typename Interface::CoordinateField;
  using typename Interface::OrderField;
  using typename Interface::Projective;
  using typename Interface::Scalar;

  // Draws of RandomPoint before it gives up: about half of all x give a point.
  static constexpr int kRandomPointDraws = 128;

  // Copies the coefficients and keeps the two pointers; nothing is checked.
  TFpCurveEquation(const Coefficients& coefficients, const CoordinateField* field, const OrderField* orderField)
      : coefficients_(coefficients), field_(field), orderField_(orderField), fast_(FindFastPath()),
        order_(FindFastOrder()) {}
  ~TFpCurveEquation() override = default;

  const CoordinateField* GetField() const override { return field_; }
  const OrderField* GetOrderField() const override { return orderField_; }

  void ToAffine(const Projective& p, Affine& r) const override;
  void Add(const Projective& p, const Projective& q, Projective& r) const override;
  void AddAffine(const Affine& p, const Affine& q, Affine& r) const override;
  // P - Q: Q negated, then the affine addition.
  void SubtractAffine(const Affine& p, const Affine& q, Affine& r) const override;
  void Double(const Projective& p, Projective& r) const override;
  void DoubleAffine(const Affine& p, Affine& r) const override;
  // q = (0, 0) gives p.
  void AddMixed(const Projective& p, const Affine& q, Projective& r) const override;
  void AddNormalized(const Projective& p, const Projective& q, Projective& r) const override;
  void Negate(Projective& p) const override { field_->NegateInPlace(p.Y); }
  void NegateAffine(Affine& p) const override { field_->NegateInPlace(p.y); }

  // Prefixed: x, and 2 + (y mod 2) returned (SEC 1); unprefixed: 2x + (y mod 2)
  // in the number, 0 returned. (0, 0) gives 0 either way.
  int32_t Compress(const Affine& p, E& c, uint8_t prefixed) const override;
  // Form 0: c = 2x + parity; any other form: c = x, parity = form & 1. x = 0,
  // x >= p and an x with no point give kPointRejected and leave r untouched.
  int32_t Decompress(const E& c, Affine& r, int32_t form) const override;
  // x != 0 drawn from rng, the root's sign from one more bit of rng; r's form
  // byte is kept.
  int32_t RandomPoint(IRNG& rng, Affine& r) const override;
  // Coordinates at or above p are refused as well.
  int32_t CheckOnCurveAffine(const Affine& p) const override;
  // Z = 0 passes when every coordinate is below p.
  int32_t CheckOnCurve(const Projective& p) const override;
  // x mod n.
  void ScalarFromX(const Affine& p, E& r) const override;
  void MultiplyWord(const Affine& p, uint32_t k, Affine& r) const override;
  // The Montgomery ladder in the same steps for every k (see
  // fp_scalar_multiplication.h); p must be O or of the order n.
  void Multiply(const Affine& p, const Scalar& k, Affine& r) const override;
  // Double-and-add from the top bit of k with an affine addend; k = n is
  // computed like any other k, so n*P tells whether P has the order n.
  void MultiplyPublic(const Affine& p, const Scalar& k, Affine& r) const override;

  void DoubleConstantTime(const Projective& p, Projective& r) const override;
  void AddMixedConstantTime(const Projective& p, const Affine& q, Projective& r) const override;
  void ToAffineConstantTime(const Projective& p, Affine& r) const override;
  // One inversion for all the points (Montgomery's trick).
  void ToAffineBatch(const Projective* p, Affine* r, int count) const override;

  // The named curves' fast paths (fp_fast_path.h): false when this curve
  // has none or g is not its generator.
  bool MultiplyGenerator(const Affine& g, const Scalar& k, Affine& r) const override;
  const pcurve::IFastOrderInverse* GetFastOrder() const override { return order_; }
  bool MultiplyTwoPublic(const Affine& p, const Scalar& k, const Affine& q, const Scalar& l,
                         Affine& r) const override;

  // r = p + q without a branch or an address that depends on the
  // coordinates; O operands are chosen by masks. p and q must not be the
  // same finite point (the ladder's operands always differ by its P).
  void AddConstantTime(const Projective& p, const Projective& q, Projective& r) const;

 protected:
  static bool IsZero(const E& a) { return Words::IsZero(a.w); }
  static bool IsOne(const E& a) {
    if (a.w[0] != 1) return false;
    for (int i = 1; i < W; ++i)
      if (a.w[i] != 0) return false;
    return true;
  }
  static bool ValueEqual(const E& a, const E& b) {
    for (int i = W - 1; i >= 0; --i)
      if (a.w[i] != b.w[i]) return false;
    return true;
  }
  bool BelowP(const E& a) const { return Words::Compare(a.w, field_->GetModulus()->w) < 0; }
  // r = a where mask is all ones, r otherwise.
  static void SelectPoint(uint32_t mask, const Projective& a, Projective& r) {
    SelectWords(mask, a.X.w, r.X.w, r.X.w, W);
    SelectWords(mask, a.Y.w, r.Y.w, r.Y.w, W);
    SelectWords(mask, a.Z.w, r.Z.w, r.Z.w, W);
  }

  // r = x^3 + a*x + b.
  void RightHandSide(const E& x, E& r) const;

  // The general Jacobian doubling, Z = 0 and Y = 0 giving Z' = 0; r may be p.
  void DoubleFormula(const Projective& p, Projective& r) const;
  // p + (qx : qy : 1) for p != O: false when the differences are both zero
  // (p = q) and nothing is written; otherwise the sum, which for p = -q has
  // Z = 0. r may be p.
  bool AddZ1Formula(const Projective& p, const E& qx, const E& qy, Projective& r) const;
  // The general Jacobian sum with Z = 0 for p = -q; false for p = q, with
  // nothing written. r may be p or q.
  bool AddFormula(const Projective& p, const Projective& q, Projective& r) const;
  // p + (qx : qy : 1) as AddNormalized and AddMixed share it.
  void AddZ1(const Projective& p, const E& qx, const E& qy, Projective& r) const;

  // The ladder pairs after the top bit: R0 = (x : y : 1), R1 = 2 R0.
  void LadderStart(const Affine& p, Projective& r0, Projective& r1) const;
  // One step: sum = r0 + r1, twice = 2 (bit ? r1 : r0).
  void LadderStep(uint32_t bit, const Projective& r0, const Projective& r1, Projective& sum,
                  Projective& twice) const;
  // The ladder steps over bits top - 1 down to 0 of the words k; the
  // parallel classes run them on two threads.
  virtual void LadderSteps(const uint32_t* k, int top, Projective& r0, Projective& r1) const;
  // After a step with bit: r0 = bit ? sum : twice, r1 the other.
  static void LadderPair(uint32_t bit, const Projective& sum, const Projective& twice, Projective& r0,
                         Projective& r1);

  // The named curve with these parameters, or null.
  const pcurve::IFastPrimeCurve* FindFastPath() const;
  // The arithmetic modulo the order when it is a named curve's and takes
  // scalars of W words, or null.
  const pcurve::IFastOrderInverse* FindFastOrder() const;
  // The fast path's steps for the point p, or false when p is O, off the
  // curve or the curve has no fast path: the general steps then run.
  bool MultiplyFast(const Affine& p, const Scalar& k, Affine& r) const;
  bool MultiplyPublicFast(const Affine& p, const Scalar& k, Affine& r) const;
  // Words W of a result: those beyond the fast path's words cleared.
  void ClearHighWords(Affine& r) const;

  Coefficients coefficients_;
  const CoordinateField* field_;
  const OrderField* orderField_;
  const pcurve::IFastPrimeCurve* fast_;
  const pcurve::IFastOrderInverse* order_;
};

}  // namespace cryptolib

#include "cryptolib/ec/fp/fp_point_arithmetic.h"
#include "cryptolib/ec/fp/fp_point_encoding.h"
#include "cryptolib/ec/fp/fp_scalar_multiplication.h"
#include "cryptolib/ec/fp/fp_fast_path.h"
