// The integer-ring classes of 15360 and 16384 bits against GMP.
#include <gtest/gtest.h>

#include "cryptolib/rings/checks/ring_class_checks.h"
#include "cryptolib/rings/ring_part_instances.h"
#include "tests/support/omp_team.h"

namespace cryptolib::test {
namespace {

// Variadic, so that an argument list with commas reaches RingClassOf whole; it needs a local named
// seed where it is used.
#define VY_CHECK_CLASS(...) CheckRingClass(RingClassOf<__VA_ARGS__>(), seed++);

TEST(AllRingClasses, Sizes15360And16384) {
  const TeamSizeGuard team(2);
  // Seeds count up from 400 in expansion order, so an added class shifts those after it.
  unsigned seed = 400;
  VY_RINGS_FEW_PAIRS(VY_CHECK_CLASS, 15360)
  VY_RINGS_PRE(VY_CHECK_CLASS, 15360)
  VY_RINGS_FEW_PAIRS(VY_CHECK_CLASS, 16384)
  VY_RINGS_PRE(VY_CHECK_CLASS, 16384)
}

}  // namespace
}  // namespace cryptolib::test
