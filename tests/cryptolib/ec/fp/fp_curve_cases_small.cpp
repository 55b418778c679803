// The prime curves of 160 and 192 bits behind the curve checks' adapter.
#include "fp_curve_slots.h"

namespace cryptolib::ec::test {

// Pairs the smallest curves with their class families, as descriptions whose make builds the
// oracle and classes later.
std::vector<FpCurveCase> FpCurveCasesSmall() {
  using F = FpFamily;
  // secp192k1 runs in the a = 0 class and in the small-a class given 0; the suffix _as_small_a
  // keeps the names distinct.
  return {FpCurveCaseOf<160, F::kSmallA>(NID_brainpoolP160t1),
          FpCurveCaseOf<160, F::kElementA>(NID_brainpoolP160t1),
          FpCurveCaseOf<160, F::kElementA>(NID_brainpoolP160r1),
          FpCurveCaseOf<192, F::kSmallA>(NID_X9_62_prime192v1),
          FpCurveCaseOf<192, F::kSmallA>(NID_brainpoolP192t1),
          FpCurveCaseOf<192, F::kElementA>(NID_brainpoolP192r1),
          FpCurveCaseOf<192, F::kZeroA>(NID_secp192k1),
          FpCurveCaseOf<192, F::kSmallAZero>(NID_secp192k1)};
}

}  // namespace cryptolib::ec::test
