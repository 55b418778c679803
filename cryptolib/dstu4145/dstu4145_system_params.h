// The DSTU 4145 parameter object of degree m: the domain parameters of one
// curve with the GF(2^m) field, the integers modulo the base-point order n,
// the curve equation and the group of the base point P, built over them.
//
// Two classes per degree differ only in their field: reducer kind 0 reduces
// by the standard polynomial of m (the standard curves, and explicit values
// over that polynomial), kind 255 by the polynomial the values give.
//
// Objects are made only by CreateDstu4145Params, which reports every failure
// as a status and hands out a complete object. After that the object changes
// only when its base point is replaced (GenerateBasePoint,
// ReplaceBasePoint), which rebuilds the group over the new point. The base
// point and its group change together under the object's lock; signers and
// verifiers take the group (HoldGroup) and the point (CopyBasePoint) under
// it, so that a replacement from another thread never changes or frees what
// an operation works with. The pointers GetBasePoint and GetGroup hand out
// are not guarded.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/dstu4145/dstu4145_domain.h"
#include "cryptolib/ec/iec_system_params.h"

namespace cryptolib {

template <int m>
class TDSTU4145SystemParamsBase : public IECSystemParams<m, TBigPoly<m>>, public TMemAligner<16> {
 public:
  using Element = TBigPoly<m>;
  using Scalar = TBigNum<m>;
  using Affine = TAffineECPoint<m, Element>;
  using Field = IField<m, Element>;
  using OrderField = IField<m, Scalar>;
  using Curve = IEllipticCurveEquation<m, Element>;
  using Group = IAdditiveGroup<m, Affine>;

  ~TDSTU4145SystemParamsBase() override = default;

  uint32_t GetBits() const override { return m; }
  uint8_t GetPrecomputation() const override { return precompute_; }
  int32_t GetMode() const override { return mode_; }
  uint8_t GetAuxFlag() const override { return aux_; }
  const Field* GetField() const override { return field_.get(); }
  const OrderField* GetOrderField() const override { return orderField_.get(); }
  const Affine* GetBasePoint() const override { return &p_; }
  // kNotReady without a generator; the group's status for a draw that fails.
  int32_t GenerateBasePoint(IRNG* rng) override;
  const Curve* GetCurve() const override { return curve_.get(); }
  int32_t GetA() const override { return static_cast<int32_t>(a_); }
  const Element* GetB() const override { return &b_; }
  uint32_t GetCofactor() const override { return h_; }
  const Element* GetModulus() const override { return &f_; }
  const Scalar* GetOrder() const override { return &n_; }
  const Group* GetGroup() const override { return group_.get(); }
  // The current group, kept alive for the caller whatever replaces it.
  std::shared_ptr<const Group> HoldGroup() const {
    const std::lock_guard<std::mutex> hold(baseLock_);
    return group_;
  }
  Affine CopyBasePoint() const {
    const std::lock_guard<std::mutex> hold(baseLock_);
    return p_;
  }

  // Makes p (form 4) the base point and rebuilds the group over it: 0;
  // kPointRejected for a point off the curve; kPublicKeyRejected for the
  // point at infinity or a point whose order is not n; kNotCreated when the
  // new group cannot be made. A refused point changes nothing.
  int32_t ReplaceBasePoint(const Affine& p) override;
  // The standard curve these values are, or null.
  const SECCommonSystemParams* GetStandardEntry() const { return entry_; }
  // The reducer kind of the field: 0 the standard polynomial, 255 a given one.
  virtual int GetPolynomialKind() const = 0;

 protected:
  TDSTU4145SystemParamsBase(uint8_t precompute, int32_t mode) : precompute_(precompute), mode_(mode) {}
  // Builds the order field, curve and group from d over the field; P is
  // completed first when d gives x alone.
  int32_t Build(const TDSTU4145Domain<m>& d, std::shared_ptr<Field> field, const SECCommonSystemParams* entry);

 private:
  int32_t MakeGroup(const Affine& p, std::shared_ptr<Group>& out) const;

  uint8_t precompute_;
  uint8_t aux_ = 0;
  int32_t mode_;
  uint32_t h_ = 0;
  uint32_t a_ = 0;
  Element b_{};
  Element f_{};
  Scalar n_{};
  // Released in the reverse order: the group, the curve, then the fields the
  // curve points at.
  std::shared_ptr<Field> field_;
  std::shared_ptr<OrderField> orderField_;
  Affine p_;
  std::shared_ptr<Curve> curve_;
  std::shared_ptr<Group> group_;
  const SECCommonSystemParams* entry_ = nullptr;
  // Held while p_ and group_ are read for or set by a replacement.
  mutable std::mutex baseLock_;
};

template <int m, int kind>
class TDSTU4145SystemParams final : public TDSTU4145SystemParamsBase<m> {
  using Base = TDSTU4145SystemParamsBase<m>;

 public:
  TDSTU4145SystemParams(uint8_t precompute, int32_t mode) : Base(precompute, mode) {}
  int GetPolynomialKind() const override { return kind; }
  // The field over d's polynomial, then the rest; kBadValue for a polynomial
  // the field refuses.
  int32_t Init(const TDSTU4145Domain<m>& d, const SECCommonSystemParams* entry);
};

// A parameter object over d. givenPolynomial chooses the kind-255 class even
// for the standard polynomial (explicit values of family 22); any other
// polynomial always gets it. With validate, d is checked first (see
// CheckDstu4145Domain) and P after the curve is built. precompute must be 0
// or 1 and mode 0, 1 or 4 (kParamOutOfRange otherwise).
template <int m>
int32_t CreateDstu4145Params(const TDSTU4145Domain<m>& d, bool givenPolynomial, bool validate, uint8_t precompute,
                             int32_t mode, std::shared_ptr<TDSTU4145SystemParamsBase<m>>& out);

// The parameter object of the standard curve of degree m.
template <int m>
int32_t CreateStandardDstu4145Params(uint8_t precompute, int32_t mode,
                                     std::shared_ptr<TDSTU4145SystemParamsBase<m>>& out);

// The checks of explicit values that need no curve: f of degree m and
// irreducible, A 0 or 1, B not 0, n a prime above 2^160 and 4 sqrt(2^m), h
// with h*n in the Hasse interval of 2^m + 1. 0 or kBadValue.
template <int m>
int32_t CheckDstu4145Domain(const TDSTU4145Domain<m>& d);

}  // namespace cryptolib
