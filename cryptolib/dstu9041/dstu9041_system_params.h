// The parameter object of one DSTU 9041 set: the prime field, the integers
// modulo the base-point order n, the base point, the curve equation and the
// group of the base point. Built once from the constant table; afterwards
// only the base point changes (SetBasePoint, GenerateBasePoint), under the
// object's lock, and never reaches the group or its table.
#pragma once

#include <cstdint>
#include <mutex>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "cryptolib/dstu9041/dstu9041_group.h"
#include "cryptolib/dstu9041/dstu9041_params_table.h"
#include "cryptolib/dstu9041/ed_curve_equation_impl.h"
#include "cryptolib/ec/edwards/curve_system_params_base.h"
#include "cryptolib/ec/edwards/curve_system_params_slots.h"

namespace cryptolib {

template <int N, class T>
class IFpDSTU9041EdCSystemParams
    : public ICurveSystemParamsSlots<N, T, IFpDSTU9041EdwardsCurveEquation<N, T>> {
 public:
  using Affine = TDSTU9041AffineEdCFpPoint<N, T>;

  virtual uint32_t GetBitSize() const = 0;
  virtual uint8_t IsPrecomputed() const = 0;
  // A new random base point of order n: 0, or the group's status (the base
  // point is then unchanged).
  virtual int32_t GenerateBasePoint(IRNG& rng) = 0;
  virtual const IFpDSTU9041EdwardsCurveEquation<N, T>* GetCurveEquation() const = 0;
  virtual uint32_t GetA() const = 0;
  virtual uint32_t GetD() const = 0;
  virtual uint32_t GetC() const = 0;
  virtual const T* GetPrime() const = 0;

  // A copy of the base point taken under the lock.
  virtual void CopyBasePoint(Affine& out) const = 0;
  // Replaces the base point by p when p is a valid point of order n
  // (coordinates below p, on the curve, not neutral, n p neutral); otherwise
  // kPointRejected and nothing changes.
  virtual int32_t SetBasePoint(const Affine& p) = 0;
};

// RP reduces modulo p = 2^N - c (the set's c is its template argument), RN
// modulo n.
template <int N, class T, class RP, class RN>
class TDSTU9041FpSystemParams
    : public TCurveSystemParamsBase<IFpDSTU9041EdCSystemParams<N, T>, N, T, RP, RN> {
  using Base = TCurveSystemParamsBase<IFpDSTU9041EdCSystemParams<N, T>, N, T, RP, RN>;

 public:
  using typename Base::Affine;
  using typename Base::Curve;
  using CurveImpl = TFpDSTU9041EllipticCurveEquationE<N, T>;

  // index: the set number, whose entry has this class's N and c. The
  // precompute byte (0 or 1) and the back-end kind (0, 1 or 4) choose the
  // group; other values build none (IsUsable false).
  TDSTU9041FpSystemParams(uint32_t index, uint8_t precompute, int32_t backEnd);

  uint32_t GetBitSize() const override { return N; }
  uint8_t IsPrecomputed() const override { return this->precompute_; }
  int32_t GenerateBasePoint(IRNG& rng) override { return this->DrawBasePoint(rng); }
  const Curve* GetCurveEquation() const override { return this->curve_.get(); }
  uint32_t GetA() const override { return a_; }
  uint32_t GetD() const override { return d_; }
  uint32_t GetC() const override { return c_; }
  const T* GetPrime() const override { return &this->prime_; }
  void CopyBasePoint(Affine& out) const override {
    std::lock_guard<std::mutex> lock(this->baseLock_);
    out = this->basePoint_;
  }
  int32_t SetBasePoint(const Affine& p) override;

 private:
  uint32_t a_ = 0, d_ = 0, c_ = 0;
};

template <int N, class T, class RP, class RN>
TDSTU9041FpSystemParams<N, T, RP, RN>::TDSTU9041FpSystemParams(uint32_t index, uint8_t precompute, int32_t backEnd)
    : Base(precompute, backEnd) {
  if (index >= kDSTU9041SetCount) return;
  const SEdCDSTU9041CommonSystemParams& entry = DSTU9041CommonSystemParamsTable[index];
  if (entry.bits != N || entry.c != RP::kC) return;
  a_ = entry.a;
  d_ = entry.d;
  c_ = entry.c;
  this->cofactor_ = entry.cofactor;
  this->basePoint_.SetCoordinates(entry.baseX, entry.baseXLength, entry.baseY, entry.baseYLength);
  if (!this->BuildFields(entry.prime, entry.primeLength, entry.order, entry.orderLength)) return;
  this->curve_.reset(new CurveImpl(a_, d_, c_, *this->field_, *this->orderField_));
  this->group_.reset(CreateDSTU9041Group<N>(this->basePoint_, this->order_, this->curve_, this->cofactor_,
                                            this->precompute_, &entry, this->mode_));
}

template <int N, class T, class RP, class RN>
int32_t TDSTU9041FpSystemParams<N, T, RP, RN>::SetBasePoint(const Affine& p) {
  if (this->group_ == nullptr || this->curve_ == nullptr) return kMissingKey;
  if (T::Compare(p.x.w, this->prime_.w) >= 0 || T::Compare(p.y.w, this->prime_.w) >= 0 || p.IsInfinity() ||
      this->curve_->IsOnCurveAffine(p) != kOk || !this->group_->HasOrder(p))
    return kPointRejected;
  std::lock_guard<std::mutex> lock(this->baseLock_);
  this->basePoint_ = p;
  this->basePoint_.SetUncompressed();
  return kOk;
}

}  // namespace cryptolib
