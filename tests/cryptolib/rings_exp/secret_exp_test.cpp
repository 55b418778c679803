// The constant-time fixed-exponent power of the Montgomery rings against GMP
// and OpenSSL's BN_mod_exp_mont_consttime: random private-size exponents,
// exponents whose windows are all zero or all ones, the general path for an
// exponent longer than the modulus, short moduli and edge bases.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>
#include <type_traits>

#include "exp_checks.h"
#include "openssl_pow.h"

namespace cryptolib::test {
namespace {

// The precomputing ring refuses exponents of N bits or more; the other keeps
// them and takes its general path.
template <class Ring>
mpz_class Fixed(const mpz_class& m, const mpz_class& e, const mpz_class& a) {
  auto ring = MakeRing<Ring>(m, e);
  const bool refused = std::is_same_v<Ring, TIntMontRingPre<kRingBits<Ring>, ExponentOf<Ring>, ElementOf<Ring>,
                                                            typename TRingTypes<Ring>::Reducer>> &&
                       e >= Pow2(kRingBits<Ring>);
  if (refused) {
    EXPECT_FALSE(ring->IsUsable());
    return PowMod(a, e, m);
  }
  ElementOf<Ring> r = Make<ElementOf<Ring>>(12345);
  ring->PowFixed(Make<ElementOf<Ring>>(a), r);
  return Value(r);
}

template <class Ring>
void CheckSecretPower(unsigned seed) {
  constexpr int N = kRingBits<Ring>;
  RandomNumbers rnd(seed);
  const mpz_class& m = SharedModulus(N).m;
  const mpz_class a = rnd.Below(m);
  const mpz_class d = rnd.Below(m);
  EXPECT_EQ(Fixed<Ring>(m, d, a), OpenSslPowMod(a, d, m, true));
  // Zero windows, full windows, the largest exponent below the modulus's
  // length, and one past it (the general path).
  const mpz_class exponents[] = {0, 1, 2, 63, 64, Pow2(N - 1), Pow2(N) - 1, m - 1, Pow2(N), Pow2(N) + 5};
  for (const mpz_class& e : exponents) {
    SCOPED_TRACE(Hex(e));
    EXPECT_EQ(Fixed<Ring>(m, e, a), PowMod(a, e, m));
  }
  for (const mpz_class& b : {mpz_class(0), mpz_class(1), mpz_class(m - 1)}) {
    SCOPED_TRACE(Hex(b));
    EXPECT_EQ(Fixed<Ring>(m, d, b), PowMod(b, d, m));
  }
  // A modulus more than a word shorter than the ring: fewer windows.
  const mpz_class shortM = rnd.OddBits(N - 40);
  const mpz_class shortD = rnd.Below(shortM);
  const mpz_class b = rnd.Below(shortM);
  EXPECT_EQ(Fixed<Ring>(shortM, shortD, b), OpenSslPowMod(b, shortD, shortM, true));
}

#define PRE(N, T, R) TIntMontRingPre<N, TBigReg<N>, T<N>, R<N, T<N>>>
#define MONT(N, T, R) TIntMontRing<N, TBigReg<N>, T<N>, R<N, T<N>>>

template <class Ring>
class SecretPow : public ::testing::Test {};
using SecretRings =
    ::testing::Types<PRE(512, TLargeNum, TBarrettReducer), MONT(256, TLargeNum, TBarrettReducer),
                     PRE(1024, TLargeNumMx, TBarrettReducerMx), MONT(1536, TLargeNum2x, TBarrettReducer2x),
                     PRE(2048, TLargeNum, TBarrettReducer), PRE(4096, TLargeNum, TBarrettReducer),
                     PRE(8192, TLargeNum, TBarrettReducer)>;
TYPED_TEST_SUITE(SecretPow, SecretRings);
TYPED_TEST(SecretPow, AgreesWithGmpAndOpenSsl) { CheckSecretPower<TypeParam>(77); }

}  // namespace
}  // namespace cryptolib::test
