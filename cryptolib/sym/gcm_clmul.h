// GHASH multiplication with the carry-less multiply instruction (PCLMULQDQ):
// the same product in GF(2^128) as the table of CAesImpl::tagGCM_STATE_t, in
// a handful of instructions and independent of the data by construction.
#pragma once

#include <cstdint>

namespace cryptolib {

// True when the processor has PCLMULQDQ and the portable code is not forced.
bool GhashClmulInUse();

// x = x * h in GF(2^128), both 16-byte blocks in the bit order of SP 800-38D
// (bit 0 = the most significant bit of byte 0 = the coefficient of x^0).
// Callers check GhashClmulInUse() first.
void GhashClmulMultiply(uint8_t x[16], const uint8_t h[16]);

}  // namespace cryptolib
