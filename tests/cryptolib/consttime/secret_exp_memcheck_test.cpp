// Runs under memcheck with the exponent's words marked undefined: any
// branch, conditional move or memory address computed from them is reported.
// The rings' fixed-exponent power must give memcheck nothing to report; the
// power with a given exponent (sliding windows, for public exponents) branches
// on its digits and is expected to be reported. Outside valgrind the marks do
// nothing and the suites only check their results against GMP. The Barrett
// constant of a secret modulus is checked the same way. Valgrind's virtual
// processor has no AVX-512, so the 1024-, 1536- and 2048-bit rings run their
// 64-bit limb power here, not the IFMA one.
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <cstring>
#include <memory>

#include "cryptolib/rings/gmp_numbers.h"
#include "cryptolib/rings/ring_part_instances.h"

namespace cryptolib::test {
namespace {

template <int N, template <int> class T, template <int, class> class R>
using Pre = TIntMontRingPre<N, TBigReg<N>, T<N>, R<N, T<N>>>;
template <int N, template <int> class T, template <int, class> class R>
using Mont = TIntMontRing<N, TBigReg<N>, T<N>, R<N, T<N>>>;

mpz_class PowMod(const mpz_class& a, const mpz_class& e, const mpz_class& m) {
  mpz_class r;
  mpz_powm(r.get_mpz_t(), a.get_mpz_t(), e.get_mpz_t(), m.get_mpz_t());
  return r;
}

// The secret part of an exponent register of a full-length modulus: the
// words below the modulus's length (the spare word stays defined).
template <class E>
void MarkSecret(E& e, int bits) {
  VALGRIND_MAKE_MEM_UNDEFINED(e.w, static_cast<size_t>(bits / 8));
}

template <class E>
void MarkKnown(E& e) {
  VALGRIND_MAKE_MEM_DEFINED(e.w, sizeof e.w);
}

template <class Ring>
void CheckFixedPower(unsigned seed) {
  using T = typename TRingTypes<Ring>::Element;
  using E = typename TRingTypes<Ring>::Exponent;
  constexpr int N = TRingTypes<Ring>::kBits;
  RandomNumbers rnd(seed);
  const mpz_class m = rnd.OddBits(N);
  const mpz_class d = rnd.Below(m);
  const mpz_class a = rnd.Below(m);
  const mpz_class want = PowMod(a, d, m);
  std::unique_ptr<Ring> ring(new Ring(Make<T>(m), Make<E>(d)));
  ASSERT_TRUE(ring->IsUsable());
  T r;
  MarkSecret(ring->exponent, N);
  ring->PowFixed(Make<T>(a), r);
  VALGRIND_MAKE_MEM_DEFINED(r.w, sizeof r.w);
  MarkKnown(ring->exponent);
  EXPECT_EQ(Value(r), want);
}

TEST(SecretExponent, FixedPowerRunsWithoutSecretBranches) {
  CheckFixedPower<Pre<1024, TLargeNum, TBarrettReducer>>(1);
  CheckFixedPower<Pre<2048, TLargeNumMx, TBarrettReducerMx>>(2);
  CheckFixedPower<Mont<512, TLargeNum, TBarrettReducer>>(3);
  CheckFixedPower<Mont<1536, TLargeNum2x, TBarrettReducer2x>>(4);
}

// The Barrett constant of a secret modulus (an RSA prime, or a candidate of
// the prime search): every word below the top one is marked, the length
// being public.
TEST(SecretModulus, BarrettConstantRunsWithoutSecretBranches) {
  using T = TLargeNum<1024>;
  using Reducer = TBarrettReducer<1024, T>;
  constexpr int kDouble = Reducer::kDoubleWords;
  constexpr int k = 32;  // words of a 1024-bit modulus
  RandomNumbers rnd(6);
  const mpz_class m = rnd.OddBits(1024);
  const T modulus = Make<T>(m);
  uint32_t x[kDouble] = {}, y[kDouble] = {}, mu[kDouble];
  x[2 * k] = 1;
  std::memcpy(y, modulus.w, sizeof(uint32_t) * k);
  VALGRIND_MAKE_MEM_UNDEFINED(y, sizeof(uint32_t) * (k - 1));
  Reducer::ComputeMu(x, y, mu);
  VALGRIND_MAKE_MEM_DEFINED(mu, sizeof mu);
  EXPECT_EQ(ToMpz(mu, kDouble), Pow2(64 * k) / m);
}

TEST(PublicExponent, SignedWindowPowerBranchesOnTheExponent) {
  using Ring = Pre<1024, TLargeNum, TBarrettReducer>;
  using T = TLargeNum<1024>;
  RandomNumbers rnd(5);
  const mpz_class m = rnd.OddBits(1024);
  const mpz_class e = rnd.Below(m);
  const mpz_class a = rnd.Below(m);
  std::unique_ptr<Ring> ring(new Ring(Make<T>(m), Make<TBigReg<1024>>(3)));
  TBigReg<1024> exponent = Make<TBigReg<1024>>(e);
  T r;
  MarkSecret(exponent, 1024);
  ring->Pow(Make<T>(a), exponent, r);
  VALGRIND_MAKE_MEM_DEFINED(r.w, sizeof r.w);
  EXPECT_EQ(Value(r), PowMod(a, e, m));
}

}  // namespace
}  // namespace cryptolib::test
