// The point arithmetic of the RFC 8032 twisted Edwards curves
//   a x^2 + y^2 = 1 + d x^2 y^2  over GF(p),
// edwards25519 (a = -1, p = 2^255 - 19) and edwards448 (a = 1,
// p = 2^448 - 2^224 - 1); neutral element (0, 1), negative of (x, y) is
// (-x, y).
//
// With d not a square and a a square the projective addition and doubling
// formulas hold for every pair of points, the neutral one included, so they
// run without a branch on the coordinates. Multiply runs a ladder over every
// word of the scalar (secret scalars); MultiplyPublic and MultiplyWord follow
// the bits of public scalars. Points come in first and the result last; a
// result may be an operand. One curve object serves any number of threads.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/ec/edwards/curve_equation_slots.h"
#include "cryptolib/rfc8032/rfc8032_points.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

template <int N, class T>
class IFpRFC8032EdwardsCurveEquation
    : public ICurveEquationSlots<N, T, TRFC8032AffineEdCFpPoint<N, T>, TRFC8032PrjEdCFpPoint<N, T>> {
 public:
  using Slots = ICurveEquationSlots<N, T, TRFC8032AffineEdCFpPoint<N, T>, TRFC8032PrjEdCFpPoint<N, T>>;
  using typename Slots::Affine;
  using typename Slots::Projective;
  // Bytes of the RFC 8032 point encoding: y, and the parity of x in the top
  // bit of the last byte.
  static constexpr uint32_t kEncodedBytes = N == 255 ? 32 : 57;

  // The RFC 8032 encoding of p (kEncodedBytes bytes).
  virtual void Encode(const Affine& p, uint8_t* out) const = 0;
  // The point of an RFC 8032 encoding: 0, or kPointRejected when y >= p, no
  // x exists, or x = 0 comes with the sign bit set.
  virtual int32_t Decode(const uint8_t* in, Affine& r) const = 0;
  // 0, or kPointRejected when the equation does not hold.
  virtual int32_t IsOnCurveAffine(const Affine& p) const = 0;
  virtual int32_t IsOnCurve(const Projective& p) const = 0;

  // The name the groups call.
  int32_t CheckOnCurveAffine(const Affine& p) const { return IsOnCurveAffine(p); }
};

}  // namespace cryptolib
