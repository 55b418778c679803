// What the parameter objects of the Edwards and Montgomery curves share: the
// prime field, the integers modulo the base-point order n, the base point,
// the curve equation and the group of the base point, built in that order
// from a constant table entry and released in the reverse order. Afterwards
// only the base point changes (DrawBasePoint, or a family's own setter),
// under the object's lock, and never reaches the group or its table.
//
// Interface is the family's parameter interface, an ICurveSystemParamsSlots
// (which names Affine, Curve, Group and Field and the queries below); the
// family's class adds its own queries and coefficients. RP reduces modulo p,
// RN modulo n.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/curve_table_entry.h"
#include "cryptolib/rings/fp_field.h"

namespace cryptolib {

template <class Interface, int N, class T, class RP, class RN>
class TCurveSystemParamsBase : public Interface, public TMemAligner<16> {
 public:
  using typename Interface::Affine;
  using typename Interface::Curve;
  using typename Interface::Field;
  using typename Interface::Group;
  using PrimeField = TFpField<N, RP>;
  using OrderField = TFpField<N, RN>;

  ~TCurveSystemParamsBase() override {
    group_.reset();
    curve_.reset();
    orderField_.reset();
    field_.reset();
  }

  const Field* GetField() const override { return field_.get(); }
  const Field* GetOrderField() const override { return orderField_.get(); }
  // The base point itself: a family whose base point another thread may
  // change offers a copy taken under the lock.
  const Affine* GetBasePoint() const override { return &basePoint_; }
  uint32_t GetCofactor() const override { return cofactor_; }
  const T* GetOrder() const override { return &order_; }
  Group* GetGroup() const override { return group_.get(); }
  // True when the fields, the curve equation and the group exist.
  bool IsUsable() const override { return group_ != nullptr; }

 protected:
  // precompute (0 or 1) and mode, the back-end kind (0, 1 or 4), choose the
  // group; other values build none.
  TCurveSystemParamsBase(uint8_t precompute, int32_t mode) : precompute_(precompute), mode_(mode) {
    std::memset(prime_.w, 0, sizeof prime_.w);
    std::memset(order_.w, 0, sizeof order_.w);
  }

  // number := the little-endian bytes of a table entry, zero-extended.
  static void Load(T& number, const uint8_t* bytes, uint32_t length) {
    std::memset(number.w, 0, sizeof number.w);
    if (bytes != nullptr) LoadLittleEndian(number.w, T::kValueWords, bytes, length);
  }

  // p and n from their table bytes, and the two fields over them: false when
  // a field takes no modulus (nothing more is built then).
  bool BuildFields(const uint8_t* prime, uint32_t primeLength, const uint8_t* order, uint32_t orderLength) {
    Load(prime_, prime, primeLength);
    Load(order_, order, orderLength);
    field_.reset(new PrimeField(prime_));
    orderField_ = SharedOrderField(order_);
    return field_ != nullptr && orderField_ != nullptr && field_->IsUsable() && orderField_->IsUsable();
  }

  // The field of n, built once per process for each order and shared by
  // every parameter object (a field is read-only once built): its Barrett
  // constant would otherwise be worked out again for each key. The orders
  // come from the curve tables, so the list stays as short as they are.
  static std::shared_ptr<OrderField> SharedOrderField(const T& order) {
    static std::mutex lock;
    static std::vector<std::shared_ptr<OrderField>> built;
    const std::lock_guard<std::mutex> hold(lock);
    for (const std::shared_ptr<OrderField>& field : built)
      if (std::memcmp(field->GetModulus()->w, order.w, sizeof order.w) == 0) return field;
    std::shared_ptr<OrderField> made(new OrderField(order));
    if (made->IsUsable()) built.push_back(made);
    return made;
  }

  // A new random base point of order n: 0, or the group's status (the base
  // point is then unchanged).
  int32_t DrawBasePoint(IRNG& rng) {
    if (group_ == nullptr) return kMissingKey;
    Affine p;
    const int32_t status = group_->RandomPoint(rng, order_, p);
    if (status != kOk) return status;
    std::lock_guard<std::mutex> lock(baseLock_);
    basePoint_ = p;
    return kOk;
  }

  uint8_t precompute_;
  int32_t mode_;
  uint32_t cofactor_ = 0;
  T prime_;
  T order_;
  std::shared_ptr<PrimeField> field_;
  std::shared_ptr<OrderField> orderField_;
  Affine basePoint_;
  std::shared_ptr<Curve> curve_;
  std::shared_ptr<Group> group_;
  mutable std::mutex baseLock_;
};

}  // namespace cryptolib
