// curve25519's RFC 7748 ladder on AVX-512 IFMA: the four coordinates of a
// step, (x2, z2, x3, z3), in the four 64-bit lanes of a vector, so that
// each of the step's three rounds of products is one four-lane product
// (VPMADD52LUQ / VPMADD52HUQ on 51-bit limbs). For processors with AVX-512
// F, VL and IFMA; the caller checks.
#pragma once

#include <cstdint>

namespace cryptolib {
namespace x25519_ifma {

#if defined(__x86_64__)
inline constexpr bool kBuilt = true;
#else
inline constexpr bool kBuilt = false;
#endif

// (x2 : z2) = k P and (x3 : z3) = (k + 1) P from u of P over all 256 bits
// of k (eight little-endian words). Elements are five limbs of radix 2^51
// as field25519.h holds them: u's limbs below 2^52, the results' too. The
// same steps for every k and u.
void Ladder(const uint64_t u[5], const uint32_t k[8], uint64_t x2[5], uint64_t z2[5], uint64_t x3[5],
            uint64_t z3[5]);

}  // namespace x25519_ifma
}  // namespace cryptolib
