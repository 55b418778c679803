// The public point of a key as bytes, one body for the prime and the binary
// curves, in one of four formats:
//   0  x then y;
//   1  the byte 4, then x and y;
//   2  the first ceil((m+1)/8) bytes of the curve's unprefixed compressed
//      form (prime curves: 2x plus the parity of y, which needs the extra bit);
//   3  the prefix the curve's compression returns (2 or 3, 0 for (0, 0)),
//      then x in ceil(m/8) bytes.
// Numbers are written least significant byte first.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/common/status.h"
#include "cryptolib/ec/elliptic_curve_equation.h"

namespace cryptolib {

// length: in, the capacity of data; out, the bytes written or needed. A
// format above 3 gives kUnsupportedForm with length untouched; a null data
// gives kBadLength (formats 0 and 1) or kNullPointer (2 and 3), a short one
// kBadLength, each with the length needed.
template <int m, class E, class Family>
int32_t EncodePublicPoint(const TAffineECPoint<m, E>& point, uint8_t* data, uint32_t* length,
                          const IEllipticCurveEquation<m, E, Family>& curve, uint32_t format) {
  constexpr uint32_t kElementBytes = (m + 7) / 8;
  constexpr uint32_t kFoldedBytes = (m + 8) / 8;
  static_assert(sizeof(E) >= kFoldedBytes, "the compressed number holds its extra bit");
  if (format > 3) return kUnsupportedForm;
  if (length == nullptr) return kNullPointer;
  if (format <= 1) return point.GetEncoded(data, length, static_cast<uint8_t>(format));
  const uint32_t need = format == 2 ? kFoldedBytes : kElementBytes + 1;
  if (data == nullptr) {
    *length = need;
    return kNullPointer;
  }
  if (*length < need) {
    *length = need;
    return kBadLength;
  }
  E compressed;
  std::memset(compressed.w, 0, sizeof compressed.w);
  const int32_t prefix = curve.Compress(point, compressed, format == 3 ? 1 : 0);
  if (format == 3) {
    data[0] = static_cast<uint8_t>(prefix);
    std::memcpy(data + 1, compressed.w, kElementBytes);
  } else {
    std::memcpy(data, compressed.w, kFoldedBytes);
  }
  *length = need;
  return kOk;
}

}  // namespace cryptolib
