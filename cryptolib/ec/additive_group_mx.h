// The parallel groups.
//
// TAdditiveGroupMx is the plain group under a type of its own: it is parallel
// through the parallel curve equation it is given.
//
// TAdditiveGroupPreMx computes its comb table (e = ceil(N/32)) in parallel,
// and splits k*G into one partial sum per column, each on one thread,
// combined by the calling thread. Made with a curve record (key) its table is
// shared by every group of that record in the process, as for
// TAdditiveGroupPre, and taken when first read. The partial sums live in the
// call and the table never changes once made, so any number of threads may
// multiply on one group at once.
// Results do not depend on the number of threads.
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

template <int N, class A, class P, class E>
class TAdditiveGroupMx : public TAdditiveGroup<N, A, P, E> {
 public:
  using TAdditiveGroup<N, A, P, E>::TAdditiveGroup;
};

template <int N, class A, class P, class E>
class TAdditiveGroupPreMx : public TAdditiveGroup<N, A, P, E> {
  using Base = TAdditiveGroup<N, A, P, E>;

 public:
  using typename Base::Scalar;
  static constexpr int kColumns = (N + 31) / 32;  // e
  static constexpr int kToothSpacing = 4 * kColumns;  // d

  // key: the curve's static table record when g is that record's base
  // point, or null.
  TAdditiveGroupPreMx(const A& g, const Scalar& order, std::shared_ptr<E> curve, uint32_t h,
                      const void* key = nullptr)
      : Base(g, order, std::move(curve), h), key_(key) {}

  // As the plain group's; a point that fails the curve test gives
  // kNoRandomElement. G, and so the table, never changes.
  int32_t RandomPoint(IRNG& rng, const Scalar& order, A& p) override {
    const int32_t status = this->DrawPoint(rng, order, p);
    return status == kPointRejected ? kNoRandomElement : status;
  }
  // Scalars at or above the order are reduced first: the comb reads 32e bits.
  void MultiplyBase(const Scalar& k, A& r) const override;

  const A& TableEntry(int u, int j) const { return (*Table())[comb::kBlocks * u + j]; }
  const comb::TCombTable<A>* Table() const {
    return &table_.Get([this] { return BuildTable(); });
  }

 private:
  std::shared_ptr<const comb::TCombTable<A>> BuildTable() const;
  std::shared_ptr<const comb::TCombTable<A>> Compute() const;

  comb::TLazyCombTable<A> table_;
  const void* key_;
};

template <int N, class A, class P, class E>
std::shared_ptr<const comb::TCombTable<A>> TAdditiveGroupPreMx<N, A, P, E>::BuildTable() const {
  if (key_ != nullptr) {
    auto shared = comb::SharedCombTable<A, kColumns>(key_, [this] { return Compute(); });
    if ((*shared)[comb::kBlocks].IsEqual(this->base_)) return shared;  // entry (1, 0) is G
  }
  return Compute();
}

template <int N, class A, class P, class E>
std::shared_ptr<const comb::TCombTable<A>> TAdditiveGroupPreMx<N, A, P, E>::Compute() const {
  auto table = std::make_shared<comb::TCombTable<A>>();
  for (int j = 0; j < comb::kBlocks; ++j) (*table)[j].SetInfinity();
  comb::ComputeTable<E, A, P>(*this->curve_, this->base_, kColumns, table->data());
  return table;
}

template <int N, class A, class P, class E>
void TAdditiveGroupPreMx<N, A, P, E>::MultiplyBase(const Scalar& k, A& r) const {
  if (CurveMultipliesGenerator(*this->curve_, this->base_, k, r)) return;  // a named curve's own table
  Scalar scalar;
  TSecretScalar<N>::Reduce(k, this->order_, scalar);
  const E& curve = *this->curve_;
  const A* table = Table()->data();
  P partial[kColumns];
#pragma omp parallel for schedule(static) default(none) shared(curve, table, scalar, partial)
  for (int i = kColumns - 1; i >= 0; --i) {
    partial[i].SetInfinity();
    comb::AddColumn(curve, table, scalar, kColumns, i, partial[i]);
  }
  P acc;
  acc.SetInfinity();
  for (int i = kColumns - 1; i >= 0; --i) {
    curve.Double(acc, acc);
    curve.Add(acc, partial[i], acc);
  }
  curve.ToAffine(acc, r);
  SecureWipe(scalar.w, sizeof scalar.w);  // a copy of a key or nonce
}

}  // namespace cryptolib
