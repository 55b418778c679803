// Affine and projective points of the RFC 8032 twisted Edwards curves
// a x^2 + y^2 = 1 + d x^2 y^2, whose neutral element is (x, y) = (0, 1).
//
// A point is a plain value: it knows no curve. Coordinates cross the
// interface as L = ceil(N/8) little-endian bytes each (32 for edwards25519,
// 56 for edwards448). The shared point base keeps the neutral element.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/edwards/affine_fp_point.h"
#include "cryptolib/ec/edwards/projective_fp_point.h"

namespace cryptolib {

template <int N, class T>
class TRFC8032AffineEdCFpPoint final
    : public TAffineFpPointBase<N, T, IAEdCPoint, ENeutralPoint::kEdwardsY, TRFC8032AffineEdCFpPoint<N, T>> {
  using Base = TAffineFpPointBase<N, T, IAEdCPoint, ENeutralPoint::kEdwardsY, TRFC8032AffineEdCFpPoint<N, T>>;

 public:
  // form: 4 both coordinates; 2 or 3 y alone with the parity of x; 0 x
  // alone.
  using Base::form, Base::kCoordinateWords, Base::kL, Base::x, Base::y;
  // Unprefixed input longer than this is x and y in two halves.
  static constexpr uint32_t kSplitAbove = N == 255 ? 62 : 111;

  // Prefix 1 with a first byte 2 or 3: y alone follows (at most 2L bytes),
  // the form byte keeps x's parity; 4: x and y in two halves. Otherwise more
  // than kSplitAbove bytes are x and y in two halves, fewer x alone (form 0,
  // the caller decodes it).
  int32_t SetEncoded(const uint8_t* in, uint32_t length, uint8_t prefix) override {
    if (in == nullptr) return kNullPointer;
    if (prefix == 1 && length == 0) return kBadLength;
    if (prefix == 1 && (in[0] == 2 || in[0] == 3)) {
      if (length - 1 > 2 * kL) return kBadLength;
      this->Store(y, in + 1, length - 1);
      std::memset(x.w, 0, sizeof(uint32_t) * kCoordinateWords);
      form = in[0];
      return kOk;
    }
    if (prefix == 1 && in[0] == 4) {
      const uint32_t half = (length - 1) / 2;
      return SetCoordinates(in + 1, half, in + 1 + half, half);
    }
    if (length > kSplitAbove) {
      const uint32_t half = length / 2;
      return SetCoordinates(in, half, in + half, half);
    }
    return SetCoordinates(in, length, nullptr, 0);
  }

  int32_t SetCoordinates(const uint8_t* xIn, uint32_t xLength, const uint8_t* yIn, uint32_t yLength) override {
    return this->SetWordCoordinates(xIn, xLength, yIn, yLength);
  }

  std::ostream& Print(std::ostream& out) const override { return this->PrintBoth(out, ", "); }
};

// (X : Y : Z) standing for (X/Z, Y/Z); the neutral element in any scaling is
// (0 : l : l).
template <int N, class T>
using TRFC8032PrjEdCFpPoint =
    TProjectiveFpPoint<N, T, IPEdCPoint, ENeutralPoint::kEdwardsY, TRFC8032AffineEdCFpPoint<N, T>>;

}  // namespace cryptolib
