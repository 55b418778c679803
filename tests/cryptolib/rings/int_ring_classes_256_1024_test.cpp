// The integer-ring classes of 256 to 1024 bits against GMP: all slots on a
// full-length and on a shorter modulus, and the Montgomery constants.
#include <gtest/gtest.h>

#include "cryptolib/rings/checks/ring_class_checks.h"
#include "cryptolib/rings/ring_part_instances.h"
#include "tests/support/omp_team.h"

namespace cryptolib::test {
namespace {

#define VY_CHECK_CLASS(...) CheckRingClass(RingClassOf<__VA_ARGS__>(), seed++);

TEST(AllRingClasses, Sizes256To1024) {
  const TeamSizeGuard team(2);
  unsigned seed = 100;
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 256)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 512)
  VY_RINGS_PRE(VY_CHECK_CLASS, 512)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 768)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 1024)
  VY_RINGS_PRE(VY_CHECK_CLASS, 1024)
}

}  // namespace
}  // namespace cryptolib::test
