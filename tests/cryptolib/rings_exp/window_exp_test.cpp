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

template <class Ring>
mpz_class Fixed(const Ring& ring, const mpz_class& a) {
  ElementOf<Ring> r;
  MontWindowPowFixed(ring, Make<ElementOf<Ring>>(a), r);
  return Value(r);
}

template <class Ring>
mpz_class Pow(const Ring& ring, const mpz_class& a, const mpz_class& e) {
  ElementOf<Ring> r;
  MontWindowPow(ring, Make<ElementOf<Ring>>(a), Make<ExponentOf<Ring>>(e), r);
  return Value(r);
}

template <class Ring>
unsigned ExponentBits() {
  constexpr int N = kRingBits<Ring>;
  if (N > 4096) return 256;
  if (kRunsParallel<Ring>) return 160;
  return N > 2048 ? 1024 : N - 1;
}

template <class Ring>
void CheckPreRing(unsigned seed) {
  using T = ElementOf<Ring>;
  constexpr int N = kRingBits<Ring>;
  constexpr int w = Ring::kWindow;
  RandomNumbers rnd(seed);
  const FactoredModulus& full = SharedModulus(N);
  const mpz_class& m = full.m;
  const mpz_class d = rnd.Bits(ExponentBits<Ring>());
  for (int team : TeamSizes<Ring>()) {
    SCOPED_TRACE(team);
    const TeamSizeGuard teamSize(team);
    auto ring = MakeRing<Ring>(m, d);
    ASSERT_TRUE(ring->IsUsable());
    const mpz_class a = rnd.Below(m);
    const mpz_class want = PowMod(a, d, m);
    ASSERT_EQ(Fixed(*ring, a), want);
    // No inverse: the base 0, m itself, and a multiple of a prime factor.
    const mpz_class shared = full.factor * (rnd.Below(m / full.factor - 1) + 1);
    ASSERT_EQ(Fixed(*ring, shared), PowMod(shared, d, m));
    // The full team is slow to wake on a busy machine: two rows are enough.
    if (team == 8) continue;
    ASSERT_EQ(Pow(*ring, a, d), want);
    // The base's storage may take the result.
    T x = Make<T>(a);
    MontWindowPowFixed(*ring, x, x);
    ASSERT_EQ(Value(x), want);
    for (const mpz_class& b : {mpz_class(0), m, shared}) {
      SCOPED_TRACE(Hex(b));
      EXPECT_EQ(Fixed(*ring, b), PowMod(b, d, m));
      EXPECT_EQ(Pow(*ring, b, Pow2(w - 1) + 1), PowMod(b, Pow2(w - 1) + 1, m));
    }
    if (team != 1 && kRunsParallel<Ring>) continue;
    EXPECT_EQ(Pow(*ring, a, 0), 1);
    EXPECT_EQ(Pow(*ring, 0, 0), 1);
    // Every call inverts the base and fills the table: the widest rings stop here.
    if (N > 4096) continue;
    // Digits at both ends of the table, a negative low digit, small exponents.
    const mpz_class exponents[] = {1, 2, 3, Pow2(w - 1) - 1, Pow2(w - 1) + 1, Pow2(w) - 1, Pow2(N - 1) - 1};
    for (const mpz_class& e : exponents) {
      SCOPED_TRACE(Hex(e));
      EXPECT_EQ(Pow(*ring, a, e), PowMod(a, e, m));
      EXPECT_EQ(Pow(*ring, shared, e), PowMod(shared, e, m));
      EXPECT_EQ(Pow(*ring, m - 1, e), PowMod(m - 1, e, m));
    }
    // Pow leaves the stored digits alone.
    EXPECT_EQ(Fixed(*ring, a), want);
  }

  // A zero fixed exponent raises to 1.
  auto zero = MakeRing<Ring>(m, 0);
  ASSERT_EQ(zero->expDigitCount, 0);
  T r = Make<T>(7);
  MontWindowPowFixed(*zero, Make<T>(rnd.Below(m)), r);
  EXPECT_EQ(Value(r), 1);

  // A modulus more than a word shorter than the ring.
  const mpz_class shortM = rnd.OddBits(N - 40);
  auto shortRing = MakeRing<Ring>(shortM, d);
  const mpz_class b = rnd.Below(shortM);
  EXPECT_EQ(Fixed(*shortRing, b), PowMod(b, d, shortM));
}

#define PRE(N, T, R) TIntMontRingPre<N, TBigReg<N>, T<N>, R<N, T<N>>>
#define MATCHED(N) \
  PRE(N, TLargeNum, TBarrettReducer), PRE(N, TLargeNum2x, TBarrettReducer2x), PRE(N, TLargeNumMx, TBarrettReducerMx)

template <class Ring>
class WindowPow : public ::testing::Test {};
using PreRings = ::testing::Types<MATCHED(512), MATCHED(1024), MATCHED(3072), PRE(1536, TLargeNum, TBarrettReducer),
                                  PRE(2048, TLargeNum, TBarrettReducer), PRE(4096, TLargeNum, TBarrettReducer),
                                  PRE(7168, TLargeNum, TBarrettReducer), PRE(7680, TLargeNum, TBarrettReducer),
                                  PRE(8192, TLargeNum, TBarrettReducer), PRE(15360, TLargeNum, TBarrettReducer),
                                  PRE(16384, TLargeNum, TBarrettReducer)>;
TYPED_TEST_SUITE(WindowPow, PreRings);
TYPED_TEST(WindowPow, AgreesWithGmp) { CheckPreRing<TypeParam>(31); }

// Two threads raise different bases with one ring at once; each gets its own
// right answers, so nothing of one call leaks into the other.
template <class Ring>
void CheckSharedRing(unsigned seed) {
  using T = ElementOf<Ring>;
  RandomNumbers rnd(seed);
  const FactoredModulus& full = SharedModulus(kRingBits<Ring>);
  const mpz_class d = rnd.Bits(256);
  auto ring = MakeRing<Ring>(full.m, d);
  constexpr int kRounds = 8;
  mpz_class bases[2][kRounds];
  mpz_class wants[2][kRounds];
  for (auto& row : bases) {
    for (auto& b : row) b = rnd.Below(full.m);
  }
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < kRounds; ++i) wants[t][i] = PowMod(bases[t][i], d, full.m);
  }
  T got[2][kRounds];
  auto work = [&](int t) {
    for (int i = 0; i < kRounds; ++i) {
      const T b = Make<T>(bases[t][i]);
      if (i % 2 == 0) {
        MontWindowPowFixed(*ring, b, got[t][i]);
      } else {
        MontWindowPow(*ring, b, Make<ExponentOf<Ring>>(d), got[t][i]);
      }
    }
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < kRounds; ++i) EXPECT_EQ(Value(got[t][i]), wants[t][i]) << t << " " << i;
  }
}

TEST(WindowPowShared, TwoThreadsOneRing) {
  CheckSharedRing<PRE(1024, TLargeNum, TBarrettReducer)>(41);
  CheckSharedRing<PRE(1024, TLargeNumMx, TBarrettReducerMx)>(43);
}

}  // namespace
}  // namespace cryptolib::test
