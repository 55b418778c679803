// RSA-size private-key exponentiations against OpenSSL's BN_mod_exp: the
// bit-by-bit and the signed-window forms, on two-prime moduli.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <memory>

#include "exp_checks.h"

namespace cryptolib::test {
namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

BnPtr ToBn(const mpz_class& z) {
  BIGNUM* bn = nullptr;
  BN_hex2bn(&bn, z.get_str(16).c_str());
  return BnPtr(bn, &BN_free);
}

mpz_class OpenSslPowMod(const mpz_class& a, const mpz_class& e, const mpz_class& m) {
  BnPtr r(BN_new(), &BN_free);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  EXPECT_EQ(BN_mod_exp(r.get(), ToBn(a).get(), ToBn(e).get(), ToBn(m).get(), ctx.get()), 1);
  char* hex = BN_bn2hex(r.get());
  mpz_class out(hex, 16);
  OPENSSL_free(hex);
  return out;
}

template <int N>
void CheckAgainstOpenSsl(unsigned seed) {
  using Mont = TIntMontRing<N, TBigReg<N>, TLargeNum<N>, TBarrettReducer<N, TLargeNum<N>>>;
  using Pre = TIntMontRingPre<N, TBigReg<N>, TLargeNum<N>, TBarrettReducer<N, TLargeNum<N>>>;
  using T = TLargeNum<N>;
  RandomNumbers rnd(seed);
  const mpz_class& m = SharedModulus(N).m;
  const mpz_class d = rnd.Below(m);
  const mpz_class a = rnd.Below(m);
  const mpz_class want = OpenSslPowMod(a, d, m);
  T r;
  auto mont = MakeRing<Mont>(m);
  MontPow(*mont, Make<T>(a), Make<TBigReg<N>>(d), r);
  EXPECT_EQ(Value(r), want);
  auto pre = MakeRing<Pre>(m, d);
  MontWindowPowFixed(*pre, Make<T>(a), r);
  EXPECT_EQ(Value(r), want);
  MontPowWord(*mont, Make<T>(a), 65537, r);
  EXPECT_EQ(Value(r), OpenSslPowMod(a, 65537, m));
}

TEST(PowAgainstOpenSsl, RsaModuli) {
  CheckAgainstOpenSsl<512>(51);
  CheckAgainstOpenSsl<1024>(52);
  CheckAgainstOpenSsl<2048>(53);
}

}  // namespace
}  // namespace cryptolib::test
