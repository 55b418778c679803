// The built-in curve tables of the international curves: FIPS 186-3 prime
// and binary curves, SEC 2 Koblitz curves, RFC 5639 r1 and t1 curves. Every
// number is a little-endian byte string; an entry's fixedBaseTable is its
// stored comb table (fixed_base_tables.h) or null.
#pragma once

#include <cstdint>

#include "cryptolib/ec/curve_table_entry.h"

namespace cryptolib {

// A Brainpool r1 curve: y^2 = x^3 + a x + b with a an element.
struct SECBrCommonSystemParams {
  uint32_t m;  // size in bits
  SECByteString a;
  SECByteString b;
  uint32_t h;
  SECByteString px;
  SECByteString py;
  SECByteString n;
  SECByteString p;
  const uint8_t* fixedBaseTable;
};

// A SEC 2 Koblitz curve: y^2 = x^3 + b with a small b.
struct SKCCommonSystemParams {
  uint32_t m;  // size in bits: 225 for secp224k1, whose order has 225 bits
  uint32_t b;
  uint32_t h;
  SECByteString px;
  SECByteString py;
  SECByteString n;
  SECByteString p;
  const uint8_t* fixedBaseTable;
};

inline constexpr int kFIPS1863CurveCount = 5;
inline constexpr int kSEC2CurveCount = 3;
inline constexpr int kRFC5639CurveCount = 7;

// By index: P-192, P-224, P-256, P-384, P-521 (f holds p; a is -3).
extern const SECCommonSystemParams FIPS1863FpCurveTable[kFIPS1863CurveCount];
// By index: B-163, B-233, B-283, B-409, B-571 (f is the field polynomial).
extern const SECCommonSystemParams FIPS1863F2mCurveTable[kFIPS1863CurveCount];
// By index: secp192k1, secp224k1, secp256k1.
extern const SKCCommonSystemParams SEC2KCurveTable[kSEC2CurveCount];
// By index: 160, 192, 224, 256, 320, 384, 512 bits.
extern const SECBrCommonSystemParams RFC5639R1CurveTable[kRFC5639CurveCount];
extern const SECCommonSystemParams RFC5639T1CurveTable[kRFC5639CurveCount];

}  // namespace cryptolib
