// The four group kinds at every set: MultiplyBase equals the curve's
// Multiply of G for k = 0, 1, n - 1, n and random k, under team sizes 1, 2
// and 8, and while several threads share one parallel precomputing group;
// the order test, MultiplyAdd and random base points.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/cryptolib/dstu9041/bn_hex.h"
#include "tests/cryptolib/dstu9041/ed_set.h"
#include "tests/support/omp_team.h"
#include "tests/support/test_rng.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

// Checks the group object of each kind against the plain curve operations of the same adapter.
// Expected points come from Multiply and AddAffine, then Build installs a group and MultiplyBase,
// MultiplyAdd and HasOrder must agree with them. Build replaces the parameter object, so it has to
// finish before threads share the adapter, and it also discards a base point generated earlier.
std::string MinusOne(const std::string& hex) {
  Bn b = HexToBn(hex);
  BN_sub_word(b.get(), 1);
  return vytest::BnHexUnpadded(b.get());
}

struct Kind {
  const char* name;
  uint8_t precompute;
  int32_t backEnd;
};
// The pairs Build has to accept. The refusal test below uses neighbours of them, such as back end
// 5 with precomputation.
constexpr Kind kKinds[] = {{"plain", 0, 0}, {"Pre", 1, 0}, {"Mx", 0, 1}, {"PreMx", 1, 4}};

TEST(Dstu9041Groups, MultiplyBaseOfEveryKindEqualsMultiply) {
  for (int setNumber = 0; setNumber < 20; ++setNumber) {
    SCOPED_TRACE("set " + std::to_string(setNumber));
    const auto set = MakeEdSet(setNumber);
    const EdPoint g = set->G();
    const std::string n = set->N();
    // The checks below index this order: want[2] belongs to n - 1 and want[3] to n.
    const std::vector<std::string> scalars = {"0", "1", MinusOne(n), n, RandomBelowHex(n)};
    std::vector<EdPoint> want;
    for (const auto& k : scalars) want.push_back(set->Multiply(g, k));
    // The expected values are checked first: 0 and n give the neutral point, 1 gives G, and n - 1
    // gives -G because nG is neutral.
    EXPECT_EQ(want[0], (EdPoint{"1", "0"}));
    EXPECT_EQ(want[1], g);
    EXPECT_EQ(want[3], (EdPoint{"1", "0"}));
    EXPECT_EQ(want[2], set->NegateAffine(g));
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(kind.name);
      for (int threads : {1, 2, 8}) {
        // Set before Build, so the group is built as well as used under this team size.
        const TeamSizeGuard team(threads);
        ASSERT_TRUE(set->Build(kind.precompute, kind.backEnd));
        for (size_t i = 0; i < scalars.size(); ++i) EXPECT_EQ(set->MultiplyBase(scalars[i]), want[i]) << threads;
        // Sets 0, 5, 10 and 15 run with all three team sizes, the others with one thread.
        if (setNumber % 5 != 0) break;  // team sizes at one set per size
      }
    }
  }
}

TEST(Dstu9041Groups, OtherChoicesBuildNoGroup) {
  const auto set = MakeEdSet(0);
  for (const auto& [precompute, backEnd] : {std::pair<uint8_t, int32_t>{2, 0}, {0, 2}, {0, 3}, {1, 5}})
    EXPECT_FALSE(set->Build(precompute, backEnd)) << int(precompute) << ' ' << backEnd;
}

TEST(Dstu9041Groups, ThreadsShareOneParallelPrecomputingGroup) {
  const auto set = MakeEdSet(10);
  ASSERT_TRUE(set->Build(1, 4));
  const std::string n = set->N();
  std::vector<std::string> scalars;
  std::vector<EdPoint> want;
  for (int i = 0; i < 4; ++i) {
    scalars.push_back(RandomBelowHex(n));
    want.push_back(set->Multiply(set->G(), scalars.back()));
  }
  const NestedParallelismGuard nested(2);
  std::vector<std::thread> threads;
  // One int per thread: each writes its own element, so no lock is needed. A vector of bool could
  // pack neighbouring flags into one word and make these writes race.
  std::vector<int> good(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      // OpenMP keeps the team size per calling thread, so it is set inside each worker.
      const TeamSizeGuard team(2);
      for (int r = 0; r < 3; ++r) good[t] += set->MultiplyBase(scalars[t]) == want[t] ? 1 : 0;
    });
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(good[t], 3) << t;
}

TEST(Dstu9041Groups, OrderTestMultiplyAddAndRandomBasePoints) {
  SeededRng rng;
  FailingRng failing;
  for (int setNumber : {0, 6, 12, 18}) {
    SCOPED_TRACE("set " + std::to_string(setNumber));
    const auto set = MakeEdSet(setNumber);
    const EdPoint g = set->G(), o{"1", "0"};
    const EdPoint t2{MinusOne(set->P()), "0"};
    const std::string n = set->N();
    for (const Kind& kind : kKinds) {
      ASSERT_TRUE(set->Build(kind.precompute, kind.backEnd));
      EXPECT_TRUE(set->HasOrder(g));
      EXPECT_FALSE(set->HasOrder(t2));
      // T2 has order two, so with n odd, n(G + T2) = T2, which is not neutral: a point on the
      // curve can still fail the order test.
      EXPECT_FALSE(set->HasOrder(set->AddAffine(g, t2)));
      const EdPoint q = set->Multiply(g, RandomBelowHex(n));
      const std::string k = RandomBelowHex(n), l = RandomBelowHex(n);
      const EdPoint sum = set->AddAffine(set->Multiply(g, k), set->Multiply(q, l));
      EXPECT_EQ(set->MultiplyAdd(k, g, l, q), sum);
      // Zero and one as scalars: either term may vanish, or both, which must give the neutral
      // point.
      EXPECT_EQ(set->MultiplyAdd("0", g, l, q), set->Multiply(q, l));
      EXPECT_EQ(set->MultiplyAdd("1", g, "0", q), g);
      EXPECT_EQ(set->MultiplyAdd("1", g, l, q), set->AddAffine(g, set->Multiply(q, l)));
      EXPECT_EQ(set->MultiplyAdd("0", g, "0", q), o);
      EdPoint base;
      ASSERT_EQ(set->GenerateBasePoint(rng, base), 0);
      EXPECT_NE(base, g);
      EXPECT_NE(base, o);
      EXPECT_EQ(set->IsOnCurveAffine(base), 0);
      EXPECT_TRUE(set->HasOrder(base));
      // The new base point belongs to the parameter object; the group built earlier keeps G, so
      // MultiplyBase of 2 is still 2G.
      EXPECT_EQ(set->GroupBasePoint(), g);
      EXPECT_EQ(set->MultiplyBase("2"), set->DoubleAffine(g));
      EdPoint kept;
      EXPECT_EQ(set->GenerateBasePoint(failing, kept), -16);
      // The failed call must leave the previously generated point in place, not G or the neutral
      // point.
      EXPECT_EQ(kept, base);
    }
  }
}

}  // namespace
}  // namespace cryptolib::test
