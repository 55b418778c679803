// One parameter object shared by several threads that each draw new base
// points and put the standard one back: every replacement is whole (the
// base point, its table record and its group change together), and the
// helgrind run of this suite (CMakeLists.txt) finds no data race.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "cryptolib/ecparams/curve_params.h"
#include "curve_rows.h"
#include "tests/support/test_rng.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

// A generator of one thread's own (splitmix64 from a seed of the run's
// stream): the run's stream itself is not shared between threads.
class ThreadRng : public TestRngBase {
 public:
  explicit ThreadRng(uint64_t seed) : state_(seed) {}
  int32_t GenerateRandom(void* out, uint32_t length) override {
    if (out == nullptr || length == 0) return kNullPointer;
    auto* p = static_cast<uint8_t*>(out);
    while (length > 0) {
      uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      z ^= z >> 31;
      const uint32_t n = length < sizeof z ? length : static_cast<uint32_t>(sizeof z);
      std::memcpy(p, &z, n);
      p += n;
      length -= n;
    }
    return kOk;
  }

 private:
  uint64_t state_;
};

TEST(SharedCurveParams, ThreadsReplacingTheBasePoint) {
  const CurveRow& p256 = kCurveRows[2];
  ASSERT_STREQ("P-256", p256.name);
  FpParams<256> shared;
  ASSERT_EQ(kOk, CreateFIPS1863FpParams<256>(p256.index, 0, 0, shared));
  using Params = TFIPS1863FpSystemParams<256>;
  const auto& params = dynamic_cast<const Params&>(*shared);
  const SECCommonSystemParams* standardEntry = params.GetStandardEntry();
  ASSERT_NE(nullptr, standardEntry);
  const Params::Affine standard = *shared->GetBasePoint();

  constexpr int kThreads = 4;
  constexpr int kRounds = 2;
  std::vector<ThreadRng> rngs;
  for (int i = 0; i < kThreads; ++i) rngs.emplace_back(vytest::NextRandom());
  std::vector<std::vector<int32_t>> statuses(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (int round = 0; round < kRounds; ++round) {
        statuses[i].push_back(shared->GenerateBasePoint(&rngs[i]));
        statuses[i].push_back(shared->ReplaceBasePoint(standard));
      }
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < kThreads; ++i)
    EXPECT_EQ(std::vector<int32_t>(2 * kRounds, kOk), statuses[i]) << "thread " << i;

  // Each thread ended with the standard point, so the last replacement of
  // all put it back, with its record and a group over it.
  EXPECT_TRUE(standard.IsEqual(*shared->GetBasePoint()));
  EXPECT_EQ(standardEntry, params.GetStandardEntry());
  ASSERT_NE(nullptr, shared->GetGroup());
  EXPECT_TRUE(standard.IsEqual(*shared->GetGroup()->GetBasePoint()));
}

}  // namespace
}  // namespace cryptolib::test
