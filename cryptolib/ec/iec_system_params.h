// The interface of an elliptic-curve parameter object: the domain parameters
// of one Weierstrass curve whose coefficient a is a small integer, with the
// arithmetic objects built over them. Every signer, verifier and
// key-agreement key holds its parameter object in shared ownership and reads
// everything through this interface; the pointers it returns live as long as
// the object.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/status.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/ec/ec_point.h"
#include "cryptolib/ec/elliptic_curve_equation.h"
#include "cryptolib/ec/iadditive_group.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

// N is the size in bits, E the coordinate element (TBigNum for prime fields,
// TBigPoly for binary fields). The slot order is part of the interface.
template <int N, class E>
class IECSystemParams {
 public:
  using Affine = TAffineECPoint<N, E>;
  using Curve = IEllipticCurveEquation<N, E>;
  using Group = IAdditiveGroup<N, Affine>;

  virtual ~IECSystemParams() = default;

  virtual uint32_t GetBits() const = 0;
  // 1 when the group keeps a fixed-base table of the base point.
  virtual uint8_t GetPrecomputation() const = 0;
  // 0 one-thread curve and group, 1 or 4 parallel ones.
  virtual int32_t GetMode() const = 0;
  // Binary-field classes: their fourth construction argument, stored only.
  virtual uint8_t GetAuxFlag() const = 0;
  virtual const IField<N, E>* GetField() const = 0;
  // The integers modulo the order n of the base point.
  virtual const IField<N, TBigNum<N>>* GetOrderField() const = 0;
  // Read only: a new base point goes through GenerateBasePoint (or the
  // class's own replacement), which rebuilds the group over it.
  virtual const Affine* GetBasePoint() const = 0;
  // Draws a new base point of order n with rng and rebuilds the group over it.
  virtual int32_t GenerateBasePoint(IRNG* rng) = 0;
  virtual const Curve* GetCurve() const = 0;
  virtual int32_t GetA() const = 0;
  virtual const E* GetB() const = 0;
  virtual uint32_t GetCofactor() const = 0;
  // p, or the field polynomial f of a binary field.
  virtual const E* GetModulus() const = 0;
  virtual const TBigNum<N>* GetOrder() const = 0;
  virtual const Group* GetGroup() const = 0;
  // Makes p the base point and rebuilds the group over it, after checking
  // that p is a point of order n: 0, the check's status, or kNotSupported
  // for a class whose base point cannot be replaced.
  virtual int32_t ReplaceBasePoint(const Affine&) { return kNotSupported; }
};

}  // namespace cryptolib
