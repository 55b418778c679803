// Poly1305 over eight blocks at once in AVX-512 registers: one accumulator
// of eight 64-bit lanes, limbs in radix 2^26 (five a value), block i of
// every eight in lane i. Each step multiplies the lanes by r^8 and adds the
// next eight blocks; the last multiplies lane i by r^(8 - i) and sums the
// lanes, which gives what the one-block steps give. The multipliers are the
// AVX2 path's (poly1305_avx2.h), laid out in eight lanes at each call. Every
// step is the same instructions whatever the key and data.
#pragma once

#include <cstdint>

#include "cryptolib/sym/chacha20/poly1305_accumulator.h"
#include "cryptolib/sym/chacha20/poly1305_avx2.h"

namespace cryptolib {

// True when the processor has AVX-512 F and the AVX2 path is in use. Read
// once per process.
bool Poly1305Avx512InUse();

// Absorbs the first 8 * (count / 8) whole blocks at data into mac, as many
// Absorb(block, 1) would; returns how many it took (0 for fewer than 16).
// powers from Poly1305Avx2Powers for the key of mac.
uint32_t Poly1305Avx512Blocks(Poly1305Accumulator& mac, const Poly1305Powers& powers, const uint8_t* data,
                              uint32_t count);

}  // namespace cryptolib
