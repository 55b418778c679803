// Signed-window exponentiation of the precomputing Montgomery rings against
// GMP: the fixed exponent and a given one, bases without an inverse (0, m,
// multiples of a factor of m), zero exponents, digits that reach both ends of
// the table, and one ring shared by two threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "exp_checks.h"

namespace cryptolib::test {
namespace {

using Into = ExpSlots::Into;

unsigned ExponentBits(const ExpClass& ringClass) {
  const int N = ringClass.bits;
  if (N > 4096) return 256;
  if (ringClass.parallel) return 160;
  return N > 2048 ? 1024 : N - 1;
}

void CheckPreRing(const ExpClass& ringClass, unsigned seed) {
  const int N = ringClass.bits;
  const int w = ringClass.window;
  RandomNumbers rnd(seed);
  const FactoredModulus& full = SharedModulus(N);
  const mpz_class& m = full.m;
  const mpz_class d = rnd.Bits(ExponentBits(ringClass));
  for (int team : TeamSizes(ringClass.parallel)) {
    SCOPED_TRACE(team);
    const TeamSizeGuard teamSize(team);
    auto ring = ringClass.makeWithExponent(m, d);
    ASSERT_TRUE(ring->IsUsable());
    const mpz_class a = rnd.Below(m);
    const mpz_class want = PowMod(a, d, m);
    ASSERT_EQ(ring->PowFixed(a), want);
    // No inverse: the base 0, m itself, and a multiple of a prime factor.
    const mpz_class shared = full.factor * (rnd.Below(m / full.factor - 1) + 1);
    const mpz_class sharedWant = PowMod(shared, d, m);
    ASSERT_EQ(ring->PowFixed(shared), sharedWant);
    ASSERT_EQ(ring->Pow(a, d), want);
    // The base's storage may take the result.
    ASSERT_EQ(ring->PowFixed(a, 0, Into::kBase), want);
    for (const mpz_class& b : {mpz_class(0), m, shared}) {
      SCOPED_TRACE(Hex(b));
      EXPECT_EQ(ring->PowFixed(b), b == shared ? sharedWant : PowMod(b, d, m));
      EXPECT_EQ(ring->Pow(b, Pow2(w - 1) + 1), PowMod(b, Pow2(w - 1) + 1, m));
    }
    if (team != 1 && ringClass.parallel) continue;
    EXPECT_EQ(ring->Pow(a, 0), 1);
    EXPECT_EQ(ring->Pow(0, 0), 1);
    // Digits at both ends of the table, a negative low digit, small exponents.
    const mpz_class exponents[] = {1, 2, 3, Pow2(w - 1) - 1, Pow2(w - 1) + 1, Pow2(w) - 1, Pow2(N - 1) - 1};
    for (const mpz_class& e : exponents) {
      SCOPED_TRACE(Hex(e));
      EXPECT_EQ(ring->Pow(a, e), PowMod(a, e, m));
      EXPECT_EQ(ring->Pow(shared, e), PowMod(shared, e, m));
      EXPECT_EQ(ring->Pow(m - 1, e), PowMod(m - 1, e, m));
    }
    // Pow leaves the stored digits alone.
    EXPECT_EQ(ring->PowFixed(a), want);
  }

  // A zero fixed exponent raises to 1.
  auto zero = ringClass.makeWithExponent(m, 0);
  ASSERT_EQ(zero->ExpDigitCount(), 0);
  EXPECT_EQ(zero->PowFixed(rnd.Below(m), 7), 1);

  // A modulus more than a word shorter than the ring.
  const mpz_class shortM = rnd.OddBits(N - 40);
  auto shortRing = ringClass.makeWithExponent(shortM, d);
  const mpz_class b = rnd.Below(shortM);
  EXPECT_EQ(shortRing->PowFixed(b), PowMod(b, d, shortM));
}

class WindowPow : public ::testing::TestWithParam<ExpClass> {};
TEST_P(WindowPow, AgreesWithGmp) { CheckPreRing(GetParam(), 31); }
INSTANTIATE_TEST_SUITE_P(Rings, WindowPow, ::testing::ValuesIn(ExpClasses(ExpSuite::kWindow)), ExpClassName);

// Two threads raise different bases with one ring at once; each gets its own
// right answers, so nothing of one call leaks into the other.
void CheckSharedRing(const ExpClass& ringClass, unsigned seed) {
  RandomNumbers rnd(seed);
  const FactoredModulus& full = SharedModulus(ringClass.bits);
  const mpz_class d = rnd.Bits(256);
  auto ring = ringClass.makeWithExponent(full.m, d);
  constexpr int kRounds = 8;
  mpz_class bases[2][kRounds];
  mpz_class wants[2][kRounds];
  for (auto& row : bases) {
    for (auto& b : row) b = rnd.Below(full.m);
  }
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < kRounds; ++i) wants[t][i] = PowMod(bases[t][i], d, full.m);
  }
  mpz_class got[2][kRounds];
  auto work = [&](int t) {
    for (int i = 0; i < kRounds; ++i) {
      got[t][i] = i % 2 == 0 ? ring->PowFixed(bases[t][i]) : ring->Pow(bases[t][i], d);
    }
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(got[t][i], wants[t][i]) << t << " " << i;
  }
}

TEST(WindowPowShared, TwoThreadsOneRing) {
  CheckSharedRing(FindExpClass(ExpSuite::kWindow, "Bits1024_Num_Barrett"), 41);
  CheckSharedRing(FindExpClass(ExpSuite::kWindow, "Bits1024_NumMx_BarrettMx"), 43);
}

}  // namespace
}  // namespace cryptolib::test
