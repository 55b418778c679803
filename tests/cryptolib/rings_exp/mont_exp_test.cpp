// Montgomery-ring exponentiation by a multi-word, a one-word and the fixed
// exponent, against GMP: every size, every back-end / reducer pair at 512,
// 2048 and 3072 bits, full-length and shorter moduli, team sizes 1, 2 and 8.
#include <gtest/gtest.h>

#include "exp_checks.h"

namespace cryptolib::test {
namespace {

using Into = ExpSlots::Into;

// Rows that must hold on any odd modulus of an N-bit ring.
void CheckEdgeRows(const ExpSlots& ring, int N, const mpz_class& m, RandomNumbers& rnd) {
  const mpz_class a = rnd.Below(m);
  // a^0 = 1 for every base, 0 included; e = 1 copies the base unreduced.
  EXPECT_EQ(ring.Pow(a, 0), 1);
  EXPECT_EQ(ring.Pow(0, 0), 1);
  EXPECT_EQ(ring.Pow(m + 5, 1), m + 5);
  EXPECT_EQ(ring.PowWord(m + 5, 1), m + 5);
  // Bits in the spare top word of the exponent count too.
  if (N <= 2048) {
    const mpz_class spare = Pow2(N) + Pow2(N + 3) + 1;
    EXPECT_EQ(ring.Pow(a, spare), PowMod(a, spare, m));
  }
  const mpz_class exponents[] = {2, 3, Pow2(32) - 1, Pow2(32), Pow2(32) + 1, Pow2(31)};
  for (const mpz_class& e : exponents) {
    SCOPED_TRACE(Hex(e));
    EXPECT_EQ(ring.Pow(a, e), PowMod(a, e, m));
    EXPECT_EQ(ring.Pow(0, e), 0);
    EXPECT_EQ(ring.Pow(1, e), 1);
    EXPECT_EQ(ring.Pow(m - 1, e), PowMod(m - 1, e, m));
  }
  // A base at or above m (below 2^N) is reduced on the way in.
  EXPECT_EQ(ring.Pow(m, 3), 0);
  EXPECT_EQ(ring.Pow(Pow2(N) - 1, 5), PowMod(Pow2(N) - 1, 5, m));
  EXPECT_EQ(ring.PowWord(Pow2(N) - 1, 65537), PowMod(Pow2(N) - 1, 65537, m));
  // So is one with bits in the spare top word.
  const mpz_class spareBase = Pow2(N) + a;
  EXPECT_EQ(ring.Pow(spareBase, 3), PowMod(spareBase, 3, m));
  EXPECT_EQ(ring.PowWord(spareBase, 65537), PowMod(spareBase, 65537, m));

  const uint32_t words[] = {0, 1, 2, 3, 4, 65537, 0x80000000u, 0xFFFFFFFFu, static_cast<uint32_t>(rnd.Uint(1u << 30))};
  for (uint32_t w : words) {
    SCOPED_TRACE(w);
    EXPECT_EQ(ring.PowWord(a, w), PowMod(a, w, m));
    EXPECT_EQ(ring.PowWord(0, w), w == 0 ? 1 : 0);
    EXPECT_EQ(ring.PowWord(1, w), 1);
  }
}

// Random bases and exponents, bases sharing the known factor, and in-place calls.
void CheckRandomRows(const ExpSlots& ring, const mpz_class& m, const mpz_class& factor, unsigned expBits,
                     RandomNumbers& rnd) {
  for (int i = 0; i < 2; ++i) {
    const mpz_class a = rnd.Below(m);
    const mpz_class e = rnd.Bits(expBits);
    const mpz_class want = PowMod(a, e, m);
    ASSERT_EQ(ring.Pow(a, e), want);
    // r may be the base's storage.
    ASSERT_EQ(ring.Pow(a, e, Into::kBase), want);
  }
  if (factor != 0) {
    const mpz_class shared = factor * rnd.Below(m / factor);
    const mpz_class e = rnd.Bits(expBits);
    ASSERT_EQ(ring.Pow(shared, e), PowMod(shared, e, m));
  }
}

void CheckFixedExponent(const ExpClass& ringClass, const mpz_class& m, unsigned expBits, RandomNumbers& rnd) {
  const mpz_class d = rnd.Bits(expBits) | 1;
  const mpz_class a = rnd.Below(m);
  EXPECT_EQ(ringClass.makeWithExponent(m, d)->PowFixed(a), PowMod(a, d, m));
  EXPECT_EQ(ringClass.makeWithExponent(m, 0)->PowFixed(a, 7), 1);
  // Built without an exponent: the slot is refused, 0.
  EXPECT_EQ(ringClass.make(m)->PowFixed(a, 12345), 0);
}

// The single-thread pair takes every row on three moduli; the parallel pairs,
// whose OpenMP regions cost more than their words at these sizes, take
// random rows with short exponents at team sizes 1, 2 and 8, one modulus each.
void CheckMontRing(const ExpClass& ringClass, unsigned seed) {
  const int N = ringClass.bits;
  RandomNumbers rnd(seed);
  const FactoredModulus& full = SharedModulus(N);
  const mpz_class none = 0;
  const mpz_class shortByAWord = rnd.OddBits(N - 40);
  const mpz_class shortByABit = rnd.OddBits(N - 1);
  struct Row {
    const mpz_class& m;
    const mpz_class& factor;
  };
  const Row rows[] = {{full.m, full.factor}, {shortByAWord, none}, {shortByABit, none}};
  if (ringClass.parallel) {
    const int teams[] = {1, 2, 8};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(teams[i]);
      const TeamSizeGuard team(teams[i]);
      auto ring = ringClass.make(rows[i].m);
      ASSERT_NO_FATAL_FAILURE(CheckRandomRows(*ring, rows[i].m, rows[i].factor, 64, rnd));
      const mpz_class a = rnd.Below(rows[i].m);
      ASSERT_EQ(ring->PowWord(a, 65537), PowMod(a, 65537, rows[i].m));
    }
  } else {
    const unsigned expBits = N > 4096 ? 256 : (N > 2048 ? 1024 : N);
    for (const Row& row : rows) {
      SCOPED_TRACE(Hex(row.m));
      auto ring = ringClass.make(row.m);
      ASSERT_TRUE(ring->IsUsable());
      ASSERT_NO_FATAL_FAILURE(CheckRandomRows(*ring, row.m, row.factor, expBits, rnd));
      if (N > 4096) break;
      ASSERT_NO_FATAL_FAILURE(CheckEdgeRows(*ring, N, row.m, rnd));
    }
    if (N <= 4096) CheckFixedExponent(ringClass, full.m, expBits, rnd);
  }
}

class MontPowAllPairs : public ::testing::TestWithParam<ExpClass> {};
TEST_P(MontPowAllPairs, AgreesWithGmp) { CheckMontRing(GetParam(), 11); }
INSTANTIATE_TEST_SUITE_P(Rings, MontPowAllPairs, ::testing::ValuesIn(ExpClasses(ExpSuite::kMontAllPairs)),
                         ExpClassName);

class MontPowEverySize : public ::testing::TestWithParam<ExpClass> {};
TEST_P(MontPowEverySize, AgreesWithGmp) { CheckMontRing(GetParam(), 23); }
INSTANTIATE_TEST_SUITE_P(Rings, MontPowEverySize, ::testing::ValuesIn(ExpClasses(ExpSuite::kMontEverySize)),
                         ExpClassName);

}  // namespace
}  // namespace cryptolib::test
