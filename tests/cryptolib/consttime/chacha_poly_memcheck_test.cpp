// ChaCha20-Poly1305 sealing and Poly1305 under memcheck with the key marked
// undefined: the cipher's vector lanes, the four- and eight-block steps of
// Poly1305 and its one-block steps, and the pass that runs both at once,
// must not branch or index on it. Lengths reach the vector groups and leave
// tails for the one-block code. Only the output, which the caller gets
// anyway, is made defined before the test compares it with OpenSSL. (Valgrind's processor has AVX2 but no AVX-512:
// the sixteen-block ChaCha20 lanes are the AVX2 lanes' code on wider
// registers, and the AVX-512 Poly1305 steps the AVX2 steps' arithmetic in
// eight lanes, the same instructions whatever the key.)
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <valgrind/memcheck.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cryptolib/sym/chacha20/poly1305.h"
#include "cryptolib/sym/factory/sym_factory.h"
#include "cryptolib/sym/isym_cipher.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 37 * i + (i >> 7));
  return b;
}

Bytes OpensslSeal(const Bytes& key, const Bytes& nonce, const Bytes& msg) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(msg.size() + 16);
  int n = 0, m = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_chacha20_poly1305(), nullptr, key.data(), nonce.data()), 1);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &n, msg.data(), static_cast<int>(msg.size())), 1);
  EXPECT_EQ(EVP_EncryptFinal_ex(ctx, out.data() + n, &m), 1);
  EXPECT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, out.data() + msg.size()), 1);
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

TEST(SecretChaChaPolyKey, SealRunsWithoutSecretBranches) {
  const uint32_t code = cryptolib::symcode::Make(cryptolib::symcode::kCategoryCipher,
                                                 cryptolib::symcode::kModeChaCha20Poly1305,
                                                 cryptolib::symcode::kChaCha20);
  for (size_t length : {size_t(64 * 37 + 21), size_t(64 * 16), size_t(100)}) {
    const Bytes key = Pattern(32, uint8_t(length)), nonce = Pattern(12, 7), msg = Pattern(length, 3);
    Bytes secret = key;
    VALGRIND_MAKE_MEM_UNDEFINED(secret.data(), secret.size());
    cryptolib::ISymCipher* c = nullptr;
    ASSERT_EQ(cryptolib::CreateSymCipher(code, nullptr, &c), 0);
    ASSERT_EQ(c->SetKey(secret.data(), 256, 1), 0);
    ASSERT_EQ(c->SetIV(nonce.data(), 12), 0);
    Bytes out(length + 16);
    const uint32_t blocks = static_cast<uint32_t>(length / 64);
    ASSERT_EQ(c->ProcessBlocks(out.data(), msg.data(), blocks), 0);
    uint32_t written = 0;
    ASSERT_EQ(c->Final(out.data() + 64 * blocks, &written, msg.data() + 64 * blocks,
                       static_cast<uint32_t>(length % 64), 8, 0),
              0);
    c->Release();
    VALGRIND_MAKE_MEM_DEFINED(out.data(), out.size());
    VALGRIND_MAKE_MEM_DEFINED(&written, sizeof written);
    EXPECT_EQ(written, length % 64 + 16) << length;
    EXPECT_EQ(out, OpensslSeal(key, nonce, msg)) << length;
  }
}

TEST(SecretChaChaPolyKey, Poly1305RunsWithoutSecretBranches) {
  for (size_t length : {size_t(16 * 41 + 5), size_t(16 * 8), size_t(16 * 3 + 1)}) {
    const Bytes key = Pattern(32, uint8_t(length + 1)), msg = Pattern(length, 9);
    Bytes secret = key;
    VALGRIND_MAKE_MEM_UNDEFINED(secret.data(), secret.size());
    cryptolib::CPoly1305 mac;
    ASSERT_EQ(mac.SetKey(secret.data(), 256), 0);
    mac.Init();
    mac.Update(msg.data(), static_cast<uint32_t>(length));
    Bytes tag(16);
    mac.Final(tag.data());
    VALGRIND_MAKE_MEM_DEFINED(tag.data(), tag.size());

    EVP_MAC* poly = EVP_MAC_fetch(nullptr, "POLY1305", nullptr);
    ASSERT_NE(poly, nullptr);
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(poly);
    Bytes expected(16);
    size_t n = 0;
    ASSERT_EQ(EVP_MAC_init(ctx, key.data(), 32, nullptr), 1);
    ASSERT_EQ(EVP_MAC_update(ctx, msg.data(), msg.size()), 1);
    ASSERT_EQ(EVP_MAC_final(ctx, expected.data(), &n, 16), 1);
    EVP_MAC_CTX_free(ctx);
    EVP_MAC_free(poly);
    EXPECT_EQ(tag, expected) << length;
  }
}

}  // namespace
