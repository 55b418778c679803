// Kalyna and Kupyna rounds without secret-dependent addresses or branches:
// AVX2 registers hold one row (byte r of every 64-bit column) of several
// states at once, so each register meets one S-box. An S-box is sixteen
// byte shuffles over 16-entry tables, chosen by saturating arithmetic on the
// high nibble; the column mixing is a chain of doublings in GF(2^8).
// A batch is 32 columns: 16 Kalyna-128 blocks, 8 of 256 bits, 4 of 512 bits,
// or 2 Kupyna-512 states; Kupyna-256's two states (16 columns) pair rows r
// and r + 4 in one register instead.
//
// Chosen at run time (AVX2, and VY_PORTABLE_CRYPTO unset); without it the
// callers use the table rounds.
#pragma once

#include <cstdint>

namespace cryptolib {

// True when the row-register path can run here.
bool KalynaLanesAvailable();

// Kalyna encryption of `count` blocks of Nb columns (Nb = 2, 4, 8) under the
// rounds + 1 round keys in encryption form; out may equal in.
template <uint32_t Nb>
void KalynaEncryptLanes(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in,
                        uint32_t count);
// Decryption; keys 1..rounds-1 in the inverse-mixed form of the table path.
template <uint32_t Nb>
void KalynaDecryptLanes(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in,
                        uint32_t count);
// One forward round (substitution, row shift, column mixing) on each of
// `count` states of Nb columns, in place.
template <uint32_t Nb>
void KalynaRoundLanes(uint64_t* states, uint32_t count);

// The two Kupyna permutations of one compression, each of `Rounds` rounds on
// a state of Columns (8 or 16) columns: xorState through the XOR-constant
// permutation, addState through the additive one, both in place.
template <uint32_t Columns, uint32_t Rounds>
void KupynaPermuteLanes(uint64_t* xorState, uint64_t* addState);

}  // namespace cryptolib
