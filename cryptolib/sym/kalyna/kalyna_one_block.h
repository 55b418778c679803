// One Kalyna block of 128 or 256 bits without secret-dependent addresses or
// branches, for the calls that have a single block (the chaining modes, the
// MAC, the key schedule's lone rounds), where the row registers would run a
// whole batch for it.
//
// Each half of two columns sits in one 128-bit register, copied four times
// into two AVX2 registers; each copy runs one of the four S-boxes on all
// sixteen bytes (sixteen byte shuffles over 16-entry tables), and one more
// shuffle per copy and destination half keeps the bytes of that S-box's rows
// in their shifted places before the copies are summed. The column mixing is a chain of doublings on the
// 64-bit columns, their rows reached by rotations.
//
// Chosen at run time (AVX2, VY_PORTABLE_CRYPTO unset).
#pragma once

#include <cstdint>

namespace cryptolib {

// True when the one-block path can run here.
bool KalynaOneBlockAvailable();

// Encryption of one block of Nb columns (2 or 4) under rounds + 1 round
// keys in encryption form; out may equal in.
template <uint32_t Nb>
void KalynaEncryptOneBlock(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in);
// Decryption; keys 1..rounds-1 in the inverse-mixed form.
template <uint32_t Nb>
void KalynaDecryptOneBlock(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in);
// One forward round (substitution, row shift, column mixing) on a state of
// Nb columns, in place.
template <uint32_t Nb>
void KalynaRoundOneBlock(uint64_t* state);

}  // namespace cryptolib
