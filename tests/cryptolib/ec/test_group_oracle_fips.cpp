// The group classes over FIPS 186-3 curves against OpenSSL.
#include "tests/cryptolib/ec/group_oracle_suite.h"

namespace cryptolib::ec::test {
namespace {

using FipsOracleCases = ::testing::Types<CurveCase<233, 1, NID_sect233k1>, CurveCase<283, 1, NID_sect283r1>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Fips, GroupOracleTest, FipsOracleCases, CurveCaseNames);

}  // namespace
}  // namespace cryptolib::ec::test
