// Definitions of the DSTU 4145 parameter objects; included by the instance
// files only.
#pragma once

#include <memory>
#include <new>

#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/dstu4145/dstu4145_curves.h"
#include "cryptolib/dstu4145/dstu4145_system_params.h"
#include "cryptolib/ec/create_additive_group.h"
#include "cryptolib/ec/curve_order_checks.h"
#include "cryptolib/ec/f2m/f2m_curve_variants.h"
#include "cryptolib/ec/group_instances.h"
#include "cryptolib/ec/public_point_validation.h"
#include "cryptolib/f2m/f2m_field.h"
#include "cryptolib/f2m/irreducibility.h"
#include "cryptolib/rings/fp_field.h"
#include "cryptolib/rings/ring_instances.h"

namespace cryptolib {

namespace dstu4145_detail {

// The checks of a new base point shared by explicit values and replacements.
template <int m>
int32_t CheckBasePoint(const TAffineECPoint<m, TBigPoly<m>>& p, const IEllipticCurveEquation<m, TBigPoly<m>>& curve,
                       const TBigNum<m>& n) {
  // Form 4 means both x and y are present. The curve test needs y, so a point with x alone is
  // refused here, before ValidatePublicPoint sees it.
  if (p.GetForm() != 4) return kPointRejected;
  return ValidatePublicPoint(p, curve, n);
}

// n prime, above 2^160 and 4 sqrt(2^m); h n within 2 sqrt(2^m) of 2^m + 1.
template <int m>
bool OrderFits(const TBigNum<m>& n, uint32_t h) {
  using namespace curve_checks;
  // A zero cofactor would make h n zero, and n must fit below bit m, so both are refused before
  // any big-number work.
  if (h == 0 || TBigNum<m>::TopBit(n.w) >= m) return false;
  BnCtx ctx(BN_CTX_new());
  Bn bn = FromWords(n.w, TBigNum<m>::kWords), square(BN_new()), q(BN_new()), bound(BN_new());
  // q becomes 2^m and bound 2^(m+4) = 16 * 2^m, so comparing n^2 with bound tests n > 4 sqrt(2^m)
  // without taking a root. For m = 431 the bound is 2^435, so n must exceed 2^217.5; for m = 163
  // that limit is only 2^83.5 and the 160-bit test decides. A failed allocation also ends as
  // false, so the caller sees it as a bad value.
  if (!ctx || !bn || !square || !q || !bound || !BN_set_bit(q.get(), m) || !BN_set_bit(bound.get(), m + 4))
    return false;
  // n^2 > 16 * 2^m.
  if (BN_num_bits(bn.get()) <= 160 || !BN_sqr(square.get(), bn.get(), ctx.get()) ||
      BN_cmp(square.get(), bound.get()) <= 0)
    return false;
  // The primality test comes after the size tests, so it is spent only on an n of acceptable size.
  return IsProbablePrime(bn.get(), ctx.get()) && InHasseInterval(bn.get(), h, q.get(), ctx.get());
}

// Builds one object of the chosen class and publishes it in out only when every step has
// succeeded. Params is named by the caller, since the field kind cannot be deduced from d.
template <class Params, int m>
int32_t MakeParams(const TDSTU4145Domain<m>& d, const SECCommonSystemParams* entry, bool validate,
                   uint8_t precompute, int32_t mode, std::shared_ptr<TDSTU4145SystemParamsBase<m>>& out) {
  Params* params = new Params(precompute, mode);
  if (params == nullptr) return kNotCreated;
  // The holder owns the object from here on, so a failed Init or a refused base point frees it on
  // return.
  std::shared_ptr<TDSTU4145SystemParamsBase<m>> holder(params);
  int32_t status = params->Init(d, entry);
  // The point is taken from the object, not from d: Build has already completed a P given as x
  // alone, and the check refuses any form but 4.
  if (status == kOk && validate) status = CheckBasePoint<m>(*params->GetBasePoint(), *params->GetCurve(), d.n);
  if (status == kOk) out = std::move(holder);
  return status;
}

}  // namespace dstu4145_detail

template <int m>
int32_t TDSTU4145SystemParamsBase<m>::Build(const TDSTU4145Domain<m>& d, std::shared_ptr<Field> field,
                                            const SECCommonSystemParams* entry) {
  a_ = d.a;
  h_ = d.h;
  b_ = d.b;
  f_ = d.f;
  n_ = d.n;
  entry_ = entry;
  // The field must be in place before the curve is made, because the curve receives plain pointers
  // to field_ and orderField_ and does not own them.
  field_ = std::move(field);
  auto* orderField = new TFpField<m, TBarrettReducer<m, Scalar>>(n_);
  if (orderField == nullptr) return kNotCreated;
  orderField_.reset(orderField);
  // The constructor cannot return a status, so an order the field cannot work with is found by
  // this query.
  if (!orderField->IsUsable()) return kBadValue;
  Curve* curve = nullptr;
  // Mode 0 takes the W equation class; the other modes that CreateDstu4145Params admits, 1 and 4,
  // take WMx.
  if (mode_ == 0) {
    curve = new TUAF2mEllipticCurveEquationW<m>(a_, b_, field_.get(), orderField_.get());
  } else {
    curve = new TUAF2mEllipticCurveEquationWMx<m>(a_, b_, field_.get(), orderField_.get());
  }
  if (curve == nullptr) return kNotCreated;
  curve_.reset(curve);
  p_ = d.p;
  if (p_.GetForm() != 4) {
    // x is copied first because Decompress writes its result into p_, the object x comes from. The
    // form is passed along as the third argument.
    const Element x = p_.x;
    if (curve_->Decompress(x, p_, static_cast<int32_t>(p_.GetForm())) != kOk) return kPointRejected;
  }
  // No lock is taken for p_ and group_ here: the object has not been handed out yet, so no other
  // thread can reach it.
  return MakeGroup(p_, group_);
}

template <int m>
int32_t TDSTU4145SystemParamsBase<m>::MakeGroup(const Affine& p, std::shared_ptr<Group>& out) const {
  // entry_ is null unless the values equal the standard curve's. out is set only on success, so a
  // failure leaves the caller's pointer as it was.
  Group* group = CreateAdditiveGroup<m, Element, SECCommonSystemParams>(p, n_, curve_, h_, precompute_, entry_, mode_);
  if (group == nullptr) return kNotCreated;
  out.reset(group);
  return kOk;
}

template <int m>
int32_t TDSTU4145SystemParamsBase<m>::GenerateBasePoint(IRNG* rng) {
  if (rng == nullptr) return kNotReady;
  std::shared_ptr<Group> group;
  {
    // Only the pointer is copied under the lock. The copy keeps the group alive during the draw,
    // and the scope must end before ReplaceBasePoint, which locks the same non-recursive mutex.
    const std::lock_guard<std::mutex> hold(baseLock_);
    group = group_;
  }
  Affine p;
  const int32_t status = group->RandomPoint(*rng, n_, p);
  if (status != kOk) return status;
  return ReplaceBasePoint(p);
}

// The new group is built outside the lock (its table takes the time); the
// point and the group are then swapped in one step, and the old group is
// released after the lock is let go, or by the last operation holding it.
template <int m>
int32_t TDSTU4145SystemParamsBase<m>::ReplaceBasePoint(const Affine& p) {
  // curve_ and n_ stay fixed after Build, so they are read without the lock.
  const int32_t status = dstu4145_detail::CheckBasePoint<m>(p, *curve_, n_);
  if (status != kOk) return status;
  std::shared_ptr<Group> group;
  try {
    if (MakeGroup(p, group) != kOk) return kNotCreated;
  } catch (const std::bad_alloc&) {
    return kNotCreated;
  }
  // group is declared before hold, so on return the lock is released first and the old group, now
  // in group, is dropped afterwards. Reversing the declarations would free it under the lock.
  const std::lock_guard<std::mutex> hold(baseLock_);
  p_ = p;
  group_.swap(group);
  return kOk;
}

template <int m, int kind>
int32_t TDSTU4145SystemParams<m, kind>::Init(const TDSTU4145Domain<m>& d, const SECCommonSystemParams* entry) {
  std::shared_ptr<IField<m, TBigPoly<m>>> field;
  const int32_t status = CreateF2mField<m, kind>(d.f.w, field);
  // Running out of memory keeps its own status; any other refusal by the field is reported as a
  // bad polynomial.
  if (status != kOk) return status == kNotCreated ? kNotCreated : kBadValue;
  return this->Build(d, std::move(field), entry);
}

template <int m>
int32_t CheckDstu4145Domain(const TDSTU4145Domain<m>& d) {
  using Words = typename TBigPoly<m>::Words;
  constexpr int W = TBigPoly<m>::kWords;
  // B must be a reduced field element, of degree below m, as well as nonzero.
  if (d.a > 1 || Words::IsZero(d.b.w) || Words::Degree(d.b.w, W) >= m) return kBadValue;
  if (Words::Degree(d.f.w, W) != m || !IsIrreducible<m>(d.f)) return kBadValue;
  // The coordinates are only checked for size here; whether P lies on the curve is tested once the
  // curve exists.
  if (Words::Degree(d.p.x.w, W) >= m || Words::Degree(d.p.y.w, W) >= m) return kBadValue;
  return dstu4145_detail::OrderFits<m>(d.n, d.h) ? kOk : kBadValue;
}

template <int m>
int32_t CreateDstu4145Params(const TDSTU4145Domain<m>& d, bool givenPolynomial, bool validate, uint8_t precompute,
                             int32_t mode, std::shared_ptr<TDSTU4145SystemParamsBase<m>>& out) {
  out.reset();
  if (precompute > 1 || (mode != 0 && mode != 1 && mode != 4)) return kParamOutOfRange;
  if (validate) {
    const int32_t status = CheckDstu4145Domain<m>(d);
    if (status != kOk) return status;
  }
  const SECCommonSystemParams* entry = Dstu4145CurveOfDegree(m);
  // The entry is kept only if d equals the table's values. This does not depend on the class
  // chosen below, so explicit values equal to the standard ones keep their entry even with kind
  // 255.
  if (entry != nullptr && !IsTableDomain<m>(d, *entry)) entry = nullptr;
  const bool standardPolynomial = TBigPoly<m>::Words::Equal(d.f.w, TPolynomialReducer<m, 0>::StandardWords().w);
  try {
    if (standardPolynomial && !givenPolynomial)
      return dstu4145_detail::MakeParams<TDSTU4145SystemParams<m, 0>, m>(d, entry, validate, precompute, mode, out);
    return dstu4145_detail::MakeParams<TDSTU4145SystemParams<m, 255>, m>(d, entry, validate, precompute, mode, out);
  } catch (const std::bad_alloc&) {
    out.reset();
    return kNotCreated;
  }
}

template <int m>
int32_t CreateStandardDstu4145Params(uint8_t precompute, int32_t mode,
                                     std::shared_ptr<TDSTU4145SystemParamsBase<m>>& out) {
  TDSTU4145Domain<m> d;
  // m must be a degree with a standard curve, as the entry is dereferenced directly.
  LoadTableDomain<m>(*Dstu4145CurveOfDegree(m), d);
  // Table values skip the domain and base-point checks, but precompute and mode are still tested.
  return CreateDstu4145Params<m>(d, false, false, precompute, mode, out);
}

}  // namespace cryptolib
