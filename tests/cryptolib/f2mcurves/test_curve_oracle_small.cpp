// The binary curves of degree 163 to 191 against OpenSSL.
#include "cryptolib/f2mcurves/curve_oracle_suite.h"

namespace cryptolib::ec::test {
namespace {

using Cases = ::testing::Types<CurveCase<163, 0, 0>, CurveCase<167, 0, 0>, CurveCase<173, 0, 0>, CurveCase<179, 0, 0>, CurveCase<191, 0, 0>,
                               CurveCase<163, 1, NID_sect163k1>, CurveCase<163, 1, NID_sect163r2>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Curves, CurveOracleTest, Cases, CurveCaseNames);

}  // namespace
}  // namespace cryptolib::ec::test
