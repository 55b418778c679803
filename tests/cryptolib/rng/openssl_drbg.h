// OpenSSL's EVP_RAND DRBGs over a TEST-RAND parent that supplies the given
// entropy and nonce: the outside reference for HMAC_DRBG and Hash_DRBG.
#pragma once

#include <gtest/gtest.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <cstdint>
#include <vector>

namespace cryptolib::test {

// Sets up two linked OpenSSL random contexts, a parent that hands back the caller's bytes and a
// DRBG that draws its seed from it. The constructor does all the set-up, parent first, because the
// child asks the parent for entropy and nonce while it is being instantiated. Generate then draws
// from the child at the strength recorded there. A failed parameter, instantiate or generate call
// is recorded as a non-fatal test failure, and the code carries on.
class OpensslDrbg {
 public:
  // mechanism "HMAC-DRBG" or "HASH-DRBG"; digest an OpenSSL digest name.
  OpensslDrbg(const char* mechanism, const char* digest, std::vector<uint8_t> entropy, std::vector<uint8_t> nonce,
              const std::vector<uint8_t>& personalisation)
      : entropy_(std::move(entropy)), nonce_(std::move(nonce)) {
    EVP_RAND* testRand = EVP_RAND_fetch(nullptr, "TEST-RAND", nullptr);
    parent_ = EVP_RAND_CTX_new(testRand, nullptr);
    // The context keeps its own reference to the algorithm, so the fetched one can be dropped
    // here.
    EVP_RAND_free(testRand);
    // A DRBG refuses a parent weaker than itself, so the parent claims more than the child will
    // ask for.
    unsigned int strength = 1024;
    OSSL_PARAM parentParams[] = {
        OSSL_PARAM_construct_uint(OSSL_RAND_PARAM_STRENGTH, &strength),
        OSSL_PARAM_construct_octet_string(OSSL_RAND_PARAM_TEST_ENTROPY, entropy_.data(), entropy_.size()),
        OSSL_PARAM_construct_octet_string(OSSL_RAND_PARAM_TEST_NONCE, nonce_.data(), nonce_.size()),
        OSSL_PARAM_construct_end()};
    EXPECT_EQ(EVP_RAND_CTX_set_params(parent_, parentParams), 1);
    EXPECT_EQ(EVP_RAND_instantiate(parent_, strength, 0, nullptr, 0, nullptr), 1);

    EVP_RAND* rand = EVP_RAND_fetch(nullptr, mechanism, nullptr);
    drbg_ = EVP_RAND_CTX_new(rand, parent_);
    EVP_RAND_free(rand);
    unsigned int never = 0;  // no reseed by request count
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_DIGEST, const_cast<char*>(digest), 0),
        OSSL_PARAM_construct_utf8_string(OSSL_DRBG_PARAM_MAC, const_cast<char*>("HMAC"), 0),
        OSSL_PARAM_construct_uint(OSSL_DRBG_PARAM_RESEED_REQUESTS, &never), OSSL_PARAM_construct_end()};
    // Only HMAC-DRBG takes a MAC. For the other mechanism the reseed entry moves down to slot 1
    // and the end marker to slot 2, so the list reads digest, reseed limit, end.
    if (std::string(mechanism) != "HMAC-DRBG") params[1] = params[2], params[2] = OSSL_PARAM_construct_end();
    EXPECT_EQ(EVP_RAND_CTX_set_params(drbg_, params), 1) << mechanism << " " << digest;
    // Read after the digest is set, because the strength depends on it.
    strength_ = EVP_RAND_get_strength(drbg_);
    EXPECT_EQ(EVP_RAND_instantiate(drbg_, strength_, 0, personalisation.data(), personalisation.size(), nullptr), 1)
        << mechanism << " " << digest;
  }
  ~OpensslDrbg() {
    EVP_RAND_CTX_free(drbg_);
    EVP_RAND_CTX_free(parent_);
  }

  // Each call advances the DRBG, so a comparison must make the same requests in the same order on
  // both sides. The 0 after the strength asks for no prediction resistance.
  std::vector<uint8_t> Generate(size_t length, const std::vector<uint8_t>& addin = {}) {
    std::vector<uint8_t> out(length);
    EXPECT_EQ(EVP_RAND_generate(drbg_, out.data(), length, strength_, 0, addin.data(), addin.size()), 1);
    return out;
  }

 private:
  std::vector<uint8_t> entropy_, nonce_;
  EVP_RAND_CTX* parent_ = nullptr;
  EVP_RAND_CTX* drbg_ = nullptr;
  unsigned int strength_ = 0;
};

}  // namespace cryptolib::test
