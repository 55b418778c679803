// Binary curves against OpenSSL's EC_GROUP/EC_POINT: the FIPS 186-3 B- and
// K-curves by name, the ten DSTU 4145 curves built from their parameters, and
// curves over a field polynomial given at run time. The checks see each curve
// through CurveSlots; the cases come from curve_cases_*.cpp.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <map>

#include "cryptolib/f2mcurves/curve_slots.h"

namespace cryptolib::ec::test {

// The size groups, each listed in its own curve_cases_*.cpp.
std::vector<F2mCurveCase> F2mCurveCasesSmall();
std::vector<F2mCurveCase> F2mCurveCasesMedium();
std::vector<F2mCurveCase> F2mCurveCasesLarge();

std::vector<F2mCurveCase> F2mCurveCases() {
  std::vector<F2mCurveCase> out;
  for (auto group : {&F2mCurveCasesSmall, &F2mCurveCasesMedium, &F2mCurveCasesLarge}) {
    for (F2mCurveCase& c : group()) out.push_back(std::move(c));
  }
  return out;
}

std::string F2mCurveCaseName(const ::testing::TestParamInfo<F2mCurveCase>& info) { return info.param.name; }

namespace {

using R = CurveSlots::Reg;

class CurveOracleTest : public ::testing::TestWithParam<F2mCurveCase> {
 protected:
  // Each curve is built once and shared by the tests of its case.
  void SetUp() override {
    static std::map<std::string, CurveUnderTest> built;
    auto it = built.find(GetParam().name);
    if (it == built.end()) it = built.emplace(GetParam().name, GetParam().make()).first;
    curve_ = &it->second;
  }

  const BinaryCurveOracle& o() const { return *curve_->oracle; }
  CurveSlots& serial() const { return *curve_->serial; }
  CurveSlots& parallel() const { return *curve_->parallel; }
  CurvePoint Zero() const { return {Words(o().elementWords, 0), Words(o().elementWords, 0)}; }

  // k*P by our serial class, in register kS.
  CurvePoint Mul(const Words& k, const CurvePoint& p) const {
    serial().Set(R::kS, p);
    serial().Multiply(R::kS, k, R::kS);
    return serial().Get(R::kS);
  }

 private:
  CurveUnderTest* curve_ = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Curves, CurveOracleTest, ::testing::ValuesIn(F2mCurveCases()), F2mCurveCaseName);

TEST_P(CurveOracleTest, BasePointHasTheGroupOrder) {
  const CurvePoint& g = o().generator;
  auto& s = serial();
  ASSERT_TRUE(o().OnCurve(g));
  s.Set(R::kP, g);
  EXPECT_EQ(kOk, s.CheckOnCurveAffine(R::kP));
  s.Multiply(R::kP, o().orderWords, R::kR);
  EXPECT_TRUE(s.Get(R::kR).IsInfinity());
  parallel().Set(R::kP, g);
  parallel().Multiply(R::kP, o().orderWords, R::kR);
  EXPECT_TRUE(parallel().Get(R::kR).IsInfinity());
  // n - 1 gives -G, n + 1 gives G: through the ladder, not the affine path.
  s.Multiply(R::kP, o().OrderPlusWords(-1), R::kR);
  EXPECT_EQ(o().Negate(g), s.Get(R::kR));
  s.Multiply(R::kP, o().OrderPlusWords(1), R::kR);
  EXPECT_EQ(g, s.Get(R::kR));
  // One changed bit of y puts the point off the curve.
  CurvePoint bad = g;
  bad.y[0] ^= 4;
  s.Set(R::kQ, bad);
  EXPECT_EQ(kPointRejected, s.CheckOnCurveAffine(R::kQ));
  s.Set(R::kQ, Zero());
  EXPECT_EQ(kPointRejected, s.CheckOnCurveAffine(R::kQ));
}

TEST_P(CurveOracleTest, MultiplyAgreesWithOpenSSL) {
  auto& s = serial();
  auto& px = parallel();
  std::vector<Words> scalars = {o().WordScalar(2), o().WordScalar(3), o().OrderPlusWords(-2), o().RandomScalarWords(),
                                o().RandomScalarWords()};
  // Top bit at bit 0 and at bit 31 of a word.
  Words top(o().scalarWords, 0);
  top[2] = 1;
  top[0] = 0x1234;
  scalars.push_back(top);
  top[2] = 0x80000000u;
  scalars.push_back(top);
  const CurvePoint p = Mul(o().WordScalar(7), o().generator);  // a base other than G
  s.Set(R::kP, p);
  px.Set(R::kP, p);
  for (const Words& k : scalars) {
    const CurvePoint expected = o().Mul(k, p);
    s.Multiply(R::kP, k, R::kR);
    px.Multiply(R::kP, k, R::kR);
    EXPECT_EQ(expected, s.Get(R::kR));
    EXPECT_EQ(expected, px.Get(R::kR));
    EXPECT_EQ(kOk, s.CheckOnCurveAffine(R::kR));
  }
  // The affine double-and-add and the ladder agree.
  const Words k = o().RandomScalarWords();
  s.MultiplyAffine(R::kP, k, R::kQ);
  s.Multiply(R::kP, k, R::kR);
  EXPECT_EQ(s.Get(R::kQ), s.Get(R::kR));
  const CurvePoint kP = s.Get(R::kR);
  // Small multiples.
  for (uint32_t word : {0u, 1u, 2u, 3u, 5u, 0x80000000u, 0xFFFFFFFFu}) {
    s.SetForm(R::kR, 0);
    s.MultiplyWord(R::kP, word, R::kR);
    EXPECT_EQ(o().Mul(o().WordScalar(word), p), s.Get(R::kR)) << word;
  }
  // In place.
  s.Set(R::kQ, p);
  s.Multiply(R::kQ, k, R::kQ);
  EXPECT_EQ(kP, s.Get(R::kQ));
}

TEST_P(CurveOracleTest, AdditionAndDoublingAgreeWithOpenSSL) {
  auto& s = serial();
  const CurvePoint p = Mul(o().RandomScalarWords(), o().generator);
  const CurvePoint q = Mul(o().RandomScalarWords(), o().generator);
  const CurvePoint sum = o().Add(p, q), twice = o().Add(p, p), difference = o().Add(p, o().Negate(q));

  s.Set(R::kP, p);
  s.Set(R::kQ, q);
  s.AddAffine(R::kP, R::kQ, R::kR);
  EXPECT_EQ(sum, s.Get(R::kR));
  s.SubtractAffine(R::kP, R::kQ, R::kR);
  EXPECT_EQ(difference, s.Get(R::kR));
  s.DoubleAffine(R::kP, R::kR);
  EXPECT_EQ(twice, s.Get(R::kR));

  // Projective registers kP and kQ: p and q with Z != 1.
  s.ToProjectiveScaled(R::kP, R::kP);
  s.ToProjectiveScaled(R::kQ, R::kQ);
  EXPECT_EQ(kOk, s.CheckOnCurve(R::kP));
  s.Add(R::kP, R::kQ, R::kR);
  EXPECT_EQ(kOk, s.CheckOnCurve(R::kR));
  s.ToAffine(R::kR, R::kR);
  EXPECT_EQ(sum, s.Get(R::kR));
  s.AddMixed(R::kP, R::kQ, R::kR);
  s.ToAffine(R::kR, R::kR);
  EXPECT_EQ(sum, s.Get(R::kR));
  s.ToProjective(R::kQ, R::kS);
  s.AddNormalized(R::kP, R::kS, R::kR);
  s.ToAffine(R::kR, R::kR);
  EXPECT_EQ(sum, s.Get(R::kR));
  s.Double(R::kP, R::kR);
  s.ToAffine(R::kR, R::kR);
  EXPECT_EQ(twice, s.Get(R::kR));
  // Projective negation, on p scaled anew.
  s.ToProjectiveScaled(R::kP, R::kS);
  s.Negate(R::kS);
  s.ToAffine(R::kS, R::kR);
  EXPECT_EQ(o().Negate(p), s.Get(R::kR));
  // In place forms.
  s.ToProjectiveScaled(R::kP, R::kS);
  s.Add(R::kS, R::kQ, R::kS);
  s.ToAffine(R::kS, R::kR);
  EXPECT_EQ(sum, s.Get(R::kR));
  s.Set(R::kS, p);
  s.AddAffine(R::kS, R::kQ, R::kS);
  EXPECT_EQ(sum, s.Get(R::kS));
  s.Set(R::kS, q);
  s.SubtractAffine(R::kP, R::kS, R::kS);
  EXPECT_EQ(difference, s.Get(R::kS));
}

TEST_P(CurveOracleTest, CompressionRoundTripsAndMatchesSec1) {
  auto& s = serial();
  auto& px = parallel();
  const int w = o().elementWords;
  for (uint32_t k : {1u, 2u, 12345u}) {
    const CurvePoint p = Mul(o().WordScalar(k), o().generator);
    s.Set(R::kP, p);
    Words c;
    const int32_t prefix = s.Compress(R::kP, c, 1);
    // OpenSSL's compressed form: the same prefix, x big-endian.
    OsslPoint op = o().OsslPointOf(p);
    unsigned char oct[80];
    const size_t len = EC_POINT_point2oct(o().group.get(), op.get(), POINT_CONVERSION_COMPRESSED, oct, sizeof oct,
                                          o().ctx.get());
    ASSERT_GT(len, 1u);
    EXPECT_EQ(prefix, oct[0]);
    Bn x(BN_bin2bn(oct + 1, static_cast<int>(len - 1), nullptr));
    Words ox(w, 0);
    BnToWords(x.get(), ox.data(), w);
    EXPECT_EQ(ox, c);

    s.SetForm(R::kR, 2);
    EXPECT_EQ(kOk, s.Decompress(c, R::kR, prefix));
    EXPECT_EQ(p, s.Get(R::kR));
    EXPECT_EQ(4u, s.GetForm(R::kR));
    EXPECT_EQ(kOk, s.Decompress(c, R::kR, 5 - prefix));
    EXPECT_EQ(o().Negate(p), s.Get(R::kR));

    // The unprefixed form of the curve's flavour, also decompressed in place.
    Words u;
    EXPECT_EQ(0, s.Compress(R::kP, u, 0));
    EXPECT_EQ(kOk, s.Decompress(u, R::kS, 0));
    EXPECT_EQ(p, s.Get(R::kS));
    px.Set(R::kS, {u, Words(w, 0)});
    EXPECT_EQ(kOk, px.DecompressOwnX(R::kS, 0));
    EXPECT_EQ(p, px.Get(R::kS));
    if (GetParam().dstu) {
      Words expected = p.x;
      expected[0] = (expected[0] & ~1u) | (u[0] & 1u);
      EXPECT_EQ(expected, u);
    }
  }
  // The element 0 stands for (0, sqrt(b)), of order two.
  EXPECT_EQ(kOk, s.Decompress(Words(w, 0), R::kR, 0));
  const CurvePoint two = s.Get(R::kR);
  EXPECT_EQ(Words(w, 0), two.x);
  EXPECT_EQ(kOk, s.CheckOnCurveAffine(R::kR));
  EXPECT_TRUE(o().OnCurve(two));
}

TEST_P(CurveOracleTest, ScalarFromX) {
  const CurvePoint p = Mul(o().RandomScalarWords(), o().generator);
  serial().Set(R::kP, p);
  const Words r = serial().ScalarFromX(R::kP);
  Bn x = WordsToBn(p.x.data(), static_cast<int>(p.x.size()));
  if (!GetParam().dstu) BN_mod(x.get(), x.get(), o().order.get(), o().ctx.get());
  Words expected(o().elementWords, 0);
  BnToWords(x.get(), expected.data(), o().elementWords);
  EXPECT_EQ(expected, r);
}

}  // namespace
}  // namespace cryptolib::ec::test
