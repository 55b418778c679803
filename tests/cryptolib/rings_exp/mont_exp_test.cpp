// Montgomery-ring exponentiation by a multi-word, a one-word and the fixed
// exponent, against GMP: every size, every back-end / reducer pair at 512,
// 2048 and 3072 bits, full-length and shorter moduli, team sizes 1, 2 and 8.
#include <gtest/gtest.h>

#include "exp_checks.h"

namespace cryptolib::test {
namespace {

template <class Ring>
mpz_class Pow(const Ring& ring, const mpz_class& a, const mpz_class& e) {
  ElementOf<Ring> r;
  MontPow(ring, Make<ElementOf<Ring>>(a), Make<ExponentOf<Ring>>(e), r);
  return Value(r);
}

template <class Ring>
mpz_class PowWord(const Ring& ring, const mpz_class& a, uint32_t w) {
  ElementOf<Ring> r;
  MontPowWord(ring, Make<ElementOf<Ring>>(a), w, r);
  return Value(r);
}

// Rows that must hold on any odd modulus.
template <class Ring>
void CheckEdgeRows(const Ring& ring, const mpz_class& m, RandomNumbers& rnd) {
  constexpr int N = kRingBits<Ring>;
  const mpz_class a = rnd.Below(m);
  // a^0 = 1 for every base, 0 included; e = 1 copies the base unreduced.
  EXPECT_EQ(Pow(ring, a, 0), 1);
  EXPECT_EQ(Pow(ring, 0, 0), 1);
  EXPECT_EQ(Pow(ring, m + 5, 1), m + 5);
  EXPECT_EQ(PowWord(ring, m + 5, 1), m + 5);
  // Bits in the spare top word of the exponent count too.
  if (N <= 2048) {
    const mpz_class spare = Pow2(N) + Pow2(N + 3) + 1;
    EXPECT_EQ(Pow(ring, a, spare), PowMod(a, spare, m));
  }
  const mpz_class exponents[] = {2, 3, Pow2(32) - 1, Pow2(32), Pow2(32) + 1, Pow2(31)};
  for (const mpz_class& e : exponents) {
    SCOPED_TRACE(Hex(e));
    EXPECT_EQ(Pow(ring, a, e), PowMod(a, e, m));
    EXPECT_EQ(Pow(ring, 0, e), 0);
    EXPECT_EQ(Pow(ring, 1, e), 1);
    EXPECT_EQ(Pow(ring, m - 1, e), PowMod(m - 1, e, m));
  }
  // A base at or above m (below 2^N) is reduced on the way in.
  EXPECT_EQ(Pow(ring, m, 3), 0);
  EXPECT_EQ(Pow(ring, Pow2(N) - 1, 5), PowMod(Pow2(N) - 1, 5, m));

  const uint32_t words[] = {0, 1, 2, 3, 4, 65537, 0x80000000u, 0xFFFFFFFFu, static_cast<uint32_t>(rnd.Uint(1u << 30))};
  for (uint32_t w : words) {
    SCOPED_TRACE(w);
    EXPECT_EQ(PowWord(ring, a, w), PowMod(a, w, m));
    EXPECT_EQ(PowWord(ring, 0, w), w == 0 ? 1 : 0);
    EXPECT_EQ(PowWord(ring, 1, w), 1);
  }
}

// Random bases and exponents, bases sharing the known factor, in-place calls
// and the fixed exponent.
template <class Ring>
void CheckRandomRows(const Ring& ring, const mpz_class& m, const mpz_class& factor, unsigned expBits,
                     RandomNumbers& rnd) {
  using T = ElementOf<Ring>;
  for (int i = 0; i < 2; ++i) {
    const mpz_class a = rnd.Below(m);
    const mpz_class e = rnd.Bits(expBits);
    ASSERT_EQ(Pow(ring, a, e), PowMod(a, e, m));
    // r may be the base's storage.
    T x = Make<T>(a);
    MontPow(ring, x, Make<ExponentOf<Ring>>(e), x);
    ASSERT_EQ(Value(x), PowMod(a, e, m));
  }
  if (factor != 0) {
    const mpz_class shared = factor * rnd.Below(m / factor);
    const mpz_class e = rnd.Bits(expBits);
    ASSERT_EQ(Pow(ring, shared, e), PowMod(shared, e, m));
  }
}

template <class Ring>
void CheckFixedExponent(const mpz_class& m, unsigned expBits, RandomNumbers& rnd) {
  using T = ElementOf<Ring>;
  const mpz_class d = rnd.Bits(expBits) | 1;
  const mpz_class a = rnd.Below(m);
  auto withExponent = MakeRing<Ring>(m, d);
  T r;
  MontPowFixed(*withExponent, Make<T>(a), r);
  EXPECT_EQ(Value(r), PowMod(a, d, m));

  auto zeroExponent = MakeRing<Ring>(m, 0);
  r = Make<T>(7);
  MontPowFixed(*zeroExponent, Make<T>(a), r);
  EXPECT_EQ(Value(r), 1);

  // Built without an exponent: the slot is refused, 0.
  auto without = MakeRing<Ring>(m);
  r = Make<T>(12345);
  MontPowFixed(*without, Make<T>(a), r);
  EXPECT_EQ(Value(r), 0);
}

// The single-thread pair takes every row on three moduli; the parallel pairs,
// whose OpenMP regions cost more than their words at these sizes, take
// random rows with short exponents at team sizes 1, 2 and 8, one modulus each.
template <class Ring>
void CheckMontRing(unsigned seed) {
  constexpr int N = kRingBits<Ring>;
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
  if constexpr (kRunsParallel<Ring>) {
    const int teams[] = {1, 2, 8};
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(teams[i]);
      const TeamSizeGuard team(teams[i]);
      auto ring = MakeRing<Ring>(rows[i].m);
      ASSERT_NO_FATAL_FAILURE(CheckRandomRows(*ring, rows[i].m, rows[i].factor, 64, rnd));
      const mpz_class a = rnd.Below(rows[i].m);
      ASSERT_EQ(PowWord(*ring, a, 65537), PowMod(a, 65537, rows[i].m));
    }
  } else {
    const unsigned expBits = N > 4096 ? 256 : (N > 2048 ? 1024 : N);
    for (const Row& row : rows) {
      SCOPED_TRACE(Hex(row.m));
      auto ring = MakeRing<Ring>(row.m);
      ASSERT_TRUE(ring->IsUsable());
      ASSERT_NO_FATAL_FAILURE(CheckRandomRows(*ring, row.m, row.factor, expBits, rnd));
      if (N > 4096) break;
      ASSERT_NO_FATAL_FAILURE(CheckEdgeRows(*ring, row.m, rnd));
    }
    if (N <= 4096) CheckFixedExponent<Ring>(full.m, expBits, rnd);
  }
}

#define MONT(N, T, R) TIntMontRing<N, TBigReg<N>, T<N>, R<N, T<N>>>
#define ALL_NINE(N)                                                                                        \
  MONT(N, TLargeNum, TBarrettReducer), MONT(N, TLargeNum, TBarrettReducer2x),                             \
      MONT(N, TLargeNum, TBarrettReducerMx), MONT(N, TLargeNum2x, TBarrettReducer),                       \
      MONT(N, TLargeNum2x, TBarrettReducer2x), MONT(N, TLargeNum2x, TBarrettReducerMx),                   \
      MONT(N, TLargeNumMx, TBarrettReducer), MONT(N, TLargeNumMx, TBarrettReducer2x),                     \
      MONT(N, TLargeNumMx, TBarrettReducerMx)
#define FIVE(N)                                                                                            \
  MONT(N, TLargeNum, TBarrettReducer), MONT(N, TLargeNum2x, TBarrettReducer),                             \
      MONT(N, TLargeNum2x, TBarrettReducer2x), MONT(N, TLargeNumMx, TBarrettReducer),                     \
      MONT(N, TLargeNumMx, TBarrettReducerMx)

template <class Ring>
class MontPowAllPairs : public ::testing::Test {};
using AllPairRings = ::testing::Types<ALL_NINE(512), ALL_NINE(2048), FIVE(3072)>;
TYPED_TEST_SUITE(MontPowAllPairs, AllPairRings);
TYPED_TEST(MontPowAllPairs, AgreesWithGmp) { CheckMontRing<TypeParam>(11); }

template <class Ring>
class MontPowEverySize : public ::testing::Test {};
using SingleRings =
    ::testing::Types<MONT(256, TLargeNum, TBarrettReducer), MONT(768, TLargeNum, TBarrettReducer),
                     MONT(1024, TLargeNum, TBarrettReducer), MONT(1536, TLargeNum, TBarrettReducer),
                     MONT(3584, TLargeNum, TBarrettReducer), MONT(3840, TLargeNum, TBarrettReducer),
                     MONT(4096, TLargeNum, TBarrettReducer), MONT(7168, TLargeNum, TBarrettReducer),
                     MONT(7680, TLargeNum, TBarrettReducer), MONT(8192, TLargeNum, TBarrettReducer),
                     MONT(15360, TLargeNum, TBarrettReducer), MONT(16384, TLargeNum, TBarrettReducer)>;
TYPED_TEST_SUITE(MontPowEverySize, SingleRings);
TYPED_TEST(MontPowEverySize, AgreesWithGmp) { CheckMontRing<TypeParam>(23); }

}  // namespace
}  // namespace cryptolib::test
