// AES without tables indexed by secrets, for processors without AES-NI: the
// S-box and the column mixing as byte shuffles (SSSE3 PSHUFB) over 16-entry
// tables indexed by nibbles, after the vector-permute technique (M. Hamburg,
// "Accelerating AES with vector permute instructions", CHES 2009).
//
// A state byte is held as a pair of nibbles (i, k) of GF(2^8) taken as
// GF(16)[t]/(t^2 + t + 8) (GF(16) = GF(2)[x]/(x^4 + x + 1)), the byte being
// i*(2t + 12) + k; the AES polynomial basis maps to it through x -> 2t. In
// that form the inverse needs only inverses of nibbles and one multiple of
// them (a/k with a = 2): with j = i ^ k,
//   io = 1/(1/i + a/k) ^ j,  jo = 1/(1/j + a/k) ^ i,
// where an inverse of zero is the shuffle's "zero" index (0x80), and the
// inverse of the byte is a GF(2)-linear image of io plus one of jo. The
// output tables fold that image with the affine map, the column mixing's
// multiples and the change of basis for the next round; the round keys are
// carried into the same form once per call (the S-box constant folded in).
// tools/aes_vperm_tables.py derives every table.
//
// The routines take the round keys as CAesImpl stores them (decryption: the
// equivalent inverse cipher's keys), allow out == in, and run independent
// blocks four at a time. Callers check AesVpermInUse() first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptolib {

// True when the processor has SSSE3 and the portable code is not forced.
// Read once per process.
bool AesVpermInUse();

void AesVpermEncryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count);
void AesVpermDecryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count);

// chain: the IV, or the previous ciphertext block; left at the last one.
void AesVpermEncryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                        uint8_t* out, size_t count);
void AesVpermDecryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                        uint8_t* out, size_t count);

// Counter mode as AesNiCtr: the last 8 bytes count, big-endian, without a
// carry into the first 8; the block is left at the next counter.
void AesVpermCtr(const uint32_t* roundKeys, uint32_t rounds, uint8_t counterBlock[16], const uint8_t* in,
                 uint8_t* out, size_t count);

// The S-box on the four bytes of a word (the key schedule's SubWord).
uint32_t AesVpermSubWord(uint32_t word);

}  // namespace cryptolib
