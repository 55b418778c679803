// The field each named prime curve computes in: the Montgomery field of its
// prime, or a field with the prime's own reduction where one is written.
#pragma once

#include "cryptolib/ec/pcurve/curve_params.h"
#include "cryptolib/ec/pcurve/mersenne521_field.h"
#include "cryptolib/ec/pcurve/mont_field.h"
#include "cryptolib/ec/pcurve/unsaturated521_field.h"

namespace cryptolib::pcurve {

template <class Params>
struct TCurveField {
  using Type = TMontField<Params>;
};

// P-521 on unsaturated limbs: its products carry nothing between columns.
template <>
struct TCurveField<P521Params> {
  using Type = Unsaturated521Field;
};

}  // namespace cryptolib::pcurve
