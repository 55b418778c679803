/*
 * Instantiates the prime-field makers of 409 to 571 bits and returns them as one list.
 */
#include "curve_field_maker_of.h"

namespace cryptolib::test {

std::vector<CurveFieldMaker> LargeCurveFields() {
  return {BarrettMaker<409>(), BarrettMaker<431>(),  BarrettMaker<448>(), GMersenneMaker<448, 0>(),
          BarrettMaker<521>(), MersenneMaker<521>(), BarrettMaker<571>()};
}

}  // namespace cryptolib::test
