// GHASH multiplication with the carry-less multiply instruction (PCLMULQDQ):
// the same product in GF(2^128) as the table of CAesImpl::tagGCM_STATE_t, in
// a handful of instructions and independent of the data by construction.
#pragma once

#include <cstddef>
#include <cstdint>

namespace cryptolib {

// True when the processor has PCLMULQDQ and the portable code is not forced.
bool GhashClmulInUse();

// x = x * h in GF(2^128), both 16-byte blocks in the bit order of SP 800-38D
// (bit 0 = the most significant bit of byte 0 = the coefficient of x^0).
// Callers check GhashClmulInUse() first.
void GhashClmulMultiply(uint8_t x[16], const uint8_t h[16]);

// H to H^8, so that eight blocks share one reduction:
// (x + d0)H^8 + d1 H^7 + ... + d7 H is eight GHASH steps at once.
constexpr std::size_t kGhashPowers = 8;
// The 256-bit form (gcm_vaes.h) hashes sixteen blocks a reduction, two a
// register: it takes H^16 to H^1, made at its first use after an Init.
constexpr std::size_t kGhashWidePowers = 16;
struct GhashClmulKey {
  alignas(16) uint8_t powers[kGhashPowers][16];  // powers[i] = H^(i + 1), byte-reversed (the instruction's lanes)
  alignas(16) uint8_t widePowers[kGhashWidePowers][16];  // widePowers[i] = H^(16 - i), in lane form as powers
  bool widePowersMade;
};
void GhashClmulInit(GhashClmulKey& key, const uint8_t h[16]);
// Makes key.widePowers from key.powers, once after each Init.
void GhashClmulMakeWidePowers(GhashClmulKey& key);

// x = GHASH of `blocks` whole 16-byte blocks of data, starting from x.
void GhashClmulBlocks(uint8_t x[16], const GhashClmulKey& key, const uint8_t* data, std::size_t blocks);

}  // namespace cryptolib
