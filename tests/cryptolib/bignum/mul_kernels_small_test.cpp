// Products and squares of 255 to 2048 bits in the three back-ends, against
// GMP, and the parallel back-ends nested in other parallel regions.
#include "tests/cryptolib/bignum/mul_kernels_suite.h"
#include "tests/support/omp_regions.h"

namespace cryptolib::test {
namespace {

using MulKernelsSmallSizes = ::testing::Types<Size<255>, Size<256>, Size<384>, Size<512>, Size<768>, Size<1024>, Size<1536>,
                               Size<2048>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Small, MulKernelTest, MulKernelsSmallSizes);

// The parallel back-ends inside another parallel region (as the RSA classes'
// sections call them) and with more threads than columns.
TEST(MulKernelNesting, NestedRegionsAndLargeTeamsGiveTheSameWords) {
  constexpr int N = 2048;
  constexpr int D = TLargeNum<N>::kDoubleWords;
  OperandSource source(7);
  const Words a = source.Full(TLargeNum<N>::kWords);
  const Words b = source.Full(TLargeNum<N>::kWords);
  Words want(D);
  TLargeNum<N>::Mul(want.data(), a.data(), b.data());
  for (int levels : {2, 1}) {
    SCOPED_TRACE(::testing::Message() << "active levels " << levels);
    NestedParallelismGuard nesting(levels);
    Words outer2x[2], outerMx[2];
    for (auto& w : outer2x) w.assign(D, kGarbage);
    for (auto& w : outerMx) w.assign(D, kGarbage);
    const TeamSizeGuard teamSize(3);
    ParallelFor(2, 2, [&](int t) {
      TLargeNum2x<N>::Mul(outer2x[t].data(), a.data(), b.data());
      TLargeNumMx<N>::Mul(outerMx[t].data(), a.data(), b.data());
    });
    for (int t = 0; t < 2; ++t) {
      EXPECT_EQ(outer2x[t], want);
      EXPECT_EQ(outerMx[t], want);
    }
  }

  constexpr int kSmall = 256;  // 15 columns
  constexpr int Ds = TLargeNum<kSmall>::kDoubleWords;
  const Words x = source.Full(TLargeNum<kSmall>::kWords);
  Words single(Ds), team(Ds, kGarbage), teamSqr(Ds, kGarbage), singleSqr(Ds);
  TLargeNum<kSmall>::Mul(single.data(), x.data(), a.data());
  TLargeNum<kSmall>::Sqr(singleSqr.data(), x.data());
  {
    const TeamSizeGuard wide(40);
    TLargeNumMx<kSmall>::Mul(team.data(), x.data(), a.data());
    TLargeNumMx<kSmall>::Sqr(teamSqr.data(), x.data());
  }
  EXPECT_EQ(team, single);
  EXPECT_EQ(teamSqr, singleSqr);
}

}  // namespace
}  // namespace cryptolib::test
