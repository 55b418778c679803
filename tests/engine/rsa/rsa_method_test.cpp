// The engine's RSA method in a process that made it OpenSSL's default for
// RSA: provider keys (generated, decoded) run through it, its results equal
// those of OpenSSL's own method on the same key, its refusals carry
// OpenSSL's reasons, and its counters show which callbacks ran.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/rsa/rsa_engine_fixture.h"
#include "tests/support/test_seed.h"

namespace enginetest {
namespace {

using Bytes = std::vector<uint8_t>;

class EngineRsaMethod : public EngineRsaFixture {};

// Key generation through EVP reaches the method; exponents the library
// offers use its generator, others OpenSSL's own; both give valid keys.
TEST_F(EngineRsaMethod, EvpKeyGenerationRunsThroughTheMethod) {
  const struct {
    int bits;
    unsigned long exponent;
    bool ownGenerator;
    int modulusBits;
  } cases[] = {
      {1024, 65537, false, 1024},
      {2048, 3, false, 2048},
      {1000, 65537, false, 1024},  // the library rounds the size up
      {1024, 7, true, 1024},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, e " << c.exponent);
    const Snapshot before = Take();
    EvpKeyPtr key = GenerateEvpKey(c.bits, c.exponent);
    ASSERT_NE(key, nullptr);
    const Snapshot after = Take();
    EXPECT_EQ(after.keyGeneration - before.keyGeneration, 1u);
    EXPECT_EQ(after.ownGenerator - before.ownGenerator, c.ownGenerator ? 1u : 0u);
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), c.modulusBits);
    BIGNUM* e = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_E, &e), 1);
    EXPECT_EQ(BN_get_word(e), c.exponent);
    BN_free(e);
    EVP_PKEY_CTX* check = EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr);
    EXPECT_EQ(EVP_PKEY_private_check(check), 1);
    EXPECT_EQ(EVP_PKEY_pairwise_check(check), 1);
    EVP_PKEY_CTX_free(check);
  }
  // Above 16384 bits nothing is generated, quickly.
  const Snapshot before = Take();
  EXPECT_EQ(GenerateEvpKey(16385, 65537), nullptr);
  EXPECT_EQ(Take().keyGeneration - before.keyGeneration, 1u);
  ERR_clear_error();
}

// The raw operations of every padding the method serves equal OpenSSL's own
// method on the same key, both ways where a side is random.
TEST_F(EngineRsaMethod, PaddingsAgreeWithOpensslsOwnMethod) {
  for (int bits : {1024, 2048}) {
    SCOPED_TRACE(bits);
    RsaPtr ours = ForeignKey(bits);
    ASSERT_NE(ours, nullptr);
    ASSERT_EQ(RSA_get_method(ours.get()), Method());
    RsaPtr own = OwnMethodCopy(ours.get());
    const int k = RSA_size(ours.get());
    Bytes digest(SHA256_DIGEST_LENGTH + 1, 0x5A);
    digest.back() = 0x34;  // the X9.31 identifier of SHA-256

    for (int padding : {RSA_PKCS1_PADDING, RSA_X931_PADDING}) {
      SCOPED_TRACE(padding);
      Bytes mine(k), theirs(k), opened(k);
      const Snapshot before = Take();
      ASSERT_EQ(RSA_private_encrypt(static_cast<int>(digest.size()), digest.data(), mine.data(), ours.get(), padding), k);
      ASSERT_EQ(RSA_private_encrypt(static_cast<int>(digest.size()), digest.data(), theirs.data(), own.get(), padding), k);
      EXPECT_EQ(mine, theirs);
      EXPECT_EQ(RSA_public_decrypt(k, theirs.data(), opened.data(), ours.get(), padding), static_cast<int>(digest.size()));
      EXPECT_TRUE(std::equal(digest.begin(), digest.end(), opened.begin()));
      const Snapshot after = Take();
      EXPECT_EQ(after.privateEncrypt - before.privateEncrypt, 1u);
      EXPECT_EQ(after.publicDecrypt - before.publicDecrypt, 1u);
    }
    Bytes raw(k, 0x11);
    raw[0] = 0x00;
    Bytes mine(k), theirs(k);
    ASSERT_EQ(RSA_private_encrypt(k, raw.data(), mine.data(), ours.get(), RSA_NO_PADDING), k);
    ASSERT_EQ(RSA_private_encrypt(k, raw.data(), theirs.data(), own.get(), RSA_NO_PADDING), k);
    EXPECT_EQ(mine, theirs);

    const Bytes message = {'r', 's', 'a', ' ', 'm', 'e', 't', 'h', 'o', 'd'};
    for (int padding : {RSA_PKCS1_PADDING, RSA_PKCS1_OAEP_PADDING}) {
      SCOPED_TRACE(padding);
      Bytes sealed(k), opened(k);
      const Snapshot before = Take();
      ASSERT_EQ(RSA_public_encrypt(static_cast<int>(message.size()), message.data(), sealed.data(), ours.get(), padding), k);
      ASSERT_EQ(RSA_private_decrypt(k, sealed.data(), opened.data(), own.get(), padding), static_cast<int>(message.size()));
      EXPECT_TRUE(std::equal(message.begin(), message.end(), opened.begin()));
      ASSERT_EQ(RSA_public_encrypt(static_cast<int>(message.size()), message.data(), sealed.data(), own.get(), padding), k);
      ASSERT_EQ(RSA_private_decrypt(k, sealed.data(), opened.data(), ours.get(), padding), static_cast<int>(message.size()));
      EXPECT_TRUE(std::equal(message.begin(), message.end(), opened.begin()));
      const Snapshot after = Take();
      EXPECT_EQ(after.publicEncrypt - before.publicEncrypt, 1u);
      EXPECT_EQ(after.privateDecrypt - before.privateDecrypt, 1u);
    }
  }
}

// Private operations stay equal to OpenSSL's own method over many calls on
// one key: the blinding kept with the key is updated after every call and
// drawn anew every 32 calls.
TEST_F(EngineRsaMethod, PrivateResultsStayEqualAcrossBlindingRefreshes) {
  RsaPtr ours = ForeignKey(1024);
  ASSERT_NE(ours, nullptr);
  RsaPtr own = OwnMethodCopy(ours.get());
  const int k = RSA_size(ours.get());
  for (int call = 0; call < 70; ++call) {
    Bytes input(static_cast<size_t>(k));
    for (auto& b : input) b = static_cast<uint8_t>(vytest::NextRandom());
    input[0] = 0x00;  // below n
    Bytes mine(k), theirs(k);
    ASSERT_EQ(RSA_private_encrypt(k, input.data(), mine.data(), ours.get(), RSA_NO_PADDING), k);
    ASSERT_EQ(RSA_private_encrypt(k, input.data(), theirs.data(), own.get(), RSA_NO_PADDING), k);
    ASSERT_EQ(mine, theirs) << "call " << call;
  }
}

// A key whose e needs more than one word still opens and seals.
TEST_F(EngineRsaMethod, WideExponentTakesThePrivateKeyPath) {
  RsaPtr own(RSA_new(), &RSA_free);
  RSA_set_method(own.get(), RSA_PKCS1_OpenSSL());
  BIGNUM* e = BN_new();
  BN_set_word(e, 1);
  BN_lshift(e, e, 40);
  BN_add_word(e, 15);  // 2^40 + 15, odd
  ASSERT_EQ(RSA_generate_key_ex(own.get(), 1024, e, nullptr), 1);
  BN_free(e);
  RsaPtr ours = ForeignCopy(own.get());
  const int k = RSA_size(ours.get());
  const Bytes message = {1, 2, 3, 4, 5};
  Bytes sealed(k), opened(k);
  ASSERT_EQ(RSA_public_encrypt(5, message.data(), sealed.data(), ours.get(), RSA_PKCS1_OAEP_PADDING), k);
  ASSERT_EQ(RSA_private_decrypt(k, sealed.data(), opened.data(), own.get(), RSA_PKCS1_OAEP_PADDING), 5);
  EXPECT_TRUE(std::equal(message.begin(), message.end(), opened.begin()));
  Bytes signature(k);
  ASSERT_EQ(RSA_private_encrypt(5, message.data(), signature.data(), ours.get(), RSA_PKCS1_PADDING), k);
  ASSERT_EQ(RSA_public_decrypt(k, signature.data(), opened.data(), own.get(), RSA_PKCS1_PADDING), 5);
}

// Refusals: OpenSSL's reasons on its error queue, and -1 for every one, as
// OpenSSL's own method answers (0 would read as an output of no bytes).
TEST_F(EngineRsaMethod, RefusalsCarryOpensslReasons) {
  RsaPtr ours = ForeignKey(1024);
  ASSERT_NE(ours, nullptr);
  const int k = RSA_size(ours.get());
  Bytes in(k + 1, 0x01), out(k);
  in[0] = 0;
  const struct {
    const char* what;
    int (*call)(int, const unsigned char*, unsigned char*, RSA*, int);
    int length;
    int padding;
    int result;
    int reason;
  } cases[] = {
      {"public encrypt, padding 2", RSA_public_encrypt, 10, 2, -1, RSA_R_UNKNOWN_PADDING_TYPE},
      {"private encrypt, OAEP", RSA_private_encrypt, 10, RSA_PKCS1_OAEP_PADDING, -1, RSA_R_UNKNOWN_PADDING_TYPE},
      {"private decrypt, padding 2", RSA_private_decrypt, k, 2, -1, RSA_R_UNKNOWN_PADDING_TYPE},
      {"public decrypt, X9.31 on a bad block", RSA_public_decrypt, k, RSA_X931_PADDING, -1, RSA_R_PADDING_CHECK_FAILED},
      {"public decrypt, bad PKCS #1 block", RSA_public_decrypt, k, RSA_PKCS1_PADDING, -1, RSA_R_PADDING_CHECK_FAILED},
      {"private decrypt, bad PKCS #1 block", RSA_private_decrypt, k, RSA_PKCS1_PADDING, -1, RSA_R_PADDING_CHECK_FAILED},
      {"private decrypt, bad OAEP block", RSA_private_decrypt, k, RSA_PKCS1_OAEP_PADDING, -1, RSA_R_PADDING_CHECK_FAILED},
      {"public encrypt, one byte too many", RSA_public_encrypt, k + 1, RSA_NO_PADDING, -1, RSA_R_DATA_TOO_LARGE_FOR_MODULUS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ERR_clear_error();
    EXPECT_EQ(c.call(c.length, in.data(), out.data(), ours.get(), c.padding), c.result);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), c.reason);
  }
  ERR_clear_error();
}

}  // namespace
}  // namespace enginetest
