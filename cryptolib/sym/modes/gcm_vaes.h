// The fused GCM pass (gcm_aesni.h) on 256-bit registers: VAES and VPCLMULQDQ
// work on two blocks a register, so sixteen counter blocks are in flight
// (eight registers, enough to keep both AES units of a core busy through
// the rounds' latency) while the sixteen ciphertext blocks before them are
// hashed two a product, one reduction a batch. The round keys and the
// powers of H stay in memory as operands, so that the blocks, the
// products' sums and the current round key fit the sixteen registers.
//
// Callers check GcmVaesInUse() first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cryptolib/sym/modes/gcm_clmul.h"

namespace cryptolib {

// True when the processor has VAES, VPCLMULQDQ, AES-NI and AVX2 and the
// portable code is not forced.
bool GcmVaesInUse();

// Blocks in a batch of this form.
constexpr std::size_t kGcmVaesBatch = 16;

// As GcmAesNiEncrypt/Decrypt for the whole batches of `count` blocks: does
// count rounded down to a multiple of kGcmVaesBatch and returns that number
// (the caller goes on from there). Makes key's wide powers when needed.
std::size_t GcmVaesEncryptBatches(const uint32_t* roundKeys, uint32_t rounds, const uint8_t counterBlock[16],
                                  GhashClmulKey& key, uint8_t x[16], const uint8_t* in, uint8_t* out,
                                  std::size_t count);
std::size_t GcmVaesDecryptBatches(const uint32_t* roundKeys, uint32_t rounds, const uint8_t counterBlock[16],
                                  GhashClmulKey& key, uint8_t x[16], const uint8_t* in, uint8_t* out,
                                  std::size_t count);

}  // namespace cryptolib
