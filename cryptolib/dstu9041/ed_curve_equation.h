// The point arithmetic of the DSTU 9041 Edwards curves
//   x^2 + a y^2 = 1 + d x^2 y^2  over GF(p), p = 2^N - c,
// neutral element (1, 0), negative of (x, y) is (x, -y), (-1, 0) of order 2.
//
// Points come in first and the result last; a result may be an operand. The
// projective operations use one formula for every operand, the neutral point
// in any scaling (l : 0 : l) included, without a branch on the coordinates:
// with a = 2 and p = 5 (mod 8) the affine points form a subgroup on which the
// formula has no exceptions. Multiply runs a ladder over every word of the
// scalar, so secret scalars take the same steps whatever their value;
// MultiplyPublic and MultiplyWord follow the bits of public scalars.
// Nothing allocates, throws or locks: one curve object serves any number of
// threads.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/ec/edwards/curve_equation_slots.h"
#include "cryptolib/dstu9041/ed_points.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

template <int N, class T>
class IFpDSTU9041EdwardsCurveEquation
    : public ICurveEquationSlots<N, T, TDSTU9041AffineEdCFpPoint<N, T>, TDSTU9041PrjEdCFpPoint<N, T>> {
 public:
  using Slots = ICurveEquationSlots<N, T, TDSTU9041AffineEdCFpPoint<N, T>, TDSTU9041PrjEdCFpPoint<N, T>>;
  using typename Slots::Affine;
  using typename Slots::Projective;

  // The neutral point and (-1, 0) give 0 with result 0. Otherwise, flag 0:
  // out = 2x + (y mod 2), result 0; flag not 0: out = x, result 2 + (y mod 2).
  virtual int32_t Compress(const Affine& p, T& out, uint8_t flag) const = 0;
  // The inverse of Compress (flag 0: the unprefixed value; 2 or 3: x with
  // that form byte). 0, or kPointRejected when no point has that x.
  virtual int32_t Decompress(const T& in, Affine& r, int32_t flag) const = 0;
  // 0, or kPointRejected when the equation does not hold.
  virtual int32_t IsOnCurveAffine(const Affine& p) const = 0;
  virtual int32_t IsOnCurve(const Projective& p) const = 0;
  // The first coordinate, unconverted.
  virtual void GetX(const Affine& p, T& out) const = 0;
  virtual void GetX(const Projective& p, T& out) const = 0;

  // The name the groups call.
  int32_t CheckOnCurveAffine(const Affine& p) const { return IsOnCurveAffine(p); }
};

}  // namespace cryptolib
