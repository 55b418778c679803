// Reduction of a 114-byte SHAKE256 value modulo the order L = 2^446 - c of
// edwards448's base point, c below 2^224: the bits from 2^446 up fold back
// as c times themselves, three times (912 bits to 690, 469, then below
// 2L), and one masked subtraction of L ends it. The same steps for every
// value (the hashes of secrets in signing).
#pragma once

#include <cstdint>

namespace cryptolib::ed448_order {

constexpr uint32_t kWideBytes = 114;

// True when the 32-bit little-endian words (count of them, the rest zero)
// are L.
bool IsOrder(const uint32_t* words, int count);

// out = the little-endian number of 114 bytes modulo L, in 14 words.
void ReduceWide(const uint8_t bytes[kWideBytes], uint32_t out[14]);

}  // namespace cryptolib::ed448_order
