// curve448 (v^2 = u^3 + 156326 u^2 + u modulo 2^448 - 2^224 - 1) on the
// 56-bit limb field. Coordinates and scalars are fourteen little-endian
// 32-bit words; coordinates are below p on input and canonical on output.
#pragma once

#include <cstdint>

namespace cryptolib {
namespace x448_fast {

// u of k P from u of P by the RFC 7748 ladder over all 448 bits of k, 0 for
// the point at infinity; the same steps for every k and u.
void LadderU(const uint32_t u[14], const uint32_t k[14], uint32_t out[14]);

// (ru, rv) = k (u, v) for a point (u, v) of the curve other than infinity,
// the point at infinity as (0, 1); the same steps for every k and point.
void Multiply(const uint32_t u[14], const uint32_t v[14], const uint32_t k[14], uint32_t ru[14], uint32_t rv[14]);

// v = (u^3 + A u^2 + u)^((p + 1) / 4) when that squares back; false when u
// belongs to the twist.
bool Decompress(const uint32_t u[14], uint32_t v[14]);

// True when the `words` little-endian words hold the order n of the base
// point (2^446 - 0x8335dc16...ab5844f3), any words beyond 14 zero.
bool IsOrder(const uint32_t* w, int words);

// r = a^-1 mod n for a below n (0 for a = 0) by division steps on 64-bit
// limbs: the same value as the masked binary Euclid, in far fewer steps,
// none of which depends on a.
void InvertOrder(const uint32_t a[14], uint32_t r[14]);

}  // namespace x448_fast
}  // namespace cryptolib
