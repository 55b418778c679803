// Definitions of the curve parameter objects and their creation functions;
// included by the instance files only.
#pragma once

#include <exception>
#include <memory>
#include <new>

#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/bignum/reducers/mersenne_reducer.h"
#include "cryptolib/ec/create_additive_group.h"
#include "cryptolib/ec/f2m/f2m_curve_variants.h"
#include "cryptolib/ec/fp/fp_curve_variants.h"
#include "cryptolib/ec/group_instances.h"
#include "cryptolib/ec/public_point_validation.h"
#include "cryptolib/ecparams/curve_params.h"
#include "cryptolib/ecparams/curve_tables.h"
#include "cryptolib/ecparams/domain_checks.h"
#include "cryptolib/ecparams/shared_order_field.h"
#include "cryptolib/f2m/f2m_field.h"
#include "cryptolib/rings/fp_field.h"
#include "cryptolib/rings/ring_instances.h"

namespace cryptolib {

// Each stage needs the one before it: the curve takes both fields, decompression and validation
// take the curve, and the group takes a complete base point. The domain is copied first because
// the later stages read and complete that copy, not the caller's d. A failure returns at once and
// leaves the earlier members set, so an object whose Build failed must be dropped, as Make does.
template <int N, class E, class I, class C, class Entry>
template <class MakeCurve>
int32_t TCurveParamsBase<N, E, I, C, Entry>::Build(const Domain& d, std::shared_ptr<Field> field, const Entry* entry,
                                                   bool validate, MakeCurve&& makeCurve) {
  domain_ = d;
  field_ = std::move(field);
  const auto orderField = curve_params_detail::OrderFieldOf(domain_, entry);
  // A null order field means it could not be made, which is kNotCreated. One that exists but is
  // not usable over n means the values are wrong, which is kBadValue.
  if (orderField == nullptr) return kNotCreated;
  orderField_ = orderField;
  if (!orderField->IsUsable()) return kBadValue;
  // The curve receives plain pointers to the two fields, so field_ and orderField_ must outlive
  // it. The destructor keeps to this by resetting the curve before the fields.
  C* curve = makeCurve(mode_ != 0, field_.get(), orderField_.get());
  if (curve == nullptr) return kNotCreated;
  curve_.reset(curve);
  Affine& g = domain_.g;
  if (g.GetForm() != 4) {
    // x is copied out because g is both the source of the compressed point and the place where
    // Decompress writes the full one. The form (0, 2 or 3) goes along as the third argument.
    const E x = g.x;
    if (curve_->Decompress(x, g, static_cast<int32_t>(g.GetForm())) != kOk) return kBadValue;
  }
  // The table creators pass validate as false and skip this check, while the creators from
  // explicit values pass true. It runs after decompression because it needs the complete point.
  if (validate && ValidatePublicPoint(g, *curve_, domain_.n) != kOk) return kBadValue;
  // The record is remembered even when the domain does not match it, for instance because of
  // another base point. ReplaceBasePoint compares against it again and can then pick up the
  // record.
  candidate_ = entry;
  entry_ = entry != nullptr && IsEntryDomain(domain_, *entry) ? entry : nullptr;
  return MakeGroup(g, entry_, group_);
}

// The result goes to out alone and no member changes, so ReplaceBasePoint can prepare a group
// while the old one stays in use. On failure out keeps its former value. A null entry means that
// the group is made without a built-in record.
template <int N, class E, class I, class C, class Entry>
int32_t TCurveParamsBase<N, E, I, C, Entry>::MakeGroup(const Affine& g, const Entry* entry,
                                                       std::shared_ptr<Group>& out) const {
  Group* group = CreateAdditiveGroup<N, E, Entry, C>(g, domain_.n, curve_, domain_.h, precompute_, entry, mode_);
  if (group == nullptr) return kNotCreated;
  out.reset(group);
  return kOk;
}

// Draws a random point from the present group and passes it to ReplaceBasePoint, which validates
// it like a point given by a caller. The object must have been built, since the group is used
// without a null check.
template <int N, class E, class I, class C, class Entry>
int32_t TCurveParamsBase<N, E, I, C, Entry>::GenerateBasePoint(IRNG* rng) {
  if (rng == nullptr) return kNullPointer;
  std::shared_ptr<Group> group;
  {
    // Copying the shared pointer keeps this group alive through the draw even if another thread
    // swaps group_ meanwhile. The lock ends with this block because ReplaceBasePoint takes the
    // same mutex, which is not recursive, so holding it across that call would deadlock.
    const std::lock_guard<std::mutex> hold(baseLock_);
    group = group_;
  }
  Affine p;
  const int32_t status = group->RandomPoint(*rng, domain_.n, p);
  if (status != kOk) return status;
  // ReplaceBasePoint refuses a point whose form is not 4, so the form is set before the call.
  p.SetUncompressed();
  return ReplaceBasePoint(p);
}

// The new group is built outside the lock (its table takes the time); the
// point, the record and the group are then swapped in one step, and the old
// group is released after the lock is let go.
template <int N, class E, class I, class C, class Entry>
int32_t TCurveParamsBase<N, E, I, C, Entry>::ReplaceBasePoint(const Affine& p) {
  if (p.GetForm() != 4) return kPointRejected;
  // No lock is needed here: curve_ and domain_.n are set in Build and stay as they are when the
  // base point is replaced.
  const int32_t status = ValidatePublicPoint(p, *curve_, domain_.n);
  if (status != kOk) return status;
  try {
    Domain d;
    {
      // The copy is taken under the lock because another replacement may be writing domain_.g. The
      // copied g is then overwritten by p, and the other values do not change after Build, so the
      // copy cannot be out of date where it matters.
      const std::lock_guard<std::mutex> hold(baseLock_);
      d = domain_;
    }
    d.g = p;
    // The record counts only when the whole domain matches, base point included. Moving from the
    // standard G to another point therefore drops the record, and moving back to G takes it up
    // again.
    const Entry* entry = candidate_ != nullptr && IsEntryDomain(d, *candidate_) ? candidate_ : nullptr;
    // Declared before the second lock guard on purpose: locals are destroyed in reverse order, so
    // the mutex is released first and the old group, swapped into this variable, is freed after
    // it.
    std::shared_ptr<Group> group;
    if (MakeGroup(p, entry, group) != kOk) return kNotCreated;
    // Up to here the object is unchanged, so the earlier returns leave it as it was. When two
    // threads replace the point at once, the one that takes this lock last wins, and point, record
    // and group still come from one call.
    const std::lock_guard<std::mutex> hold(baseLock_);
    domain_.g = p;
    entry_ = entry;
    group_.swap(group);
  } catch (const std::exception&) {
    return kNotCreated;
  }
  return kOk;
}

namespace curve_params_detail {

// Takes precompute 1 with mode 4, but refuses precompute 2 or mode 2. Build reduces the mode to
// zero or non-zero when it picks the curve class, while the group is given the mode itself.
inline bool ArgumentsOffered(uint8_t precompute, int32_t mode) {
  return precompute <= 1 && (mode == 0 || mode == 1 || mode == 4);
}

// A new prime field of reducer R over p, or null.
template <int N, class R>
std::shared_ptr<IField<N, TBigNum<N>>> PrimeField(const TBigNum<N>& p, int32_t& status) {
  auto* field = new TFpField<N, R>(p);
  if (field == nullptr) {
    status = kNotCreated;
    return nullptr;
  }
  std::shared_ptr<IField<N, TBigNum<N>>> held(field);
  // An unusable field is still returned, not null, together with kBadValue. A caller must
  // therefore test the status and not the pointer, as Make does.
  status = field->IsUsable() ? kOk : kBadValue;
  return held;
}

// Used where the field is not tied to the standard prime of N: explicit FIPS 186-3 values with
// standardPrime false, and the RFC 5639 and SEC 2 curves.
template <int N>
using Barrett = TBarrettReducer<N, TBigNum<N>>;

// The curve makers of the shapes: serial or parallel class over the fields.
template <int N, class E>
struct SmallACurve;
// Holds the domain by reference, so it may be used only while that domain lives. The creation
// functions keep to this, since Make calls the maker before they return. The new curve belongs to
// the caller, and Build puts it into curve_ at once.
template <int N>
struct SmallACurve<N, TBigNum<N>> {
  const TCurveDomain<N, TBigNum<N>>& d;
  IEllipticCurveEquation<N, TBigNum<N>>* operator()(bool parallel, const IField<N, TBigNum<N>>* f,
                                                    const IField<N, TBigNum<N>>* o) const {
    if (parallel) return new TFpEllipticCurveEquationWMx<N>(d.a, d.b, f, o);
    return new TFpEllipticCurveEquationW<N>(d.a, d.b, f, o);
  }
};
// The two fields differ in element type here: coordinates are polynomials over GF(2), while the
// order field still works on integers modulo n. The small a is handed over unsigned.
template <int m>
struct SmallACurve<m, TBigPoly<m>> {
  const TCurveDomain<m, TBigPoly<m>>& d;
  IEllipticCurveEquation<m, TBigPoly<m>>* operator()(bool parallel, const IField<m, TBigPoly<m>>* f,
                                                     const IField<m, TBigNum<m>>* o) const {
    const auto a = static_cast<uint32_t>(d.a);
    if (parallel) return new TF2mEllipticCurveEquationWMx<m>(a, d.b, f, o);
    return new TF2mEllipticCurveEquationW<m>(a, d.b, f, o);
  }
};

// For the r1 curves a is a full-size number, so it comes from aElement. The small d.a plays no
// part and stays 0 when the domain is loaded from a table record.
template <int N>
struct ElementACurve {
  const TCurveDomain<N, TBigNum<N>>& d;
  IEllipticCurveEquation<N, TBigNum<N>>* operator()(bool parallel, const IField<N, TBigNum<N>>* f,
                                                    const IField<N, TBigNum<N>>* o) const {
    if (parallel) return new TFpBrEllipticCurveEquationWMx<N>(d.aElement, d.b, f, o);
    return new TFpBrEllipticCurveEquationW<N>(d.aElement, d.b, f, o);
  }
};

// Passes on just the small b. The members a, aElement and b of the domain are not read for this
// shape, and loading a SEC 2 record leaves them zero.
template <int N>
struct KoblitzCurve {
  const TCurveDomain<N, TBigNum<N>>& d;
  IKoblitzCurveEquation<N, TBigNum<N>>* operator()(bool parallel, const IField<N, TBigNum<N>>* f,
                                                   const IField<N, TBigNum<N>>* o) const {
    if (parallel) return new TFpKoblitzCurveEquationMx<N>(d.bWord, f, o);
    return new TFpKoblitzCurveEquation<N>(d.bWord, f, o);
  }
};

// out = a new Params over d and field (made by makeField(status)); see
// curve_params.h for the statuses.
template <class Params, class Interface, class Domain, class Entry, class MakeField, class MakeCurve>
int32_t Make(Params* params, const Domain& d, const Entry* entry, bool validate, MakeField&& makeField,
             MakeCurve&& makeCurve, std::shared_ptr<Interface>& out) {
  if (params == nullptr) return kNotCreated;
  // The holder owns params from here on, so an early return or an exception from makeField or
  // Build frees the object.
  std::shared_ptr<Interface> holder(params);
  int32_t status = kOk;
  auto field = makeField(status);
  if (status != kOk) return status;
  status = params->Build(d, std::move(field), entry, validate, makeCurve);
  // out is assigned on success alone, so after a failure the caller still has whatever it held
  // before.
  if (status == kOk) out = std::move(holder);
  return status;
}

// call() with every exception of the standard library turned into kNotCreated.
template <class Call>
int32_t Guarded(Call&& call) {
  try {
    return call();
  } catch (const std::exception&) {
    return kNotCreated;
  }
}

// The record at index of table, when it is a curve of `bits` bits.
template <class Entry, size_t count>
const Entry* EntryOfSize(const Entry (&table)[count], uint32_t index, uint32_t bits) {
  // The range test comes first, so table[index] is not read past the end. An index inside the
  // table that names a curve of another size also gives null, for example the index of a 256-bit
  // record when bits is 192.
  return index < count && table[index].m == bits ? &table[index] : nullptr;
}

// The record of table for curves of `bits` bits, or null.
template <class Entry, size_t count>
const Entry* EntryOfBits(const Entry (&table)[count], uint32_t bits) {
  // The first record of that width is returned, so the order of the table decides if it has
  // several.
  for (const Entry& entry : table)
    if (entry.m == bits) return &entry;
  return nullptr;
}

// The SEC 2 table holds secp224k1 at 225 bits.
constexpr int FieldBitsOfKoblitz(int n) { return n == 225 ? 224 : n; }

}  // namespace curve_params_detail

template <int N>
int32_t CreateFIPS1863FpParamsFromDomain(const TCurveDomain<N, TBigNum<N>>& d, bool standardPrime, uint8_t precompute,
                                         int32_t mode, FpParams<N>& out) {
  using namespace curve_params_detail;
  if (!ArgumentsOffered(precompute, mode)) return kParamOutOfRange;
  const SECCommonSystemParams* entry = EntryOfBits(FIPS1863FpCurveTable, N);
  TCurveDomain<N, TBigNum<N>> standard;
  // The caller gave no index here, so a missing record is not its mistake and is reported as
  // kNotCreated, where the creator by index answers kParamOutOfRange.
  if (entry == nullptr || !LoadEntry(*entry, standard)) return kNotCreated;
  return Guarded([&] {
    // Passing the standard modulus restricts p to that one value, and null lifts the restriction.
    // The check must come before the field is made, because TMersenneReducer reduces by the
    // standard prime of N.
    int32_t status = CheckPrimeDomain<N>(d, CurveShape::kSmallA, N, standardPrime ? &standard.modulus : nullptr);
    if (status != kOk) return status;
    auto field = [&](int32_t& s) {
      // Both branches return the same interface pointer although the reducers differ, so the rest
      // of the construction does not depend on the choice.
      return standardPrime ? PrimeField<N, TMersenneReducer<N, 0>>(d.modulus, s)
                           : PrimeField<N, Barrett<N>>(d.modulus, s);
    };
    // The record is passed in both cases. Values given with standardPrime false that equal the
    // standard curve, base point included, therefore still get its record in Build.
    return Make(new TFIPS1863FpSystemParams<N>(precompute, mode, 0), d, entry, true, field,
                SmallACurve<N, TBigNum<N>>{d}, out);
  });
}

template <int N>
int32_t CreateFIPS1863FpParams(uint32_t index, uint8_t precompute, int32_t mode, FpParams<N>& out) {
  using namespace curve_params_detail;
  if (!ArgumentsOffered(precompute, mode)) return kParamOutOfRange;
  const SECCommonSystemParams* entry = EntryOfSize(FIPS1863FpCurveTable, index, N);
  TCurveDomain<N, TBigNum<N>> d;
  // The null test must stay in front, since LoadEntry is given the dereferenced record. Both
  // failures count as a bad index.
  if (entry == nullptr || !LoadEntry(*entry, d)) return kParamOutOfRange;
  return Guarded([&] {
    auto field = [&](int32_t& s) { return PrimeField<N, TMersenneReducer<N, 0>>(d.modulus, s); };
    // validate is false because the values come from the built-in table, so neither
    // CheckPrimeDomain nor the base point check in Build is run.
    return Make(new TFIPS1863FpSystemParams<N>(precompute, mode, 0), d, entry, false, field,
                SmallACurve<N, TBigNum<N>>{d}, out);
  });
}

template <int m>
int32_t CreateFIPS1863F2mParamsFromDomain(const TCurveDomain<m, TBigPoly<m>>& d, bool standardPolynomial,
                                          uint8_t precompute, int32_t mode, uint8_t aux, F2mParams<m>& out) {
  using namespace curve_params_detail;
  if (!ArgumentsOffered(precompute, mode)) return kParamOutOfRange;
  const SECCommonSystemParams* entry = EntryOfBits(FIPS1863F2mCurveTable, m);
  if (entry == nullptr) return kNotCreated;
  return Guarded([&] {
    const TBigPoly<m>& standard = TPolynomialReducer<m, 1>::StandardWords();
    // As for the prime curves, a pointer to the standard polynomial allows that f alone, and null
    // leaves the choice of f to the caller.
    int32_t status = CheckBinaryDomain<m>(d, standardPolynomial ? &standard : nullptr);
    if (status != kOk) return status;
    auto field = [&](int32_t& s) {
      std::shared_ptr<IField<m, TBigPoly<m>>> f;
      s = standardPolynomial ? CreateF2mField<m, 1>(d.modulus.w, f) : CreateF2mField<m, 255>(d.modulus.w, f);
      // A status other than success or kNotCreated is turned into kBadValue, the answer promised
      // for an invalid set of values. Make returns this status unchanged, so without the line the
      // field's own codes would reach the caller.
      if (s != kOk && s != kNotCreated) s = kBadValue;
      return f;
    };
    return Make(new TFIPS1863F2mSystemParams<m>(precompute, mode, aux), d, entry, true, field,
                SmallACurve<m, TBigPoly<m>>{d}, out);
  });
}

template <int m>
int32_t CreateFIPS1863F2mParams(uint32_t index, uint8_t precompute, int32_t mode, uint8_t aux, F2mParams<m>& out) {
  using namespace curve_params_detail;
  if (!ArgumentsOffered(precompute, mode)) return kParamOutOfRange;
  const SECCommonSystemParams* entry = EntryOfSize(FIPS1863F2mCurveTable, index, m);
  TCurveDomain<m, TBigPoly<m>> d;
  if (entry == nullptr || !LoadEntry(*entry, d)) return kParamOutOfRange;
  return Guarded([&] {
    auto field = [&](int32_t& s) {
      std::shared_ptr<IField<m, TBigPoly<m>>> f;
      // The modulus comes from the table, so this uses the same reducer choice as the standard
      // polynomial case above and passes the status on as it is.
      s = CreateF2mField<m, 1>(d.modulus.w, f);
      return f;
    };
    return Make(new TFIPS1863F2mSystemParams<m>(precompute, mode, aux), d, entry, false, field,
                SmallACurve<m, TBigPoly<m>>{d}, out);
  });
}

// The RFC 5639 and SEC 2 curves: both fields by Barrett reduction. Params
// is the class, Maker its curve maker, Entry its table's records.
template <int N, class Params, class Maker, class Interface, class Entry, size_t count>
int32_t CreateBarrettParams(const Entry (&table)[count], uint32_t index, uint8_t precompute, int32_t mode,
                            std::shared_ptr<Interface>& out) {
  using namespace curve_params_detail;
  if (!ArgumentsOffered(precompute, mode)) return kParamOutOfRange;
  const Entry* entry = EntryOfSize(table, index, N);
  TCurveDomain<N, TBigNum<N>> d;
  if (entry == nullptr || !LoadEntry(*entry, d)) return kParamOutOfRange;
  return Guarded([&] {
    auto field = [&](int32_t& s) { return PrimeField<N, Barrett<N>>(d.modulus, s); };
    // Maker and the field function refer to d, which lives in the enclosing function until Make
    // has returned. The object keeps its own copy, made in Build.
    return Make(new Params(precompute, mode), d, entry, false, field, Maker{d}, out);
  });
}

// The same from explicit values of the shape, p of fieldBits bits.
template <int N, class Params, class Maker, class Interface, class Entry, size_t count>
int32_t CreateBarrettParamsFromDomain(const TCurveDomain<N, TBigNum<N>>& d, CurveShape shape, int fieldBits,
                                      const Entry (&table)[count], uint8_t precompute, int32_t mode,
                                      std::shared_ptr<Interface>& out) {
  using namespace curve_params_detail;
  if (!ArgumentsOffered(precompute, mode)) return kParamOutOfRange;
  return Guarded([&] {
    // fieldBits is separate from N because p may be shorter than the order. The null argument
    // means that no particular prime is demanded.
    const int32_t status = CheckPrimeDomain<N>(d, shape, fieldBits, nullptr);
    if (status != kOk) return status;
    auto field = [&](int32_t& s) { return PrimeField<N, Barrett<N>>(d.modulus, s); };
    // EntryOfBits may give null here without failing the call: Build then leaves entry_ null and
    // the group is made without a record.
    return Make(new Params(precompute, mode), d, EntryOfBits(table, static_cast<uint32_t>(N)), true, field, Maker{d},
                out);
  });
}

template <int N>
int32_t CreateRFC5639TParams(uint32_t index, uint8_t precompute, int32_t mode, FpParams<N>& out) {
  using Maker = curve_params_detail::SmallACurve<N, TBigNum<N>>;
  // Only the first three template arguments are spelled out; the interface, the record type and
  // the table length are deduced from the arguments. The table must be the t1 one, whose records
  // carry the small a that this maker reads.
  return CreateBarrettParams<N, TRFC5639FpTSystemParams<N>, Maker>(RFC5639T1CurveTable, index, precompute, mode, out);
}

template <int N>
int32_t CreateRFC5639TParamsFromDomain(const TCurveDomain<N, TBigNum<N>>& d, uint8_t precompute, int32_t mode,
                                       FpParams<N>& out) {
  using Maker = curve_params_detail::SmallACurve<N, TBigNum<N>>;
  return CreateBarrettParamsFromDomain<N, TRFC5639FpTSystemParams<N>, Maker>(
      d, CurveShape::kSmallA, N, RFC5639T1CurveTable, precompute, mode, out);
}

template <int N>
int32_t CreateRFC5639RParams(uint32_t index, uint8_t precompute, int32_t mode, BrParams<N>& out) {
  using Maker = curve_params_detail::ElementACurve<N>;
  return CreateBarrettParams<N, TRFC5639FpRSystemParams<N>, Maker>(RFC5639R1CurveTable, index, precompute, mode, out);
}

template <int N>
int32_t CreateRFC5639RParamsFromDomain(const TCurveDomain<N, TBigNum<N>>& d, uint8_t precompute, int32_t mode,
                                       BrParams<N>& out) {
  using Maker = curve_params_detail::ElementACurve<N>;
  // kElementA goes with ElementACurve: the check and the curve maker must agree on which member of
  // the domain holds a.
  return CreateBarrettParamsFromDomain<N, TRFC5639FpRSystemParams<N>, Maker>(
      d, CurveShape::kElementA, N, RFC5639R1CurveTable, precompute, mode, out);
}

template <int N>
int32_t CreateSEC2Params(uint32_t index, uint8_t precompute, int32_t mode, KCParams<N>& out) {
  using Maker = curve_params_detail::KoblitzCurve<N>;
  // N must equal the width stored in the record, so secp224k1 is reached with N = 225 and not 224.
  return CreateBarrettParams<N, TSEC2FpSystemParams<N>, Maker>(SEC2KCurveTable, index, precompute, mode, out);
}

template <int N>
int32_t CreateSEC2ParamsFromDomain(const TCurveDomain<N, TBigNum<N>>& d, uint8_t precompute, int32_t mode,
                                   KCParams<N>& out) {
  using Maker = curve_params_detail::KoblitzCurve<N>;
  // For N = 225 the check is told that p has 224 bits, while the order uses the full 225. For 192
  // and 256 both widths are N.
  return CreateBarrettParamsFromDomain<N, TSEC2FpSystemParams<N>, Maker>(
      d, CurveShape::kKoblitz, curve_params_detail::FieldBitsOfKoblitz(N), SEC2KCurveTable, precompute, mode, out);
}

}  // namespace cryptolib
