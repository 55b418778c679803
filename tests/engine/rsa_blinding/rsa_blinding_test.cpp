// The blinding pair kept with a converted RSA key: a set-up that fails leaves
// nothing half-made, so the next call sets it up whole and blinds correctly.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/bridges/velmar_rsa_key_cache.h"

namespace enginetest {
namespace {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

struct RsaFree {
  void operator()(RSA* rsa) const { RSA_free(rsa); }
};

// A fresh 1024-bit key and its private conversion, as the engine keeps it.
struct ConvertedKey {
  std::unique_ptr<RSA, RsaFree> rsa;
  std::shared_ptr<velmar::VelmarRsaConverted> converted;
  int32_t status = 0;
};
ConvertedKey NewConvertedKey() {
  ConvertedKey key;
  EVP_PKEY* generated = EVP_RSA_gen(1024);
  if (generated == nullptr) return key;
  key.rsa.reset(EVP_PKEY_get1_RSA(generated));
  EVP_PKEY_free(generated);
  std::atomic<uint64_t> conversions{0};
  if (key.rsa)
    key.converted =
        velmar::velmar_rsa_converted(key.rsa.get(), velmar::VelmarRsaUse::kPrivate, &key.status, &conversions);
  return key;
}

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
  ConvertedKey key = NewConvertedKey();
  ASSERT_TRUE(key.rsa);
  ASSERT_TRUE(key.converted) << "status " << key.status;
  RSA* rsa = key.rsa.get();
  std::shared_ptr<velmar::VelmarRsaConverted> converted = key.converted;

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
}

// The units the last draws handed out (plain r), and the counts asked.
struct DrawLog {
  std::vector<BnPtr> units;
  std::vector<int> counts;
};
DrawLog g_drawLog;

bool LoggedDrawUnits(const BIGNUM* n, BN_CTX* ctx, int count, BIGNUM* const* r, BIGNUM* const* rInverse) {
  if (!DrawUnits(n, ctx, count, r, rInverse)) return false;
  g_drawLog.counts.push_back(count);
  for (int i = 0; i < count; ++i) g_drawLog.units.emplace_back(BN_dup(r[i]));
  return true;
}

// Over one draw's units and one more unit's worth of uses: units are drawn
// kRsaUnitsPerDraw at a time, each drawn unit starts exactly one run of 32
// uses, and within a run the pair is the previous one squared; every pair
// is (r^e, r^-1) of one r.
TEST(RsaBlindingSetUp, DrawnUnitsEachServeOneRunOf32Uses) {
  constexpr int kUsesPerUnit = 32;
  constexpr int kUnits = velmar::kRsaUnitsPerDraw + 1;
  ConvertedKey key = NewConvertedKey();
  ASSERT_TRUE(key.rsa);
  ASSERT_TRUE(key.converted) << "status " << key.status;
  RSA* rsa = key.rsa.get();
  std::shared_ptr<velmar::VelmarRsaConverted> converted = key.converted;
  const BIGNUM* n = RSA_get0_n(rsa);
  const BIGNUM* e = RSA_get0_e(rsa);
  BN_CTX* ctx = BN_CTX_new();
  BnPtr rToE(BN_new()), rInverse(BN_new()), plainToE(BN_new()), plainInverse(BN_new()), previous(BN_new()),
      expected(BN_new());
  ASSERT_TRUE(ctx && rToE && rInverse && plainToE && plainInverse && previous && expected);
  g_drawLog = DrawLog();
  std::vector<int> runsStarted;
  for (int use = 0; use < kUnits * kUsesPerUnit; ++use) {
    SCOPED_TRACE("use " + std::to_string(use));
    BN_MONT_CTX* mont = nullptr;
    ASSERT_TRUE(velmar::velmar_rsa_next_blinding(*converted, n, e, ctx, LoggedDrawUnits, rToE.get(), rInverse.get(),
                                                 &mont));
    ASSERT_EQ(BN_from_montgomery(plainToE.get(), rToE.get(), mont, ctx), 1);
    ASSERT_EQ(BN_from_montgomery(plainInverse.get(), rInverse.get(), mont, ctx), 1);
    // (r^-1)^e * r^e = 1 mod n.
    ASSERT_EQ(BN_mod_exp(expected.get(), plainInverse.get(), e, n, ctx), 1);
    ASSERT_EQ(BN_mod_mul(expected.get(), expected.get(), plainToE.get(), n, ctx), 1);
    EXPECT_TRUE(BN_is_one(expected.get()));
    if (use % kUsesPerUnit == 0) {
      // A fresh pair: r^-1 is the inverse of one unit drawn and not used yet.
      int match = -1;
      for (size_t i = 0; i < g_drawLog.units.size(); ++i) {
        ASSERT_EQ(BN_mod_mul(expected.get(), g_drawLog.units[i].get(), plainInverse.get(), n, ctx), 1);
        if (BN_is_one(expected.get())) match = static_cast<int>(i);
      }
      ASSERT_GE(match, 0) << "the pair comes from a drawn unit";
      EXPECT_EQ(std::count(runsStarted.begin(), runsStarted.end(), match), 0) << "each unit serves one run";
      runsStarted.push_back(match);
    } else {
      ASSERT_EQ(BN_mod_sqr(expected.get(), previous.get(), n, ctx), 1);
      EXPECT_EQ(BN_cmp(expected.get(), plainInverse.get()), 0) << "r^-1 squared between uses";
    }
    ASSERT_NE(BN_copy(previous.get(), plainInverse.get()), nullptr);
  }
  EXPECT_EQ(g_drawLog.counts, std::vector<int>(2, velmar::kRsaUnitsPerDraw))
      << "a second draw for the unit past the first draw's";
  g_drawLog = DrawLog();
  BN_CTX_free(ctx);
}

}  // namespace
}  // namespace enginetest
