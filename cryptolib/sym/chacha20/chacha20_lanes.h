// ChaCha20 over several blocks at once in vector registers: each register
// holds one state word of 16 blocks (AVX-512), 8 (AVX2) or 4 (SSE2), the twenty rounds
// run on all of them together, and a transposition gives the blocks back.
// Chosen at run time; VY_PORTABLE_CRYPTO=1 (or another processor family)
// leaves every block to the one-block code.
#pragma once

#include <cstdint>

namespace cryptolib {

struct Poly1305Accumulator;

// out = in XOR the keystream of the first blocks of `blocks` 64-byte blocks:
// state is the 16-word input block of the first, its word 12 the counter,
// stepped modulo 2^32 from block to block. Takes groups of sixteen blocks
// with AVX-512 and what they leave but a last single block through
// ChaCha20XorShortRun, else groups of eight with AVX2 and of four with
// SSE2, and returns how many blocks it did; the rest, and everything when
// no vector path is in force, is the caller's.
// state is not changed; out may be in.
uint32_t ChaCha20XorLanes(const uint32_t state[16], const uint8_t* in, uint8_t* out, uint32_t blocks);

// ChaCha20 and Poly1305 in one pass (chacha20_lanes_avx2.h), where the
// eight AVX2 lanes are the widest in use and the processor has BMI2: the
// groups of eight of the first blocks, each hashing 512 bytes from macData
// on into mac (one-block steps) before it writes its output. Returns the
// blocks done, a multiple of 8 (0 where the pass does not run); state is not
// changed.
bool ChaCha20HashingLanesInUse();
uint32_t ChaCha20XorLanesHashing(const uint32_t state[16], const uint8_t* in, uint8_t* out, uint32_t blocks,
                                 Poly1305Accumulator& mac, const uint8_t* macData);

// The AVX-512 code for what a run leaves after its sixteen-block groups
// (rows of up to four blocks in one register, or a group storing only the
// blocks asked for): any number of blocks from state[12] on, none read or
// written past the last. Whether it runs here (with the sixteen lanes),
// and the blocks done: all of them, or 0 where it does not run.
bool ChaCha20ShortRunInUse();
uint32_t ChaCha20XorShortRun(const uint32_t state[16], const uint8_t* in, uint8_t* out, uint32_t blocks);

// One width alone, for tests that hold each against the one-block code:
// 16 (AVX-512), 8 (AVX2) or 4 (SSE2) lanes. Whether that width runs here
// (false for other widths), and its groups only: the blocks done, a
// multiple of lanes, 0 where it does not run.
bool ChaCha20LaneWidthInUse(uint32_t lanes);
uint32_t ChaCha20XorLanesOfWidth(uint32_t lanes, const uint32_t state[16], const uint8_t* in, uint8_t* out,
                                 uint32_t blocks);

}  // namespace cryptolib
