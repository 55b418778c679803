/*
 * Instantiates the prime-field makers of 160 to 233 bits and returns them as one list, with
 * Mersenne variants at 192 and 224.
 */
#include "curve_field_maker_of.h"

namespace cryptolib::test {

std::vector<CurveFieldMaker> SmallCurveFields() {
  return {BarrettMaker<160>(), BarrettMaker<163>(), BarrettMaker<167>(), BarrettMaker<173>(),
          BarrettMaker<179>(), BarrettMaker<191>(), BarrettMaker<192>(), MersenneMaker<192>(),
          BarrettMaker<224>(), MersenneMaker<224>(), BarrettMaker<225>(), BarrettMaker<233>()};
}

}  // namespace cryptolib::test
