// Products and squares of the three back-ends against GMP, word for word, with
// teams of 1, 2 and 8 threads, as a typed suite that each size group
// instantiates in its own translation unit (mul_kernels_*_test.cpp).
#pragma once

#include <gtest/gtest.h>

#include <type_traits>

#include "cryptolib/bignum/big_num.h"
#include "tests/cryptolib/bignum/gmp_oracle.h"
#include "tests/support/omp_team.h"

namespace cryptolib::test {

// Carries a bit count as a type, because a typed suite takes types as its parameters; the tests
// read the number back as TypeParam::value.
template <int N>
using Size = std::integral_constant<int, N>;

// Holds no state, so each test builds its own operands and outputs.
template <typename T>
class MulKernelTest : public ::testing::Test {};

TYPED_TEST_SUITE_P(MulKernelTest);

constexpr int kThreadCounts[] = {1, 2, 8};
// Fills the outputs before a call: a word that a kernel fails to write then shows as a mismatch,
// and a word that it must leave alone can be checked afterwards.
constexpr uint32_t kGarbage = 0xA5A5A5A5u;

// Runs Mul and Sqr of all three back-ends and checks them against GMP.
template <int N>
void CheckAllBackEnds(const Words& a, const Words& b, int threads) {
  // Only the low n words of a and b count as the value, so the expected results ignore whatever a
  // caller puts above them.
  constexpr int n = TLargeNum<N>::kValueWords;
  constexpr int D = TLargeNum<N>::kDoubleWords;
  // A product of two n-word values has at most 2n words. Expressing it in D words makes the
  // comparisons demand zeros above it as well.
  const Words product = FromMpz(ToMpz(a.data(), n) * ToMpz(b.data(), n), D);
  const Words square = FromMpz(ToMpz(a.data(), n) * ToMpz(a.data(), n), D);
  {
    SCOPED_TRACE(::testing::Message() << "threads " << threads);
    // The guard stays in scope for all six calls below, so products and squares run with the same
    // team size.
    const TeamSizeGuard teamSize(threads);
    Words single(D, kGarbage), two(D, kGarbage), team(D, kGarbage);
    TLargeNum<N>::Mul(single.data(), a.data(), b.data());
    TLargeNum2x<N>::Mul(two.data(), a.data(), b.data());
    TLargeNumMx<N>::Mul(team.data(), a.data(), b.data());
    EXPECT_EQ(single, product);
    EXPECT_EQ(two, product);
    EXPECT_EQ(team, product);
    Words sSingle(D, kGarbage), sTwo(D, kGarbage), sTeam(D, kGarbage);
    TLargeNum<N>::Sqr(sSingle.data(), a.data());
    TLargeNum2x<N>::Sqr(sTwo.data(), a.data());
    TLargeNumMx<N>::Sqr(sTeam.data(), a.data());
    EXPECT_EQ(sSingle, square);
    EXPECT_EQ(sTwo, square);
    EXPECT_EQ(sTeam, square);
  }
}

TYPED_TEST_P(MulKernelTest, RandomOperandsMatchGmpInEveryBackEnd) {
  constexpr int N = TypeParam::value;
  constexpr int n = TLargeNum<N>::kValueWords;
  constexpr int W = TLargeNum<N>::kWords;
  OperandSource source(0xB16 + N);
  // Twelve rounds give each of the three thread counts four turns, and three rounds give each one
  // turn. With fewer than three rounds some count would not run.
  const int rounds = n <= 64 ? 12 : 3;  // the thread counts take turns
  for (int round = 0; round < rounds; ++round) {
    Words a = source.Number(W, n);
    Words b = source.Number(W, n);
    // The spare top words must not take part.
    a[n] = source.Word();
    b[n] = source.Word();
    CheckAllBackEnds<N>(a, b, kThreadCounts[round % 3]);
  }
}

TYPED_TEST_P(MulKernelTest, EdgeOperandsMatchGmpInEveryBackEnd) {
  constexpr int N = TypeParam::value;
  constexpr int n = TLargeNum<N>::kValueWords;
  constexpr int W = TLargeNum<N>::kWords;
  OperandSource source(N);
  const Words zero(W, 0);
  Words ones(W, 0xFFFFFFFFu);
  ones[n] = 0;
  Words one(W, 0);
  one[0] = 1;
  Words topWordOnly(W, 0);
  // The square of this value is the single bit 64n - 2: word 2n - 1 becomes 0x40000000 and all the
  // words below it stay zero.
  topWordOnly[n - 1] = 0x80000000u;
  Words spareOnly(W, 0);
  // As an n-word value this is zero, so its product with all ones must be zero; a kernel that read
  // word n would give something else.
  spareOnly[n] = 0xFFFFFFFFu;
  const Words random = source.Full(W);
  struct Row {
    const char* name;
    Words a, b;
  };
  const Row rows[] = {
      {"zero times random", zero, random},      {"random times zero", random, zero},
      {"all ones squared", ones, ones},         {"one times all ones", one, ones},
      {"top words only (no low-half carry)", topWordOnly, topWordOnly},
      {"spare word only", spareOnly, ones},     {"all ones times top word", ones, topWordOnly},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (int threads : kThreadCounts) CheckAllBackEnds<N>(row.a, row.b, threads);
  }
}

TYPED_TEST_P(MulKernelTest, AllOnesProductHasTheKnownWords) {
  constexpr int N = TypeParam::value;
  constexpr int n = TLargeNum<N>::kValueWords;
  constexpr int D = TLargeNum<N>::kDoubleWords;
  Words ones(TLargeNum<N>::kWords, 0xFFFFFFFFu);  // the spare word too: it is not read
  // With B = 2^(32n), (B - 1)^2 = B^2 - 2B + 1. So word 0 is 1, words 1 to n - 1 are 0, word n is
  // 0xFFFFFFFE, words n + 1 to 2n - 1 keep the fill of all ones, and word 2n is 0.
  Words expected(D, 0xFFFFFFFFu);
  expected[0] = 1;
  for (int i = 1; i < n; ++i) expected[i] = 0;
  expected[n] = 0xFFFFFFFEu;
  expected[2 * n] = 0;
  for (int threads : kThreadCounts) {
    const TeamSizeGuard teamSize(threads);
    Words mul(D, kGarbage), sqr2x(D, kGarbage), sqrMx(D, kGarbage), mul2x(D, kGarbage);
    TLargeNumMx<N>::Mul(mul.data(), ones.data(), ones.data());
    TLargeNum2x<N>::Mul(mul2x.data(), ones.data(), ones.data());
    TLargeNum2x<N>::Sqr(sqr2x.data(), ones.data());
    TLargeNumMx<N>::Sqr(sqrMx.data(), ones.data());
    EXPECT_EQ(mul, expected);
    EXPECT_EQ(mul2x, expected);
    EXPECT_EQ(sqr2x, expected);
    EXPECT_EQ(sqrMx, expected);
  }
}

TYPED_TEST_P(MulKernelTest, MulWordMatchesGmpAndLeavesHigherWords) {
  constexpr int N = TypeParam::value;
  constexpr int n = TLargeNum<N>::kValueWords;
  constexpr int D = TLargeNum<N>::kDoubleWords;
  OperandSource source(0x3D + N);
  Words ones(TLargeNum<N>::kWords, 0xFFFFFFFFu);
  struct Row {
    Words a;
    uint32_t w;
  };
  // The last of these rows multiplies random words by zero, with a random word n as well, which
  // must not leak into the result.
  std::vector<Row> rows = {{ones, 0xFFFFFFFFu}, {ones, 0}, {ones, 1}, {source.Full(n + 1), 0}};
  for (int i = 0; i < 8; ++i) rows.push_back({source.Number(n + 1, n), source.Word()});
  for (const Row& row : rows) {
    Words dst(D, kGarbage);
    TLargeNum<N>::MulWord(dst.data(), row.a.data(), row.w);
    // An n-word value times one word fits in n + 1 words, so word n + 1 of the result must be
    // written as zero and not left as garbage.
    const Words want = FromMpz(ToMpz(row.a.data(), n) * row.w, n + 2);
    EXPECT_EQ(Words(dst.begin(), dst.begin() + n + 2), want) << "w = " << row.w;
    for (int i = n + 2; i < D; ++i) ASSERT_EQ(dst[i], kGarbage) << "word " << i << " was written";
  }
  // In place.
  Words a = source.Full(n + 2);
  // Taken before the call, which overwrites a. The whole vector is compared, so the random words n
  // and n + 1 must also be replaced, by the product's top word and by zero.
  const Words want = FromMpz(ToMpz(a.data(), n) * 0x12345u, n + 2);
  TLargeNum<N>::MulWord(a.data(), a.data(), 0x12345u);
  EXPECT_EQ(a, want);
}

// GoogleTest needs each TYPED_TEST_P of the suite named here, so a new test must be added to this
// list as well.
REGISTER_TYPED_TEST_SUITE_P(MulKernelTest, RandomOperandsMatchGmpInEveryBackEnd, EdgeOperandsMatchGmpInEveryBackEnd,
                            AllOnesProductHasTheKnownWords, MulWordMatchesGmpAndLeavesHigherWords);

}  // namespace cryptolib::test
