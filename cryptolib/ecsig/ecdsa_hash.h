// The number e an ECDSA signature binds: the leftmost min(nbits, hashBits)
// bits of the hash value H (hash[0] its least significant byte), as FIPS
// 186-3 and ANSI X9.62 take it. Only the most significant maxBytes bytes of
// a longer hash value are read; they hold every bit that can survive.
#pragma once

#include <cstdint>

namespace cryptolib {

// Writes e into outLength little-endian bytes (outLength * 8 >= nbits),
// zero above bit nbits - 1. hash may be null only when hashLength is 0.
void EcdsaHashToE(const uint8_t* hash, uint32_t hashLength, uint32_t maxBytes, uint32_t nbits, uint8_t* out,
                  uint32_t outLength);

}  // namespace cryptolib
