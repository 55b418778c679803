// The curve-equation interface shared by the Weierstrass curves over GF(p)
// (T = TBigNum<m>) and over GF(2^m) (T = TBigPoly<m>).
//
// Family makes interfaces with the same slots types of their own, so that
// curves of one family never pair with groups or keys of another (the SEC 2
// k-curves: IKoblitzCurveEquation).
//
// Points come in first and the result point last; a result may be an input
// unless an implementation says otherwise. Nothing allocates, throws or takes
// a lock: one curve object serves any number of threads. The slot order is
// fixed; the groups reach every curve through it.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/ec/ec_point.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

namespace pcurve {
class IFastOrderInverse;
}  // namespace pcurve

template <int m, class T, class Family = void>
class IEllipticCurveEquation {
 public:
  using Element = T;
  using Affine = TAffineECPoint<m, T>;
  using Projective = TPrjECPoint<m, T>;
  using Scalar = TBigNum<m>;
  using CoordinateField = IField<m, T>;
  using OrderField = IField<m, TBigNum<m>>;

  virtual ~IEllipticCurveEquation() = default;

  virtual const CoordinateField* GetField() const = 0;
  // The integers modulo the order n of the base point.
  virtual const OrderField* GetOrderField() const = 0;
  virtual void ToAffine(const Projective& p, Affine& r) const = 0;
  virtual void Add(const Projective& p, const Projective& q, Projective& r) const = 0;
  virtual void AddAffine(const Affine& p, const Affine& q, Affine& r) const = 0;
  virtual void SubtractAffine(const Affine& p, const Affine& q, Affine& r) const = 0;
  virtual void Double(const Projective& p, Projective& r) const = 0;
  virtual void DoubleAffine(const Affine& p, Affine& r) const = 0;
  virtual void AddMixed(const Projective& p, const Affine& q, Projective& r) const = 0;
  // q's Z is taken to be 1 and not read.
  virtual void AddNormalized(const Projective& p, const Projective& q, Projective& r) const = 0;
  virtual void Negate(Projective& p) const = 0;
  virtual void NegateAffine(Affine& p) const = 0;
  // The compressed form of p in c; returns the prefix (2 or 3) of the
  // prefixed form, 0 otherwise.
  virtual int32_t Compress(const Affine& p, T& c, uint8_t prefixed) const = 0;
  // Restores a point from its compressed form: form 0 the unprefixed form of
  // the curve's flavour, any other value the prefixed form with the selecting
  // bit in its lowest bit. 0, or kPointRejected when no point has that x.
  virtual int32_t Decompress(const T& c, Affine& r, int32_t form) const = 0;
  // A random point of the curve from rng. 0, the generator's failure status,
  // or kNoRandomElement when no draw gave a point within the bound.
  virtual int32_t RandomPoint(IRNG& rng, Affine& r) const = 0;
  // 0, or kPointRejected when the point does not satisfy the curve equation.
  virtual int32_t CheckOnCurveAffine(const Affine& p) const = 0;
  virtual int32_t CheckOnCurve(const Projective& p) const = 0;
  // The integer a signature takes from the x-coordinate of p.
  virtual void ScalarFromX(const Affine& p, T& r) const = 0;
  virtual void MultiplyWord(const Affine& p, uint32_t k, Affine& r) const = 0;
  // r = k * p over every word of k. k may be secret (a key, a nonce): a curve
  // whose steps could depend on k overrides this with a multiplication that
  // takes the same steps for every k below its order, and p then is a point
  // of the base point's order.
  virtual void Multiply(const Affine& p, const Scalar& k, Affine& r) const = 0;

  // Slots for public scalars and for secret multiplications built over the
  // curve (the fixed-base comb). The defaults are the plain operations; a
  // curve whose plain operations branch on coordinates overrides them.

  // r = k * p for a public k (an order, a verification scalar), in time that
  // may depend on k.
  virtual void MultiplyPublic(const Affine& p, const Scalar& k, Affine& r) const { Multiply(p, k, r); }
  // As Double, AddMixed (q at infinity included) and ToAffine, without a
  // branch or a memory address that depends on the coordinates. Results are
  // the same points, though the point at infinity may come out as any (X : Y : 0).
  virtual void DoubleConstantTime(const Projective& p, Projective& r) const { Double(p, r); }
  virtual void AddMixedConstantTime(const Projective& p, const Affine& q, Projective& r) const {
    AddMixed(p, q, r);
  }
  virtual void ToAffineConstantTime(const Projective& p, Affine& r) const { ToAffine(p, r); }
  // r[i] = p[i] as ToAffine, for count public points; a curve may share one
  // inversion among them.
  virtual void ToAffineBatch(const Projective* p, Affine* r, int count) const {
    for (int i = 0; i < count; ++i) ToAffine(p[i], r[i]);
  }

  // Multiplications a curve may do faster than the group's own steps; each
  // returns false, having written nothing, when the curve has no such path
  // for its arguments, and the caller then takes its general steps.
  //
  // r = k*g for a secret k when g is the curve's standard generator, in
  // steps that do not depend on k; r's form byte is kept.
  virtual bool MultiplyGenerator(const Affine& g, const Scalar& k, Affine& r) const {
    (void)g, (void)k, (void)r;
    return false;
  }
  // r = k*p + l*q for public k and l (a signature check), p and q on the
  // curve; the point at infinity comes out as (0, 0).
  virtual bool MultiplyTwoPublic(const Affine& p, const Scalar& k, const Affine& q, const Scalar& l,
                                 Affine& r) const {
    (void)p, (void)k, (void)q, (void)l, (void)r;
    return false;
  }
  // The arithmetic modulo the order n when n is a named curve's (found once,
  // when the curve is built), or null.
  virtual const pcurve::IFastOrderInverse* GetFastOrder() const { return nullptr; }
};

// The curves with a = 0 and a small b (the SEC 2 k-curves).
struct KoblitzCurveFamily;
template <int m, class T>
using IKoblitzCurveEquation = IEllipticCurveEquation<m, T, KoblitzCurveFamily>;

}  // namespace cryptolib
