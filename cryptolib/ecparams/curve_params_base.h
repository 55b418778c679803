// What the parameter objects of every Weierstrass curve shape share: the
// domain, the field, the order field, the curve equation, the base point and
// its group, with the accessors of the parameter interfaces that answer
// alike. Interface is the shape's parameter interface, Curve its curve
// interface, Entry the type of its built-in table records.
//
// Objects are made only by the creation functions (curve_params.h), which
// report every failure as a status and hand out complete objects. After
// that an object changes only when its base point is replaced
// (GenerateBasePoint, ReplaceBasePoint), which validates the new point and
// rebuilds the group over it. The base point, its table record and its group
// change together under the object's lock, so replacements from threads that
// share one object follow one another. The getters read without the lock
// (GetBasePoint and GetGroup hand out pointers into the object): a caller that
// reads while another thread replaces the base point orders the two itself.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/status.h"
#include "cryptolib/ecparams/curve_domain.h"

namespace cryptolib {

template <int N, class E, class Interface, class Curve, class Entry>
class TCurveParamsBase : public Interface, public TMemAligner<16> {
 public:
  static constexpr int kBits = N;
  using Element = E;
  using Scalar = TBigNum<N>;
  using Affine = TAffineECPoint<N, E>;
  using Domain = TCurveDomain<N, E>;
  using Field = IField<N, E>;
  using OrderField = IField<N, Scalar>;
  using Group = IAdditiveGroup<N, Affine>;

  // The group goes first, then the curve, then the fields the curve points at.
  ~TCurveParamsBase() override {
    group_.reset();
    curve_.reset();
    orderField_.reset();
    field_.reset();
  }

  uint32_t GetBits() const override { return domain_.bits; }
  uint8_t GetPrecomputation() const override { return precompute_; }
  int32_t GetMode() const override { return mode_; }
  uint8_t GetAuxFlag() const override { return aux_; }
  const Field* GetField() const override { return field_.get(); }
  const OrderField* GetOrderField() const override { return orderField_.get(); }
  const Affine* GetBasePoint() const override { return &domain_.g; }
  // A random point of order n made the base point (see ReplaceBasePoint);
  // kNullPointer without a generator, the group's status when no draw
  // qualifies.
  int32_t GenerateBasePoint(IRNG* rng) override;
  const Curve* GetCurve() const override { return curve_.get(); }
  uint32_t GetCofactor() const override { return domain_.h; }
  const E* GetModulus() const override { return &domain_.modulus; }
  const Scalar* GetOrder() const override { return &domain_.n; }
  const Group* GetGroup() const override { return group_.get(); }
  // Makes p (form 4) the base point and rebuilds the group, and its table,
  // over it: 0; kPointRejected for a point off the curve; kPublicKeyRejected
  // for the point at infinity or a point whose order is not n; kNotCreated
  // when the new group cannot be made. A refused point changes nothing.
  int32_t ReplaceBasePoint(const Affine& p) override;

  // The built-in record these values are, or null: its stored or shared
  // comb table serves the group.
  const Entry* GetStandardEntry() const { return entry_; }
  const Domain& GetDomain() const { return domain_; }

  // Builds the order field, the curve (makeCurve(mode_ != 0, field, order
  // field) gives a new one, or null), completes and, with validate, checks
  // the base point, then makes the group; entry is kept when d is its curve.
  // The field is field. A failure leaves the object unusable; the creation
  // functions then drop it.
  template <class MakeCurve>
  int32_t Build(const Domain& d, std::shared_ptr<Field> field, const Entry* entry, bool validate,
                MakeCurve&& makeCurve);

 protected:
  TCurveParamsBase(uint8_t precompute, int32_t mode, uint8_t aux) : precompute_(precompute), aux_(aux), mode_(mode) {}

  Domain domain_;

 private:
  int32_t MakeGroup(const Affine& g, const Entry* entry, std::shared_ptr<Group>& out) const;

  uint8_t precompute_;
  uint8_t aux_;
  int32_t mode_;
  std::shared_ptr<Field> field_;
  std::shared_ptr<OrderField> orderField_;
  std::shared_ptr<Curve> curve_;
  std::shared_ptr<Group> group_;
  const Entry* candidate_ = nullptr;  // the built-in record of this size
  const Entry* entry_ = nullptr;      // candidate_ when the domain is its curve
  // Held while domain_.g, entry_ and group_ are read for or set by a replacement.
  mutable std::mutex baseLock_;
};

}  // namespace cryptolib
