// The parameter interfaces of the prime-field curve shapes beside
// IECSystemParams (a small a): IECBrSystemParams for a general coefficient a
// (RFC 5639 r1) and IKCSystemParams for y^2 = x^3 + b with a small b (SEC 2
// k-curves). The slot order of each is part of the interface.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/ec_point.h"
#include "cryptolib/ec/elliptic_curve_equation.h"
#include "cryptolib/ec/iadditive_group.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

template <int N>
class IECBrSystemParams {
 public:
  using Element = TBigNum<N>;
  using Affine = TAffineECPoint<N, Element>;
  using Curve = IEllipticCurveEquation<N, Element>;
  using Group = IAdditiveGroup<N, Affine>;

  virtual ~IECBrSystemParams() = default;

  virtual uint32_t GetBits() const = 0;
  virtual uint8_t GetPrecomputation() const = 0;
  virtual int32_t GetMode() const = 0;
  virtual uint8_t GetAuxFlag() const = 0;  // always 0
  virtual const IField<N, Element>* GetField() const = 0;
  virtual const IField<N, Element>* GetOrderField() const = 0;
  // Read only: a new base point goes through GenerateBasePoint or
  // ReplaceBasePoint, which rebuild the group over it.
  virtual const Affine* GetBasePoint() const = 0;
  virtual int32_t GenerateBasePoint(IRNG* rng) = 0;
  virtual const Curve* GetCurve() const = 0;
  virtual const Element* GetA() const = 0;
  virtual const Element* GetB() const = 0;
  virtual uint32_t GetCofactor() const = 0;
  virtual const Element* GetModulus() const = 0;
  virtual const Element* GetOrder() const = 0;
  virtual const Group* GetGroup() const = 0;
  virtual int32_t ReplaceBasePoint(const Affine&) { return kNotSupported; }
};

template <int N>
class IKCSystemParams {
 public:
  using Element = TBigNum<N>;
  using Affine = TAffineECPoint<N, Element>;
  using Curve = IKoblitzCurveEquation<N, Element>;
  using Group = IAdditiveGroup<N, Affine>;

  virtual ~IKCSystemParams() = default;

  // 225 for secp224k1 at either class size.
  virtual uint32_t GetBits() const = 0;
  virtual uint8_t GetPrecomputation() const = 0;
  virtual int32_t GetMode() const = 0;
  virtual uint8_t GetAuxFlag() const = 0;  // always 0
  virtual const IField<N, Element>* GetField() const = 0;
  virtual const IField<N, Element>* GetOrderField() const = 0;
  virtual const Affine* GetBasePoint() const = 0;
  virtual int32_t GenerateBasePoint(IRNG* rng) = 0;
  virtual const Curve* GetCurve() const = 0;
  virtual int32_t GetB() const = 0;
  virtual uint32_t GetCofactor() const = 0;
  virtual const Element* GetModulus() const = 0;
  virtual const Element* GetOrder() const = 0;
  virtual const Group* GetGroup() const = 0;
  virtual int32_t ReplaceBasePoint(const Affine&) { return kNotSupported; }
};

}  // namespace cryptolib
