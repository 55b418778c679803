// The first rows of Kalyna's circulant MDS matrix and of its inverse as
// 64-bit words (byte d the element in column d), for the column mixing
// evaluated bit plane by bit plane (Horner) from the highest plane in use.
#pragma once

#include <cstdint>

namespace cryptolib {

constexpr uint64_t kKalynaMdsRow = 0x0407060801050101ull;         // 01 01 05 01 08 06 07 04
constexpr uint64_t kKalynaInverseMdsRow = 0xCAD7492FA87695ADull;  // AD 95 76 A8 2F 49 D7 CA

// The highest bit set in any element of row M.
template <uint64_t M>
constexpr int kMdsTopPlane = [] {
  int top = 7;
  while (top > 0 && ((M >> top) & 0x0101010101010101ull) == 0) --top;
  return top;
}();

}  // namespace cryptolib
