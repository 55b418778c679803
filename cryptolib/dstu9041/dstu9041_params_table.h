// The constant table of the twenty DSTU 9041 parameter sets, indexed by the
// set number: sets 0-4 have N = 256, 5-9 N = 384, 10-14 N = 512 and 15-19
// N = 768, each size in increasing order of c. In every set a = 2, the
// cofactor is 4, p = 2^N - c is prime with p = 5 (mod 8), n is prime and the
// curve has 4n points; its neutral element is (x, y) = (1, 0).
#pragma once

#include <cstdint>

namespace cryptolib {

inline constexpr int kDSTU9041SetCount = 20;

struct SEdCDSTU9041CommonSystemParams {
  uint32_t bits;  // N
  uint32_t a;
  uint32_t d;
  uint32_t c;  // p = 2^N - c
  uint8_t cofactor;
  // Little-endian byte strings of N/8 bytes: x (the coordinate the equation
  // does not multiply by a) and y of the base point, its order n and p.
  const uint8_t* baseX;
  uint32_t baseXLength;
  const uint8_t* baseY;
  uint32_t baseYLength;
  const uint8_t* order;
  uint32_t orderLength;
  const uint8_t* prime;
  uint32_t primeLength;
  // A stored table of base-point multiples for the precomputing group
  // (x then y per point, N/8 bytes each); null in every set.
  const uint8_t* precomputedTable;
};

extern const SEdCDSTU9041CommonSystemParams DSTU9041CommonSystemParamsTable[kDSTU9041SetCount];

// The stored comb table of a set, for the precomputing group.
inline const uint8_t* StoredCombTable(const SEdCDSTU9041CommonSystemParams& entry) {
  return entry.precomputedTable;
}

// The set number of the code's low byte (50 ... 54) at a field size, or -1.
constexpr int DSTU9041SetNumber(uint32_t bits, uint32_t lowByte) {
  const int row = bits == 256 ? 0 : bits == 384 ? 1 : bits == 512 ? 2 : bits == 768 ? 3 : -1;
  if (row < 0 || lowByte < 50 || lowByte > 54) return -1;
  return 5 * row + static_cast<int>(lowByte - 50);
}

}  // namespace cryptolib
