// ChaCha20 over sixteen blocks at once in AVX-512 registers: one register a
// state word, block i in lane i, rotations by vprold; the blocks come back
// out of that form by unpacks inside 128-bit quarters and 128-bit shuffles,
// the state words broadcast from memory rather than kept in registers. Runs
// shorter than sixteen blocks: up to four in rows of one register, more in
// one such group storing only the blocks asked for.
#pragma once

#include <cstdint>

namespace cryptolib {

// True when the processor has AVX-512 F and VL and the portable code is not
// forced. Read once per process.
bool ChaCha20Avx512InUse();

// out = in XOR the keystream of 16 * groups blocks, counters from state[12]
// on (modulo 2^32); returns 16 * groups. state is not changed; out may be in.
// Only where ChaCha20Avx512InUse().
uint32_t ChaCha20Avx512Groups(const uint32_t* state, const uint8_t* in, uint8_t* out, uint32_t groups);

// out = in XOR the keystream of `blocks` blocks from block counter
// `counter` (the other words from state), for runs shorter than a group:
// up to four blocks in rows of one register (one 128-bit quarter a block,
// the diagonal rounds by word rotations inside the quarters), more in
// sixteen-lane groups of which only the blocks in the run are stored. Reads
// and writes no byte past the last block; returns `blocks`. Only where
// ChaCha20Avx512InUse().
uint32_t ChaCha20Avx512ShortRun(const uint32_t* state, uint32_t counter, const uint8_t* in, uint8_t* out,
                                uint32_t blocks);

}  // namespace cryptolib
