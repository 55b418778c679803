// The binary curves of degree 367 to 571 against OpenSSL.
#include "cryptolib/f2mcurves/curve_oracle_suite.h"

namespace cryptolib::ec::test {
namespace {

using Cases = ::testing::Types<CurveCase<367, 0, 0>, CurveCase<431, 0, 0>, CurveCase<409, 1, NID_sect409k1>, CurveCase<409, 1, NID_sect409r1>,
                               CurveCase<571, 1, NID_sect571k1>, CurveCase<571, 1, NID_sect571r1>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Curves, CurveOracleTest, Cases, CurveCaseNames);

}  // namespace
}  // namespace cryptolib::ec::test
