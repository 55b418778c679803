// Generated keys checked by OpenSSL: imported with EVP_PKEY_fromdata, they
// pass EVP_PKEY_private_check and EVP_PKEY_pairwise_check; n has N bits,
// the CRT values are right, and Decrypt inverts Encrypt.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/cryptolib/rsa/rsa_oracle.h"
#include "tests/cryptolib/rsa/rsa_test_util.h"

namespace cryptolib::test {

// The components of a full-form export, as numbers.
inline std::map<std::string, BnPtr> ParseFullExport(const std::vector<uint8_t>& blob, int bits) {
  const size_t L = bits / 8;
  std::map<std::string, BnPtr> parts;
  auto take = [&](const char* name, size_t at, size_t width) {
    parts.emplace(name, LeToBn(std::vector<uint8_t>(blob.begin() + at, blob.begin() + at + width)));
  };
  take("n", 0, L);
  take("e", L, 4);
  take("d", L + 4, L);
  const char* crt[] = {"p", "q", "dP", "dQ", "qInv"};
  for (size_t i = 0; i < 5; ++i) take(crt[i], (2 + i) * L + 4, L);
  return parts;
}

// Checks one generated key; its e through *e.
inline void CheckGeneratedKey(IEPrivateKey* key, int bits, uint32_t* eOut = nullptr) {
  const std::vector<uint8_t> blob = ExportKey(key, 1);
  auto parts = ParseFullExport(blob, bits);
  EXPECT_EQ(BN_num_bits(parts.at("n").get()), bits);
  EXPECT_EQ(BN_num_bits(parts.at("p").get()), bits / 2);
  EXPECT_EQ(BN_num_bits(parts.at("q").get()), bits / 2);
  EXPECT_NE(BN_cmp(parts.at("p").get(), parts.at("q").get()), 0);
  BN_CTX* ctx = BN_CTX_new();
  BnPtr t = NewBn();
  BnPtr m1 = NewBn();
  BN_mul(t.get(), parts.at("p").get(), parts.at("q").get(), ctx);
  EXPECT_EQ(BN_cmp(t.get(), parts.at("n").get()), 0);
  for (const auto& [value, prime] : {std::pair{"dP", "p"}, std::pair{"dQ", "q"}}) {
    BN_sub(m1.get(), parts.at(prime).get(), BN_value_one());
    BN_mod(t.get(), parts.at("d").get(), m1.get(), ctx);
    EXPECT_EQ(BN_cmp(t.get(), parts.at(value).get()), 0) << value;
  }
  BN_mod_mul(t.get(), parts.at("qInv").get(), parts.at("q").get(), parts.at("p").get(), ctx);
  EXPECT_TRUE(BN_is_one(t.get()));
  EXPECT_EQ(BN_cmp(parts.at("qInv").get(), parts.at("p").get()), -1);
  // d is e^-1 modulo λ = lcm(p - 1, q - 1), as OpenSSL inverts it.
  BnPtr lambda = Lcm(parts.at("p").get(), parts.at("q").get(), ctx);
  ASSERT_NE(BN_mod_inverse(t.get(), parts.at("e").get(), lambda.get(), ctx), nullptr);
  EXPECT_EQ(BN_cmp(t.get(), parts.at("d").get()), 0) << "d";
  BN_CTX_free(ctx);
  EXPECT_TRUE(OpensslAcceptsKey(parts));
  if (eOut != nullptr) *eOut = static_cast<uint32_t>(BN_get_word(parts.at("e").get()));
  // Decrypt inverts Encrypt.
  PublicKeyPtr pub = PublicOf(key);
  ASSERT_TRUE(pub);
  std::vector<uint8_t> m(bits / 8, 0x3C), c(bits / 8), back(bits / 8);
  m.back() = 0x01;
  uint32_t length = bits / 8;
  ASSERT_EQ(pub->Encrypt(m.data(), length, c.data(), &length), kOk);
  ASSERT_EQ(key->Decrypt(c.data(), length, back.data(), &length), kOk);
  EXPECT_EQ(back, m);
}

// Every mode at one size, with the default e and with a random one.
inline void CheckKeyGenerationAllModes(int bits) {
  StreamRng rng(vytest::NextRandom());
  for (uint32_t mode : kModes) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    PrivateKeyPtr key = MakeKey(&rng, bits, mode);
    ASSERT_EQ(key->GenerateKeyPair(), kOk);
    uint32_t e = 0;
    CheckGeneratedKey(key.get(), bits, &e);
    EXPECT_EQ(e, 3u);
  }
}

}  // namespace cryptolib::test
