// The degenerate inputs of the binary curve operations: the point at
// infinity, P = Q, P = -Q, the point of order two, and x-coordinates with no
// point, on a curve with a = 0 (DSTU 4145, m = 257) and one with a = 1.
#include <gtest/gtest.h>

#include "cryptolib/ec/additive_group.h"
#include "cryptolib/f2mcurves/curve_cases.h"
#include "tests/support/test_rng.h"

namespace cryptolib::ec::test {
namespace {

template <class Case>
class CurveSpecialCaseTest : public ::testing::Test {
 protected:
  using Affine = typename Case::Affine;
  using Projective = typename Case::Projective;
  using Element = typename Case::Element;

  static CurveWorld<Case>& w() {
    static CurveWorld<Case> world;
    return world;
  }
  static const typename Case::Curve& c() { return *w().serial; }
  static Affine Aff(const Projective& p) {
    Affine r;
    c().ToAffine(p, r);
    return r;
  }
  static Affine OrderTwo() {
    Affine r;
    Element zero{};
    EXPECT_EQ(kOk, c().Decompress(zero, r, 2));
    return r;
  }
};

using SpecialCaseCurves = ::testing::Types<CurveCase<257, 0, 0>, CurveCase<163, 1, NID_sect163r2>>;
TYPED_TEST_SUITE(CurveSpecialCaseTest, SpecialCaseCurves, CurveCaseNames);

TYPED_TEST(CurveSpecialCaseTest, SpecialCasesOfTheGroupLaw) {
  using Affine = typename TestFixture::Affine;
  using Projective = typename TestFixture::Projective;
  auto& w = this->w();
  const auto& c = this->c();
  const Affine O;
  Affine P, Q;
  c.Multiply(w.g, w.Word(5), P);
  c.Multiply(w.g, w.Word(11), Q);
  const Affine minusP = w.Negated(P), minusQ = w.Negated(Q), twoP = w.OsslAdd(P, P);
  const Projective infinity, pP(P), pQ(Q), pMinusP(minusP);
  Affine r;
  Projective rp;

  // Add: P = O gives Q, Q = O gives P, P = -Q gives O, P = Q doubles. Q is
  // given with Z != 1 so that the general formula runs.
  Projective scaledQ = pQ, scaledMinusP = pMinusP, scaledP = pP;
  c.Double(scaledQ, scaledQ);
  c.Add(scaledQ, pMinusP, scaledQ);  // 2Q - P: some Z != 1
  const Affine twoQminusP = this->Aff(scaledQ);
  c.Add(infinity, scaledQ, rp);
  EXPECT_TRUE(twoQminusP.IsEqual(this->Aff(rp)));
  c.Add(scaledQ, infinity, rp);
  EXPECT_TRUE(twoQminusP.IsEqual(this->Aff(rp)));
  c.Add(infinity, infinity, rp);
  EXPECT_TRUE(rp.IsInfinity());
  c.Double(pP, scaledP);
  c.Add(scaledP, pP, scaledP);  // 3P, Z != 1
  c.Double(pMinusP, scaledMinusP);
  c.Add(scaledMinusP, pMinusP, scaledMinusP);  // -3P, Z != 1
  c.Add(scaledP, scaledMinusP, rp);
  EXPECT_TRUE(rp.IsInfinity());
  Projective other3P;
  c.AddMixed(Projective(twoP), P, other3P);  // 3P with another Z
  c.Add(scaledP, other3P, rp);
  EXPECT_TRUE(w.OsslMul(w.Word(6), P).IsEqual(this->Aff(rp)));
  // Z = 1 goes to AddNormalized, also with P = O.
  c.Add(infinity, pQ, rp);
  EXPECT_TRUE(Q.IsEqual(this->Aff(rp)));

  // AddMixed and AddNormalized.
  c.AddMixed(infinity, Q, rp);
  EXPECT_EQ(1u, rp.Z.w[0]);
  EXPECT_TRUE(Q.IsEqual(this->Aff(rp)));
  c.AddMixed(pP, minusP, rp);
  EXPECT_TRUE(rp.IsInfinity());
  c.AddMixed(pP, P, rp);
  EXPECT_TRUE(twoP.IsEqual(this->Aff(rp)));
  c.AddMixed(pP, O, rp);  // an affine sum at infinity adds nothing
  EXPECT_TRUE(P.IsEqual(this->Aff(rp)));
  c.AddNormalized(infinity, pQ, rp);
  EXPECT_TRUE(Q.IsEqual(this->Aff(rp)));
  c.AddNormalized(pP, pMinusP, rp);
  EXPECT_TRUE(rp.IsInfinity());
  c.AddNormalized(pP, pP, rp);
  EXPECT_TRUE(twoP.IsEqual(this->Aff(rp)));

  // AddAffine copies the other operand, form byte included.
  Affine formed(Q);
  formed.form = 3;
  c.AddAffine(O, formed, r);
  EXPECT_TRUE(Q.IsEqual(r));
  EXPECT_EQ(3u, r.GetForm());
  c.AddAffine(P, O, r);
  EXPECT_TRUE(P.IsEqual(r));
  c.AddAffine(P, minusP, r);
  EXPECT_TRUE(r.IsInfinity());
  c.AddAffine(P, P, r);
  EXPECT_TRUE(twoP.IsEqual(r));

  // SubtractAffine.
  c.SubtractAffine(O, Q, r);
  EXPECT_TRUE(minusQ.IsEqual(r));
  c.SubtractAffine(P, O, r);
  EXPECT_TRUE(P.IsEqual(r));
  c.SubtractAffine(P, minusP, r);
  EXPECT_TRUE(twoP.IsEqual(r));
  c.SubtractAffine(P, P, r);
  EXPECT_TRUE(r.IsInfinity());

  // Doubling O and the point of order two gives O.
  const Affine two = this->OrderTwo();
  c.Double(infinity, rp);
  EXPECT_TRUE(rp.IsInfinity());
  c.Double(Projective(two), rp);
  EXPECT_TRUE(rp.IsInfinity());
  c.DoubleAffine(O, r);
  EXPECT_TRUE(r.IsInfinity());
  c.DoubleAffine(two, r);
  EXPECT_TRUE(r.IsInfinity());
  EXPECT_TRUE(this->Aff(infinity).IsInfinity());
}

TYPED_TEST(CurveSpecialCaseTest, MembershipNegationAndProjectiveForms) {
  using Affine = typename TestFixture::Affine;
  using Projective = typename TestFixture::Projective;
  auto& w = this->w();
  const auto& c = this->c();
  const Affine two = this->OrderTwo();
  EXPECT_EQ(kOk, c.CheckOnCurveAffine(two));
  EXPECT_TRUE(w.OsslOnCurve(two));
  EXPECT_EQ(kOk, c.CheckOnCurve(Projective()));
  Projective g(w.g);
  EXPECT_EQ(kOk, c.CheckOnCurve(g));
  g.Y.w[1] ^= 1;
  EXPECT_EQ(kPointRejected, c.CheckOnCurve(g));
  Affine p(w.g);
  c.NegateAffine(p);
  EXPECT_FALSE(p.IsEqual(w.g));
  c.NegateAffine(p);
  EXPECT_TRUE(p.IsEqual(w.g));
  Projective infinity;
  c.Negate(infinity);
  EXPECT_TRUE(infinity.IsInfinity());
  EXPECT_EQ(1u, infinity.Y.w[0]);
}

TYPED_TEST(CurveSpecialCaseTest, MultiplicationOfDegeneratePoints) {
  using Affine = typename TestFixture::Affine;
  auto& w = this->w();
  const auto& c = this->c();
  const Affine two = this->OrderTwo();
  for (const auto* curve : {w.serial.get(), w.parallel.get()}) {
    for (uint32_t k : {2u, 3u, 4u, 7u, 1000u, 1001u}) {
      Affine r;
      curve->Multiply(two, w.Word(k), r);
      if (k % 2 == 0) {
        EXPECT_TRUE(r.IsInfinity()) << k;
      } else {
        EXPECT_TRUE(r.IsEqual(two)) << k;
      }
      curve->MultiplyWord(two, k, r);
      EXPECT_EQ(k % 2 == 0, r.IsInfinity()) << k;
      curve->Multiply(Affine(), w.Word(k), r);
      EXPECT_TRUE(r.IsInfinity());
      curve->MultiplyWord(Affine(), k, r);
      EXPECT_TRUE(r.IsInfinity());
    }
    // k = 0 gives O and keeps the form byte; k = 1 copies P with its form.
    Affine r, p(w.g);
    r.form = 0;
    p.form = 2;
    curve->Multiply(p, w.Word(0), r);
    EXPECT_TRUE(r.IsInfinity());
    EXPECT_EQ(0u, r.GetForm());
    curve->Multiply(p, w.Word(1), r);
    EXPECT_TRUE(r.IsEqual(w.g));
    EXPECT_EQ(2u, r.GetForm());
  }
  Affine r;
  c.MultiplyWord(w.g, 2, r);
  Affine d;
  c.DoubleAffine(w.g, d);
  EXPECT_TRUE(r.IsEqual(d));
}

TYPED_TEST(CurveSpecialCaseTest, CompressionOfDegeneratePointsAndMissingRoots) {
  using Affine = typename TestFixture::Affine;
  using Element = typename TestFixture::Element;
  auto& w = this->w();
  const auto& c = this->c();
  for (const Affine& p : {Affine(), this->OrderTwo()}) {
    for (uint8_t prefixed : {0, 1}) {
      Element out;
      out.w[0] = 0x55;
      EXPECT_EQ(0, c.Compress(p, out, prefixed));
      EXPECT_TRUE(Element::Words::IsZero(out));
    }
  }
  // Walk x = 2, 3, ... to an x with no point on the curve: -23 in every form.
  Element x{};
  Affine r;
  bool found = false;
  for (uint32_t v = 2; v < 200 && !found; ++v) {
    x.w[0] = v << 1;  // bit 0 free for the unprefixed forms
    Element u;
    if (c.Decompress(x, r, 2) == kPointRejected) {
      found = true;
      EXPECT_EQ(kPointRejected, c.Decompress(x, r, 3));
      if (!TypeParam::kDstu) {
        Element shifted;
        Element::Words::ShiftLeft1(shifted, x);
        EXPECT_EQ(kPointRejected, c.Decompress(shifted, r, 0));
      }
      (void)u;
    }
  }
  EXPECT_TRUE(found);
  // Random points lie on the curve and are never (0, 0).
  cryptolib::test::SeededRng rng;
  for (int i = 0; i < 8; ++i) {
    Affine p;
    ASSERT_EQ(kOk, c.RandomPoint(rng, p));
    EXPECT_FALSE(p.IsInfinity());
    EXPECT_EQ(kOk, c.CheckOnCurveAffine(p));
    EXPECT_TRUE(w.OsslOnCurve(p));
  }
  // A generator that fails is reported at once.
  cryptolib::test::ReplayRng failing(std::vector<uint8_t>{});
  Affine p;
  EXPECT_EQ(kNotReady, c.RandomPoint(failing, p));
  // A generator stuck on an x with no point: the draws end, with a status.
  const auto* bytes = reinterpret_cast<const uint8_t*>(x.w);
  std::vector<uint8_t> repeated;
  for (int i = 0; i < 2 * TF2mEllipticCurveEquationW<TypeParam::m>::kRandomPointDraws; ++i)
    repeated.insert(repeated.end(), bytes, bytes + (TypeParam::m + 7) / 8);
  cryptolib::test::ReplayRng stuck(repeated);
  EXPECT_EQ(kNoRandomElement, c.RandomPoint(stuck, p));
}

TYPED_TEST(CurveSpecialCaseTest, GroupDrawsAreBounded) {
  using Affine = typename TestFixture::Affine;
  auto& w = this->w();
  // With h = 1 and an order that annihilates no drawn point, no draw ever
  // qualifies: the search ends after its bound.
  TAdditiveGroup<TypeParam::m, Affine, typename TypeParam::Projective, typename TypeParam::Curve> group(
      w.g, w.n, w.serial, 1);
  cryptolib::test::SeededRng rng;
  Affine p;
  EXPECT_EQ(kNoRandomElement, group.RandomPoint(rng, w.Word(1), p));
  EXPECT_TRUE(p.IsInfinity());
}

}  // namespace
}  // namespace cryptolib::ec::test
