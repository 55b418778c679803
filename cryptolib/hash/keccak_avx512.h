// Keccak-f[1600] with one lane in each of 25 AVX-512 vector registers (of
// the 32 that AVX-512 VL gives 128-bit code): theta's parities and chi take
// one three-input logic instruction (VPTERNLOGQ) each, rho one rotation
// (VPROLQ), pi no instruction at all. No lane leaves the registers between
// the first round and the last. Every step is the same instructions whatever
// the state.
#pragma once

#include <cstdint>

namespace cryptolib {

// True when the processor has AVX-512 F and VL and the portable code is not
// forced. Read once per process.
bool KeccakAvx512InUse();

// The permutation on the 25 lanes (lane x + 5y at index x + 5y); call only
// where KeccakAvx512InUse().
void KeccakF1600Avx512(uint64_t lanes[25]);

// For each of `blocks` blocks of 8 * rateLanes bytes at data: XORs the block
// into the first rateLanes lanes (little-endian words) and permutes. Takes
// the rates for which KeccakAvx512Absorbs() is true (9, 13, 17, 18 and 21
// lanes, those of SHA-3 and SHAKE) and ignores others.
bool KeccakAvx512Absorbs(uint32_t rateLanes);
void KeccakAbsorbAvx512(uint64_t lanes[25], const uint8_t* data, uint32_t blocks, uint32_t rateLanes);

}  // namespace cryptolib
