// GOST 28147-89 on eight blocks at once with AVX2: each 32-bit lane of a
// vector carries one block's register, and the S-box is looked up with byte
// shuffles over its 16-entry rows, so no address depends on the key or the
// data. The results equal the one-block code's bit for bit.
//
// Callers check Gost28147LanesInUse() first and use these only on a core
// whose S-box has 4-bit rows (CGOST2814789::HasNibbleRows()).
#pragma once

#include <cstddef>
#include <cstdint>

#include "cryptolib/sym/gost28147/gost28147_core.h"

namespace cryptolib {

// True when the processor has AVX2 and the portable code is not forced.
// Read once per process.
bool Gost28147LanesInUse();

// ECB over `count` blocks under the core's key, in the byte convention of
// EncryptBytes/DecryptBytes; out may equal in.
void Gost28147LanesEcb(const CGOST2814789& core, bool encrypt, const uint8_t* in, uint8_t* out, size_t count);

// The encryption cycle on eight lanes, lane i under key words keys[0..7][i]
// on registers a[i], b[i], left with its result.
void Gost28147LanesEncrypt8(const CGOST2814789& core, const uint32_t keys[8][8], uint32_t a[8], uint32_t b[8]);

}  // namespace cryptolib
