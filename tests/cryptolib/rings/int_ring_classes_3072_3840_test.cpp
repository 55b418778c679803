// The integer-ring classes of 3072 to 3840 bits against GMP: all slots on a
// full-length and on a shorter modulus, and the Montgomery constants.
#include <gtest/gtest.h>

#include "cryptolib/rings/checks/ring_class_checks.h"
#include "cryptolib/rings/ring_part_instances.h"
#include "tests/support/omp_team.h"

namespace cryptolib::test {
namespace {

#define VY_CHECK_CLASS(...) CheckRingClass(RingClassOf<__VA_ARGS__>(), seed++);

TEST(AllRingClasses, Sizes3072To3840) {
  const TeamSizeGuard team(2);
  unsigned seed = 250;
  VY_RINGS_FEW_PAIRS(VY_CHECK_CLASS, 3072)
  VY_RINGS_PRE(VY_CHECK_CLASS, 3072)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 3584)
  VY_RINGS_ALL_PAIRS(VY_CHECK_CLASS, 3840)
}

}  // namespace
}  // namespace cryptolib::test
