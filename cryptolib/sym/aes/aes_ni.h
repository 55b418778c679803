// AES with the AES-NI instructions, over the round keys CAesImpl expands.
//
// The round keys are read as CAesImpl stores them: FIPS 197 byte order, and
// for decryption the equivalent inverse cipher's keys PrepareDecryptionKeys
// makes, which is the form AESDEC expects. Independent blocks (ECB, CBC
// decryption, counter) run eight at a time; CBC encryption is chained one
// block at a time. Every routine allows out == in.
//
// Callers check AesNiInUse() first; the routines are compiled for AES-NI only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptolib {

// True when the processor has AES-NI and the portable code is not forced.
// Read once per process.
bool AesNiInUse();

void AesNiEncryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count);
void AesNiDecryptEcb(const uint32_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, size_t count);

// chain: the IV, or the previous ciphertext block; left at the last one.
void AesNiEncryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                     uint8_t* out, size_t count);
void AesNiDecryptCbc(const uint32_t* roundKeys, uint32_t rounds, uint8_t chain[16], const uint8_t* in,
                     uint8_t* out, size_t count);

// Counter mode: the last 8 bytes of the counter block count, big-endian; a
// wrap does not carry into the first 8. The block is left at the next counter.
void AesNiCtr(const uint32_t* roundKeys, uint32_t rounds, uint8_t counterBlock[16], const uint8_t* in, uint8_t* out,
              size_t count);

}  // namespace cryptolib
