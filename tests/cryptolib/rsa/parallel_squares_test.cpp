// The squares of the two parallel back-ends equal the single-thread square
// bit for bit at every ring size of RSA, for teams of 1, 2, 3 and 7, with an
// all-ones operand among the inputs; nothing is written past word 2n.
#include <gtest/gtest.h>

#include <cstring>

#include "cryptolib/bignum/big_num.h"
#include "tests/support/omp_team.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

constexpr uint32_t kWordSentinel = 0xDEADBEEFu;

template <int N>
void CheckSquares() {
  constexpr int n = N / 32;
  SCOPED_TRACE(N);
  struct Padded {
    TBigNum<N> value;
    uint32_t guard[4];
  };
  for (int operand = 0; operand < 3; ++operand) {
    TBigNum<N> a;
    std::memset(&a, 0, sizeof a);
    for (int i = 0; i < n; ++i) {
      a.w[i] = operand == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(vytest::NextRandom());
    }
    a.w[n] = operand == 2 ? 0x12345678u : 0;  // the spare word is never read
    Padded expected;
    std::memset(&expected, 0, sizeof expected);
    TLargeNum<N>::Sqr(expected.value, a);
    for (int threads : {1, 2, 3, 7}) {
      const TeamSizeGuard team(threads);
      const NestedParallelismGuard nesting;
      for (int kind = 0; kind < 2; ++kind) {
        Padded got;
        for (uint32_t& w : got.value.w) w = kWordSentinel;
        for (uint32_t& w : got.guard) w = kWordSentinel;
        if (kind == 0) {
          TLargeNum2x<N>::Sqr(got.value, a);
        } else {
          TLargeNumMx<N>::Sqr(got.value, a);
        }
        EXPECT_EQ(std::memcmp(got.value.w, expected.value.w, sizeof(uint32_t) * 2 * n), 0)
            << "kind " << kind << ", " << threads << " threads";
        for (uint32_t w : got.guard) EXPECT_EQ(w, kWordSentinel);
      }
    }
  }
}

TEST(ParallelSquares, EqualTheSingleThreadSquare) {
  CheckSquares<256>();
  CheckSquares<512>();
  CheckSquares<768>();
  CheckSquares<1024>();
  CheckSquares<1536>();
  CheckSquares<2048>();
  CheckSquares<3072>();
  CheckSquares<3584>();
  CheckSquares<3840>();
  CheckSquares<4096>();
  CheckSquares<7168>();
  CheckSquares<7680>();
  CheckSquares<8192>();
  CheckSquares<15360>();
  CheckSquares<16384>();
}

}  // namespace
}  // namespace cryptolib::test
