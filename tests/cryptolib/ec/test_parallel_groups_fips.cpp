// The parallel groups over a FIPS 186-3 curve.
#include "tests/cryptolib/ec/parallel_groups_suite.h"

namespace cryptolib::ec::test {
namespace {

using FipsParallelCases = ::testing::Types<CurveCase<233, 1, NID_sect233k1>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Fips, ParallelGroupTest, FipsParallelCases, CurveCaseNames);

}  // namespace
}  // namespace cryptolib::ec::test
