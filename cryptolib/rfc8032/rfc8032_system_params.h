// The parameter object of one RFC 8032 curve: the prime field, the integers
// modulo the base-point order L, the base point, the curve equation and the
// group of the base point. Built from the constant table; afterwards only
// the base point changes (GenerateBasePoint), and never reaches the group or
// its table. Every back-end builds the curve equation: the parallel groups
// compute with it too.
#pragma once

#include <cstdint>
#include <cstring>

#include "cryptolib/bignum/big_num.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ec/create_additive_group.h"
#include "cryptolib/ec/edwards/curve_system_params_base.h"
#include "cryptolib/ec/edwards/curve_system_params_slots.h"
#include "cryptolib/rfc8032/rfc8032_curve_impl.h"
#include "cryptolib/rfc8032/rfc8032_params_table.h"

namespace cryptolib {

template <int N, class T>
class IFpRFC8032EdCSystemParams
    : public ICurveSystemParamsSlots<N, T, IFpRFC8032EdwardsCurveEquation<N, T>> {
 public:
  virtual uint32_t GetBits() const = 0;
  virtual uint8_t GetPrecomputation() const = 0;
  // A new random base point of order L: 0, or the group's status (the base
  // point then unchanged).
  virtual int32_t GenerateBasePoint(IRNG& rng) = 0;
  virtual const IFpRFC8032EdwardsCurveEquation<N, T>* GetCurve() const = 0;
  virtual int32_t GetA() const = 0;
  virtual const T* GetD() const = 0;
  virtual uint32_t GetReducerConstant() const = 0;
  virtual const T* GetModulus() const = 0;
  // The back-end kind the object was built for (0, 1 or 4).
  virtual int32_t GetMode() const = 0;
};

// RP reduces modulo p, RN modulo L.
template <int N, class T, class RP, class RN>
class TRFC8032FpSystemParams : public TCurveSystemParamsBase<IFpRFC8032EdCSystemParams<N, T>, N, T, RP, RN> {
  using Base = TCurveSystemParamsBase<IFpRFC8032EdCSystemParams<N, T>, N, T, RP, RN>;

 public:
  using typename Base::Affine;
  using typename Base::Curve;
  using CurveImpl = TFpRFC8032EdwardsCurveEquation<N, T>;

  // index: 0 for N = 255, 1 for N = 448. The precompute byte (0 or 1) and
  // the back-end kind (0, 1 or 4) choose the group; other values build none
  // (IsUsable false).
  TRFC8032FpSystemParams(uint32_t index, uint8_t precompute, int32_t mode);

  uint32_t GetBits() const override { return N; }
  uint8_t GetPrecomputation() const override { return this->precompute_; }
  int32_t GenerateBasePoint(IRNG& rng) override { return this->DrawBasePoint(rng); }
  const Curve* GetCurve() const override { return this->curve_.get(); }
  int32_t GetA() const override { return a_; }
  const T* GetD() const override { return &d_; }
  uint32_t GetReducerConstant() const override { return reducerConstant_; }
  const T* GetModulus() const override { return &this->prime_; }
  int32_t GetMode() const override { return this->mode_; }

 private:
  int32_t a_ = 0;
  T d_;
  uint32_t reducerConstant_ = 0;
};

template <int N, class T, class RP, class RN>
TRFC8032FpSystemParams<N, T, RP, RN>::TRFC8032FpSystemParams(uint32_t index, uint8_t precompute, int32_t mode)
    : Base(precompute, mode) {
  std::memset(d_.w, 0, sizeof d_.w);
  if (index >= static_cast<uint32_t>(kRFC8032CurveCount)) return;
  const SEdCRFC8032CommonSystemParams& entry = RFC8032CommonSystemParamsTable[index];
  if (entry.bits != N) return;
  a_ = entry.a;
  reducerConstant_ = entry.reducerConstant;
  this->cofactor_ = entry.cofactor & 0xFF;
  this->basePoint_.SetCoordinates(entry.baseX, entry.baseXLength, entry.baseY, entry.baseYLength);
  this->Load(d_, entry.d, entry.dLength);
  if (!this->BuildFields(entry.prime, entry.primeLength, entry.order, entry.orderLength)) return;
  this->curve_.reset(new CurveImpl(a_, d_, *this->field_, *this->orderField_));
  this->group_.reset(CreateGroupOfKind<N, Affine, TRFC8032PrjEdCFpPoint<N, T>, Curve>(
      this->basePoint_, this->order_, this->curve_, this->cofactor_, this->precompute_, &entry, this->mode_));
}

}  // namespace cryptolib
