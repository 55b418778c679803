// curve25519 (v^2 = u^3 + 486662 u^2 + u modulo 2^255 - 19): the ladder in
// AVX-512 IFMA lanes where the processor has them, on the 64-bit limb field
// where it has BMI2 and ADX, on the 51-bit limb field otherwise. Coordinates and scalars are eight little-endian 32-bit words;
// coordinates are below p on input and canonical on output.
#pragma once

#include <cstdint>

namespace cryptolib {
namespace x25519_fast {

// u of k P from u of P by the RFC 7748 ladder over all 256 bits of k, 0 for
// the point at infinity; the same steps for every k and u.
void LadderU(const uint32_t u[8], const uint32_t k[8], uint32_t out[8]);

// (ru, rv) = k (u, v) for a point (u, v) of the curve other than infinity,
// the point at infinity as (0, 1); the same steps for every k and point.
void Multiply(const uint32_t u[8], const uint32_t v[8], const uint32_t k[8], uint32_t ru[8], uint32_t rv[8]);

// True when (u, v) is the RFC 7748 base point (u = 9).
bool IsBasePoint(const uint32_t u[8], const uint32_t v[8]);

// (ru, rv) = k G for the base point G and k below 2^255, from edwards25519's
// base table through the birational map u = (1 + y) / (1 - y),
// v = sqrt(-486664) u / x; the same steps and memory addresses for every k.
void MultiplyBase(const uint32_t k[8], uint32_t ru[8], uint32_t rv[8]);

// v with v^2 = u^3 + A u^2 + u: 0 and 1 for those squares, otherwise the
// root of Atkin's formula; false when u belongs to the twist.
bool Decompress(const uint32_t u[8], uint32_t v[8]);

// True where LadderU, Multiply and Decompress take the IFMA path: an x86-64
// processor with AVX-512 F, VL and IFMA, the portable code not forced.
bool IfmaUsable();
// True where the 64-bit limbs can run (they do where IFMA cannot): an x86-64
// processor with BMI2 and ADX, the portable code not forced.
bool MulxAdxUsable();

// The functions above on each arithmetic, for the tests that compare them:
// the 51-bit limbs anywhere; on x86-64 only, the 64-bit limbs where the
// processor runs MULX and ADCX/ADOX, the IFMA ladder (on the 51-bit limbs
// otherwise) where it runs AVX-512 IFMA. The caller checks the processor.
namespace portable {
void LadderU(const uint32_t u[8], const uint32_t k[8], uint32_t out[8]);
void Multiply(const uint32_t u[8], const uint32_t v[8], const uint32_t k[8], uint32_t ru[8], uint32_t rv[8]);
bool Decompress(const uint32_t u[8], uint32_t v[8]);
}  // namespace portable

#if defined(__x86_64__)
namespace mulx_adx {
void LadderU(const uint32_t u[8], const uint32_t k[8], uint32_t out[8]);
void Multiply(const uint32_t u[8], const uint32_t v[8], const uint32_t k[8], uint32_t ru[8], uint32_t rv[8]);
bool Decompress(const uint32_t u[8], uint32_t v[8]);
}  // namespace mulx_adx

namespace ifma {
void LadderU(const uint32_t u[8], const uint32_t k[8], uint32_t out[8]);
void Multiply(const uint32_t u[8], const uint32_t v[8], const uint32_t k[8], uint32_t ru[8], uint32_t rv[8]);
bool Decompress(const uint32_t u[8], uint32_t v[8]);
}  // namespace ifma
#endif

}  // namespace x25519_fast
}  // namespace cryptolib
