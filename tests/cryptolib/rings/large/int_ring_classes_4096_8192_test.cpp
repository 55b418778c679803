// The integer-ring classes of 4096 to 8192 bits against GMP.
#include <gtest/gtest.h>

#include "cryptolib/rings/checks/ring_class_checks.h"
#include "cryptolib/rings/ring_part_instances.h"
#include "tests/support/omp_team.h"

namespace cryptolib::test {
namespace {

// Each expansion passes the current seed and then raises it, so no two classes in the body below
// share a seed.
#define VY_CHECK_CLASS(...) CheckRingClass(RingClassOf<__VA_ARGS__>(), seed++);

TEST(AllRingClasses, Sizes4096To8192) {
  // Needs its name: an unnamed temporary would be destroyed at once, before the first class is
  // checked.
  const TeamSizeGuard team(2);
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

}  // namespace
}  // namespace cryptolib::test
