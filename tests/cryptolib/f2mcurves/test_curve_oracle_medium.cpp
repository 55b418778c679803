// The binary curves of degree 233 to 307 against OpenSSL.
#include "cryptolib/f2mcurves/curve_oracle_suite.h"

namespace cryptolib::ec::test {
namespace {

using Cases = ::testing::Types<CurveCase<233, 0, 0>, CurveCase<257, 0, 0>, CurveCase<307, 0, 0>, CurveCase<233, 1, NID_sect233k1>,
                               CurveCase<233, 1, NID_sect233r1>, CurveCase<283, 1, NID_sect283k1>, CurveCase<283, 1, NID_sect283r1>,
                               CurveCase<257, 255, 0>, CurveCase<283, 255, NID_sect283r1>>;
// The degree alone does not identify a case here: 233 and 283 occur three times each and 257
// twice, so the names have to draw on the other template arguments as well.
INSTANTIATE_TYPED_TEST_SUITE_P(Curves, CurveOracleTest, Cases, CurveCaseNames);

}  // namespace
}  // namespace cryptolib::ec::test
