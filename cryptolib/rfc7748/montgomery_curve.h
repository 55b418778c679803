// The point arithmetic of the RFC 7748 Montgomery curves
//   v^2 = u^3 + A u^2 + u  over GF(p),
// curve25519 (A = 486662, p = 2^255 - 19) and curve448 (A = 156326,
// p = 2^448 - 2^224 - 1), on full points (u, v).
//
// Multiply, the secret path, runs the u-only ladder of RFC 7748 over every
// value word of the scalar with a constant-time swap, then recovers v from
// the ladder's two points and the input point; the projective additions the
// comb tables use handle the point at infinity, doubling and P + (-P) by
// masks, the same steps for every operand. MultiplyPublic and MultiplyWord
// follow the bits of public scalars. A result may be an operand. One curve
// object serves any number of threads.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/ec/edwards/curve_equation_slots.h"
#include "cryptolib/rfc7748/montgomery_points.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

template <int N, class T>
class IFpMontgomeryCurveEquation
    : public ICurveEquationSlots<N, T, TAffineMCFpPoint<N, T>, TPrjMCFpPoint<N, T>> {
 public:
  using Slots = ICurveEquationSlots<N, T, TAffineMCFpPoint<N, T>, TPrjMCFpPoint<N, T>>;
  using typename Slots::Affine;
  using typename Slots::Projective;
  using typename Slots::Scalar;

  // u of p.
  virtual void GetCoordinate(const Affine& p, T& out) const = 0;
  // r = (u, v) with v a square root of u^3 + A u^2 + u: 0, or kPointRejected
  // for a u of the quadratic twist.
  virtual int32_t Decompress(const T& u, Affine& r) const = 0;
  // 0, or kPointRejected when the equation does not hold; the point at
  // infinity passes.
  virtual int32_t IsOnCurve(const Affine& p) const = 0;
  virtual int32_t IsOnCurveProjective(const Projective& p) const = 0;
  // u of k P from u of P alone by the ladder (0 for the point at infinity).
  virtual void LadderU(const T& u, const Scalar& k, T& out) const = 0;

  // The name the groups call.
  int32_t CheckOnCurveAffine(const Affine& p) const { return IsOnCurve(p); }
};

}  // namespace cryptolib
