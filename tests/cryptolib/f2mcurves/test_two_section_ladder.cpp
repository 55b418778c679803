// The two-section ladder steps, forced at every degree, give the serial
// ladder's points (and OpenSSL's) for secret and public scalars.
#include <gtest/gtest.h>

#include "cryptolib/f2mcurves/curve_cases.h"

namespace cryptolib::ec::test {
namespace {

// Only the LadderSteps hook is replaced; constructors and everything around the steps stay those
// of the base class, so a difference in the results points to the steps.
template <int m>
class TwoSectionsAlways : public TF2mEllipticCurveEquationWMx<m> {
 public:
  using TF2mEllipticCurveEquationWMx<m>::TF2mEllipticCurveEquationWMx;

 protected:
  void LadderSteps(const TBigPoly<m>& x, const uint32_t* k, int top, TBigPoly<m>& X1, TBigPoly<m>& Z1,
                   TBigPoly<m>& X2, TBigPoly<m>& Z2) const override {
    // The base class depends on m, so without this-> the name would not be looked up there.
    this->LadderStepsTwoSections(x, k, top, X1, Z1, X2, Z2);
  }
};

template <class Case>
class TwoSectionLadderTest : public ::testing::Test {};

using LadderCurves = ::testing::Types<CurveCase<257, 0, 0>, CurveCase<163, 1, NID_sect163r2>>;
TYPED_TEST_SUITE(TwoSectionLadderTest, LadderCurves, CurveCaseNames);

TYPED_TEST(TwoSectionLadderTest, SamePointsAsTheSerialLadder) {
  constexpr int m = TypeParam::m;
  using Affine = typename TypeParam::Affine;
  CurveWorld<TypeParam> w;
  // The curve is given raw pointers to the fields owned by w, so w is declared first and destroyed
  // last.
  const TwoSectionsAlways<m> curve(w.a, w.b, w.field.get(), w.orderField.get());
  Affine p;
  w.serial->MultiplyWord(w.g, 5, p);
  // The scalars cover both ends of the range: 0 and n give infinity, n - 1 gives -p and n + 1
  // gives p again.
  for (const auto& k : {w.Word(0), w.Word(1), w.Word(2), w.Word(3), w.OrderPlus(-1), w.OrderPlus(0),
                        w.OrderPlus(1), w.RandomScalar(), w.RandomScalar()}) {
    const Affine want = w.OsslMul(k, p);
    Affine serial, twoSections;
    w.serial->Multiply(p, k, serial);
    curve.Multiply(p, k, twoSections);
    EXPECT_TRUE(want.IsEqual(serial));
    EXPECT_TRUE(want.IsEqual(twoSections));
    curve.MultiplyPublic(p, k, twoSections);
    EXPECT_TRUE(want.IsEqual(twoSections));
  }
}

}  // namespace
}  // namespace cryptolib::ec::test
