// The blinding pair kept with a converted RSA key: a set-up that fails leaves
// nothing half-made, so the next call sets it up whole and blinds correctly.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <atomic>
#include <memory>

#include "engine/bridges/velmar_rsa_key_cache.h"

namespace enginetest {
namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

// Each r[i] drawn below n, with its inverse.
bool DrawUnits(const BIGNUM* n, BN_CTX* ctx, int count, BIGNUM* const* r, BIGNUM* const* rInverse) {
  for (int i = 0; i < count; ++i) {
    bool drawn = false;
    for (int tries = 0; tries < 16 && !drawn; ++tries) {
      if (BN_rand_range(r[i], n) != 1) return false;
      drawn = !BN_is_zero(r[i]) && BN_mod_inverse(rInverse[i], r[i], n, ctx) != nullptr;
    }
    if (!drawn) return false;
  }
  return true;
}

TEST(RsaBlindingSetUp, AFailedSetUpIsDoneWholeOnTheNextCall) {
  EVP_PKEY* generated = EVP_RSA_gen(1024);
  ASSERT_NE(generated, nullptr);
  RSA* rsa = EVP_PKEY_get1_RSA(generated);
  EVP_PKEY_free(generated);
  ASSERT_NE(rsa, nullptr);
  int32_t status = 0;
  std::atomic<uint64_t> conversions{0};
  std::shared_ptr<velmar::VelmarRsaConverted> converted =
      velmar::velmar_rsa_converted(rsa, velmar::VelmarRsaUse::kPrivate, &status, &conversions);
  ASSERT_TRUE(converted) << "status " << status;

  BN_CTX* ctx = BN_CTX_new();
  BnPtr rToE(BN_new()), rInverse(BN_new()), even(BN_new());
  ASSERT_TRUE(ctx && rToE && rInverse && even);
  BN_MONT_CTX* mont = nullptr;
  // No Montgomery context exists for an even modulus: the first set-up fails.
  ASSERT_EQ(BN_set_word(even.get(), 1u << 20), 1);
  EXPECT_FALSE(velmar::velmar_rsa_next_blinding(*converted, even.get(), RSA_get0_e(rsa), ctx, DrawUnits, rToE.get(),
                                                rInverse.get(), &mont));

  const BIGNUM* n = RSA_get0_n(rsa);
  const BIGNUM* e = RSA_get0_e(rsa);
  for (int use = 0; use < 3; ++use) {
    ASSERT_TRUE(
        velmar::velmar_rsa_next_blinding(*converted, n, e, ctx, DrawUnits, rToE.get(), rInverse.get(), &mont));
    ASSERT_NE(mont, nullptr);
    // Out of Montgomery form, (r^-1)^e * r^e = 1 mod n.
    BnPtr plainToE(BN_new()), plainInverse(BN_new()), product(BN_new());
    ASSERT_EQ(BN_from_montgomery(plainToE.get(), rToE.get(), mont, ctx), 1);
    ASSERT_EQ(BN_from_montgomery(plainInverse.get(), rInverse.get(), mont, ctx), 1);
    ASSERT_EQ(BN_mod_exp(product.get(), plainInverse.get(), e, n, ctx), 1);
    ASSERT_EQ(BN_mod_mul(product.get(), product.get(), plainToE.get(), n, ctx), 1);
    EXPECT_TRUE(BN_is_one(product.get())) << "use " << use;
  }
  BN_CTX_free(ctx);
  RSA_free(rsa);
}

}  // namespace
}  // namespace enginetest
