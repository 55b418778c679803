// The parameter object of one DSTU 9041 set: the prime field, the integers
// modulo the base-point order n, the base point, the curve equation and the
// group of the base point. Built once from the constant table; afterwards
// only the base point changes (SetBasePoint, GenerateBasePoint), under the
// object's lock, and never reaches the group or its table.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/dstu9041/dstu9041_group.h"
#include "cryptolib/dstu9041/dstu9041_params_table.h"
#include "cryptolib/dstu9041/ed_curve_equation_impl.h"
#include "cryptolib/rings/fp_field.h"
#include "cryptolib/rings/ifield.h"

namespace cryptolib {

template <int N, class T>
class IFpDSTU9041EdCSystemParams {
 public:
  using Affine = TDSTU9041AffineEdCFpPoint<N, T>;
  using Curve = IFpDSTU9041EdwardsCurveEquation<N, T>;
  using Group = IAdditiveGroup<N, Affine>;
  using Field = IField<N, T>;

  virtual ~IFpDSTU9041EdCSystemParams() = default;

  virtual uint32_t GetBitSize() const = 0;
  virtual uint8_t IsPrecomputed() const = 0;
  virtual const Field* GetField() const = 0;
  virtual const Field* GetOrderField() const = 0;
  // The base point; read it through CopyBasePoint while another thread may
  // change it.
  virtual const Affine* GetBasePoint() const = 0;
  // A new random base point of order n: 0, or the group's status (the base
  // point is then unchanged).
  virtual int32_t GenerateBasePoint(IRNG& rng) = 0;
  virtual const Curve* GetCurveEquation() const = 0;
  virtual uint32_t GetA() const = 0;
  virtual uint32_t GetD() const = 0;
  virtual uint32_t GetC() const = 0;
  virtual uint32_t GetCofactor() const = 0;
  virtual const T* GetPrime() const = 0;
  virtual const T* GetOrder() const = 0;
  virtual Group* GetGroup() const = 0;

  // A copy of the base point taken under the lock.
  virtual void CopyBasePoint(Affine& out) const = 0;
  // Replaces the base point by p when p is a valid point of order n
  // (coordinates below p, on the curve, not neutral, n p neutral); otherwise
  // kPointRejected and nothing changes.
  virtual int32_t SetBasePoint(const Affine& p) = 0;
  // True when everything was built: the set matches the class, the fields
  // took their moduli, and the curve equation and group exist.
  virtual bool IsUsable() const = 0;
};

// RP reduces modulo p = 2^N - c (the set's c is its template argument), RN
// modulo n.
template <int N, class T, class RP, class RN>
class TDSTU9041FpSystemParams : public IFpDSTU9041EdCSystemParams<N, T>, public TMemAligner<16> {
  using Base = IFpDSTU9041EdCSystemParams<N, T>;

 public:
  using typename Base::Affine;
  using typename Base::Curve;
  using typename Base::Field;
  using typename Base::Group;
  using PrimeField = TFpField<N, RP>;
  using OrderField = TFpField<N, RN>;
  using CurveImpl = TFpDSTU9041EllipticCurveEquationE<N, T>;

  // index: the set number, whose entry has this class's N and c. The
  // precompute byte (0 or 1) and the back-end kind (0, 1 or 4) choose the
  // group; other values build none (IsUsable false).
  TDSTU9041FpSystemParams(uint32_t index, uint8_t precompute, int32_t backEnd);
  ~TDSTU9041FpSystemParams() override {
    group_.reset();
    curve_.reset();
    orderField_.reset();
    field_.reset();
  }

  uint32_t GetBitSize() const override { return bits_; }
  uint8_t IsPrecomputed() const override { return precompute_; }
  const Field* GetField() const override { return field_.get(); }
  const Field* GetOrderField() const override { return orderField_.get(); }
  const Affine* GetBasePoint() const override { return &basePoint_; }
  int32_t GenerateBasePoint(IRNG& rng) override;
  const Curve* GetCurveEquation() const override { return curve_.get(); }
  uint32_t GetA() const override { return a_; }
  uint32_t GetD() const override { return d_; }
  uint32_t GetC() const override { return c_; }
  uint32_t GetCofactor() const override { return cofactor_; }
  const T* GetPrime() const override { return &prime_; }
  const T* GetOrder() const override { return &order_; }
  Group* GetGroup() const override { return group_.get(); }
  void CopyBasePoint(Affine& out) const override {
    std::lock_guard<std::mutex> lock(baseLock_);
    out = basePoint_;
  }
  int32_t SetBasePoint(const Affine& p) override;
  bool IsUsable() const override { return usable_; }

 private:
  static void Load(T& number, const uint8_t* bytes, uint32_t length) {
    std::memset(number.w, 0, sizeof number.w);
    for (uint32_t i = 0; i < length; ++i) number.w[i / 4] |= static_cast<uint32_t>(bytes[i]) << (8 * (i % 4));
  }

  uint32_t bits_ = N;
  uint8_t precompute_;
  int32_t backEnd_;
  uint32_t cofactor_ = 0;
  uint32_t a_ = 0, d_ = 0, c_ = 0;
  T prime_;
  T order_;
  std::shared_ptr<PrimeField> field_;
  std::shared_ptr<OrderField> orderField_;
  Affine basePoint_;
  std::shared_ptr<CurveImpl> curve_;
  std::shared_ptr<Group> group_;
  mutable std::mutex baseLock_;
  bool usable_ = false;
};

template <int N, class T, class RP, class RN>
TDSTU9041FpSystemParams<N, T, RP, RN>::TDSTU9041FpSystemParams(uint32_t index, uint8_t precompute, int32_t backEnd)
    : precompute_(precompute), backEnd_(backEnd) {
  std::memset(prime_.w, 0, sizeof prime_.w);
  std::memset(order_.w, 0, sizeof order_.w);
  if (index >= kDSTU9041SetCount) return;
  const SEdCDSTU9041CommonSystemParams& entry = DSTU9041CommonSystemParamsTable[index];
  if (entry.bits != N || entry.c != RP::kC) return;
  a_ = entry.a;
  d_ = entry.d;
  c_ = entry.c;
  cofactor_ = entry.cofactor;
  basePoint_.SetCoordinates(entry.baseX, entry.baseXLength, entry.baseY, entry.baseYLength);
  Load(prime_, entry.prime, entry.primeLength);
  Load(order_, entry.order, entry.orderLength);
  field_.reset(new PrimeField(prime_));
  orderField_.reset(new OrderField(order_));
  if (field_ == nullptr || orderField_ == nullptr || !field_->IsUsable() || !orderField_->IsUsable()) return;
  curve_.reset(new CurveImpl(a_, d_, c_, *field_, *orderField_));
  if (curve_ == nullptr) return;
  group_.reset(CreateDSTU9041Group<N>(basePoint_, order_, curve_, cofactor_, precompute, &entry, backEnd));
  usable_ = group_ != nullptr;
}

template <int N, class T, class RP, class RN>
int32_t TDSTU9041FpSystemParams<N, T, RP, RN>::GenerateBasePoint(IRNG& rng) {
  if (group_ == nullptr) return kMissingKey;
  Affine p;
  const int32_t status = group_->RandomPoint(rng, order_, p);
  if (status != kOk) return status;
  std::lock_guard<std::mutex> lock(baseLock_);
  basePoint_ = p;
  return kOk;
}

template <int N, class T, class RP, class RN>
int32_t TDSTU9041FpSystemParams<N, T, RP, RN>::SetBasePoint(const Affine& p) {
  if (group_ == nullptr || curve_ == nullptr) return kMissingKey;
  if (T::Compare(p.x.w, prime_.w) >= 0 || T::Compare(p.y.w, prime_.w) >= 0 || p.IsInfinity() ||
      curve_->IsOnCurveAffine(p) != kOk || !group_->HasOrder(p))
    return kPointRejected;
  std::lock_guard<std::mutex> lock(baseLock_);
  basePoint_ = p;
  basePoint_.SetUncompressed();
  return kOk;
}

}  // namespace cryptolib
