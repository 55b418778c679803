// The point operations every Edwards and Montgomery curve equation over
// GF(p) offers, in the slot order the groups reach them by; each family's
// interface derives from this one and adds its own slots after them (point
// compression or encoding, the on-curve checks, the u-only ladder).
//
// Points come in first and the result last; a result may be an operand.
// Nothing allocates, throws or locks: one curve object serves any number of
// threads.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/ec/to_affine_batch.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

template <int N, class T, class AffinePoint, class ProjectivePoint>
class ICurveEquationSlots {
 public:
  static constexpr int kBits = N;
  using Element = T;
  using Affine = AffinePoint;
  using Projective = ProjectivePoint;
  using Scalar = TBigNum<N>;
  using Field = IField<N, T>;

  virtual ~ICurveEquationSlots() = default;

  virtual const Field* GetField() const = 0;
  // The integers modulo the order of the base point.
  virtual const Field* GetOrderField() const = 0;
  virtual void ToAffine(const Projective& p, Affine& r) const = 0;
  virtual void Add(const Projective& p, const Projective& q, Projective& r) const = 0;
  virtual void AddAffine(const Affine& p, const Affine& q, Affine& r) const = 0;
  virtual void Subtract(const Projective& p, const Projective& q, Projective& r) const = 0;
  virtual void SubtractAffine(const Affine& p, const Affine& q, Affine& r) const = 0;
  virtual void Double(const Projective& p, Projective& r) const = 0;
  virtual void DoubleAffine(const Affine& p, Affine& r) const = 0;
  virtual void AddMixed(const Projective& p, const Affine& q, Projective& r) const = 0;
  // q's Z is taken to be 1 and not read.
  virtual void AddNormalized(const Projective& p, const Projective& q, Projective& r) const = 0;
  virtual void Negate(Projective& p) const = 0;
  virtual void NegateAffine(Affine& p) const = 0;
  // x = X / Z, y = Y / Z by an inversion whose steps do not depend on Z.
  virtual void ToAffineConstantTime(const Projective& p, Affine& r) const = 0;
  // A random curve point from rng: 0, the generator's failing status, or
  // kNoRandomElement when no draw gave a point within the bound.
  virtual int32_t RandomPoint(IRNG& rng, Affine& r) const = 0;
  // r = k p for a public one-word k.
  virtual void MultiplyWord(const Affine& p, uint32_t k, Affine& r) const = 0;
  // r = k p over every word of k, in the same steps for every k (secret
  // scalars).
  virtual void Multiply(const Affine& p, const Scalar& k, Affine& r) const = 0;
  // r = k p for a public k (an order), in time that follows k's bits.
  virtual void MultiplyPublic(const Affine& p, const Scalar& k, Affine& r) const = 0;

  // The names the groups call: the projective operations of these curves
  // take the same steps for every operand.
  void DoubleConstantTime(const Projective& p, Projective& r) const { Double(p, r); }
  void AddMixedConstantTime(const Projective& p, const Affine& q, Projective& r) const { AddMixed(p, q, r); }
  // r[i] = ToAffine(p[i]) for count public points of non-zero Z, sharing one
  // inversion.
  void ToAffineBatch(const Projective* p, Affine* r, int count) const {
    cryptolib::ToAffineBatch(*GetField(), p, r, count);
  }
};

}  // namespace cryptolib
