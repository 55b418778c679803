// The library's 15-bit per-thread generator.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cryptolib/common/crand.h"

namespace cryptolib::test {
namespace {

std::vector<int32_t> Draw(int count) {
  std::vector<int32_t> values(static_cast<size_t>(count));
  for (int32_t& v : values) v = CRand15();
  return values;
}

TEST(CRand15, ClassicSequenceFromSeedOne) {
  // The classic C runtime's first values after seeding with 1.
  CSRand15(1);
  EXPECT_EQ(Draw(5), (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
}

TEST(CRand15, ValuesHaveFifteenBitsAndFillThem) {
  CSRand15(12345);
  int32_t seenBits = 0;
  for (int32_t v : Draw(10000)) {
    ASSERT_GE(v, 0);
    ASSERT_LE(v, kCRand15Max);
    seenBits |= v;
  }
  EXPECT_EQ(seenBits, kCRand15Max);
}

TEST(CRand15, EachThreadHasItsOwnSequence) {
  CSRand15(77);
  const std::vector<int32_t> expected = Draw(64);
  CSRand15(77);
  std::vector<int32_t> main = Draw(32);
  std::vector<int32_t> other;
  std::thread worker([&] {
    // A fresh thread starts from seed 1 whatever the main thread did.
    other = Draw(5);
    CSRand15(999);
    Draw(100);
  });
  worker.join();
  EXPECT_EQ(other, (std::vector<int32_t>{41, 18467, 6334, 26500, 19169}));
  const std::vector<int32_t> rest = Draw(32);
  main.insert(main.end(), rest.begin(), rest.end());
  EXPECT_EQ(main, expected);
}

}  // namespace
}  // namespace cryptolib::test
