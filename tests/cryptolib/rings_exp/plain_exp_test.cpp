// Plain exponentiation through the Sqr and Mul slots: integer rings with odd
// and even moduli, and prime fields, against GMP.
#include <gtest/gtest.h>

#include "exp_checks.h"

namespace cryptolib::test {
namespace {

using Into = ExpSlots::Into;

// Rows shared by rings and fields of `bits` bits; fields (whose exponent is
// an element) also put the result over the exponent.
void CheckPlainRows(const ExpSlots& obj, int bits, bool exponentIsElement, const mpz_class& m, unsigned expBits,
                    RandomNumbers& rnd, bool quick = false) {
  const mpz_class a = rnd.Below(m);
  for (int i = 0; i < 3; ++i) {
    const mpz_class b = rnd.Below(m);
    const mpz_class e = rnd.Bits(expBits);
    ASSERT_EQ(obj.Pow(b, e), PowMod(b, e, m));
  }
  // An exponent with bits in the spare top word uses them all.
  const int words = (bits + 31) / 32 + 1;
  const mpz_class spare = quick ? mpz_class(5) : Pow2(32 * (words - 1)) + 3;
  const mpz_class exponents[] = {2, 3, Pow2(32) - 1, Pow2(32), spare};
  for (const mpz_class& e : exponents) {
    SCOPED_TRACE(Hex(e));
    EXPECT_EQ(obj.Pow(a, e), PowMod(a, e, m));
    EXPECT_EQ(obj.Pow(0, e), 0);
  }
  EXPECT_EQ(obj.Pow(a, 0), 1);
  EXPECT_EQ(obj.Pow(0, 0), 1);
  EXPECT_EQ(obj.Pow(m + 3, 1), m + 3);
  for (uint32_t w : {0u, 1u, 2u, 3u, 65537u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(obj.PowWord(a, w), PowMod(a, w, m));
  }
  // The result may take the storage of the base or of the exponent.
  const mpz_class e = rnd.Bits(expBits);
  const mpz_class want = PowMod(a, e, m);
  EXPECT_EQ(obj.Pow(a, e, Into::kBase), want);
  if (exponentIsElement) {
    EXPECT_EQ(obj.Pow(a, e, Into::kExponent), want);
  }
}

// The parallel pairs, whose OpenMP regions cost more than their words here,
// run one modulus with short exponents.
void CheckPlainRing(const ExpClass& ringClass, unsigned seed) {
  const bool quick = ringClass.parallel;
  const int N = ringClass.bits;
  RandomNumbers rnd(seed);
  const mpz_class moduli[] = {rnd.OddBits(N), rnd.Bits(N - 1) * 2, rnd.OddBits(N - 40)};
  for (const mpz_class& m : moduli) {
    SCOPED_TRACE(Hex(m));
    auto ring = ringClass.make(m);
    const unsigned expBits = quick ? 40 : (N > 1024 ? 256 : N);
    ASSERT_NO_FATAL_FAILURE(CheckPlainRows(*ring, N, false, m, expBits, rnd, quick));
    const mpz_class d = rnd.Bits(quick ? 40 : 128);
    const mpz_class a = rnd.Below(m);
    EXPECT_EQ(ring->PowFixed(a, 99), 0);  // no fixed exponent: the slot is refused
    EXPECT_EQ(ringClass.makeWithExponent(m, d)->PowFixed(a, 99), PowMod(a, d, m));
    EXPECT_EQ(ringClass.makeWithExponent(m, 0)->PowFixed(a, 99), 1);
    if (quick) break;
  }
  // m = 1: every power is 0.
  EXPECT_EQ(ringClass.make(1)->Pow(0, 0), 0);
}

template <int N, template <int> class T, template <int, class> class R>
ExpClass PlainRing() {
  return ExpClassOf<TIntRing<N, TBigReg<N>, T<N>, R<N, T<N>>>, PlainFunctions>(ExpSuite::kNone);
}

TEST(PlainPow, IntegerRings) {
  CheckPlainRing(PlainRing<256, TLargeNum, TBarrettReducer>(), 61);
  CheckPlainRing(PlainRing<1024, TLargeNum, TBarrettReducer>(), 62);
  {
    const TeamSizeGuard team(8);
    CheckPlainRing(PlainRing<512, TLargeNumMx, TBarrettReducer2x>(), 63);
  }
  const TeamSizeGuard team(2);
  CheckPlainRing(PlainRing<4096, TLargeNum2x, TBarrettReducerMx>(), 64);
}

template <int N>
std::unique_ptr<ExpSlots> PlainField(const mpz_class& p) {
  using T = TBigNum<N>;
  using Field = TFpField<N, TBarrettReducer<N, T>>;
  return std::make_unique<ExpSlotsOf<Field, T, T, PlainFunctions>>(std::make_unique<Field>(Make<T>(p)));
}

void CheckPlainField(int N, std::unique_ptr<ExpSlots> (*make)(const mpz_class&), unsigned seed) {
  RandomNumbers rnd(seed);
  for (const mpz_class& p : {rnd.Prime(N), rnd.Prime(N - 20)}) {
    SCOPED_TRACE(Hex(p));
    ASSERT_NO_FATAL_FAILURE(CheckPlainRows(*make(p), N, true, p, N, rnd));
  }
}

TEST(PlainPow, PrimeFields) {
  CheckPlainField(160, &PlainField<160>, 71);
  CheckPlainField(224, &PlainField<224>, 72);
  CheckPlainField(256, &PlainField<256>, 73);
  CheckPlainField(521, &PlainField<521>, 74);
  CheckPlainField(768, &PlainField<768>, 75);
}

}  // namespace
}  // namespace cryptolib::test
