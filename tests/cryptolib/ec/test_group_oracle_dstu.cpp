// The group classes over DSTU 4145 curves against OpenSSL.
#include "tests/cryptolib/ec/group_oracle_suite.h"

namespace cryptolib::ec::test {
namespace {

using DstuOracleCases = ::testing::Types<CurveCase<163, 0, 0>, CurveCase<257, 0, 0>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Dstu, GroupOracleTest, DstuOracleCases, CurveCaseNames);

}  // namespace
}  // namespace cryptolib::ec::test
