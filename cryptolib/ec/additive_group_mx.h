// The parallel groups.
//
// TAdditiveGroupMx is the plain group under a type of its own: it is parallel
// through the parallel curve equation it is given.
//
// TAdditiveGroupPreMx always computes its comb table (e = ceil(N/32)), and
// splits k*G into one
// partial sum per column, each on one thread, combined by the calling thread.
// The partial sums live in the call and the table never changes after
// construction, so any number of threads may multiply on one group at once.
// Results do not depend on the number of threads.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/ec/additive_group.h"
#include "cryptolib/ec/fixed_base_comb.h"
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

  TAdditiveGroupPreMx(const A& g, const Scalar& order, std::shared_ptr<E> curve, uint32_t h)
      : Base(g, order, std::move(curve), h) {
    BuildTable();
  }

  // As the plain group's; a point that fails the curve test gives
  // kNoRandomElement. G, and so the table, never changes.
  int32_t RandomPoint(IRNG& rng, const Scalar& order, A& p) override {
    const int32_t status = this->DrawPoint(rng, order, p);
    return status == kPointRejected ? kNoRandomElement : status;
  }
  // Scalars at or above the order are reduced first: the comb reads 32e bits.
  void MultiplyBase(const Scalar& k, A& r) const override;

  const A& TableEntry(int u, int j) const { return table_[comb::kBlocks * u + j]; }

 private:
  void BuildTable();

  A table_[comb::kEntries];
};

template <int N, class A, class P, class E>
void TAdditiveGroupPreMx<N, A, P, E>::BuildTable() {
  for (int j = 0; j < comb::kBlocks; ++j) table_[j].SetInfinity();
  comb::ComputeTable<E, A, P>(*this->curve_, this->base_, kColumns, table_);
}

template <int N, class A, class P, class E>
void TAdditiveGroupPreMx<N, A, P, E>::MultiplyBase(const Scalar& k, A& r) const {
  Scalar scalar;
  TSecretScalar<N>::Reduce(k, this->order_, scalar);
  const E& curve = *this->curve_;
  const A* table = table_;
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
