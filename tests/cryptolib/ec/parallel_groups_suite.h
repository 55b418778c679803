// The parallel curve and group classes give the serial results for any team
// size, with nested parallelism on and off, inside an enclosing region, and
// when several threads share one group. A typed suite that each curve family
// instantiates in its own translation unit (test_parallel_groups_*.cpp).
#pragma once

#include <gtest/gtest.h>

#include <thread>

#include "cryptolib/ec/group_instances.h"
#include "cryptolib/f2mcurves/curve_cases.h"
#include "tests/cryptolib/ec/no_builtin_table.h"
#include "tests/support/omp_regions.h"
#include "tests/support/omp_team.h"
#include "tests/support/test_rng.h"

namespace cryptolib::ec::test {

template <class Case>
class ParallelGroupTest : public ::testing::Test {
 protected:
  static constexpr int N = Case::m;
  using Affine = typename Case::Affine;
  using Projective = typename Case::Projective;
  using Scalar = typename Case::Scalar;
  using Curve = typename Case::Curve;
  using Pre = TAdditiveGroupPre<N, Affine, Projective, Curve, NoBuiltInTable>;
  using PreMx = TAdditiveGroupPreMx<N, Affine, Projective, Curve>;

  static CurveWorld<Case>& w() {
    static CurveWorld<Case> world;
    return world;
  }
  static Pre& pre() {
    static std::unique_ptr<Pre> group(new Pre(w().g, w().n, w().serial, w().h, nullptr));
    return *group;
  }
};

TYPED_TEST_SUITE_P(ParallelGroupTest);

TYPED_TEST_P(ParallelGroupTest, SameResultsForAnyTeamSizeAndNesting) {
  using Affine = typename TestFixture::Affine;
  using Scalar = typename TestFixture::Scalar;
  auto& w = this->w();
  const std::vector<Scalar> scalars = {w.OrderPlus(-1), w.RandomScalar()};
  std::vector<Affine> ladder, comb;
  for (const Scalar& k : scalars) {
    Affine r;
    w.serial->Multiply(w.g, k, r);
    ladder.push_back(r);
    this->pre().MultiplyBase(k, r);
    comb.push_back(r);
  }
  for (int threads : {1, 2, 8}) {
    // The table of a parallel group built under this team size.
    const cryptolib::test::TeamSizeGuard team(threads);
    std::unique_ptr<typename TestFixture::PreMx> group;
    {
      const cryptolib::test::NestedParallelismGuard flat(1);
      group.reset(new typename TestFixture::PreMx(w.g, w.n, w.parallel, w.h));
    }
    for (int u : {1, 2, 100, 200, 255})
      for (int j = 0; j < 4; ++j) EXPECT_TRUE(group->TableEntry(u, j).IsEqual(this->pre().TableEntry(u, j))) << threads;
    for (bool nested : {false, true}) {
      const cryptolib::test::NestedParallelismGuard nesting(nested ? 4 : 1);
      // Alone, and as one of two sections of an enclosing region, as the
      // verifiers call them.
      for (size_t i = 0; i < scalars.size(); ++i) {
        Affine a, b;
        w.parallel->Multiply(w.g, scalars[i], a);
        group->MultiplyBase(scalars[i], b);
        EXPECT_TRUE(a.IsEqual(ladder[i])) << threads << nested;
        EXPECT_TRUE(b.IsEqual(comb[i])) << threads << nested;
        Affine c, d;
        cryptolib::test::ParallelFor(2, 2, [&](int section) {
          if (section == 0)
            w.parallel->Multiply(w.g, scalars[i], c);
          else
            group->MultiplyBase(scalars[i], d);
        });
        EXPECT_TRUE(c.IsEqual(ladder[i])) << threads << nested;
        EXPECT_TRUE(d.IsEqual(comb[i])) << threads << nested;
      }
    }
  }
}

TYPED_TEST_P(ParallelGroupTest, ConcurrentMultiplyBaseOnOneSharedGroup) {
  using Affine = typename TestFixture::Affine;
  using Scalar = typename TestFixture::Scalar;
  auto& w = this->w();
  const cryptolib::test::TeamSizeGuard team(4);
  const cryptolib::test::NestedParallelismGuard nesting(4);
  std::unique_ptr<typename TestFixture::PreMx> group(new typename TestFixture::PreMx(w.g, w.n, w.parallel, w.h));
  constexpr int kThreads = 4, kEach = 6;
  std::vector<Scalar> scalars;
  std::vector<Affine> expected;
  for (int i = 0; i < kThreads * kEach; ++i) {
    scalars.push_back(w.RandomScalar());
    Affine r;
    this->pre().MultiplyBase(scalars.back(), r);
    expected.push_back(r);
  }
  std::vector<Affine> results(scalars.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = t; i < kThreads * kEach; i += kThreads) group->MultiplyBase(scalars[i], results[i]);
    });
  }
  for (auto& thread : threads) thread.join();
  for (size_t i = 0; i < scalars.size(); ++i) EXPECT_TRUE(results[i].IsEqual(expected[i])) << i;
}

// RandomPoint never changes a group's base point: drawn into G itself it is
// refused, with a working or a failing generator, and k*G from the comb table
// still equals k times G; a failing generator drawing elsewhere reports its
// status and leaves G alone too.
TYPED_TEST_P(ParallelGroupTest, RandomPointNeverChangesTheBasePoint) {
  using Affine = typename TestFixture::Affine;
  using Group = IAdditiveGroup<TestFixture::N, Affine>;
  auto& w = this->w();
  std::unique_ptr<typename TestFixture::PreMx> preMx(new typename TestFixture::PreMx(w.g, w.n, w.parallel, w.h));
  std::unique_ptr<typename TestFixture::Pre> pre(new typename TestFixture::Pre(w.g, w.n, w.serial, w.h, nullptr));
  TAdditiveGroup<TestFixture::N, Affine, typename TestFixture::Projective, typename TestFixture::Curve> plain(
      w.g, w.n, w.serial, w.h);
  cryptolib::test::SeededRng working;
  cryptolib::test::FailingRng failing;
  const auto k = w.RandomScalar();
  const Affine kG = w.OsslMul(k, w.g);
  for (Group* group : {static_cast<Group*>(preMx.get()), static_cast<Group*>(pre.get()), static_cast<Group*>(&plain)}) {
    Affine& base = const_cast<Affine&>(*group->GetBasePoint());
    for (IRNG* rng : {static_cast<IRNG*>(&failing), static_cast<IRNG*>(&working)}) {
      EXPECT_EQ(kBadValue, group->RandomPoint(*rng, w.n, base));
      Affine elsewhere;
      EXPECT_EQ(rng == &failing ? kNotReady : kOk, group->RandomPoint(*rng, w.n, elsewhere));
      EXPECT_TRUE(base.IsEqual(w.g));
      Affine r;
      group->MultiplyBase(k, r);
      EXPECT_TRUE(r.IsEqual(kG));
      w.serial->Multiply(*group->GetBasePoint(), k, r);
      EXPECT_TRUE(r.IsEqual(kG));
    }
  }
}

REGISTER_TYPED_TEST_SUITE_P(ParallelGroupTest, SameResultsForAnyTeamSizeAndNesting,
                            ConcurrentMultiplyBaseOnOneSharedGroup, RandomPointNeverChangesTheBasePoint);

}  // namespace cryptolib::ec::test
