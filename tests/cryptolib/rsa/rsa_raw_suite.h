// Raw RSA of every back-end and mode against `openssl pkeyutl` without
// padding and against Python's pow, on a key from `openssl genpkey`.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cryptolib/rsa/rsa_oracle.h"
#include "tests/cryptolib/rsa/rsa_test_util.h"
#include "tests/support/oracle.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {

// Taken by value, so the caller's vector stays as it was; turns little-endian library blocks into
// the oracles' big-endian ones and back.
inline std::vector<uint8_t> Reversed(std::vector<uint8_t> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

// Inputs: 0, 1, n - 1 and random values below n, little-endian, N/8 bytes.
inline std::vector<std::vector<uint8_t>> RawInputs(const OracleKey& key) {
  const size_t bytes = key.bits / 8;
  std::vector<std::vector<uint8_t>> inputs;
  BnPtr x = NewBn();
  BN_zero(x.get());
  // Padding to the full N/8 bytes turns 0 into a block of zeros, not an empty one.
  inputs.push_back(BnToLe(x.get(), bytes));
  BN_one(x.get());
  inputs.push_back(BnToLe(x.get(), bytes));
  BN_sub(x.get(), key["n"], BN_value_one());
  inputs.push_back(BnToLe(x.get(), bytes));
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> r(bytes);
    for (auto& b : r) b = static_cast<uint8_t>(vytest::NextRandom());
    BnPtr v = LeToBn(r);
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
    // N/8 random bytes can reach n or more, which raw RSA refuses, so the value is reduced before
    // it becomes an input.
    BN_mod(v.get(), v.get(), key["n"], ctx.get());
    inputs.push_back(BnToLe(v.get(), bytes));
  }
  return inputs;
}

inline void CheckRawRsaAgainstOracles(int bits) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  const OracleKey& key = GenpkeyKey(bits);
  // Blocks are bits / 8 bytes wide; a modulus of another length would not match them.
  ASSERT_EQ(BN_num_bits(key["n"]), bits);
  const size_t bytes = bits / 8;
  const auto inputs = RawInputs(key);
  // The oracles' answers: pkeyutl on big-endian blocks, pow on hex.
  std::vector<std::string> hex;
  for (const auto& in : inputs) hex.push_back(vytest::BnHex(LeToBn(in).get()));
  const auto powE = PythonPow(hex, key["e"], key["n"]);
  const auto powD = PythonPow(hex, key["d"], key["n"]);
  // PythonPow returns fewer lines when the script fails, so the counts are settled before the loop
  // indexes by input.
  ASSERT_EQ(powE.size(), inputs.size());
  ASSERT_EQ(powD.size(), inputs.size());
  std::vector<std::vector<uint8_t>> encrypted, decrypted;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // pkeyutl reads and writes big-endian blocks: the input is reversed on the way in and the
    // answer on the way out.
    encrypted.push_back(Reversed(PkeyutlRaw(key, Reversed(inputs[i]), false)));
    decrypted.push_back(Reversed(PkeyutlRaw(key, Reversed(inputs[i]), true)));
    BIGNUM* e = nullptr;
    BIGNUM* d = nullptr;
    // BN_hex2bn allocates the number when the pointer is null, hence the two BN_free calls below.
    BN_hex2bn(&e, powE[i].c_str());
    BN_hex2bn(&d, powD[i].c_str());
    // The oracles are compared with each other first, so a later mismatch points at the library
    // and not at one of them.
    EXPECT_EQ(BnToLe(e, bytes), encrypted[i]) << "pkeyutl and pow disagree on m^e";
    EXPECT_EQ(BnToLe(d, bytes), decrypted[i]) << "pkeyutl and pow disagree on c^d";
    BN_free(e);
    BN_free(d);
  }
  const std::vector<uint8_t> full = FullKeyBlob(key);
  const std::vector<uint8_t> pair = PairKeyBlob(key);
  const std::vector<uint8_t> n = BnToLe(key["n"], bytes);
  SeededRng rng;
  for (uint32_t mode : kModes) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    for (uint32_t format : {0u, 1u}) {
      PrivateKeyPtr priv = MakeKey(&rng, bits, mode);
      // Format 0 takes n | d, 256 bytes at 1024 bits; format 1 takes the full form, 7 * 128 + 4 =
      // 900 bytes.
      const auto& blob = format == 0 ? pair : full;
      ASSERT_EQ(priv->SetPrivateKey(blob.data(), static_cast<uint32_t>(blob.size()), 1, format), kOk);
      PublicKeyPtr pub;
      if (format == 1) {
        pub = PublicOf(priv.get());
      } else {
        // The pair form carries no e, so the public key is created empty and given n | e, with e
        // padded to N/8 bytes like n.
        IEPublicKey* raw = nullptr;
        ASSERT_EQ(priv->CreatePublicKey(&raw), kOk);
        pub.reset(raw);
        std::vector<uint8_t> pubBlob = n;
        const std::vector<uint8_t> e = BnToLe(key["e"], bytes);
        pubBlob.insert(pubBlob.end(), e.begin(), e.end());
        ASSERT_EQ(pub->SetPublicKey(pubBlob.data(), static_cast<uint32_t>(pubBlob.size()), 0, 0), kOk);
      }
      for (size_t i = 0; i < inputs.size(); ++i) {
        std::vector<uint8_t> out(bytes);
        // The length goes in as the room in out and can come back changed, so it is set again
        // before the second call.
        uint32_t length = static_cast<uint32_t>(bytes);
        ASSERT_EQ(priv->Decrypt(inputs[i].data(), static_cast<uint32_t>(bytes), out.data(), &length), kOk);
        EXPECT_EQ(out, decrypted[i]) << "input " << i;
        length = static_cast<uint32_t>(bytes);
        ASSERT_EQ(pub->Encrypt(inputs[i].data(), static_cast<uint32_t>(bytes), out.data(), &length), kOk);
        EXPECT_EQ(out, encrypted[i]) << "input " << i;
      }
      // n itself and anything longer are refused, the length untouched.
      std::vector<uint8_t> out(bytes);
      // 7 is also too short for the output, and a short output would rewrite it to N/8; that it
      // stays 7 shows the input is refused first.
      uint32_t length = 7;
      EXPECT_EQ(priv->Decrypt(n.data(), static_cast<uint32_t>(bytes), out.data(), &length), kBadLength);
      EXPECT_EQ(pub->Encrypt(n.data(), static_cast<uint32_t>(bytes), out.data(), &length), kBadLength);
      std::vector<uint8_t> longer(bytes + 1, 0);
      // The value is 1, far below n, so the refusal comes from the byte count alone.
      longer[0] = 1;
      EXPECT_EQ(priv->Decrypt(longer.data(), static_cast<uint32_t>(bytes + 1), out.data(), &length), kBadLength);
      EXPECT_EQ(length, 7u);
      // A short output buffer: the size, and nothing written.
      length = static_cast<uint32_t>(bytes - 1);
      std::fill(out.begin(), out.end(), 0xEE);
      // Three bytes are an acceptable input here; the status is the same as for a bad input, and
      // the length set to N/8 tells the two apart.
      EXPECT_EQ(priv->Decrypt(inputs[3].data(), 3, out.data(), &length), kBadLength);
      EXPECT_EQ(length, bytes);
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xEE; }));
    }
  }
}

}  // namespace cryptolib::test
