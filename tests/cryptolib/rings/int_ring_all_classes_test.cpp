// Every integer-ring class the library compiles, against GMP: all slots on a
// full-length and on a shorter modulus, and the Montgomery constants.
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/omp_team.h"
#include "cryptolib/rings/ring_class_checks.h"

namespace cryptolib::test {
namespace {

#define VY_CHECK_CLASS(...) CheckRingClass<__VA_ARGS__>(seed++);

class AllRingClasses : public ::testing::Test {
 protected:
  const TeamSizeGuard team_{2};
};

TEST_F(AllRingClasses, Sizes256To1024) {
  unsigned seed = 100;
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 256)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 512)
  VY_RINGS_PRE(VY_CHECK_CLASS, 512)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 768)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 1024)
  VY_RINGS_PRE(VY_CHECK_CLASS, 1024)
}

TEST_F(AllRingClasses, Sizes1536To3840) {
  unsigned seed = 200;
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 1536)
  VY_RINGS_PRE(VY_CHECK_CLASS, 1536)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 2048)
  VY_RINGS_PRE(VY_CHECK_CLASS, 2048)
  VY_RINGS_FEW_PAIRS(VY_CHECK_CLASS, 3072)
  VY_RINGS_PRE(VY_CHECK_CLASS, 3072)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 3584)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 3840)
}

}  // namespace
}  // namespace cryptolib::test
