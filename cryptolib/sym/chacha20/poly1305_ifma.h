// Poly1305 over sixteen blocks at once with AVX-512 IFMA (52-bit
// multiply-add): two accumulators of eight 64-bit lanes, block i of every
// sixteen in lane i of the first (i < 8) or lane i - 8 of the second, limbs
// in radix 2^44 (three a value). A product of two limbs comes as its low and
// high 52 bits, so a multiplication is 18 multiply-adds where radix 2^26
// takes 25 multiplies, and the carries run over three limbs instead of five;
// the two accumulators are independent chains, which hides the latency of
// one. Each step multiplies the lanes by r^16 and adds the next sixteen
// blocks; the last multiplies block i's lane by r^(16 - i) and sums the
// lanes, which gives what the one-block steps give. Every step is the same
// instructions whatever the key and data.
#pragma once

#include <cstdint>

#include "cryptolib/sym/chacha20/poly1305_accumulator.h"

namespace cryptolib {

// r^16 for the steps and r^16 ... r^1 for the lanes' last multiplications, in
// limbs of radix 2^44, with limbs 1 and 2 times 20 (a product at 2^132 folds
// as 20 times itself): computed from r once a key.
struct Poly1305Powers44 {
  uint64_t step[3], stepTimes20[3];
  uint64_t last[3][16], lastTimes20[3][16];  // [limb][lane]: r^(16 - lane); limb 0 of times 20 unused
};

// True when the processor has AVX-512 IFMA and the portable code is not
// forced. Read once per process.
bool Poly1305IfmaInUse();

// The powers of the r that mac.Start() took.
void Poly1305IfmaPowers(const Poly1305Accumulator& mac, Poly1305Powers44& powers);

// Absorbs the first 8 * (count / 8) whole blocks at data into mac, as many
// Absorb(block, 1) would; returns how many it took (0 for fewer than 16).
uint32_t Poly1305IfmaBlocks(Poly1305Accumulator& mac, const Poly1305Powers44& powers, const uint8_t* data,
                            uint32_t count);

}  // namespace cryptolib
