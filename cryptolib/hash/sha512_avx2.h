// SHA-384/512 compression with the message schedule in AVX2 registers, two
// blocks at once (one in each 128-bit half, two words of a block a step),
// and the rounds on the scalar units compiled for BMI2 (RORX rotates
// without a copy, ANDN). Each pair's schedule runs among the rounds of its
// own first block, on the vector units while the rounds hold the scalar
// ones.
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

// The same compression compiled for AVX-512VL (the schedule in the upper
// vector registers, rotations in one instruction); callers check
// Sha512Avx512VlInUse() first, true when Sha512Avx2InUse() is and the
// processor has AVX-512 F and VL.
bool Sha512Avx512VlInUse();
void Sha512CompressAvx512Vl(uint64_t state[8], const uint8_t* data, size_t blocks);

}  // namespace cryptolib
