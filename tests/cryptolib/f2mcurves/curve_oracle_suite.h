// Binary curves against OpenSSL's EC_GROUP/EC_POINT, as a typed suite that
// each size group instantiates in its own translation unit
// (test_curve_oracle_*.cpp): the FIPS 186-3 B- and K-curves by name, the ten
// DSTU 4145 curves built from their parameters, and curves over a field
// polynomial given at run time.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bn.h>

#include "cryptolib/f2mcurves/curve_cases.h"

namespace cryptolib::ec::test {

// Fixture for one curve case. Its tests compare the serial and parallel classes with OpenSSL
// through a shared world, and the helpers supply projective inputs with a random Z and multiples
// of a point.
template <class Case>
class CurveOracleTest : public ::testing::Test {
 protected:
  using World = CurveWorld<Case>;
  using Affine = typename Case::Affine;
  using Projective = typename Case::Projective;
  using Scalar = typename Case::Scalar;
  using Element = typename Case::Element;

  static World& w() {
    // Built on first use, once per Case, and then shared by the tests of that curve, so a test
    // must not leave the world changed for the next one.
    static World world;
    return world;
  }

  // (lambda*x : lambda^2*y : lambda) for a random lambda != 0.
  static Projective Scaled(const Affine& p) {
    // Zero is drawn again because a point with Z = 0 has no affine x = X/Z to return to.
    Element l;
    do {
      w().field->RandomRand(l);
    } while (Case::Element::Words::IsZero(l));
    Projective r;
    w().field->Mul(p.x, l, r.X);
    // r.Z serves as scratch for lambda^2 until Y is computed and only then takes lambda itself.
    // Setting Z to lambda earlier would give Y = lambda*y, while y = Y/Z^2 needs lambda^2*y.
    w().field->Sqr(l, r.Z);
    w().field->Mul(p.y, r.Z, r.Y);
    r.Z = l;
    return r;
  }

  static Affine Mul(const Scalar& k, const Affine& p) {
    Affine r;
    w().serial->Multiply(p, k, r);
    return r;
  }
};

TYPED_TEST_SUITE_P(CurveOracleTest);


// The do/while wrapper makes the macro a single statement, so it can stand in an unbraced if. A
// mismatch doesn't end the test.
#define EXPECT_POINT_EQ(expected, actual)                                                    \
  do {                                                                                       \
    EXPECT_TRUE((expected).IsEqual(actual)) << "x/y differ";                                 \
  } while (0)

TYPED_TEST_P(CurveOracleTest, BasePointHasTheGroupOrder) {
  auto& w = this->w();
  ASSERT_TRUE(w.OsslOnCurve(w.g));
  EXPECT_EQ(kOk, w.serial->CheckOnCurveAffine(w.g));
  typename TestFixture::Affine r;
  w.serial->Multiply(w.g, w.n, r);
  EXPECT_TRUE(r.IsInfinity());
  w.parallel->Multiply(w.g, w.n, r);
  EXPECT_TRUE(r.IsInfinity());
  // n - 1 gives -G, n + 1 gives G: through the ladder, not the affine path.
  w.serial->Multiply(w.g, w.OrderPlus(-1), r);
  EXPECT_POINT_EQ(w.Negated(w.g), r);
  w.serial->Multiply(w.g, w.OrderPlus(1), r);
  EXPECT_POINT_EQ(w.g, r);
  // One changed bit of y puts the point off the curve.
  typename TestFixture::Affine bad(w.g);
  // For a given x the curve equation has only the roots y and y + x. Flipping bit 2 of y could
  // therefore stay on the curve only if x were the element 4.
  bad.y.w[0] ^= 4;
  EXPECT_EQ(kPointRejected, w.serial->CheckOnCurveAffine(bad));
  EXPECT_EQ(kPointRejected, w.serial->CheckOnCurveAffine(typename TestFixture::Affine()));
}

TYPED_TEST_P(CurveOracleTest, MultiplyAgreesWithOpenSSL) {
  auto& w = this->w();
  using Scalar = typename TestFixture::Scalar;
  std::vector<Scalar> scalars = {w.Word(2), w.Word(3), w.OrderPlus(-2), w.RandomScalar(), w.RandomScalar()};
  // Top bit at bit 0 and at bit 31 of a word.
  Scalar s{};
  // The first scalar is 2^64 + 0x1234, with top bit 64. The second keeps the low word and moves
  // the top bit to 95. The words above are zero, so the multiplication must also cope with scalars
  // much shorter than the order.
  s.w[2] = 1;
  s.w[0] = 0x1234;
  scalars.push_back(s);
  s.w[2] = 0x80000000u;
  scalars.push_back(s);
  const auto p = this->Mul(w.Word(7), w.g);  // a base other than G
  for (const Scalar& k : scalars) {
    const auto expected = w.OsslMul(k, p);
    typename TestFixture::Affine r, rp, ra;
    w.serial->Multiply(p, k, r);
    w.parallel->Multiply(p, k, rp);
    EXPECT_POINT_EQ(expected, r);
    EXPECT_POINT_EQ(expected, rp);
    EXPECT_EQ(kOk, w.serial->CheckOnCurveAffine(r));
  }
  // The affine double-and-add and the ladder agree.
  typename TestFixture::Affine ra, rl;
  const Scalar k = w.RandomScalar();
  // MultiplyAffine is called through the generic class, on the same object that runs the ladder
  // below.
  static_cast<const TF2mEllipticCurveEquationW<TypeParam::m>&>(*w.serial).MultiplyAffine(p, k, ra);
  w.serial->Multiply(p, k, rl);
  EXPECT_POINT_EQ(ra, rl);
  // Small multiples.
  for (uint32_t word : {0u, 1u, 2u, 3u, 5u, 0x80000000u, 0xFFFFFFFFu}) {
    typename TestFixture::Affine r;
    r.form = 0;
    // Word 0 must give infinity and word 1 the point itself. 0x80000000 has only its top bit set
    // and 0xFFFFFFFF has all 32.
    w.serial->MultiplyWord(p, word, r);
    EXPECT_POINT_EQ(w.OsslMul(w.Word(word), p), r);
  }
  // In place.
  typename TestFixture::Affine q(p);
  // Base and result are the same object, so this fails if the multiplication still needs the base
  // after it starts writing the result. The scalar is the one behind rl.
  w.serial->Multiply(q, k, q);
  EXPECT_POINT_EQ(rl, q);
}

TYPED_TEST_P(CurveOracleTest, AdditionAndDoublingAgreeWithOpenSSL) {
  auto& w = this->w();
  using Affine = typename TestFixture::Affine;
  using Projective = typename TestFixture::Projective;
  const Affine p = this->Mul(w.RandomScalar(), w.g);
  const Affine q = this->Mul(w.RandomScalar(), w.g);
  // The three expected values come from OpenSSL once, and each formula below is held against them.
  // The difference is formed as p + (-q).
  const Affine sum = w.OsslAdd(p, q);
  const Affine twice = w.OsslAdd(p, p);
  const Affine difference = w.OsslAdd(p, w.Negated(q));

  Affine r;
  w.serial->AddAffine(p, q, r);
  EXPECT_POINT_EQ(sum, r);
  w.serial->SubtractAffine(p, q, r);
  EXPECT_POINT_EQ(difference, r);
  w.serial->DoubleAffine(p, r);
  EXPECT_POINT_EQ(twice, r);

  // Each point gets its own lambda, so the two Z values differ in general and the full addition
  // can't get by on a shared denominator.
  const Projective pp = this->Scaled(p), qp = this->Scaled(q);
  EXPECT_EQ(kOk, w.serial->CheckOnCurve(pp));
  Projective rp;
  w.serial->Add(pp, qp, rp);
  EXPECT_EQ(kOk, w.serial->CheckOnCurve(rp));
  w.serial->ToAffine(rp, r);
  EXPECT_POINT_EQ(sum, r);
  w.serial->AddMixed(pp, q, rp);
  w.serial->ToAffine(rp, r);
  EXPECT_POINT_EQ(sum, r);
  // The second operand is built straight from the affine q, not taken from the randomly scaled qp,
  // because this form of addition expects a normalized one.
  w.serial->AddNormalized(pp, Projective(q), rp);
  w.serial->ToAffine(rp, r);
  EXPECT_POINT_EQ(sum, r);
  w.serial->Double(pp, rp);
  w.serial->ToAffine(rp, r);
  EXPECT_POINT_EQ(twice, r);
  // Projective negation.
  Projective np = pp;
  w.serial->Negate(np);
  w.serial->ToAffine(np, r);
  EXPECT_POINT_EQ(w.Negated(p), r);
  // In place forms.
  Projective inPlace = pp;
  // The result overwrites the first operand here and in AddAffine below, but the second operand in
  // SubtractAffine.
  w.serial->Add(inPlace, qp, inPlace);
  w.serial->ToAffine(inPlace, r);
  EXPECT_POINT_EQ(sum, r);
  Affine a1(p);
  w.serial->AddAffine(a1, q, a1);
  EXPECT_POINT_EQ(sum, a1);
  Affine a2(q);
  w.serial->SubtractAffine(p, a2, a2);
  EXPECT_POINT_EQ(difference, a2);
}

TYPED_TEST_P(CurveOracleTest, CompressionRoundTripsAndMatchesSec1) {
  auto& w = this->w();
  using Affine = typename TestFixture::Affine;
  using Element = typename TestFixture::Element;
  for (uint32_t k : {1u, 2u, 12345u}) {
    const Affine p = this->Mul(w.Word(k), w.g);
    Element c{};
    const int32_t prefix = w.serial->Compress(p, c, 1);
    // OpenSSL's compressed form: the same prefix, x big-endian.
    OsslPoint op = w.ToOssl(p);
    // At degree 571 the compressed form takes 1 + 72 = 73 bytes, so 80 are enough.
    unsigned char oct[80];
    const size_t len =
        EC_POINT_point2oct(w.group.get(), op.get(), POINT_CONVERSION_COMPRESSED, oct, sizeof oct, w.ctx.get());
    // The length is 0 on failure and 1 for infinity. Neither leaves any bytes of x to read below.
    ASSERT_GT(len, 1u);
    EXPECT_EQ(prefix, oct[0]);
    Bn x(BN_bin2bn(oct + 1, static_cast<int>(len - 1), nullptr));
    Element ox{};
    BnToWords(x.get(), ox.w, TypeParam::W);
    EXPECT_TRUE(Element::Words::Equal(ox, c));

    Affine r;
    // A stale form is planted so that the later check for 4 shows that Decompress sets it.
    r.form = 2;
    EXPECT_EQ(kOk, w.serial->Decompress(c, r, prefix));
    EXPECT_POINT_EQ(p, r);
    EXPECT_EQ(4u, r.GetForm());
    // 5 - prefix swaps 2 and 3, which selects the other root y + x, the y of -P.
    EXPECT_EQ(kOk, w.serial->Decompress(c, r, 5 - prefix));
    EXPECT_POINT_EQ(w.Negated(p), r);

    // The unprefixed form of the curve's flavour, also decompressed in place.
    Element u{};
    EXPECT_EQ(0, w.serial->Compress(p, u, 0));
    Affine s;
    EXPECT_EQ(kOk, w.serial->Decompress(u, s, 0));
    EXPECT_POINT_EQ(p, s);
    Affine t;
    // The input is the x of the output point itself, so Decompress must have read it before
    // overwriting it.
    t.x = u;
    EXPECT_EQ(kOk, w.parallel->Decompress(t.x, t, 0));
    EXPECT_POINT_EQ(p, t);
    // The DSTU form is x with bit 0 replaced by the compression bit. That bit is copied from u, so
    // this checks only that the other bits are those of x; the round trips above check the bit
    // itself.
    if (TypeParam::kDstu) {
      Element expected(p.x);
      expected.w[0] = (expected.w[0] & ~1u) | (u.w[0] & 1u);
      EXPECT_TRUE(Element::Words::Equal(expected, u));
    }
  }
  // The element 0 stands for (0, sqrt(b)), of order two.
  Element zero{};
  Affine r;
  EXPECT_EQ(kOk, w.serial->Decompress(zero, r, 0));
  EXPECT_TRUE(Element::Words::IsZero(r.x));
  EXPECT_EQ(kOk, w.serial->CheckOnCurveAffine(r));
  EXPECT_TRUE(w.OsslOnCurve(r));
}

TYPED_TEST_P(CurveOracleTest, ScalarFromX) {
  auto& w = this->w();
  using Element = typename TestFixture::Element;
  const auto p = this->Mul(w.RandomScalar(), w.g);
  Element r{};
  w.serial->ScalarFromX(p, r);
  // The top word of an element is spare room and is left out of the number.
  Bn x = WordsToBn(p.x.w, TypeParam::W - 1);
  // The DSTU curves are expected to return x as it is, the others x mod n.
  if (!TypeParam::kDstu) BN_mod(x.get(), x.get(), w.order.get(), w.ctx.get());
  Element expected{};
  BnToWords(x.get(), expected.w, TypeParam::W);
  EXPECT_TRUE(Element::Words::Equal(expected, r));
}

// A new TYPED_TEST_P must be added to this list, since gtest reports a test that is defined but
// not registered. None can be defined after this line.
REGISTER_TYPED_TEST_SUITE_P(CurveOracleTest, BasePointHasTheGroupOrder, MultiplyAgreesWithOpenSSL, AdditionAndDoublingAgreeWithOpenSSL, CompressionRoundTripsAndMatchesSec1, ScalarFromX);

}  // namespace cryptolib::ec::test
