// Poly1305 over four blocks at once in AVX2 registers: one accumulator of
// four lanes, limbs in radix 2^26 (five a value), one block in each 64-bit
// lane. Each step multiplies the lanes by r^4 and adds the next four
// blocks; the last multiplies the lane of block i of four by r^(4 - i) and
// sums the lanes, which gives what the one-block steps give. Every step is
// the same instructions whatever the key and data.
#pragma once

#include <cstdint>

#include "cryptolib/sym/chacha20/poly1305_accumulator.h"

namespace cryptolib {

// r^8 for the steps and the lanes' last multipliers, with their limbs times
// 5, computed from r once a key. Rows of four lanes: r^8 in every lane
// (kStepR to kStepR + 4) and 5 r^8 for limbs 1-4 (kStepS to kStepS + 3); the
// last multipliers of the first accumulator, r^8, r^6, r^7, r^5 lane by lane
// (kLastR[0] + limb) and 5 times them (kLastS[0] + limb - 1); those of the
// second, r^4, r^2, r^3, r^1 (kLastR[1], kLastS[1]). The AVX2 steps take
// their r^4 from lane 0 of the second; the r^8 rows serve the AVX-512 steps.
struct Poly1305Powers {
  static constexpr int kStepR = 0, kStepS = 5, kLastR[2] = {9, 18}, kLastS[2] = {14, 23};
  uint64_t lanes[27][4];
};

// The four lanes' accumulator between calls of the AVX2 steps: limb i of
// lane j in l[i][j] (radix 2^26), the lanes not yet multiplied by their last
// multipliers, so that a message fed in several calls is summed up once.
struct Poly1305Lanes {
  uint64_t l[5][4];
};

// True when the processor has AVX2 and the portable code is not forced.
// Read once per process.
bool Poly1305Avx2InUse();

// The powers of the r that mac.Start() took: every row (the AVX-512 steps'
// too) by vector products.
void Poly1305Avx2Powers(const Poly1305Accumulator& mac, Poly1305Powers& powers);
// Only the rows the AVX2 steps read (the second set of last multipliers,
// r^4, r^2, r^3, r^1), by three one-block products: a quarter of the time.
void Poly1305Avx2LastPowers(const Poly1305Accumulator& mac, Poly1305Powers& powers);

// Absorbs the first 4 * (count / 4) whole blocks at data into lanes, as many
// Absorb(block, 1) would, and returns how many it took. With `started`
// false the lanes begin from mac's h and take nothing below 16 blocks
// (there the one-block steps are as fast); with it true they go on from
// where the last call left them, from 4 blocks on. The rest is the
// caller's, after Poly1305Avx2Fold.
uint32_t Poly1305Avx2Steps(Poly1305Lanes& lanes, bool started, const Poly1305Accumulator& mac,
                           const Poly1305Powers& powers, const uint8_t* data, uint32_t count);

// The lanes multiplied by their last multipliers and summed into mac's h.
void Poly1305Avx2Fold(Poly1305Accumulator& mac, const Poly1305Lanes& lanes, const Poly1305Powers& powers);

}  // namespace cryptolib
