// The DSTU 4145-2002 generator's chain over GOST 28147 with each step's
// substitution done by byte shuffles in vector registers (AVX2), for the
// processors whose 64-bit-row steps are bound by their instruction count:
// a step here is some twenty vector instructions where the rows take over
// fifty. Same contract and output as Gost28147DrbgBytes.
#pragma once

#include <cstdint>

#include "cryptolib/sym/gost28147/gost28147_core.h"

namespace cryptolib {

// True when the shuffle form can run here (AVX2, VY_PORTABLE_CRYPTO unset).
// Read once per process.
bool Gost28147DrbgShufflesAvailable();

// As Gost28147DrbgBytes; the cipher must have its S-box as 4-bit rows, and
// the shuffle form must be available.
void Gost28147DrbgBytesShuffles(const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8], uint8_t x[8],
                                uint8_t* out, uint32_t count);

}  // namespace cryptolib
