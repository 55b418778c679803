// edwards25519 (-x^2 + y^2 = 1 + d x^2 y^2 modulo 2^255 - 19) on the 51-bit
// limb field. Coordinates and scalars are eight little-endian 32-bit words;
// coordinates are canonical on output.
#pragma once

#include <cstdint>

namespace cryptolib {
namespace ed25519_fast {

// True when p (nine words) is 2^255 - 19 and d (nine words) edwards25519's
// d, reduced.
bool IsCurve(const uint32_t p[9], const uint32_t d[9]);

// True when (x, y) is the RFC 8032 base point B.
bool IsBasePoint(const uint32_t x[8], const uint32_t y[8]);

// (x, y) = k B for k below 2^255 from a table of multiples of B built once
// per process; the same steps and memory addresses for every k.
void MultiplyBase(const uint32_t k[8], uint32_t x[8], uint32_t y[8]);

// True when [s]B = R + [k]A, for public s, k below 2^256 and points A, R of
// the curve (coordinates below p); time follows the scalars.
bool CheckSignature(const uint32_t s[8], const uint32_t k[8], const uint32_t ax[8], const uint32_t ay[8],
                    const uint32_t rx[8], const uint32_t ry[8]);

// The point of an RFC 8032 encoding: false when y >= p, no x exists, or x = 0
// comes with the sign bit set.
bool Decode(const uint8_t in[32], uint32_t x[8], uint32_t y[8]);

}  // namespace ed25519_fast
}  // namespace cryptolib
