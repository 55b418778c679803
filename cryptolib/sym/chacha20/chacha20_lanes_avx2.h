// ChaCha20 on eight blocks at once in AVX2 registers (word i of the eight
// blocks in one register). The sixteen state words and a temporary do not
// fit the sixteen registers: two of the four words of row c (8 to 11) are
// kept in memory, the two a half-round does not use, so that each
// half-round moves two words out and two in, and nothing else spills. The
// rounds are in assembly, the state words broadcast once a call into a
// frame on the stack that is wiped before the call returns.
//
// Callers check ChaCha20LaneWidthInUse(8) first.
#pragma once

#include <cstdint>

namespace cryptolib {

// `groups` groups of eight blocks from block counter `counter` on: out = in
// XOR their keystream; state's counter word is not read. Returns the blocks
// done (8 groups). out may be in.
uint32_t ChaCha20Avx2Groups(const uint32_t state[16], uint32_t counter, const uint8_t* in, uint8_t* out,
                            uint32_t groups);

}  // namespace cryptolib
