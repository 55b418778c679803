// The public point of a key over a binary curve as bytes, in one of four
// forms: 0 x then y; 1 the byte 4, x and y; 2 the curve's unprefixed
// compressed form; 3 the prefix (2 or 3, 0 for x = 0) and x. Elements are
// written as their first ceil(m/8) little-endian bytes.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/status.h"
#include "cryptolib/ec/elliptic_curve_equation.h"
#include "cryptolib/f2m/big_poly.h"

namespace cryptolib {

template <int m>
int32_t ExportPublicPoint(const TAffineECPoint<m, TBigPoly<m>>& point, uint8_t* out, uint32_t* length,
                          const IEllipticCurveEquation<m, TBigPoly<m>>& equation, uint32_t form) {
  constexpr uint32_t kElementBytes = (m + 7) / 8;
  if (form > 3) return kUnsupportedForm;
  if (length == nullptr) return kNullPointer;
  if (form <= 1) return point.GetEncoded(out, length, static_cast<uint8_t>(form));
  const uint32_t need = form == 2 ? kElementBytes : kElementBytes + 1;
  if (out == nullptr) {
    *length = need;
    return kNullPointer;
  }
  if (*length < need) {
    *length = need;
    return kBadLength;
  }
  TBigPoly<m> compressed;
  std::memset(compressed.w, 0, sizeof compressed.w);
  const int32_t prefix = equation.Compress(point, compressed, form == 3 ? 1 : 0);
  uint8_t* p = out;
  if (form == 3) *p++ = static_cast<uint8_t>(prefix);
  std::memcpy(p, compressed.w, kElementBytes);
  *length = need;
  return kOk;
}

}  // namespace cryptolib
