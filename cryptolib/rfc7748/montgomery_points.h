// Affine and projective points of the RFC 7748 Montgomery curves
// v^2 = u^3 + A u^2 + u. The affine point at infinity is written (0, 1),
// which is no curve point ((0, 0) is the point of order 2); the projective
// one is any (X : Y : 0).
//
// The coordinates are named x (= u) and y (= v), as the groups' comb tables
// read them from every curve family's points. Coordinates cross the
// interface as L = ceil(N/8) little-endian bytes each.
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
class TAffineMCFpPoint final
    : public TAffineFpPointBase<N, T, IAMCPoint, ENeutralPoint::kAtInfinity, TAffineMCFpPoint<N, T>> {
  using Base = TAffineFpPointBase<N, T, IAMCPoint, ENeutralPoint::kAtInfinity, TAffineMCFpPoint<N, T>>;

 public:
  // x is u, y is v; form: 4 both coordinates; 0 u alone (to be decompressed).
  using Base::form, Base::kCoordinateWords, Base::kL, Base::x, Base::y;
  // Unprefixed input of at least this many bytes is u and v in two halves.
  static constexpr uint32_t kSplitFrom = N == 255 ? 63 : 112;

  // At least kSplitFrom bytes: u and v in two halves (an odd last byte is
  // ignored); fewer: u alone (form 0).
  int32_t SetEncoded(const uint8_t* in, uint32_t length, uint8_t) override {
    if (in == nullptr) return kNullPointer;
    if (length < kSplitFrom) return SetCoordinates(in, length, nullptr, 0);
    const uint32_t half = length / 2;
    return SetCoordinates(in, half, in + half, half);
  }

  int32_t SetCoordinates(const uint8_t* uIn, uint32_t uLength, const uint8_t* vIn, uint32_t vLength) override {
    return this->SetWordCoordinates(uIn, uLength, vIn, vLength);
  }

  std::ostream& Print(std::ostream& out) const override { return this->PrintBoth(out, " }, { "); }
};

// (X : Y : Z) standing for (X/Z, Y/Z); Z = 0 is the point at infinity.
template <int N, class T>
using TPrjMCFpPoint = TProjectiveFpPoint<N, T, IPMCPoint, ENeutralPoint::kAtInfinity, TAffineMCFpPoint<N, T>>;

}  // namespace cryptolib
