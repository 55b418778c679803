// edwards448 (x^2 + y^2 = 1 + d x^2 y^2 modulo 2^448 - 2^224 - 1) on the
// 56-bit limb field. Coordinates and scalars are fourteen little-endian
// 32-bit words; coordinates are canonical on output.
#pragma once

#include <cstdint>

namespace cryptolib {
namespace ed448_fast {

// True when p (fifteen words) is 2^448 - 2^224 - 1 and d (fifteen words)
// edwards448's d, reduced.
bool IsCurve(const uint32_t p[15], const uint32_t d[15]);

// True when (x, y) is the RFC 8032 base point B.
bool IsBasePoint(const uint32_t x[14], const uint32_t y[14]);

// (x, y) = k B for k below 2^447 from a table of multiples of B built once
// per process; the same steps and memory addresses for every k.
void MultiplyBase(const uint32_t k[14], uint32_t x[14], uint32_t y[14]);

// True when [s]B = R + [k]A, for public s, k and points A, R of the curve
// (coordinates below p); time follows the scalars.
bool CheckSignature(const uint32_t s[14], const uint32_t k[14], const uint32_t ax[14], const uint32_t ay[14],
                    const uint32_t rx[14], const uint32_t ry[14]);

// The point of a 57-byte RFC 8032 encoding: false when y >= p, a bit other
// than the sign is set in the last byte, no x exists, or x = 0 comes with
// the sign bit set.
bool Decode(const uint8_t in[57], uint32_t x[14], uint32_t y[14]);

}  // namespace ed448_fast
}  // namespace cryptolib
