// RSA-size private-key exponentiations against OpenSSL's BN_mod_exp: the
// bit-by-bit and the signed-window forms, on two-prime moduli.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>

#include "exp_checks.h"
#include "openssl_pow.h"

namespace cryptolib::test {
namespace {

// The single-thread Montgomery ring of N bits, raised bit by bit, and the
// precomputing one, raised by signed windows.
void CheckAgainstOpenSsl(int N, ExpSuite montSuite, unsigned seed) {
  const std::string name = "Bits" + std::to_string(N) + "_Num_Barrett";
  const ExpClass mont = FindExpClass(montSuite, name);
  const ExpClass pre = FindExpClass(ExpSuite::kWindow, name);
  ASSERT_TRUE(mont.make && pre.makeWithExponent);
  RandomNumbers rnd(seed);
  const mpz_class& m = SharedModulus(N).m;
  const mpz_class d = rnd.Below(m);
  const mpz_class a = rnd.Below(m);
  const mpz_class want = OpenSslPowMod(a, d, m);
  auto ring = mont.make(m);
  EXPECT_EQ(ring->Pow(a, d), want);
  EXPECT_EQ(pre.makeWithExponent(m, d)->PowFixed(a), want);
  EXPECT_EQ(ring->PowWord(a, 65537), OpenSslPowMod(a, 65537, m));
}

TEST(PowAgainstOpenSsl, RsaModuli) {
  CheckAgainstOpenSsl(512, ExpSuite::kMontAllPairs, 51);
  CheckAgainstOpenSsl(1024, ExpSuite::kMontEverySize, 52);
  CheckAgainstOpenSsl(2048, ExpSuite::kMontAllPairs, 53);
}

}  // namespace
}  // namespace cryptolib::test
