// The constant table of the two RFC 8032 curves: index 0 edwards25519
// (a = -1, p = 2^255 - 19, cofactor 8), index 1 edwards448 (a = 1,
// p = 2^448 - 2^224 - 1, cofactor 4). The neutral element is (0, 1).
#pragma once

#include <cstdint>

namespace cryptolib {

inline constexpr int kRFC8032CurveCount = 2;

struct SEdCRFC8032CommonSystemParams {
  uint32_t bits;  // 255 or 448
  int32_t a;
  const uint8_t* d;
  uint32_t dLength;
  uint32_t reducerConstant;  // 19 or 0
  uint32_t cofactor;
  // Little-endian byte strings: the base point, its order L and p.
  const uint8_t* baseX;
  uint32_t baseXLength;
  const uint8_t* baseY;
  uint32_t baseYLength;
  const uint8_t* order;
  uint32_t orderLength;
  const uint8_t* prime;
  uint32_t primeLength;
  // The stored comb table of the base point (points 4 to 1023, x then y in
  // ceil(N/8) bytes each), or null.
  const uint8_t* fixedBaseTable;
};

extern const SEdCRFC8032CommonSystemParams RFC8032CommonSystemParamsTable[kRFC8032CurveCount];

}  // namespace cryptolib
