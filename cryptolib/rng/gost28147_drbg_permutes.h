// The DSTU 4145-2002 generator's chain over GOST 28147 in the byte-permute
// form (gost28147_permute_chain.h) where the processor has AVX-512 VBMI: I,
// V and X stay in the nibble form for the whole request, since the XORs
// between the encryptions act on that form as on the words, and only the
// output bits and the final V and X go back. Same contract and output as
// Gost28147DrbgBytes.
#pragma once

#include <cstdint>

#include "cryptolib/sym/gost28147/gost28147_core.h"

namespace cryptolib {

// True when the permute form can run here (as Gost28147PermuteChainAvailable).
bool Gost28147DrbgPermutesAvailable();

// As Gost28147DrbgBytes; the cipher must have its S-box as 4-bit rows, and
// the permute form must be available.
void Gost28147DrbgBytesPermutes(const CGOST2814789& cipher, const uint8_t i[8], uint8_t v[8], uint8_t x[8],
                                uint8_t* out, uint32_t count);

}  // namespace cryptolib
