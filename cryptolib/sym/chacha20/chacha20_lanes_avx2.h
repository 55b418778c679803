// ChaCha20 on eight blocks at once in AVX2 registers (word i of the eight
// blocks in one register). The sixteen state words and a temporary do not
// fit the sixteen registers: two of the four words of row c (8 to 11) are
// kept in memory, the two a half-round does not use, so that each
// half-round moves two words out and two in, and nothing else spills. The
// rounds are in assembly, the state words broadcast once a call into a
// frame on the stack that is wiped before the call returns. The rounds
// leave the integer units idle: the form with Poly1305 runs its one-block
// steps there at the same time, for ChaCha20-Poly1305 in one pass.
//
// Callers check ChaCha20LaneWidthInUse(8) first (ChaCha20HashingLanesInUse
// for the form with Poly1305).
#pragma once

#include <cstdint>

namespace cryptolib {

struct Poly1305Accumulator;

// `groups` groups of eight blocks from block counter `counter` on: out = in
// XOR their keystream; state's counter word is not read. Returns the blocks
// done (8 groups). out may be in.
uint32_t ChaCha20Avx2Groups(const uint32_t state[16], uint32_t counter, const uint8_t* in, uint8_t* out,
                            uint32_t groups);

// The same, and Poly1305 over 512 * groups bytes at macData in the same
// pass: one-block steps (Poly1305Accumulator::Absorb) on the integer units
// while the vector units run the rounds, group g hashing the 512 bytes at
// macData + 512 g before it writes its output (so macData may be in, or out
// minus 512). Needs BMI2 (MULX) besides AVX2.
uint32_t ChaCha20Avx2GroupsHashing(const uint32_t state[16], uint32_t counter, const uint8_t* in, uint8_t* out,
                                   uint32_t groups, Poly1305Accumulator& mac, const uint8_t* macData);

}  // namespace cryptolib
