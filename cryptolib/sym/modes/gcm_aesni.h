// GCM's counter stream and GHASH in one pass over whole blocks, on AES-NI and
// PCLMULQDQ: eight counter blocks are encrypted while the eight ciphertext
// blocks before them are hashed, so that the two units work side by side
// instead of one pass after the other. Where the processor has VAES and
// VPCLMULQDQ the batches of sixteen run on 256-bit registers (gcm_vaes.h):
// on a Zen 3 core 0.57-0.71 of OpenSSL's AES-GCM time from 1 KiB to 1 MiB,
// where this 128-bit form took 1.1-1.2 of it.
//
// Callers check AesNiInUse() and GhashClmulInUse() first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cryptolib/sym/modes/gcm_clmul.h"

namespace cryptolib {

// The register widths of the pass: 128-bit (AES-NI, PCLMULQDQ) alone, or
// 256-bit (gcm_vaes.h) for the batches of sixteen and 128-bit for the rest.
enum class GcmAesWidth { kXmm, kYmm };
// Whether that width runs here; kYmm where the processor has VAES and VPCLMULQDQ.
bool GcmAesWidthInUse(GcmAesWidth width);
// The widest in use.
GcmAesWidth GcmAesFastestWidth();

// out = in XOR the keystream of `count` blocks from counterBlock on (inc32:
// only its last 4 bytes count, big-endian, modulo 2^32), and x = GHASH of the
// ciphertext from x on (out when encrypting, in when decrypting). roundKeys:
// the encryption schedule CAesImpl expands, rounds 10, 12 or 14. out may be
// in. The 256-bit width makes key's wide powers at its first use.
void GcmAesNiEncrypt(const uint32_t* roundKeys, uint32_t rounds, const uint8_t counterBlock[16], GhashClmulKey& key,
                     uint8_t x[16], const uint8_t* in, uint8_t* out, std::size_t count,
                     GcmAesWidth width = GcmAesFastestWidth());
void GcmAesNiDecrypt(const uint32_t* roundKeys, uint32_t rounds, const uint8_t counterBlock[16], GhashClmulKey& key,
                     uint8_t x[16], const uint8_t* in, uint8_t* out, std::size_t count,
                     GcmAesWidth width = GcmAesFastestWidth());

}  // namespace cryptolib
