// The additive group with a fixed-base comb table of its base point, so that
// k*G takes e doublings and 4e mixed additions (e = N/32 + 1), the same for
// every k.
//
// Entry is the type of the curve's record in the built-in curve tables; its
// fixedBaseTable member points at a finished table for that record's base
// point (1020 points, x then y, each in ceil(N/8) little-endian bytes), or is
// null. A group made with a record shares one table per record and process
// (shared_comb_table.h): loaded from the stored table, or computed from G by
// the first group. A group without a record, or whose G is not the record's
// base point, computes a table of its own. Either happens at the table's
// first read, not when the group is made.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/additive_group.h"
#include "cryptolib/ec/fixed_base_comb.h"
#include "cryptolib/ec/shared_comb_table.h"
#include "cryptolib/ec/secret_scalar.h"

namespace cryptolib {

// The stored comb table a curve record names, or null. A record type that
// calls the field otherwise gives its own overload beside its definition.
template <class Entry>
const uint8_t* StoredCombTable(const Entry& entry) {
  return entry.fixedBaseTable;
}

template <int N, class A, class P, class E, class Entry>
class TAdditiveGroupPre : public TAdditiveGroup<N, A, P, E> {
  using Base = TAdditiveGroup<N, A, P, E>;

 public:
  using typename Base::Scalar;
  static constexpr int kColumns = N / 32 + 1;  // e
  static constexpr int kToothSpacing = 4 * kColumns;  // d

  TAdditiveGroupPre(const A& g, const Scalar& order, std::shared_ptr<E> curve, uint32_t h, const Entry* entry)
      : Base(g, order, std::move(curve), h), entry_(entry) {}

  // As the plain group's; a point that fails the curve test gives
  // kNoRandomElement. G, and so the table, never changes.
  int32_t RandomPoint(IRNG& rng, const Scalar& order, A& p) override {
    const int32_t status = this->DrawPoint(rng, order, p);
    return status == kPointRejected ? kNoRandomElement : status;
  }

  // Scalars at or above the order are reduced first: the comb reads 32e
  // bits. The steps do not depend on k.
  void MultiplyBase(const Scalar& k, A& r) const override;

  const A& TableEntry(int u, int j) const { return (*Table())[comb::kBlocks * u + j]; }
  // The table itself, shared with every group of the same record.
  const comb::TCombTable<A>* Table() const {
    return &table_.Get([this] { return BuildTable(); });
  }

 private:
  // The record's shared table, or one of the group's own for a G that is
  // not the record's.
  std::shared_ptr<const comb::TCombTable<A>> BuildTable() const;
  std::shared_ptr<const comb::TCombTable<A>> LoadOrCompute(const uint8_t* stored) const;

  comb::TLazyCombTable<A> table_;
  const Entry* entry_;
};

template <int N, class A, class P, class E, class Entry>
std::shared_ptr<const comb::TCombTable<A>> TAdditiveGroupPre<N, A, P, E, Entry>::BuildTable() const {
  if (entry_ != nullptr) {
    auto shared =
        comb::SharedCombTable<A, kColumns>(entry_, [this] { return LoadOrCompute(StoredCombTable(*entry_)); });
    if ((*shared)[comb::kBlocks].IsEqual(this->base_)) return shared;  // entry (1, 0) is G
  }
  return LoadOrCompute(nullptr);
}

template <int N, class A, class P, class E, class Entry>
std::shared_ptr<const comb::TCombTable<A>> TAdditiveGroupPre<N, A, P, E, Entry>::LoadOrCompute(
    const uint8_t* stored) const {
  auto table = std::make_shared<comb::TCombTable<A>>();
  for (int j = 0; j < comb::kBlocks; ++j) (*table)[j].SetInfinity();
  if (stored == nullptr) {
    comb::ComputeTable<E, A, P>(*this->curve_, this->base_, kColumns, table->data());
    return table;
  }
  constexpr uint32_t L = A::kL;
  for (int i = comb::kBlocks; i < comb::kEntries; ++i) {
    const uint8_t* point = stored + static_cast<size_t>(i - comb::kBlocks) * 2 * L;
    (*table)[i].SetCoordinates(point, L, point + L, L);
  }
  return table;
}

// The same steps for every scalar: the scalar is reduced by masked
// subtractions, every tooth adds its entry (read by a masked scan), and the
// doublings, additions and the final conversion are the constant-time ones.
template <int N, class A, class P, class E, class Entry>
void TAdditiveGroupPre<N, A, P, E, Entry>::MultiplyBase(const Scalar& k, A& r) const {
  if (CurveMultipliesGenerator(*this->curve_, this->base_, k, r)) return;  // a named curve's own table
  Scalar scalar;
  TSecretScalar<N>::Reduce(k, this->order_, scalar);
  const A* table = Table()->data();
  P acc;
  acc.SetInfinity();
  for (int i = kColumns - 1; i >= 0; --i) {
    this->curve_->DoubleConstantTime(acc, acc);
    comb::AddColumn(*this->curve_, table, scalar, kColumns, i, acc);
  }
  this->curve_->ToAffineConstantTime(acc, r);
  SecureWipe(scalar.w, sizeof scalar.w);  // a copy of a key or nonce
}

}  // namespace cryptolib
