/*
 * Instantiates the prime-field makers of 255 to 384 bits, Barrett and folding, and returns them as
 * one list.
 */
#include "curve_field_maker_of.h"

namespace cryptolib::test {

std::vector<CurveFieldMaker> MediumCurveFields() {
  return {BarrettMaker<255>(), GMersenneMaker<255, 19>(), MersenneMaker<256>(), BarrettMaker<257>(),
          BarrettMaker<283>(), BarrettMaker<307>(),       BarrettMaker<320>(),  BarrettMaker<367>(),
          MersenneMaker<384>()};
}

}  // namespace cryptolib::test
