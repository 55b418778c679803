// OpenSSL as the oracle of the exponentiation tests: a^e mod m by
// BN_mod_exp, or by BN_mod_exp_mont_consttime.
#pragma once

#include <gtest/gtest.h>
#include <gmpxx.h>
#include <openssl/bn.h>

#include <memory>

#include "tests/support/bn_gmp.h"

namespace cryptolib::test {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

inline BnPtr ToBn(const mpz_class& z) { return BnPtr(vytest::NewBnOfMpz(z), &BN_free); }

inline mpz_class OpenSslPowMod(const mpz_class& a, const mpz_class& e, const mpz_class& m, bool constTime = false) {
  BnPtr r(BN_new(), &BN_free);
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  const int ok = constTime ? BN_mod_exp_mont_consttime(r.get(), ToBn(a).get(), ToBn(e).get(), ToBn(m).get(),
                                                       ctx.get(), nullptr)
                           : BN_mod_exp(r.get(), ToBn(a).get(), ToBn(e).get(), ToBn(m).get(), ctx.get());
  EXPECT_EQ(ok, 1);
  return vytest::MpzOfBn(r.get());
}

}  // namespace cryptolib::test
