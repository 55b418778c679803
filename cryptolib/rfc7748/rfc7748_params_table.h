// The constant table of the two RFC 7748 curves v^2 = u^3 + A u^2 + u:
// index 0 curve25519 (p = 2^255 - 19, cofactor 8), index 1 curve448
// (p = 2^448 - 2^224 - 1, cofactor 4).
#pragma once

#include <cstdint>

namespace cryptolib {

inline constexpr int kRFC7748CurveCount = 2;

struct SMCRFC7748CommonSystemParams {
  uint32_t bits;  // 255 or 448
  uint32_t a;
  uint32_t cofactor;
  // Little-endian byte strings: the base point (u, v), its order n and p.
  const uint8_t* baseU;
  uint32_t baseULength;
  const uint8_t* baseV;
  uint32_t baseVLength;
  const uint8_t* order;
  uint32_t orderLength;
  const uint8_t* prime;
  uint32_t primeLength;
  // A stored comb table of the base point, or null: the first group of a
  // curve computes the table and every later one shares it.
  const uint8_t* fixedBaseTable;
};

extern const SMCRFC7748CommonSystemParams RFC7748CommonSystemParamsTable[kRFC7748CurveCount];

}  // namespace cryptolib
