// Malformed RSA inputs of the kinds attackers send, through EVP on a key
// bound to the engine's method: every one fails, as it does with OpenSSL's
// own method on the same key, and none reads as a success of no bytes (EVP
// takes a method's 0 for a message of length 0). The method itself answers
// -1 for each.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/engine/rsa/rsa_engine_fixture.h"

namespace enginetest {
namespace {

using Bytes = std::vector<uint8_t>;

class EngineRsaMalformedInput : public EngineRsaFixture {
 protected:
  void SetUp() override {
    EngineRsaFixture::SetUp();
    ours_ = ForeignKey(2048);
    ASSERT_NE(ours_, nullptr);
    ASSERT_EQ(RSA_get_method(ours_.get()), Method());
    own_ = OwnMethodCopy(ours_.get());
    k_ = RSA_size(ours_.get());
    ERR_clear_error();
  }
  void TearDown() override { ERR_clear_error(); }

  // An EVP key holding the RSA key itself (not a provider's copy of it), so
  // that EVP calls its method.
  static EvpKeyPtr EvpKeyOf(RSA* rsa) {
    EvpKeyPtr key(EVP_PKEY_new(), &EVP_PKEY_free);
    if (key == nullptr || EVP_PKEY_set1_RSA(key.get(), rsa) != 1) return EvpKeyPtr(nullptr, &EVP_PKEY_free);
    return key;
  }

  // One EVP operation (decrypt, verify_recover, encrypt) on `key` with the
  // RSA padding: its result, the output in *out (k bytes of room, resized to
  // what was written on success).
  using PkeyInit = int (*)(EVP_PKEY_CTX*);
  using PkeyOperation = int (*)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*, size_t);
  int EvpCall(EVP_PKEY* key, PkeyInit init, PkeyOperation operation, int padding, const Bytes& in, Bytes* out) const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    int result = -2;
    size_t length = size_t(k_);
    out->assign(length, 0xEE);
    if (ctx != nullptr && init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, padding) == 1)
      result = operation(ctx, out->data(), &length, in.data(), in.size());
    EVP_PKEY_CTX_free(ctx);
    if (result > 0) out->resize(length);
    return result;
  }

  // The k-byte big-endian image of n + delta.
  Bytes ModulusPlus(unsigned long delta) const {
    BIGNUM* x = BN_dup(RSA_get0_n(ours_.get()));
    Bytes out(size_t(k_) + 1);
    const bool ok = x != nullptr && BN_add_word(x, delta) == 1 && BN_bn2binpad(x, out.data(), k_ + 1) == k_ + 1;
    BN_free(x);
    EXPECT_TRUE(ok);
    return out[0] == 0 ? Bytes(out.begin() + 1, out.end()) : out;
  }

  // A k-byte block raised to e by OpenSSL's own method, unpadded.
  Bytes RawPublic(Bytes block) const {
    Bytes out(static_cast<size_t>(k_));
    EXPECT_EQ(RSA_public_encrypt(k_, block.data(), out.data(), own_.get(), RSA_NO_PADDING), k_);
    return out;
  }

  RsaPtr ours_{nullptr, &RSA_free};
  RsaPtr own_{nullptr, &RSA_free};
  int k_ = 0;
};

struct Malformed {
  std::string what;
  Bytes input;
};

Bytes Joined(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The table for one padding: inputs around the modulus, a valid ciphertext
// with bytes added before or after it, and blocks below n whose padding is
// wrong for `padding`.
std::vector<Malformed> MalformedCiphertexts(const Bytes& valid, const Bytes& n, const Bytes& nPlusOne,
                                            const Bytes& typeOneBlock, const Bytes& randomBlock) {
  const Bytes allOnes(n.size(), 0xFF);
  return {{"c = n", n},
          {"c = n + 1", nPlusOne},
          {"c above n, all bits set", allOnes},
          {"one byte appended", Joined(valid, {0x5A})},
          {"two bytes appended", Joined(valid, {0x5A, 0xA5})},
          {"a leading zero byte", Joined({0x00}, valid)},
          {"a leading nonzero byte", Joined({0x01}, valid)},
          {"c = 0", Bytes(n.size(), 0x00)},
          {"no bytes", {}},
          {"wrong padding: a signature block", typeOneBlock},
          {"wrong padding: random", randomBlock}};
}

TEST_F(EngineRsaMalformedInput, CiphertextsNeverDecrypt) {
  const EvpKeyPtr key = EvpKeyOf(ours_.get());
  const EvpKeyPtr ownKey = EvpKeyOf(own_.get());
  ASSERT_TRUE(key != nullptr && ownKey != nullptr);
  const Bytes message = {'a', 't', 't', 'a', 'c', 'k'};
  Bytes signatureBlock(static_cast<size_t>(k_)), randomBlock(size_t(k_), 0x3C);
  ASSERT_EQ(RSA_padding_add_PKCS1_type_1(signatureBlock.data(), k_, message.data(), int(message.size())), 1);
  randomBlock[0] = 0x00;
  const Bytes n = ModulusPlus(0), nPlusOne = ModulusPlus(1);
  for (int padding : {RSA_PKCS1_PADDING, RSA_PKCS1_OAEP_PADDING}) {
    SCOPED_TRACE(padding == RSA_PKCS1_PADDING ? "PKCS #1 v1.5" : "OAEP");
    Bytes valid(static_cast<size_t>(k_));
    ASSERT_EQ(RSA_public_encrypt(int(message.size()), message.data(), valid.data(), own_.get(), padding), k_);
    std::vector<Malformed> cases = {{"the valid ciphertext", valid}};
    for (Malformed& c : MalformedCiphertexts(valid, n, nPlusOne, RawPublic(signatureBlock), RawPublic(randomBlock)))
      cases.push_back(std::move(c));
    for (const Malformed& malformed : cases) {
      const Malformed* c = &malformed;
      SCOPED_TRACE(c->what);
      const bool isValid = c == &cases.front();
      for (EVP_PKEY* evpKey : {key.get(), ownKey.get()}) {
        SCOPED_TRACE(evpKey == key.get() ? "the engine's method" : "OpenSSL's own method");
        Bytes out;
        const Snapshot before = Take();
        const int result = EvpCall(evpKey, EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, padding, c->input, &out);
        if (isValid) {
          ASSERT_EQ(result, 1);
          EXPECT_EQ(out, message);
        } else {
          EXPECT_LE(result, 0) << "decrypted to " << out.size() << " bytes";
        }
        if (evpKey == key.get()) {
          EXPECT_EQ(Take().privateDecrypt - before.privateDecrypt, 1u) << "the engine's method did not run";
        }
        ERR_clear_error();
      }
      if (!isValid) {
        // The method's own answer: -1, never 0.
        Bytes out(static_cast<size_t>(k_));
        EXPECT_EQ(RSA_private_decrypt(int(c->input.size()), c->input.data(), out.data(), ours_.get(), padding), -1);
        ERR_clear_error();
      }
    }
  }
}

// The public side: a signature at or above n, or with bytes added, opens to
// nothing and verifies nothing; a message too long to encrypt is refused.
// The method answers -1 for each.
TEST_F(EngineRsaMalformedInput, SignaturesAndMessagesRefused) {
  const EvpKeyPtr key = EvpKeyOf(ours_.get());
  ASSERT_NE(key, nullptr);
  const Bytes digest(32, 0x42);
  Bytes valid(static_cast<size_t>(k_));
  unsigned int length = 0;
  ASSERT_EQ(RSA_sign(NID_sha256, digest.data(), 32, valid.data(), &length, own_.get()), 1);
  ASSERT_EQ(int(length), k_);
  const Bytes n = ModulusPlus(0);
  // s + n, which would verify if the input were reduced mod n.
  BIGNUM* shifted = BN_bin2bn(valid.data(), k_, nullptr);
  ASSERT_NE(shifted, nullptr);
  ASSERT_EQ(BN_add(shifted, shifted, RSA_get0_n(ours_.get())), 1);
  Bytes validPlusN(static_cast<size_t>(BN_num_bytes(shifted)));
  BN_bn2bin(shifted, validPlusN.data());
  BN_free(shifted);
  const std::vector<Malformed> signatures = {{"s = n", n},
                                             {"s + n", validPlusN},
                                             {"s above n, all bits set", Bytes(size_t(k_), 0xFF)},
                                             {"one byte appended", Joined(valid, {0x5A})},
                                             {"two bytes appended", Joined(valid, {0x5A, 0xA5})},
                                             {"a leading zero byte", Joined({0x00}, valid)}};
  for (const Malformed& s : signatures) {
    SCOPED_TRACE(s.what);
    Bytes out;
    EXPECT_LE(EvpCall(key.get(), EVP_PKEY_verify_recover_init, EVP_PKEY_verify_recover, RSA_PKCS1_PADDING, s.input,
                      &out),
              0)
        << "opened to " << out.size() << " bytes";
    EXPECT_NE(RSA_verify(NID_sha256, digest.data(), 32, s.input.data(), unsigned(s.input.size()), ours_.get()), 1);
    Bytes opened(static_cast<size_t>(k_));
    EXPECT_EQ(RSA_public_decrypt(int(s.input.size()), s.input.data(), opened.data(), ours_.get(), RSA_PKCS1_PADDING),
              -1);
    ERR_clear_error();
  }
  EXPECT_EQ(RSA_verify(NID_sha256, digest.data(), 32, valid.data(), unsigned(k_), ours_.get()), 1);

  // A message longer than PKCS #1 v1.5 padding leaves room for.
  const Bytes tooLong(size_t(k_) - 10, 0x61);
  Bytes out;
  EXPECT_LE(EvpCall(key.get(), EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, RSA_PKCS1_PADDING, tooLong, &out), 0);
  out.assign(size_t(k_), 0);
  EXPECT_EQ(RSA_public_encrypt(int(tooLong.size()), tooLong.data(), out.data(), ours_.get(), RSA_PKCS1_PADDING), -1);
  const Bytes aboveModulus(size_t(k_) + 1, 0x61);
  EXPECT_EQ(RSA_private_encrypt(k_ + 1, aboveModulus.data(), out.data(), ours_.get(), RSA_NO_PADDING), -1);
}

}  // namespace
}  // namespace enginetest
