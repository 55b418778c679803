// The parallel groups over a DSTU 4145 curve.
#include "tests/cryptolib/ec/parallel_groups_suite.h"

namespace cryptolib::ec::test {
namespace {

using DstuParallelCases = ::testing::Types<CurveCase<163, 0, 0>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Dstu, ParallelGroupTest, DstuParallelCases, CurveCaseNames);

}  // namespace
}  // namespace cryptolib::ec::test
