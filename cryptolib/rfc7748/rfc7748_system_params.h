// The parameter object of one RFC 7748 curve: the prime field, the integers
// modulo the base-point order n, the base point (u, v), the curve equation
// and the group of the base point, whose comb table every group of the curve
// shares. Built from the constant table for every back-end; afterwards only
// the base point changes (RandomPoint), and never reaches the group.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/create_additive_group.h"
#include "cryptolib/ec/curve_table_entry.h"
#include "cryptolib/rfc7748/montgomery_curve_impl.h"
#include "cryptolib/rfc7748/rfc7748_params_table.h"
#include "cryptolib/rings/fp_field.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

template <int N, class T>
class IFpRFC7748MCSystemParams {
 public:
  using Affine = TAffineMCFpPoint<N, T>;
  using Curve = IFpMontgomeryCurveEquation<N, T>;
  using Group = IAdditiveGroup<N, Affine>;
  using Field = IField<N, T>;

  virtual ~IFpRFC7748MCSystemParams() = default;

  virtual uint32_t GetBits() const = 0;
  virtual uint8_t GetPrecompute() const = 0;
  virtual const Field* GetField() const = 0;
  virtual const Field* GetOrderField() const = 0;
  virtual const Affine* GetBasePoint() const = 0;
  // A new random base point of order n: 0, or the group's status.
  virtual int32_t RandomPoint(IRNG& rng) = 0;
  virtual const Curve* GetCurve() const = 0;
  virtual uint32_t GetA() const = 0;
  virtual uint32_t GetCofactor() const = 0;
  virtual const T* GetPrime() const = 0;
  virtual const T* GetOrder() const = 0;
  virtual Group* GetGroup() const = 0;
  // True when the fields, the curve equation and the group exist.
  virtual bool IsUsable() const = 0;
};

template <int N, class T, class RP, class RN>
class TRFC7748FpSystemParams : public IFpRFC7748MCSystemParams<N, T>, public TMemAligner<16> {
  using Base = IFpRFC7748MCSystemParams<N, T>;

 public:
  using typename Base::Affine;
  using typename Base::Curve;
  using typename Base::Field;
  using typename Base::Group;
  using PrimeField = TFpField<N, RP>;
  using OrderField = TFpField<N, RN>;
  using CurveImpl = TFpMontgomeryCurveEquation<N, T>;

  // index: 0 for N = 255, 1 for N = 448; precompute 0 or 1 and mode 0, 1 or
  // 4 choose the group, other values build none (IsUsable false).
  TRFC7748FpSystemParams(uint32_t index, uint8_t precompute, int32_t mode);
  ~TRFC7748FpSystemParams() override {
    group_.reset();
    curve_.reset();
    orderField_.reset();
    field_.reset();
  }

  uint32_t GetBits() const override { return N; }
  uint8_t GetPrecompute() const override { return precompute_; }
  const Field* GetField() const override { return field_.get(); }
  const Field* GetOrderField() const override { return orderField_.get(); }
  const Affine* GetBasePoint() const override { return &basePoint_; }
  int32_t RandomPoint(IRNG& rng) override {
    if (group_ == nullptr) return kMissingKey;
    Affine p;
    const int32_t status = group_->RandomPoint(rng, order_, p);
    if (status == kOk) basePoint_ = p;
    return status;
  }
  const Curve* GetCurve() const override { return curve_.get(); }
  uint32_t GetA() const override { return a_; }
  uint32_t GetCofactor() const override { return cofactor_; }
  const T* GetPrime() const override { return &prime_; }
  const T* GetOrder() const override { return &order_; }
  Group* GetGroup() const override { return group_.get(); }
  bool IsUsable() const override { return group_ != nullptr; }

 private:
  static void Load(T& number, const uint8_t* bytes, uint32_t length) {
    std::memset(number.w, 0, sizeof number.w);
    if (bytes != nullptr) LoadLittleEndian(number.w, T::kValueWords, bytes, length);
  }

  // The order field of the curve, built once per process and shared by every
  // parameter object: its Barrett constant would otherwise be worked out
  // again for each key. A field is read-only once built.
  static std::shared_ptr<OrderField> SharedOrderField(const T& order) {
    static const std::shared_ptr<OrderField> shared(new OrderField(order));
    if (std::memcmp(shared->GetModulus()->w, order.w, sizeof order.w) == 0) return shared;
    return std::shared_ptr<OrderField>(new OrderField(order));
  }

  uint8_t precompute_;
  int32_t mode_;
  uint32_t cofactor_ = 0;
  uint32_t a_ = 0;
  T prime_;
  T order_;
  std::shared_ptr<PrimeField> field_;
  std::shared_ptr<OrderField> orderField_;
  Affine basePoint_;
  std::shared_ptr<Curve> curve_;
  std::shared_ptr<Group> group_;
};

template <int N, class T, class RP, class RN>
TRFC7748FpSystemParams<N, T, RP, RN>::TRFC7748FpSystemParams(uint32_t index, uint8_t precompute, int32_t mode)
    : precompute_(precompute), mode_(mode) {
  std::memset(prime_.w, 0, sizeof prime_.w);
  std::memset(order_.w, 0, sizeof order_.w);
  if (index >= static_cast<uint32_t>(kRFC7748CurveCount)) return;
  const SMCRFC7748CommonSystemParams& entry = RFC7748CommonSystemParamsTable[index];
  if (entry.bits != N) return;
  a_ = entry.a;
  cofactor_ = entry.cofactor & 0xFF;
  basePoint_.SetCoordinates(entry.baseU, entry.baseULength, entry.baseV, entry.baseVLength);
  Load(prime_, entry.prime, entry.primeLength);
  Load(order_, entry.order, entry.orderLength);
  field_.reset(new PrimeField(prime_));
  orderField_ = SharedOrderField(order_);
  if (field_ == nullptr || orderField_ == nullptr || !field_->IsUsable() || !orderField_->IsUsable()) return;
  curve_.reset(new CurveImpl(a_, *field_, *orderField_));
  if (curve_ == nullptr) return;
  group_.reset(CreateGroupOfKind<N, Affine, TPrjMCFpPoint<N, T>, Curve>(basePoint_, order_, curve_, cofactor_,
                                                                       precompute_, &entry, mode_));
}

}  // namespace cryptolib
