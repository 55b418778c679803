// The integer-ring classes of 4096 bits and more, against GMP.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/omp_team.h"
#include "cryptolib/rings/ring_class_checks.h"

namespace cryptolib::test {
namespace {

// The class arguments go straight in as template arguments here, and only the seed, taken from a
// local of the test body, is a call argument.
#define VY_CHECK_CLASS(...) CheckRingClass<__VA_ARGS__>(seed++);

class AllRingClasses : public ::testing::Test {
 protected:
  // Google Test builds a new fixture object for each test, so the guard is constructed before
  // either body starts and destroyed after it ends.
  const TeamSizeGuard team_{2};
};

TEST_F(AllRingClasses, Sizes4096To8192) {
  unsigned seed = 300;
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 4096)
  VY_RINGS_PRE(VY_CHECK_CLASS, 4096)
  VY_RINGS_FEW_PAIRS(VY_CHECK_CLASS, 7168)
  VY_RINGS_PRE(VY_CHECK_CLASS, 7168)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 7680)
  VY_RINGS_PRE(VY_CHECK_CLASS, 7680)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 8192)
  VY_RINGS_PRE(VY_CHECK_CLASS, 8192)
}

TEST_F(AllRingClasses, Sizes15360And16384) {
  unsigned seed = 400;
  VY_RINGS_FEW_PAIRS(VY_CHECK_CLASS, 15360)
  VY_RINGS_PRE(VY_CHECK_CLASS, 15360)
  VY_RINGS_FEW_PAIRS(VY_CHECK_CLASS, 16384)
  VY_RINGS_PRE(VY_CHECK_CLASS, 16384)
}

}  // namespace
}  // namespace cryptolib::test
