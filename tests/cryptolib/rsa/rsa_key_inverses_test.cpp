// The inverses of RSA key generation against OpenSSL's BN_mod_inverse, over
// primes OpenSSL draws: qInv = q^-1 mod p and d = e^-1 mod lcm(p - 1, q - 1)
// for small, common, large and random exponents, and the refusals when no
// inverse exists.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <string>
#include <vector>

#include "cryptolib/rsa/rsa_key_inverses.h"
#include "tests/cryptolib/rsa/rsa_oracle.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

BnPtr Prime(int bits) {
  BnPtr p = NewBn();
  EXPECT_EQ(BN_generate_prime_ex(p.get(), bits, 0, nullptr, nullptr, nullptr), 1);
  return p;
}

// An odd e that shares a factor with λ: the smallest odd prime dividing it,
// searched below 2^16; 0 when λ has none there (its odd factors may all be
// large, and a search up to 2^32 would take minutes).
uint32_t SmallOddFactorOf(const BIGNUM* lambda) {
  for (uint32_t f = 3; f < (1u << 16); f += 2) {
    if (BN_mod_word(lambda, f) == 0) return f;
  }
  return 0;
}

template <int H>
void CheckPrimes(int pairs) {
  constexpr int N = 2 * H;
  BN_CTX* ctx = BN_CTX_new();
  for (int pair = 0; pair < pairs; ++pair) {
    BnPtr p = Prime(H), q = Prime(H);
    // A pair whose λ has a small odd factor, for the refused exponent below.
    while (SmallOddFactorOf(Lcm(p.get(), q.get(), ctx).get()) == 0) q = Prime(H);
    SCOPED_TRACE("p = " + vytest::BnHex(p.get()) + ", q = " + vytest::BnHex(q.get()));
    // Either order: q above p is inverted as it stands.
    for (int order = 0; order < 2; ++order) {
      const BIGNUM* modulus = order == 0 ? p.get() : q.get();
      const BIGNUM* value = order == 0 ? q.get() : p.get();
      BnPtr want = NewBn();
      ASSERT_NE(BN_mod_inverse(want.get(), value, modulus, ctx), nullptr);
      TBigReg<H> out;
      ASSERT_TRUE(InvertModPrime<H>(RegOf<H>(modulus), RegOf<H>(value), out));
      EXPECT_EQ(vytest::BnHex(BnOf<H>(out).get()), vytest::BnHex(want.get()));
    }
    TBigReg<H> none;
    EXPECT_FALSE(InvertModPrime<H>(RegOf<H>(p.get()), RegOf<H>(p.get()), none));
    EXPECT_EQ(BN_is_zero(BnOf<H>(none).get()), 1);

    BnPtr lambda = Lcm(p.get(), q.get(), ctx);
    std::vector<uint32_t> exponents = {3, 65537, 0xFFFFFFFFu, 0x80000001u};
    for (int i = 0; i < 8; ++i) exponents.push_back(static_cast<uint32_t>(vytest::NextRandom()) | 0x00010001u);
    for (uint32_t e : exponents) {
      BnPtr eBn = NewBn(), want = NewBn();
      BN_set_word(eBn.get(), e);
      TBigReg<N> d;
      const bool invertible = BN_mod_inverse(want.get(), eBn.get(), lambda.get(), ctx) != nullptr;
      EXPECT_EQ(InvertPublicExponent<N>(e, RegOf<N>(lambda.get()), d), invertible) << e;
      EXPECT_EQ(vytest::BnHex(BnOf<N>(d).get()), invertible ? vytest::BnHex(want.get()) : "0") << e;
    }
    const uint32_t shared = SmallOddFactorOf(lambda.get());
    TBigReg<N> d;
    EXPECT_FALSE(InvertPublicExponent<N>(shared, RegOf<N>(lambda.get()), d)) << shared;
    EXPECT_EQ(BN_is_zero(BnOf<N>(d).get()), 1);
  }
  BN_CTX_free(ctx);
}

TEST(RSAKeyInverses, MatchOpenssl) {
  CheckPrimes<256>(8);
  CheckPrimes<512>(4);
  CheckPrimes<1024>(2);
}

// Even or too small exponents have no place in a key and are refused.
TEST(RSAKeyInverses, ExponentsOutsideTheRuleAreRefused) {
  TBigReg<512> lambda, d;
  ClearReg(lambda);
  lambda.w[0] = 0x12345679u;
  lambda.w[5] = 0x80000000u;
  for (uint32_t e : {0u, 1u, 2u, 65536u}) {
    EXPECT_FALSE(InvertPublicExponent<512>(e, lambda, d)) << e;
    EXPECT_EQ(BN_is_zero(BnOf<512>(d).get()), 1);
  }
}

}  // namespace
}  // namespace cryptolib::test
