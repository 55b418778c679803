// The four group classes over binary curves against OpenSSL's EC_POINT_mul:
// base-point multiples, k*P + l*Q, the order test and random points. A typed
// suite that each curve family instantiates in its own translation unit
// (test_group_oracle_*.cpp), so that the two compile side by side.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "cryptolib/ec/group_instances.h"
#include "cryptolib/f2mcurves/curve_cases.h"
#include "tests/cryptolib/ec/no_builtin_table.h"
#include "tests/support/test_rng.h"

namespace cryptolib::ec::test {

template <class Case>
struct Groups {
  static constexpr int N = Case::m;
  using Element = typename Case::Element;
  using Affine = typename Case::Affine;
  using Projective = typename Case::Projective;
  using Curve = typename Case::Curve;
  using Plain = TAdditiveGroup<N, Affine, Projective, Curve>;
  using Mx = TAdditiveGroupMx<N, Affine, Projective, Curve>;
  using Pre = TAdditiveGroupPre<N, Affine, Projective, Curve, NoBuiltInTable>;
  using PreMx = TAdditiveGroupPreMx<N, Affine, Projective, Curve>;

  CurveWorld<Case> w;
  std::unique_ptr<Plain> plain{new Plain(w.g, w.n, w.serial, w.h)};
  std::unique_ptr<Mx> mx{new Mx(w.g, w.n, w.parallel, w.h)};
  std::unique_ptr<Pre> pre{new Pre(w.g, w.n, w.serial, w.h, nullptr)};
  std::unique_ptr<PreMx> preMx{new PreMx(w.g, w.n, w.parallel, w.h)};

  std::vector<IAdditiveGroup<N, Affine>*> All() { return {plain.get(), mx.get(), pre.get(), preMx.get()}; }
};

template <class Case>
class GroupOracleTest : public ::testing::Test {
 protected:
  static Groups<Case>& g() {
    static Groups<Case> groups;
    return groups;
  }
};

TYPED_TEST_SUITE_P(GroupOracleTest);

TYPED_TEST_P(GroupOracleTest, MultiplyBaseAgreesWithOpenSSL) {
  auto& gs = this->g();
  auto& w = gs.w;
  using Scalar = typename TypeParam::Scalar;
  Scalar allOnes{};
  for (int i = 0; i < Scalar::kWords; ++i) allOnes.w[i] = 0xFFFFFFFFu;
  Scalar topOfComb{};  // the highest bit position of the parallel comb
  topOfComb.w[(32 * ((TypeParam::m + 31) / 32) - 1) / 32] = 0x80000000u;
  const std::vector<Scalar> scalars = {w.Word(0),        w.Word(1),        w.Word(2),       w.OrderPlus(-1),
                                       w.OrderPlus(0),   w.OrderPlus(5),   w.RandomScalar(), w.RandomScalar(),
                                       allOnes,          topOfComb};
  for (const Scalar& k : scalars) {
    const auto expected = w.OsslMul(k, w.g);
    for (auto* group : gs.All()) {
      typename TypeParam::Affine r;
      group->MultiplyBase(k, r);
      EXPECT_TRUE(expected.IsEqual(r));
    }
  }
}

TYPED_TEST_P(GroupOracleTest, TablesHoldTheCombMultiples) {
  auto& gs = this->g();
  auto& w = gs.w;
  EXPECT_TRUE(gs.pre->TableEntry(0, 3).IsInfinity());
  EXPECT_TRUE(gs.pre->TableEntry(1, 0).IsEqual(w.g));
  // Entry (255, 3) = 2^(3e) * sum of 2^(d*m) G over all eight teeth.
  const int e = gs.preMx->kColumns, d = 4 * e;
  typename TypeParam::Scalar k{};
  for (int m = 0; m < 8; ++m) {
    const int bit = 3 * e + d * m;
    k.w[bit / 32] |= 1u << (bit % 32);
  }
  EXPECT_TRUE(w.OsslMul(k, w.g).IsEqual(gs.preMx->TableEntry(255, 3)));
  // Odd sizes: the serial and parallel tables have one shape.
  for (int u : {1, 2, 77, 255})
    for (int j = 0; j < 4; ++j) EXPECT_TRUE(gs.pre->TableEntry(u, j).IsEqual(gs.preMx->TableEntry(u, j)));
}

TYPED_TEST_P(GroupOracleTest, MultiplyAddAgreesWithOpenSSL) {
  auto& gs = this->g();
  auto& w = gs.w;
  using Affine = typename TypeParam::Affine;
  using Scalar = typename TypeParam::Scalar;
  const Affine p = w.OsslMul(w.RandomScalar(), w.g);
  const Affine q = w.OsslMul(w.RandomScalar(), w.g);
  Scalar big{};
  big.w[3] = 0x10;  // 2^100
  struct Pair {
    Scalar k, l;
  };
  const std::vector<Pair> pairs = {{w.Word(0), w.Word(0)},      {w.Word(0), w.Word(9)},  {w.Word(1), w.Word(0)},
                                   {w.Word(1), w.Word(1)},      {w.Word(1), w.Word(5)},  {w.Word(2), w.Word(0)},
                                   {w.Word(2), big},            {w.RandomScalar(), w.RandomScalar()},
                                   {w.OrderPlus(0), w.Word(0)}, {w.OrderPlus(2), w.Word(3)}};
  for (const auto& [k, l] : pairs) {
    OsslPoint op = w.ToOssl(p), oq = w.ToOssl(q), r(EC_POINT_new(w.group.get()));
    const EC_POINT* points[] = {op.get(), oq.get()};
    Bn bk = WordsToBn(k.w, Scalar::kWords), bl = WordsToBn(l.w, Scalar::kWords);
    const BIGNUM* scalars[] = {bk.get(), bl.get()};
    EC_POINTs_mul(w.group.get(), r.get(), nullptr, 2, points, scalars, w.ctx.get());
    const Affine expected = w.FromOssl(r.get());
    for (auto* group : gs.All()) {
      Affine out;
      group->MultiplyAdd(k, p, l, q, out);
      EXPECT_TRUE(expected.IsEqual(out));
    }
  }
  // Q = -P: the joint sum is the point at infinity and adds nothing.
  const Affine minusP = w.Negated(p);
  Affine out;
  gs.plain->MultiplyAdd(w.Word(7), p, w.Word(3), minusP, out);
  EXPECT_TRUE(w.OsslMul(w.Word(4), p).IsEqual(out));
}

TYPED_TEST_P(GroupOracleTest, OrderTestAndRandomPoints) {
  auto& gs = this->g();
  auto& w = gs.w;
  using Affine = typename TypeParam::Affine;
  EXPECT_TRUE(gs.plain->HasOrder(w.g));
  EXPECT_TRUE(gs.plain->HasOrder(Affine()));
  typename TypeParam::Element zero{};
  Affine two;  // (0, sqrt(b)), of order two
  ASSERT_EQ(kOk, w.serial->Decompress(zero, two, 0));
  EXPECT_FALSE(gs.plain->HasOrder(two));

  cryptolib::test::SeededRng rng;
  for (auto* group : gs.All()) {
    Affine p;
    ASSERT_EQ(kOk, group->RandomPoint(rng, w.n, p));
    EXPECT_FALSE(p.IsInfinity());
    EXPECT_TRUE(w.OsslOnCurve(p));
    EXPECT_TRUE(gs.plain->HasOrder(p));
  }
  // An order that does not annihilate the point: refused, point neutral.
  Affine p = w.g;
  EXPECT_EQ(kNoRandomElement, gs.plain->RandomPoint(rng, w.Word(1), p));
  EXPECT_TRUE(p.IsInfinity());
  // A failing generator is reported, not looped on.
  cryptolib::test::ReplayRng empty(std::vector<uint8_t>{});
  for (auto* group : gs.All()) EXPECT_NE(kOk, group->RandomPoint(empty, w.n, p));
}

// A group makes its table at the first read: threads that multiply on a new
// group at once all take the one table, and every product is right.
TYPED_TEST_P(GroupOracleTest, FirstReadsFromManyThreadsTakeOneTable) {
  auto& w = this->g().w;
  using Affine = typename TypeParam::Affine;
  using Scalar = typename TypeParam::Scalar;
  constexpr int kThreads = 8;
  std::vector<Scalar> scalars;
  for (int i = 0; i < kThreads; ++i) scalars.push_back(w.RandomScalar());
  typename Groups<TypeParam>::Pre pre(w.g, w.n, w.serial, w.h, nullptr);
  typename Groups<TypeParam>::PreMx preMx(w.g, w.n, w.parallel, w.h);
  std::vector<Affine> fromPre(kThreads), fromPreMx(kThreads);
  std::vector<const void*> tables(2 * kThreads);
  std::atomic<int> waiting{kThreads};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (--waiting; waiting.load() > 0;) std::this_thread::yield();  // start together
      pre.MultiplyBase(scalars[i], fromPre[i]);
      preMx.MultiplyBase(scalars[i], fromPreMx[i]);
      tables[2 * i] = pre.Table();
      tables[2 * i + 1] = preMx.Table();
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    const Affine expected = w.OsslMul(scalars[i], w.g);
    EXPECT_TRUE(expected.IsEqual(fromPre[i])) << "thread " << i;
    EXPECT_TRUE(expected.IsEqual(fromPreMx[i])) << "thread " << i;
    EXPECT_EQ(tables[0], tables[2 * i]);
    EXPECT_EQ(tables[1], tables[2 * i + 1]);
  }
}

REGISTER_TYPED_TEST_SUITE_P(GroupOracleTest, MultiplyBaseAgreesWithOpenSSL, TablesHoldTheCombMultiples,
                            MultiplyAddAgreesWithOpenSSL, OrderTestAndRandomPoints,
                            FirstReadsFromManyThreadsTakeOneTable);

}  // namespace cryptolib::ec::test
