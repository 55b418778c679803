// A process whose default RSA method is the engine's: the engine loaded once
// per test binary through OpenSSL's dynamic engine, its method's call
// counters, and keys on that method.
#pragma once

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <map>
#include <memory>

#include "engine/methods/velmar_rsa_engine.h"
#include "tests/engine/engine_loading.h"

namespace enginetest {

using RsaPtr = std::unique_ptr<RSA, decltype(&RSA_free)>;
using EvpKeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The counters at one moment.
struct Snapshot {
  uint64_t publicEncrypt, publicDecrypt, privateEncrypt, privateDecrypt, keyGeneration, ownGenerator;
};

class EngineRsaFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (engine_ != nullptr) return;
    engine_ = LoadDynamic(EnginePath(), "velmar_engine");
    ASSERT_NE(engine_, nullptr);
    ASSERT_EQ(ENGINE_init(engine_), 1);
    ASSERT_EQ(ENGINE_set_default_RSA(engine_), 1);
  }

  void SetUp() override {
    ASSERT_NE(Method(), nullptr);
    ASSERT_NE(Counters(), nullptr);
  }

  static const RSA_METHOD* Method() { return engine_ != nullptr ? ENGINE_get_RSA(engine_) : nullptr; }

  static const velmar::VelmarRsaCounters* Counters() {
    return Method() != nullptr ? static_cast<const velmar::VelmarRsaCounters*>(RSA_meth_get0_app_data(Method()))
                               : nullptr;
  }

  static Snapshot Take() {
    const velmar::VelmarRsaCounters& c = *Counters();
    return {c.publicEncrypt.load(), c.publicDecrypt.load(), c.privateEncrypt.load(),
            c.privateDecrypt.load(), c.keyGeneration.load(), c.ownGeneratorKeyGeneration.load()};
  }

  // An EVP key from the default provider's generator; null on failure.
  static EvpKeyPtr GenerateEvpKey(int bits, unsigned long exponent) {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    BIGNUM* e = BN_new();
    BN_set_word(e, exponent);
    EVP_PKEY* key = nullptr;
    const bool ok = ctx != nullptr && EVP_PKEY_keygen_init(ctx) == 1 &&
                    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, bits) == 1 &&
                    EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx, e) == 1 && EVP_PKEY_keygen(ctx, &key) == 1;
    BN_free(e);
    EVP_PKEY_CTX_free(ctx);
    if (!ok) EVP_PKEY_free(key);
    return EvpKeyPtr(ok ? key : nullptr, &EVP_PKEY_free);
  }

  // The numbers of a key copied into another.
  static void CopyNumbers(const RSA* from, RSA* to) {
    const BIGNUM *n, *e, *d, *p, *q, *dp, *dq, *qi;
    RSA_get0_key(from, &n, &e, &d);
    RSA_get0_factors(from, &p, &q);
    RSA_get0_crt_params(from, &dp, &dq, &qi);
    RSA_set0_key(to, BN_dup(n), BN_dup(e), BN_dup(d));
    RSA_set0_factors(to, BN_dup(p), BN_dup(q));
    RSA_set0_crt_params(to, BN_dup(dp), BN_dup(dq), BN_dup(qi));
  }

  // A copy of a key on the default method (the engine's), or on OpenSSL's own.
  static RsaPtr ForeignCopy(const RSA* from) {
    RsaPtr to(RSA_new(), &RSA_free);
    CopyNumbers(from, to.get());
    return to;
  }
  static RsaPtr OwnMethodCopy(const RSA* from) {
    RsaPtr to(RSA_new(), &RSA_free);
    RSA_set_method(to.get(), RSA_PKCS1_OpenSSL());
    CopyNumbers(from, to.get());
    return to;
  }

  // A key generated once per size by OpenSSL's own method, on ours.
  static RsaPtr ForeignKey(int bits) {
    static std::map<int, RSA*> made;
    RSA*& own = made[bits];
    if (own == nullptr) {
      own = RSA_new();
      RSA_set_method(own, RSA_PKCS1_OpenSSL());
      BIGNUM* e = BN_new();
      BN_set_word(e, RSA_F4);
      if (RSA_generate_key_ex(own, bits, e, nullptr) != 1) {
        RSA_free(own);
        own = nullptr;
      }
      BN_free(e);
    }
    return own != nullptr ? ForeignCopy(own) : RsaPtr(nullptr, &RSA_free);
  }

  static inline ENGINE* engine_ = nullptr;
};

}  // namespace enginetest
