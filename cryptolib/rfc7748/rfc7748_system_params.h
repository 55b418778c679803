// The parameter object of one RFC 7748 curve: the prime field, the integers
// modulo the base-point order n, the base point (u, v), the curve equation
// and the group of the base point, whose comb table every group of the curve
// shares. Built from the constant table for every back-end; afterwards only
// the base point changes (RandomPoint), and never reaches the group.
#pragma once

#include <cstdint>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/create_additive_group.h"
#include "cryptolib/ec/edwards/curve_system_params_base.h"
#include "cryptolib/ec/edwards/curve_system_params_slots.h"
#include "cryptolib/rfc7748/montgomery_curve_impl.h"
#include "cryptolib/rfc7748/rfc7748_params_table.h"

namespace cryptolib {

template <int N, class T>
class IFpRFC7748MCSystemParams
    : public ICurveSystemParamsSlots<N, T, IFpMontgomeryCurveEquation<N, T>> {
 public:
  virtual uint32_t GetBits() const = 0;
  virtual uint8_t GetPrecompute() const = 0;
  // A new random base point of order n: 0, or the group's status.
  virtual int32_t RandomPoint(IRNG& rng) = 0;
  virtual const IFpMontgomeryCurveEquation<N, T>* GetCurve() const = 0;
  virtual uint32_t GetA() const = 0;
  virtual const T* GetPrime() const = 0;
};

// RP reduces modulo p, RN modulo n.
template <int N, class T, class RP, class RN>
class TRFC7748FpSystemParams : public TCurveSystemParamsBase<IFpRFC7748MCSystemParams<N, T>, N, T, RP, RN> {
  using Base = TCurveSystemParamsBase<IFpRFC7748MCSystemParams<N, T>, N, T, RP, RN>;

 public:
  using typename Base::Affine;
  using typename Base::Curve;
  using CurveImpl = TFpMontgomeryCurveEquation<N, T>;

  // index: 0 for N = 255, 1 for N = 448; precompute 0 or 1 and mode 0, 1 or
  // 4 choose the group, other values build none (IsUsable false).
  TRFC7748FpSystemParams(uint32_t index, uint8_t precompute, int32_t mode);

  uint32_t GetBits() const override { return N; }
  uint8_t GetPrecompute() const override { return this->precompute_; }
  int32_t RandomPoint(IRNG& rng) override { return this->DrawBasePoint(rng); }
  const Curve* GetCurve() const override { return this->curve_.get(); }
  uint32_t GetA() const override { return a_; }
  const T* GetPrime() const override { return &this->prime_; }

 private:
  uint32_t a_ = 0;
};

template <int N, class T, class RP, class RN>
TRFC7748FpSystemParams<N, T, RP, RN>::TRFC7748FpSystemParams(uint32_t index, uint8_t precompute, int32_t mode)
    : Base(precompute, mode) {
  if (index >= static_cast<uint32_t>(kRFC7748CurveCount)) return;
  const SMCRFC7748CommonSystemParams& entry = RFC7748CommonSystemParamsTable[index];
  if (entry.bits != N) return;
  a_ = entry.a;
  this->cofactor_ = entry.cofactor & 0xFF;
  this->basePoint_.SetCoordinates(entry.baseU, entry.baseULength, entry.baseV, entry.baseVLength);
  if (!this->BuildFields(entry.prime, entry.primeLength, entry.order, entry.orderLength)) return;
  this->curve_.reset(new CurveImpl(a_, *this->field_, *this->orderField_));
  this->group_.reset(CreateGroupOfKind<N, Affine, TPrjMCFpPoint<N, T>, Curve>(
      this->basePoint_, this->order_, this->curve_, this->cofactor_, this->precompute_, &entry, this->mode_));
}

}  // namespace cryptolib
