// k P by the Montgomery ladder on projective points of a curve whose
// addition and doubling hold for every operand (the Edwards curves): over
// all 32 words bits of k, R1 - R0 = P throughout, each step swaps by a mask,
// adds and doubles, the same work for every bit. For secret scalars.
#pragma once

#include <cstdint>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/secure_wipe.h"

namespace cryptolib {

// r0 = k p (projective); the ladder's other point is wiped, as it tells the
// scalar's leading bits.
template <class Curve, class Projective, class Scalar>
void ProjectiveLadder(const Curve& curve, const Projective& p, const Scalar& k, int words, Projective& r0) {
  constexpr int W = Projective::kCoordinateWords;
  Projective r1 = p;
  r0.SetInfinity();
  uint32_t swapped = 0;
  for (int i = 32 * words - 1; i >= 0; --i) {
    const uint32_t bit = (k.w[i / 32] >> (i % 32)) & 1u;
    const uint32_t mask = MaskFromBit(bit ^ swapped);
    swapped = bit;
    SwapWords(mask, r0.X.w, r1.X.w, W);
    SwapWords(mask, r0.Y.w, r1.Y.w, W);
    SwapWords(mask, r0.Z.w, r1.Z.w, W);
    curve.Add(r0, r1, r1);
    curve.Double(r0, r0);
  }
  const uint32_t mask = MaskFromBit(swapped);
  SwapWords(mask, r0.X.w, r1.X.w, W);
  SwapWords(mask, r0.Y.w, r1.Y.w, W);
  SwapWords(mask, r0.Z.w, r1.Z.w, W);
  SecureWipe(r1.X.w, sizeof r1.X.w);
  SecureWipe(r1.Y.w, sizeof r1.Y.w);
  SecureWipe(r1.Z.w, sizeof r1.Z.w);
}

}  // namespace cryptolib
