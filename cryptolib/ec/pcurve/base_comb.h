// P-256's generator table for the secret k*G, built into the library: signed
// 7-bit windows, row i holding j * 2^(7i) * G for j = 1..64 as affine points
// in the Montgomery form of the curve's field (x then y, four limbs each,
// least significant first). The build writes the table with the library's
// own point arithmetic (cryptolib/tools/gen_pcurve_comb_table.cpp), so no
// process computes it.
#pragma once

#include <cstdint>
#include <type_traits>

#include "cryptolib/ec/pcurve/comb_row_scan.h"
#include "cryptolib/ec/pcurve/curve_params.h"

namespace cryptolib::pcurve {

inline constexpr int kP256CombWindow = 7;
inline constexpr int kP256CombEntries = 1 << (kP256CombWindow - 1);
// Digits enough for scalars below 2^(7 * 37 - 1) = 2^258.
inline constexpr int kP256CombRows = 256 / kP256CombWindow + 1;

extern const uint64_t kP256BaseComb[kP256CombRows][kP256CombEntries][kCombEntryLimbs];

// True for the curves whose k*G reads the built-in table (P-256, on either
// field product).
template <class Params>
inline constexpr bool kHasBuiltInComb = std::is_base_of_v<P256Params, Params>;

}  // namespace cryptolib::pcurve
