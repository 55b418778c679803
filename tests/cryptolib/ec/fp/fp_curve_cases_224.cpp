// The prime curves of 224 bits (secp224k1 also at 225) behind the curve
// checks' adapter.
#include "fp_curve_slots.h"

namespace cryptolib::ec::test {

std::vector<FpCurveCase> FpCurveCases224() {
  using F = FpFamily;
  return {FpCurveCaseOf<224, F::kSmallA>(NID_secp224r1),
          FpCurveCaseOf<224, F::kSmallA>(NID_brainpoolP224t1),
          FpCurveCaseOf<224, F::kElementA>(NID_brainpoolP224r1),
          FpCurveCaseOf<224, F::kZeroA>(NID_secp224k1),
          FpCurveCaseOf<225, F::kZeroA>(NID_secp224k1)};
}

}  // namespace cryptolib::ec::test
