// Affine and projective points of the DSTU 9041 Edwards curves
// x^2 + a y^2 = 1 + d x^2 y^2, whose neutral element is (x, y) = (1, 0).
//
// A point is a plain value: it knows no curve. Coordinates cross the
// interface as L = N/8 little-endian bytes each. The shared point base
// keeps the neutral element.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/edwards/affine_fp_point.h"
#include "cryptolib/ec/edwards/projective_fp_point.h"
#include "cryptolib/ec/point_bytes.h"

namespace cryptolib {

template <int N, class T>
class TDSTU9041AffineEdCFpPoint final
    : public TAffineFpPointBase<N, T, IAEdCPoint, ENeutralPoint::kEdwardsX, TDSTU9041AffineEdCFpPoint<N, T>> {
  using Base = TAffineFpPointBase<N, T, IAEdCPoint, ENeutralPoint::kEdwardsX, TDSTU9041AffineEdCFpPoint<N, T>>;

 public:
  // form: 4 both coordinates; 2 or 3 x alone, y the even or odd root; 0 x
  // alone.
  using Base::form, Base::kCoordinateWords, Base::kL, Base::x, Base::y;

  // With the prefix flag 1 a first byte 2 or 3 starts a compressed encoding
  // (x alone) and 4 an uncompressed one; without it, or with another first
  // byte, 2L bytes or more are x and y in two halves, L + 1 bytes the
  // compressed value 2x + (y mod 2) (form 0, for the curve's decompression),
  // and fewer x alone. An empty input with the prefix flag has no first
  // byte: -6.
  int32_t SetEncoded(const uint8_t* in, uint32_t length, uint8_t prefix) override {
    if (in == nullptr && length != 0) return kNullPointer;
    if (prefix == 1 && length == 0) return kBadLength;
    if (prefix == 1 && (in[0] == 2 || in[0] == 3)) {
      if (length - 1 > kL) return kBadLength;
      form = in[0];
      this->Store(x, in + 1, length - 1);
      std::memset(y.w, 0, sizeof(uint32_t) * kCoordinateWords);
      return kOk;
    }
    if (prefix == 1 && in[0] == 4) {
      form = 4;
      const uint32_t half = (length - 1) / 2;
      return SetCoordinates(in + 1, half, in + 1 + half, half);
    }
    if (length >= 2 * kL) {
      const uint32_t half = length / 2;
      return SetCoordinates(in, half, in + half, half);
    }
    if (length == kL + 1) {  // the unprefixed compressed value 2x + (y mod 2)
      this->Store(x, in, length);
      std::memset(y.w, 0, sizeof(uint32_t) * kCoordinateWords);
      form = 0;
      return kOk;
    }
    return SetCoordinates(in, length, nullptr, 0);
  }

  // Little-endian coordinates of at most L bytes, zero-extended; an empty y
  // sets x alone (form 0). A missing x gives -14 and changes nothing.
  int32_t SetCoordinates(const uint8_t* xIn, uint32_t xLength, const uint8_t* yIn, uint32_t yLength) override {
    if (xLength > kL || yLength > kL) {
      form = 4;
      return kBadLength;
    }
    if ((xIn == nullptr && xLength != 0) || (yIn == nullptr && yLength != 0)) return kNullPointer;
    if (xIn == nullptr) return kNullPointer;
    this->Store(x, xIn, xLength);
    if (yLength == 0) {
      std::memset(y.w, 0, sizeof(uint32_t) * kCoordinateWords);
      form = 0;
      return kOk;
    }
    this->Store(y, yIn, yLength);
    form = 4;
    return kOk;
  }

  // "{ x, y }" between line ends; each coordinate from its most significant
  // byte, two hex digits and a blank per byte, a line feed before every
  // 16-byte group but the first.
  std::ostream& Print(std::ostream& out) const override {
    out << std::endl << "{ ";
    point_bytes::PrintHex(out, x.w, kL, 1, 1, ' ');
    out << ", ";
    point_bytes::PrintHex(out, y.w, kL, 1, 1, ' ');
    out << " }" << std::endl;
    return out;
  }
};

// (X : Y : Z) standing for (X/Z, Y/Z); the neutral element in any scaling is
// (l : 0 : l).
template <int N, class T>
using TDSTU9041PrjEdCFpPoint =
    TProjectiveFpPoint<N, T, IPEdCPoint, ENeutralPoint::kEdwardsX, TDSTU9041AffineEdCFpPoint<N, T>>;

}  // namespace cryptolib
