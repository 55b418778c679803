// A 256-entry S-box as sixteen tables of sixteen bytes for byte shuffles.
// Low table i is taken for the bytes whose high nibble is at most i, high
// table j for those whose high nibble is at least 8 + j; neighbouring rows
// of the S-box are XORed into each table so that the tables taken for a byte
// sum to the row of its high nibble. The index for low table i is the byte
// plus 0x70 - 16i with unsigned saturation, for high table j the byte with
// its top bit flipped plus -16j with signed saturation: bit 7 of the index
// (the shuffle's "give zero" bit) is clear exactly for the tables taken.
#pragma once

#include <cstdint>

namespace cryptolib {

// Entry lo (0..15) of low table i or high table i (0..7) of S-box s.
constexpr uint8_t ShuffleSBoxEntry(const uint8_t* s, bool high, int i, int lo) {
  if (high) return uint8_t(s[16 * (8 + i) + lo] ^ (i > 0 ? s[16 * (7 + i) + lo] : 0));
  return uint8_t(s[16 * i + lo] ^ (i < 7 ? s[16 * (i + 1) + lo] : 0));
}

}  // namespace cryptolib
