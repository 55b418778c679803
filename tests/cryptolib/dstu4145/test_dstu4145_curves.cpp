// The ten standard curves: every table entry passes the checks explicit
// values get, builds a parameter object in every group variant, and keeps
// the values of the published curve file.
#include <gtest/gtest.h>

#include "tests/cryptolib/dstu4145/dstu4145_test_util.h"

namespace cryptolib::test {
namespace {

// Builds each curve of the size list in three precompute and mode combinations and compares the
// results with published values. CheckCurve reads the block for its degree, matches it against the
// library's table entry, then creates a parameter object per combination and checks its base
// point, A and cofactor.
template <int m>
void CheckCurve() {
  SCOPED_TRACE(m);
  const auto blocks = vytest::VectorFile("dstu4145-curves.txt").Blocks();
  const auto& block = blocks.at("DSTU4145_CURVE_" + std::to_string(m));
  const TDSTU4145Domain<m> published = DomainOfBlock<m>(block), table = StandardDomain<m>();
  EXPECT_TRUE(IsTableDomain<m>(published, *Dstu4145CurveOfDegree(m)));
  EXPECT_EQ(std::stoul(block.at("h")), table.h);
  EXPECT_EQ(kOk, CheckDstu4145Domain<m>(table));
  for (const auto& [precompute, mode] : {std::pair{0, 0}, {0, 1}, {1, 0}}) {
    std::shared_ptr<TDSTU4145SystemParamsBase<m>> params;
    ASSERT_EQ(kOk, CreateStandardDstu4145Params<m>(precompute, mode, params));
    EXPECT_EQ(static_cast<uint32_t>(m), params->GetBits());
    EXPECT_EQ(precompute, params->GetPrecomputation());
    EXPECT_EQ(mode, params->GetMode());
    EXPECT_EQ(0, params->GetPolynomialKind());
    const auto& p = *params->GetBasePoint();
    EXPECT_EQ(4u, p.GetForm());
    EXPECT_EQ(kOk, params->GetCurve()->CheckOnCurveAffine(p));
    EXPECT_TRUE(params->GetGroup()->HasOrder(p));
    // For odd m the trace of A is A itself, and trace 0 makes the curve order divisible by 4, so A
    // = 0 goes with cofactor 4 and A = 1 with cofactor 2.
    EXPECT_EQ(m == 173 || m == 257 ? 0 : 1, params->GetA());
    EXPECT_EQ(m == 173 || m == 257 ? 4u : 2u, params->GetCofactor());
  }
  std::shared_ptr<TDSTU4145SystemParamsBase<m>> refused;
  EXPECT_EQ(kParamOutOfRange, CreateStandardDstu4145Params<m>(2, 0, refused));
  EXPECT_EQ(kParamOutOfRange, CreateStandardDstu4145Params<m>(0, 2, refused));
  // One check covers both refusals, since neither call may store an object.
  EXPECT_EQ(nullptr, refused);
}

TEST(Dstu4145CurvesTest, StandardCurvesBuildAndPassTheChecks) {
#define VY_CHECK_CURVE(M) CheckCurve<M>();
  VY_DSTU4145_SIZES(VY_CHECK_CURVE)
#undef VY_CHECK_CURVE
}

}  // namespace
}  // namespace cryptolib::test
