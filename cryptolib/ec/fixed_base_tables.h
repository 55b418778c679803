// The built-in fixed-base comb tables of the binary curves that carry one:
// DSTU 4145 m = 257 and m = 431, FIPS 186-3 B-283 and B-571. Each holds the
// entries 4 to 1023 of the comb of TAdditiveGroupPre (e = N/32 + 1) for the
// curve's standard base point: 1020 points, x then y, each ceil(N/8) bytes,
// least significant byte first. The build writes them with the group's own
// table computation from binary_curve_parameters.h
// (cryptolib/tools/gen_fixed_base_tables.cpp) into the library
// cryptolib_fixed_base_tables.
#pragma once

#include <cstdint>

namespace cryptolib {

constexpr uint32_t FixedBaseTableBytes(int n) { return 1020u * 2u * static_cast<uint32_t>((n + 7) / 8); }

extern const uint8_t kFixedBaseTableDstu257[FixedBaseTableBytes(257)];
extern const uint8_t kFixedBaseTableDstu431[FixedBaseTableBytes(431)];
extern const uint8_t kFixedBaseTableB283[FixedBaseTableBytes(283)];
extern const uint8_t kFixedBaseTableB571[FixedBaseTableBytes(571)];

}  // namespace cryptolib
