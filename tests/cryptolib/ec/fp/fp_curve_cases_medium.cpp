// The prime curves of 256 and 320 bits behind the curve checks' adapter.
#include "fp_curve_slots.h"

namespace cryptolib::ec::test {

// Pairs each curve with the class family that serves it; nothing is built until a case's make
// runs.
std::vector<FpCurveCase> FpCurveCasesMedium() {
  using F = FpFamily;
  // brainpoolP256t1 and secp256k1 each appear under two families, so different classes must match
  // the same oracle curve.
  return {FpCurveCaseOf<256, F::kSmallA>(NID_X9_62_prime256v1),
          FpCurveCaseOf<256, F::kSmallA>(NID_brainpoolP256t1),
          FpCurveCaseOf<256, F::kElementA>(NID_brainpoolP256t1),
          FpCurveCaseOf<256, F::kElementA>(NID_brainpoolP256r1),
          FpCurveCaseOf<256, F::kZeroA>(NID_secp256k1),
          FpCurveCaseOf<256, F::kSmallAZero>(NID_secp256k1),
          FpCurveCaseOf<320, F::kSmallA>(NID_brainpoolP320t1),
          FpCurveCaseOf<320, F::kElementA>(NID_brainpoolP320r1)};
}

}  // namespace cryptolib::ec::test
