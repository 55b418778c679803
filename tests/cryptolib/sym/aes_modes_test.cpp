// AES in the classic modes: FIPS 197 and SP 800-38A examples, OpenSSL's EVP
// ciphers for every mode, key size and direction, in place and out of place.
#include <gtest/gtest.h>

#include "cryptolib/sym/aes/aes_core.h"
#include "sym_test_util.h"

namespace {

using namespace symtest;

struct Fips197Case {
  uint32_t bits;
  const char* key;
  const char* ciphertext;
};

TEST(AesCore, Fips197AppendixC) {
  const Fips197Case cases[] = {
      {128, "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {192, "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  const Bytes plaintext = Hex("00112233445566778899aabbccddeeff");
  for (const auto& c : cases) {
    const uint32_t cipher = 4 + (c.bits - 128) / 64;
    const Bytes key = Hex(c.key);
    const Bytes enc = Crypt(Code(kCipher, 1, cipher), key, {}, plaintext, true);
    EXPECT_EQ(ToHex(enc), ToHex(Hex(c.ciphertext))) << c.bits;
    EXPECT_EQ(ToHex(Crypt(Code(kCipher, 1, cipher), key, {}, enc, false)), ToHex(plaintext)) << c.bits;
  }
}

TEST(AesCore, DecryptionKeysKeepFirstAndLastRoundKey) {
  cryptolib::CAes192 aes;
  const Bytes key = Hex("000102030405060708090a0b0c0d0e0f1011121314151617");
  aes.ExpandKey(key.data());
  uint32_t before[60];
  std::memcpy(before, aes.roundKeys_, sizeof before);
  aes.PrepareDecryptionKeys(12);
  EXPECT_EQ(0, std::memcmp(before, aes.roundKeys_, 16));
  EXPECT_EQ(0, std::memcmp(before + 48, aes.roundKeys_ + 48, 16));
  EXPECT_NE(0, std::memcmp(before + 4, aes.roundKeys_ + 4, 16));
  aes.ExpandKey(key.data());  // a new expansion restores encryption keys
  EXPECT_EQ(0, std::memcmp(before, aes.roundKeys_, sizeof before));
}

// SP 800-38A appendix F.
const char* const kSpPlaintext =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52ef"
    "f69f2445df4f9b17ad2b417be66c3710";
const char* const kSpKeys[3] = {"2b7e151628aed2a6abf7158809cf4f3c",
                                "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
                                "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4"};

struct SpCase {
  uint32_t mode;
  int size;  // 0, 1, 2 for 128, 192, 256
  const char* iv;
  const char* ciphertext;  // a prefix of the published ciphertext
};

TEST(AesModes, Sp80038aExamples) {
  const char* cbcIv = "000102030405060708090a0b0c0d0e0f";
  const char* ctrIv = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
  const SpCase cases[] = {
      {1, 0, "", "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"},
      {1, 1, "", "bd334f1d6e45f25ff712a214571fa5cc974104846d0ad3ad7734ecb3ecee4eefef7afd2270e2e60adce0ba2face6444e9a4b41ba738d6c72fb16691603c18e0e"},
      {1, 2, "", "f3eed1bdb5d2a03c064b5a7e3db181f8591ccb10d410ed26dc5ba74a31362870b6ed21b99ca6f4f9f153e7b1beafed1d23304b7a39f9f3ff067d8d8f9e24ecc7"},
      {4, 0, cbcIv, "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {4, 1, cbcIv, "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
      {4, 2, cbcIv, "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
      {5, 0, ctrIv, "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
      {5, 1, ctrIv, "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e941e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
      {5, 2, ctrIv, "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c52b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
      {3, 0, cbcIv, "3b3fd92eb72dad20333449f8e83cfb4a"},  // CFB128, first block
      {2, 0, cbcIv, "3b3fd92eb72dad20333449f8e83cfb4a"},  // OFB, first block
  };
  const Bytes plaintext = Hex(kSpPlaintext);
  for (const auto& c : cases) {
    const uint32_t code = Code(kCipher, c.mode, 4 + c.size);
    const Bytes key = Hex(kSpKeys[c.size]), iv = Hex(c.iv), expected = Hex(c.ciphertext);
    for (bool inPlace : {false, true}) {
      const Bytes enc = Crypt(code, key, iv, plaintext, true, inPlace);
      ASSERT_EQ(enc.size(), plaintext.size());
      EXPECT_EQ(ToHex(Bytes(enc.begin(), enc.begin() + expected.size())), ToHex(expected))
          << "mode " << c.mode << " size " << c.size;
      EXPECT_EQ(ToHex(Crypt(code, key, iv, enc, false, inPlace)), ToHex(plaintext))
          << "mode " << c.mode << " size " << c.size;
    }
  }
}

// Every mode, key size and direction against OpenSSL, on lengths that end
// inside a block for the stream modes.
TEST(AesModes, MatchOpenssl) {
  const char* modeNames[6] = {"", "ECB", "OFB", "CFB", "CBC", "CTR"};
  for (int size = 0; size < 3; ++size) {
    const uint32_t bits = 128 + 64 * size;
    const Bytes key = Pattern(bits / 8, static_cast<uint8_t>(size + 1));
    const Bytes iv = Hex("fffefdfcfbfaf9f8f0f1f2f3f4f5f6f7");
    for (uint32_t mode = 1; mode <= 5; ++mode) {
      const bool stream = mode == 2 || mode == 3 || mode == 5;
      for (size_t length : {size_t(16), size_t(64), size_t(160), size_t(37)}) {
        if (!stream && length % 16 != 0) continue;
        const Bytes data = Pattern(length, static_cast<uint8_t>(mode * 7 + length));
        const std::string name = "AES-" + std::to_string(bits) + "-" + modeNames[mode];
        const Bytes ivUsed = mode == 1 ? Bytes{} : iv;
        const Bytes expected = Openssl(name, key, ivUsed, data, true);
        ASSERT_EQ(expected.size(), length) << name;
        const uint32_t code = Code(kCipher, mode, 4 + size);
        EXPECT_EQ(ToHex(Crypt(code, key, ivUsed, data, true)), ToHex(expected)) << name << " " << length;
        EXPECT_EQ(ToHex(Crypt(code, key, ivUsed, expected, false, true)), ToHex(data)) << name << " " << length;
      }
    }
  }
}

// The counter is the last 64 bits; its wrap does not carry into bytes 0-7.
TEST(AesModes, CounterWrapStaysInLast64Bits) {
  const Bytes key = Pattern(16, 5);
  const Bytes iv = Hex("0102030405060708ffffffffffffffff");
  const Bytes data = Pattern(48, 1);
  const Bytes ours = Crypt(Code(kCipher, 5, 4), key, iv, data, true);
  Bytes counters = iv;
  const Bytes second = Hex("01020304050607080000000000000000");
  const Bytes third = Hex("01020304050607080000000000000001");
  counters.insert(counters.end(), second.begin(), second.end());
  counters.insert(counters.end(), third.begin(), third.end());
  Bytes keystream = Openssl("AES-128-ECB", key, {}, counters, true);
  for (size_t i = 0; i < data.size(); ++i) keystream[i] ^= data[i];
  EXPECT_EQ(ToHex(ours), ToHex(keystream));
}

// The counter half of CCM: A_0 = flags || nonce || 0, then A_1, A_2, ...
TEST(AesCcmCounter, MatchesCounterBlocksOfSp80038c) {
  const Bytes key = Hex("404142434445464748494a4b4c4d4e4f");
  const Bytes data = Pattern(40, 3);
  for (uint32_t n : {7u, 8u, 13u}) {
    const Bytes nonce = Pattern(n, 0x10);
    auto c = New(Code(kCipher, 11, 4));
    ASSERT_TRUE(c);
    ASSERT_EQ(c->SetKey(key.data(), 128, 1), 0);
    ASSERT_EQ(c->SetIV(nonce.data(), n), 0);
    Bytes ours(data.size());
    uint32_t written = 0;
    ASSERT_EQ(c->Final(ours.data(), &written, data.data(), 40, 8, 0), 0);
    ASSERT_EQ(written, 40u);
    // The same stream is OpenSSL's CTR from A_0.
    Bytes a0(16, 0);
    a0[0] = static_cast<uint8_t>(14 - n);
    std::copy(nonce.begin(), nonce.end(), a0.begin() + 1);
    EXPECT_EQ(ToHex(ours), ToHex(Openssl("AES-128-CTR", key, a0, data, true))) << n;
    // A new SetIV restarts the same keystream.
    ASSERT_EQ(c->SetIV(nonce.data(), n), 0);
    Bytes again(data.size());
    ASSERT_EQ(c->Final(again.data(), &written, data.data(), 40, 8, 0), 0);
    EXPECT_EQ(ours, again);
  }
}

TEST(AesCcmCounter, NonceIsChecked) {
  auto c = New(Code(kCipher, 11, 6));
  ASSERT_TRUE(c);
  const Bytes nonce(14, 1);
  EXPECT_EQ(c->SetIV(nullptr, 0), -14);
  EXPECT_EQ(c->SetIV(nullptr, 12), -14);
  EXPECT_EQ(c->SetIV(nonce.data(), 6), -6);
  EXPECT_EQ(c->SetIV(nonce.data(), 14), -6);
  EXPECT_EQ(c->SetIV(nonce.data(), 16), -6);
  EXPECT_EQ(c->IsIVSet(), 0u);
  EXPECT_EQ(c->SetIV(nonce.data(), 13), 0);
  // Counter mode without a tag: it claims no authenticated-encryption trait.
  EXPECT_FALSE(c->QueryModeTraitA());
}

// CBC-MAC: the MAC category keeps whole blocks for ProcessBlocks and Final
// gives the last CBC block.
TEST(AesCbcMac, LastBlockOfCbcEncryption) {
  const Bytes key = Pattern(32, 9), iv(16, 0);
  const Bytes message = Pattern(48 + 5, 1);
  Bytes padded = message;
  padded.push_back(0x80);
  padded.resize(64, 0);
  const Bytes cbc = Openssl("AES-256-CBC", key, iv, padded, true);
  auto mac = New(Code(cryptolib::symcode::kCategoryMac, 4, 6));
  ASSERT_TRUE(mac);
  ASSERT_EQ(mac->SetKey(key.data(), 256, 1), 0);
  ASSERT_EQ(mac->SetIV(nullptr, 0), 0);
  Bytes scratch(48);
  ASSERT_EQ(mac->ProcessBlocks(scratch.data(), message.data(), 3), 0);
  Bytes tag(16);
  uint32_t written = 0;
  ASSERT_EQ(mac->Final(tag.data(), &written, message.data() + 48, 5, 8, 2), 0);
  EXPECT_EQ(written, 16u);
  EXPECT_EQ(ToHex(tag), ToHex(Bytes(cbc.end() - 16, cbc.end())));
  // A block or more given to a MAC's Final is refused, nothing written.
  Bytes guard(64, 0xAA);
  written = 77;
  EXPECT_EQ(mac->Final(guard.data(), &written, message.data(), 16, 8, 2), -6);
  EXPECT_EQ(guard, Bytes(64, 0xAA));
  EXPECT_EQ(written, 77u);
}

}  // namespace

namespace {

using symtest::Bytes;
using symtest::Hex;
using symtest::ToHex;

// The GHASH table: with H the AES-128 image of the zero block under the zero
// key, entry 1 is H shifted right one bit; and the table's product gives the
// tag OpenSSL's GCM computes for an empty message with one block of
// additional data: T = E(J0) xor ((A * H) xor L) * H.
TEST(GcmTable, MatchesOpensslGcmTag) {
  cryptolib::CAesImpl::tagGCM_STATE_t state;
  const Bytes h = Hex("66e94bd4ef8a2c3b884cfa59ca342b2e");
  state.BuildTable(h.data());
  EXPECT_EQ(state.table[0][0], 0x66e94bd4u);
  EXPECT_EQ(state.table[1][0], 0x66e94bd4u >> 1);
  EXPECT_EQ(state.table[1][3], (0xca342b2eu >> 1) | (0x884cfa59u << 31));

  const Bytes key = symtest::Pattern(16, 3), nonce = Hex("cafebabefacedbaddecaf888"), aad = symtest::Pattern(16, 9);
  Bytes hKey = symtest::Openssl("AES-128-ECB", key, {}, Bytes(16, 0), true);
  state.BuildTable(hKey.data());
  Bytes j0 = nonce;
  j0.insert(j0.end(), {0, 0, 0, 1});
  const Bytes ej0 = symtest::Openssl("AES-128-ECB", key, {}, j0, true);
  Bytes x = aad;
  state.Multiply(x.data());
  x[7] ^= 0x80;  // len(A) = 128 bits in the first 64-bit half, len(C) = 0
  state.Multiply(x.data());
  for (int i = 0; i < 16; ++i) x[i] ^= ej0[i];

  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int n = 0;
  uint8_t tag[16];
  ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_gcm(), nullptr, key.data(), nonce.data()), 1);
  ASSERT_EQ(EVP_EncryptUpdate(ctx, nullptr, &n, aad.data(), 16), 1);
  ASSERT_EQ(EVP_EncryptFinal_ex(ctx, tag, &n), 1);
  ASSERT_EQ(EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag), 1);
  EVP_CIPHER_CTX_free(ctx);
  EXPECT_EQ(ToHex(x), ToHex(tag, 16));
}

}  // namespace
