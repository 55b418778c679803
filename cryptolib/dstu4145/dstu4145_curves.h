// The built-in table of the ten DSTU 4145-2002 standard curves, in the order
// of their curve index (m = 163, 167, 173, 179, 191, 233, 257, 307, 367, 431).
// The entries for m = 257 and 431 carry stored fixed-base comb tables.
#pragma once

#include <cstdint>

#include "cryptolib/ec/curve_table_entry.h"

namespace cryptolib {

inline constexpr int kDstu4145CurveCount = 10;

extern const SECCommonSystemParams DSTU4145StandardCurves[kDstu4145CurveCount];

// The entry of the standard curve of degree m; null for any other m.
const SECCommonSystemParams* Dstu4145CurveOfDegree(uint32_t m);

}  // namespace cryptolib
