// AES without tables, for processors with GFNI and without AES-NI: the S-box
// is one GF2P8AFFINEINVQB (the inverse in GF(2^8) followed by AES's affine
// map), ShiftRows and the column rotations are PSHUFB, and the multiples the
// column mixing needs are folded into the affine maps' bit matrices.
//
// Constant time: every routine runs the same instruction sequence whatever
// the key and the data (the only branches are on the block count and the
// number of rounds), and its only memory reads besides the keys and the data
// are fixed constants at fixed addresses. No table is indexed by a secret.
//
// A lone block (the chaining of CBC encryption, one-block calls) runs in one
// xmm register, the lowest latency: EVEX encoded with three-input XORs where
// the processor has AVX-512 BW/VL, else VEX or legacy SSE. Independent
// blocks (ECB, CBC decryption, counter) run four to a zmm register where the
// processor has AVX-512 BW/VL, two to a ymm register where it has AVX2, and
// else four xmm registers side by side.
//
// The routines take the round keys as CAesImpl stores them (decryption: the
// equivalent inverse cipher's keys), allow out == in, and must only be called
// after AesGfniInUse().
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptolib {

// True when the processor has GFNI (and SSSE3) and the portable code is not
// forced. Read once per process.
bool AesGfniInUse();

void AesGfniEncryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count);
void AesGfniDecryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count);

// chain: the IV, or the previous ciphertext block; left at the last one.
void AesGfniEncryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                       uint8_t* out, size_t count);
void AesGfniDecryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                       uint8_t* out, size_t count);

// Counter mode as AesNiCtr: the last 8 bytes count, big-endian, without a
// carry into the first 8; the block is left at the next counter.
void AesGfniCtr(const uint32_t* roundKeys, uint32_t rounds, uint8_t counterBlock[16], const uint8_t* in,
                uint8_t* out, size_t count);

// The S-box on the four bytes of a word (the key schedule's SubWord).
uint32_t AesGfniSubWord(uint32_t word);

}  // namespace cryptolib
