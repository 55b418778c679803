// Plain exponentiation through the Sqr and Mul slots: integer rings with odd
// and even moduli, and prime fields, against GMP.
#include <gtest/gtest.h>

#include "cryptolib/rings/exp/plain_exp.h"
#include "exp_checks.h"

namespace cryptolib::test {
namespace {

// Rows shared by rings and fields; Obj is the class, X its element type and
// Exp its exponent type.
template <class Obj, class X, class Exp>
void CheckPlainRows(const Obj& obj, const mpz_class& m, unsigned expBits, RandomNumbers& rnd, bool quick = false) {
  constexpr int kWords = X::kWords;
  auto pow = [&](const mpz_class& a, const mpz_class& e) {
    X r;
    PlainPow(obj, Make<X>(a), Make<Exp>(e), r);
    return Value(r);
  };
  auto powWord = [&](const mpz_class& a, uint32_t w) {
    X r;
    PlainPowWord(obj, Make<X>(a), w, r);
    return Value(r);
  };
  const mpz_class a = rnd.Below(m);
  for (int i = 0; i < 3; ++i) {
    const mpz_class b = rnd.Below(m);
    const mpz_class e = rnd.Bits(expBits);
    ASSERT_EQ(pow(b, e), PowMod(b, e, m));
  }
  // An exponent with bits in the spare top word uses them all.
  const mpz_class spare = quick ? mpz_class(5) : Pow2(32 * (kWords - 1)) + 3;
  const mpz_class exponents[] = {2, 3, Pow2(32) - 1, Pow2(32), spare};
  for (const mpz_class& e : exponents) {
    SCOPED_TRACE(Hex(e));
    EXPECT_EQ(pow(a, e), PowMod(a, e, m));
    EXPECT_EQ(pow(0, e), 0);
  }
  EXPECT_EQ(pow(a, 0), 1);
  EXPECT_EQ(pow(0, 0), 1);
  EXPECT_EQ(pow(m + 3, 1), m + 3);
  for (uint32_t w : {0u, 1u, 2u, 3u, 65537u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(w);
    EXPECT_EQ(powWord(a, w), PowMod(a, w, m));
  }
  // The result may take the storage of the base or of the exponent.
  const mpz_class e = rnd.Bits(expBits);
  X x = Make<X>(a);
  PlainPow(obj, x, Make<Exp>(e), x);
  EXPECT_EQ(Value(x), PowMod(a, e, m));
  if constexpr (std::is_same_v<X, Exp>) {
    X shared = Make<X>(e);
    PlainPow(obj, Make<X>(a), shared, shared);
    EXPECT_EQ(Value(shared), PowMod(a, e, m));
  }
}

// The parallel pairs, whose OpenMP regions cost more than their words here,
// run one modulus with short exponents.
template <class Ring>
void CheckPlainRing(unsigned seed) {
  const bool quick = kRunsParallel<Ring>;
  using T = ElementOf<Ring>;
  using E = ExponentOf<Ring>;
  constexpr int N = kRingBits<Ring>;
  RandomNumbers rnd(seed);
  const mpz_class moduli[] = {rnd.OddBits(N), rnd.Bits(N - 1) * 2, rnd.OddBits(N - 40)};
  for (const mpz_class& m : moduli) {
    SCOPED_TRACE(Hex(m));
    auto ring = MakeRing<Ring>(m);
    const unsigned expBits = quick ? 40 : (N > 1024 ? 256 : N);
    ASSERT_NO_FATAL_FAILURE((CheckPlainRows<Ring, T, E>(*ring, m, expBits, rnd, quick)));
    const mpz_class d = rnd.Bits(quick ? 40 : 128);
    const mpz_class a = rnd.Below(m);
    T r = Make<T>(99);
    PlainPowFixed(*ring, Make<T>(a), r);
    EXPECT_EQ(Value(r), 0);  // no fixed exponent: the slot is refused
    auto withExponent = MakeRing<Ring>(m, d);
    PlainPowFixed(*withExponent, Make<T>(a), r);
    EXPECT_EQ(Value(r), PowMod(a, d, m));
    auto zeroExponent = MakeRing<Ring>(m, 0);
    PlainPowFixed(*zeroExponent, Make<T>(a), r);
    EXPECT_EQ(Value(r), 1);
    if (quick) break;
  }
  // m = 1: every power is 0.
  auto unit = MakeRing<Ring>(1);
  T r;
  PlainPow(*unit, Make<T>(0), Make<E>(0), r);
  EXPECT_EQ(Value(r), 0);
}

TEST(PlainPow, IntegerRings) {
  CheckPlainRing<TIntRing<256, TBigReg<256>, TLargeNum<256>, TBarrettReducer<256, TLargeNum<256>>>>(61);
  CheckPlainRing<TIntRing<1024, TBigReg<1024>, TLargeNum<1024>, TBarrettReducer<1024, TLargeNum<1024>>>>(62);
  CheckPlainRing<TIntRing<512, TBigReg<512>, TLargeNumMx<512>, TBarrettReducer2x<512, TLargeNumMx<512>>>>(63);
  const TeamSizeGuard team(2);
  CheckPlainRing<TIntRing<4096, TBigReg<4096>, TLargeNum2x<4096>, TBarrettReducerMx<4096, TLargeNum2x<4096>>>>(64);
}

template <int N>
void CheckPlainField(unsigned seed) {
  using T = TBigNum<N>;
  using Field = TFpField<N, TBarrettReducer<N, T>>;
  RandomNumbers rnd(seed);
  for (const mpz_class& p : {rnd.Prime(N), rnd.Prime(N - 20)}) {
    SCOPED_TRACE(Hex(p));
    Field field(Make<T>(p));
    ASSERT_NO_FATAL_FAILURE((CheckPlainRows<Field, T, T>(field, p, N, rnd)));
  }
}

TEST(PlainPow, PrimeFields) {
  CheckPlainField<160>(71);
  CheckPlainField<224>(72);
  CheckPlainField<256>(73);
  CheckPlainField<521>(74);
  CheckPlainField<768>(75);
}

}  // namespace
}  // namespace cryptolib::test
