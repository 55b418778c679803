// The binary curves of degree 163 to 191 behind the curve checks' adapter.
#include "cryptolib/f2mcurves/curve_slots.h"

namespace cryptolib::ec::test {

std::vector<F2mCurveCase> F2mCurveCasesSmall() {
  return {CurveCaseOf<163, 0, 0>(),
          CurveCaseOf<167, 0, 0>(),
          CurveCaseOf<173, 0, 0>(),
          CurveCaseOf<179, 0, 0>(),
          CurveCaseOf<191, 0, 0>(),
          CurveCaseOf<163, 1, NID_sect163k1>(),
          CurveCaseOf<163, 1, NID_sect163r2>()};
}

}  // namespace cryptolib::ec::test
