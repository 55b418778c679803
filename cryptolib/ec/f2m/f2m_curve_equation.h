// The folder ec/f2m: the binary Weierstrass curves over GF(2^m): the curve
// equation in its generic, DSTU 4145 and parallel flavours (this header), point
// arithmetic, compression and scalar multiplication. Relies on ec, f2m and
// common.
//
// The binary Weierstrass curve y^2 + x*y = x^3 + a*x^2 + b over GF(2^m) in
// polynomial basis, generic flavour (the FIPS 186-3 B- and K-curves), and the
// base of the DSTU 4145 and parallel flavours.
//
// Projective points are in Lopez-Dahab coordinates (X : Y : Z) for
// (X/Z, Y/Z^2), the point at infinity (1 : 1 : 0); affine (0, 0) is the point
// at infinity. The object never changes after construction and keeps no
// state, so any number of threads may use it at once. It holds both fields by
// plain pointer: whoever builds it keeps them alive.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/elliptic_curve_equation.h"
#include "cryptolib/f2m/big_poly.h"

namespace cryptolib {

template <int m, class E = TBigPoly<m>>
class TF2mEllipticCurveEquationW : public IEllipticCurveEquation<m, E>, public TMemAligner<16> {
 protected:
  using Base = IEllipticCurveEquation<m, E>;
  using Words = typename E::Words;
  static constexpr int W = E::kWords;

 public:
  using typename Base::Affine;
  using typename Base::CoordinateField;
  using typename Base::OrderField;
  using typename Base::Projective;
  using typename Base::Scalar;

  // Draws of RandomPoint before it gives up: about half of all x give a point.
  static constexpr int kRandomPointDraws = 128;

  // a is the coefficient as a word (0 or 1 for every standard curve); b is
  // copied whole. Nothing is checked.
  TF2mEllipticCurveEquationW(uint32_t a, const E& b, const CoordinateField* field, const OrderField* orderField)
      : b_(b), field_(field), orderField_(orderField), a_(a) {}
  ~TF2mEllipticCurveEquationW() override = default;

  const CoordinateField* GetField() const override { return field_; }
  const OrderField* GetOrderField() const override { return orderField_; }

  void ToAffine(const Projective& p, Affine& r) const override;
  void Add(const Projective& p, const Projective& q, Projective& r) const override;
  void AddAffine(const Affine& p, const Affine& q, Affine& r) const override;
  void SubtractAffine(const Affine& p, const Affine& q, Affine& r) const override;
  void Double(const Projective& p, Projective& r) const override;
  void DoubleAffine(const Affine& p, Affine& r) const override;
  void AddMixed(const Projective& p, const Affine& q, Projective& r) const override;
  void AddNormalized(const Projective& p, const Projective& q, Projective& r) const override;
  void Negate(Projective& p) const override;
  void NegateAffine(Affine& p) const override;
  void DoubleConstantTime(const Projective& p, Projective& r) const override;
  void AddMixedConstantTime(const Projective& p, const Affine& q, Projective& r) const override;
  void ToAffineConstantTime(const Projective& p, Affine& r) const override;
  // One inversion for all the points (Montgomery's trick).
  void ToAffineBatch(const Projective* p, Affine* r, int count) const override;

  // Prefixed: 2 + y~ before x, y~ the lowest bit of y/x (SEC 1); unprefixed:
  // 2x + y~ in the element.
  int32_t Compress(const Affine& p, E& c, uint8_t prefixed) const override { return CompressGeneric(p, c, prefixed); }
  int32_t Decompress(const E& c, Affine& r, int32_t form) const override { return DecompressGeneric(c, r, form); }
  int32_t RandomPoint(IRNG& rng, Affine& r) const override { return RandomPointOf(rng, r, true); }

  int32_t CheckOnCurveAffine(const Affine& p) const override;
  int32_t CheckOnCurve(const Projective& p) const override;
  // x mod n.
  void ScalarFromX(const Affine& p, E& r) const override;
  void MultiplyWord(const Affine& p, uint32_t k, Affine& r) const override;
  // Montgomery ladder over x-only Lopez-Dahab pairs in the same steps for
  // every k (see f2m_scalar_multiplication.h); p = O and the point of order
  // two go the public way.
  void Multiply(const Affine& p, const Scalar& k, Affine& r) const override;
  // The ladder from the top bit of k; k = n, p = O and the point of order
  // two by affine double-and-add.
  void MultiplyPublic(const Affine& p, const Scalar& k, Affine& r) const override;

  // Affine double-and-add from the top bit of k.
  void MultiplyAffine(const Affine& p, const Scalar& k, Affine& r) const;
  // (Xa : Za) = (Xa : Za) + (Xb : Zb), the two points differing by (x, y).
  void LadderAdd(const E& x, E& Xa, E& Za, const E& Xb, const E& Zb) const;
  // (X : Z) = 2 (X : Z).
  void LadderDouble(E& X, E& Z) const;
  // The affine x and y of k*P into X2 and Z2 from the final ladder pairs
  // (X1 : Z1) = k*P and (X2 : Z2) = (k+1)*P, without a branch on them.
  void LadderToAffine(const E& x, const E& y, E& X1, E& Z1, E& X2, E& Z2) const;

 protected:
  static bool IsZero(const E& a) { return Words::IsZero(a); }
  static bool ValueEqual(const E& a, const E& b) {
    for (int i = W - 2; i >= 0; --i)
      if (a.w[i] != b.w[i]) return false;
    return true;
  }
  static bool IsOne(const E& a) {
    if (a.w[0] != 1) return false;
    for (int i = 1; i < W - 1; ++i)
      if (a.w[i] != 0) return false;
    return true;
  }
  // Swaps the pairs when swap is 1, without a branch on it.
  static void ConditionalSwap(uint32_t swap, E& a, E& b) {
    const uint32_t mask = 0u - (swap & 1u);
    for (int i = 0; i < W; ++i) {
      const uint32_t t = mask & (a.w[i] ^ b.w[i]);
      a.w[i] ^= t;
      b.w[i] ^= t;
    }
  }
  static bool ScalarBit(const Scalar& k, int j) { return ((k.w[j / 32] >> (j % 32)) & 1u) != 0; }
  // r = a where mask is all ones, r otherwise.
  static void SelectPoint(uint32_t mask, const Projective& a, Projective& r) {
    SelectWords(mask, a.X.w, r.X.w, r.X.w, W);
    SelectWords(mask, a.Y.w, r.Y.w, r.Y.w, W);
    SelectWords(mask, a.Z.w, r.Z.w, r.Z.w, W);
  }

  // u = x + a + b/x^2 for x != 0: (x, x*z) is on the curve exactly when
  // z^2 + z = u.
  void RightHandSide(const E& x, E& u) const;
  // A root of z^2 + z = u; false (z untouched) when there is none.
  bool SolveQuadratic(const E& u, E& z) const;

  int32_t CompressGeneric(const Affine& p, E& c, uint8_t prefixed) const;
  int32_t CompressDstu(const Affine& p, E& c, uint8_t prefixed) const;
  int32_t DecompressGeneric(const E& c, Affine& r, int32_t form) const;
  int32_t DecompressDstu(const E& c, Affine& r, int32_t form) const;
  int32_t DecompressPrefixed(const E& c, Affine& r, int32_t form) const;
  // Finishes a decompression of x != 0 with the root whose selecting bit is
  // `bit` (the lowest bit of z, or its trace for the DSTU 4145 form).
  int32_t FinishDecompress(Affine& r, uint32_t bit, bool byTrace) const;
  void SetSqrtB(Affine& r) const;
  int32_t RandomPointOf(IRNG& rng, Affine& r, bool randomRoot) const;
  void ScalarFromXUnreduced(const Affine& p, E& r) const { Words::Copy(r, p.x); }

  // The start shared by AddMixed and AddNormalized, q having Z = 1: A and C
  // for the rest, X3 and Z3 in r; false when the sum is already in r.
  bool AddZ1Start(const Projective& p, const E& qx, const E& qy, Projective& r, E& A, E& C) const;
  // Its parts: A = Z^2 qy + Y and B = Z qx + X, whose zeros mark p = q and
  // p = -q; then C = Z B, X3 and Z3 in r (p may be r).
  void AddZ1Differences(const Projective& p, const E& qx, const E& qy, E& A, E& B) const;
  void AddZ1Sum(const Projective& p, const E& A, const E& B, Projective& r, E& C) const;
  // Y3 of AddMixed into r from A, C and r's X3 and Z3.
  void AddMixedFinish(const Affine& q, const E& A, const E& C, Projective& r) const;

  // The ladder pairs of P and 2P from x = x(P) != 0.
  void LadderStart(const E& x, E& X1, E& Z1, E& X2, E& Z2) const;
  // The ladder steps over bits top - 1 down to 0 of the words k; the parallel
  // class runs them in two sections.
  virtual void LadderSteps(const E& x, const uint32_t* k, int top, E& X1, E& Z1, E& X2, E& Z2) const;

  E b_;
  const CoordinateField* field_;
  const OrderField* orderField_;
  uint32_t a_;
};

}  // namespace cryptolib

#include "cryptolib/ec/f2m/f2m_point_arithmetic.h"
#include "cryptolib/ec/f2m/f2m_point_compression.h"
#include "cryptolib/ec/f2m/f2m_scalar_multiplication.h"
