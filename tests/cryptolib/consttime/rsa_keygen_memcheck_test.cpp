// The inverses of RSA key generation under memcheck, with the primes and λ
// marked undefined: qInv = q^-1 mod p and d = e^-1 mod λ must give memcheck
// nothing to report, and the binary Euclid the rings keep for public values
// must be reported on the same primes (which shows the marks reach the
// arithmetic). The primes come from `openssl genpkey`, and the results are
// checked against its qInv and BN_mod_inverse; outside valgrind the marks do
// nothing and only the results are checked.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <valgrind/memcheck.h>

#include <cstdint>

#include "cryptolib/rings/int_inverse.h"
#include "cryptolib/rsa/rsa_key_inverses.h"
#include "tests/cryptolib/rsa/rsa_oracle.h"

namespace cryptolib::test {
namespace {

constexpr int kBits = 2048;
constexpr int kHalf = kBits / 2;

// The value of a result, made defined: it leaves the computation here.
template <int M>
std::string Released(TBigReg<M>& r) {
  VALGRIND_MAKE_MEM_DEFINED(r.w, sizeof r.w);
  return vytest::BnHex(BnOf<M>(r).get());
}

TEST(SecretRsaPrimes, KeyGenerationInversesRunWithoutSecretBranches) {
  const OracleKey& key = GenpkeyKey(kBits);
  BN_CTX* ctx = BN_CTX_new();
  BnPtr lambda = Lcm(key["p"], key["q"], ctx);
  BnPtr wantD = NewBn();
  ASSERT_NE(BN_mod_inverse(wantD.get(), key["e"], lambda.get(), ctx), nullptr);
  BN_CTX_free(ctx);

  TBigReg<kHalf> p = RegOf<kHalf>(key["p"]);
  TBigReg<kHalf> q = RegOf<kHalf>(key["q"]);
  TBigReg<kBits> lambdaReg = RegOf<kBits>(lambda.get());
  VALGRIND_MAKE_MEM_UNDEFINED(p.w, sizeof(uint32_t) * TBigNum<kHalf>::kWords);
  VALGRIND_MAKE_MEM_UNDEFINED(q.w, sizeof(uint32_t) * TBigNum<kHalf>::kWords);
  VALGRIND_MAKE_MEM_UNDEFINED(lambdaReg.w, sizeof(uint32_t) * TBigNum<kBits>::kWords);

  TBigReg<kHalf> qInv;
  ASSERT_TRUE(InvertModPrime<kHalf>(p, q, qInv));
  EXPECT_EQ(Released(qInv), vytest::BnHex(key["qInv"]));
  TBigReg<kBits> d;
  ASSERT_TRUE(InvertPublicExponent<kBits>(static_cast<uint32_t>(BN_get_word(key["e"])), lambdaReg, d));
  EXPECT_EQ(Released(d), vytest::BnHex(wantD.get()));
}

TEST(PublicRsaInverse, BinaryEuclidBranchesOnThePrimes) {
  const OracleKey& key = GenpkeyKey(kBits);
  TBigReg<kHalf> p = RegOf<kHalf>(key["p"]);
  TBigReg<kHalf> q = RegOf<kHalf>(key["q"]);
  VALGRIND_MAKE_MEM_UNDEFINED(p.w, sizeof(uint32_t) * TBigNum<kHalf>::kWords);
  VALGRIND_MAKE_MEM_UNDEFINED(q.w, sizeof(uint32_t) * TBigNum<kHalf>::kWords);
  TBigReg<kHalf> qInv;
  ClearReg(qInv);
  const bool inverted = TIntInverse<TBigNum<kHalf>::kWords>::InvertOdd(q.w, p.w, qInv.w);
  VALGRIND_MAKE_MEM_DEFINED(&inverted, sizeof inverted);
  ASSERT_TRUE(inverted);
  EXPECT_EQ(Released(qInv), vytest::BnHex(key["qInv"]));
}

}  // namespace
}  // namespace cryptolib::test
