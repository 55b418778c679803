// GCM's counter stream and GHASH in one pass over whole blocks, on AES-NI and
// PCLMULQDQ: eight counter blocks are encrypted while the eight ciphertext
// blocks before them are hashed, so that the two units work side by side
// instead of one pass after the other.
//
// Callers check AesNiInUse() and GhashClmulInUse() first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cryptolib/sym/modes/gcm_clmul.h"

namespace cryptolib {

// out = in XOR the keystream of `count` blocks from counterBlock on (inc32:
// only its last 4 bytes count, big-endian, modulo 2^32), and x = GHASH of the
// ciphertext from x on (out when encrypting, in when decrypting). roundKeys:
// the encryption schedule CAesImpl expands, rounds 10, 12 or 14. out may be in.
void GcmAesNiEncrypt(const uint32_t* roundKeys, uint32_t rounds, const uint8_t counterBlock[16],
                     const GhashClmulKey& key, uint8_t x[16], const uint8_t* in, uint8_t* out, std::size_t count);
void GcmAesNiDecrypt(const uint32_t* roundKeys, uint32_t rounds, const uint8_t counterBlock[16],
                     const GhashClmulKey& key, uint8_t x[16], const uint8_t* in, uint8_t* out, std::size_t count);

}  // namespace cryptolib
