// The binary curves of degree 233 to 307 behind the curve checks' adapter,
// two of them over a field polynomial given at run time.
#include "cryptolib/f2mcurves/curve_slots.h"

namespace cryptolib::ec::test {

std::vector<F2mCurveCase> F2mCurveCasesMedium() {
  return {CurveCaseOf<233, 0, 0>(),
          CurveCaseOf<257, 0, 0>(),
          CurveCaseOf<307, 0, 0>(),
          CurveCaseOf<233, 1, NID_sect233k1>(),
          CurveCaseOf<233, 1, NID_sect233r1>(),
          CurveCaseOf<283, 1, NID_sect283k1>(),
          CurveCaseOf<283, 1, NID_sect283r1>(),
          CurveCaseOf<257, 255, 0>(),
          CurveCaseOf<283, 255, NID_sect283r1>()};
}

}  // namespace cryptolib::ec::test
