// One Kalyna block of 128, 256 or 512 bits in one AVX-512 register, for the
// calls that have a single block (the chaining modes, the MAC, the key
// schedule's lone rounds), without secret-dependent addresses or branches.
//
// The substitution is eight two-register byte permutes (VPERMI2B) over the
// four S-boxes held whole in sixteen registers: each permute looks up the
// low seven bits of the bytes of one S-box's rows in one half of that
// S-box, and bit 7 of each byte picks the half. The column mixing sums eight
// terms, each one byte permute that does the row shift and brings row r + d
// of every column to row r, multiplied by the matrix element as a
// GF(2)-linear map of the byte (GF2P8AFFINEQB with that element's 8x8 bit
// matrix; the field's polynomial is not AES's, so the field product
// instruction does not apply). Outside the S-box permutes the block runs at
// its own width (128, 256 or 512 bits). A lone block's rounds are one chain
// of latencies, so the permutes' halves are merged such that the last one
// feeds a single operation, and for two columns (Kalyna-128) the forward
// mixing's terms with factor 1 come partly from a dword shuffle and a
// rotation.
//
// Chosen at run time (AVX-512 F/BW/VL/VBMI and GFNI, VY_PORTABLE_CRYPTO
// unset); the AVX2 one-block registers (kalyna_one_block.h) serve elsewhere.
#pragma once

#include <cstdint>

namespace cryptolib {

// True when this path can run here.
bool KalynaGfniBlockAvailable();

// Encryption of one block of Nb columns (2, 4 or 8) under rounds + 1 round
// keys in encryption form; out may equal in.
template <uint32_t Nb>
void KalynaEncryptGfniBlock(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in);
// Decryption; keys 1..rounds-1 in the inverse-mixed form.
template <uint32_t Nb>
void KalynaDecryptGfniBlock(const uint64_t* roundKeys, uint32_t rounds, uint8_t* out, const uint8_t* in);
// One forward round (substitution, row shift, column mixing) on each of
// `count` states of Nb columns, in place.
template <uint32_t Nb>
void KalynaRoundGfniBlocks(uint64_t* states, uint32_t count);
// The inverse column mixing alone on each of `count` round keys, in place
// (the decryption form of the keys).
template <uint32_t Nb>
void KalynaInverseMixGfniBlocks(uint64_t* keys, uint32_t count);

}  // namespace cryptolib
