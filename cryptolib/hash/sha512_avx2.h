// SHA-384/512 compression with the message schedule in AVX2 registers, two
// blocks at once (one in each 128-bit half, two words of a block a step),
// and the rounds on the scalar units with BMI2 (RORX rotates without a copy,
// ANDN). The AVX2 form is one assembly function (sha512_avx2_blocks.cpp,
// written by tools/sha512_avx2_asm.py): each block carries half of a pair's
// schedule, so that the instructions beside the rounds are few everywhere.
// The AVX-512VL form runs each pair's schedule among the rounds of its own
// first block.
//
// The state is the hash value as the portable cores keep it (h0 first); the
// data are whole 128-byte blocks at any alignment. Callers check
// Sha512Avx2InUse() first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptolib {

// True when the processor has AVX2, BMI1 and BMI2 and the portable code is
// not forced. Read once per process.
bool Sha512Avx2InUse();

void Sha512CompressAvx2(uint64_t state[8], const uint8_t* data, size_t blocks);

#if defined(__x86_64__)
// The assembly function behind it: blocks >= 1; wk holds two pairs' W + K
// (2,560 bytes, 32-byte aligned), which it clears itself after one block or
// an even count; kPairs is Sha512ConstantPairs().
extern "C" void vy_sha512_avx2_blocks(uint64_t state[8], const uint8_t* data, size_t blocks, uint64_t* wk,
                                      const uint64_t* kPairs);
// K[2j], K[2j + 1] twice in slot j (160 words): one addition adds them to
// both blocks' words of a schedule register.
const uint64_t* Sha512ConstantPairs();
#endif

// The compression compiled for AVX-512VL (the schedule in the upper vector
// registers, rotations in one instruction); callers check
// Sha512Avx512VlInUse() first, true when Sha512Avx2InUse() is and the
// processor has AVX-512 F and VL.
bool Sha512Avx512VlInUse();
void Sha512CompressAvx512Vl(uint64_t state[8], const uint8_t* data, size_t blocks);

}  // namespace cryptolib
