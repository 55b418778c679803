// The binary curves of degree 367 to 571 behind the curve checks' adapter.
#include "cryptolib/f2mcurves/curve_slots.h"

namespace cryptolib::ec::test {

std::vector<F2mCurveCase> F2mCurveCasesLarge() {
  return {CurveCaseOf<367, 0, 0>(),
          CurveCaseOf<431, 0, 0>(),
          CurveCaseOf<409, 1, NID_sect409k1>(),
          CurveCaseOf<409, 1, NID_sect409r1>(),
          CurveCaseOf<571, 1, NID_sect571k1>(),
          CurveCaseOf<571, 1, NID_sect571r1>()};
}

}  // namespace cryptolib::ec::test
