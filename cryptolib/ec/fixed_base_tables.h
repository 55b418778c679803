// The built-in fixed-base comb tables of the curves that carry one: DSTU 4145
// m = 257 and m = 431, FIPS 186-3 B-283, B-571, P-256 and P-521, edwards25519
// and edwards448. Each holds the entries 4 to 1023 of the comb of
// TAdditiveGroupPre (e = N/32 + 1) for the curve's standard base point: 1020
// points, x then y, each ceil(N/8) bytes, least significant byte first. The
// build writes them with the group's own table computation from
// binary_curve_parameters.h, fips_prime_curve_values.h and
// rfc8032_curve_values.h (cryptolib/tools/gen_fixed_base_tables.cpp) into the
// library cryptolib_fixed_base_tables.
#pragma once

#include <cstdint>

namespace cryptolib {

constexpr uint32_t FixedBaseTableBytes(int n) { return 1020u * 2u * static_cast<uint32_t>((n + 7) / 8); }

extern const uint8_t kFixedBaseTableDstu257[FixedBaseTableBytes(257)];
extern const uint8_t kFixedBaseTableDstu431[FixedBaseTableBytes(431)];
extern const uint8_t kFixedBaseTableB283[FixedBaseTableBytes(283)];
extern const uint8_t kFixedBaseTableB571[FixedBaseTableBytes(571)];
extern const uint8_t kFixedBaseTableP256[FixedBaseTableBytes(256)];
extern const uint8_t kFixedBaseTableP521[FixedBaseTableBytes(521)];
extern const uint8_t kFixedBaseTableEd25519[FixedBaseTableBytes(255)];
extern const uint8_t kFixedBaseTableEd448[FixedBaseTableBytes(448)];

}  // namespace cryptolib
