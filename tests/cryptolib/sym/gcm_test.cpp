// AES-GCM: the SP 800-38D CAVP files (every key size, IV length, data and tag
// length, with the decryption files' forged tags), OpenSSL's AES-GCM on random
// messages, and the edge cases of the mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>

#include "aead_test_util.h"
#include "cavp_file.h"
#include "cryptolib/sym/modes/block_ciphers.h"
#include "cryptolib/sym/modes/gcm_aesni.h"

namespace {

using namespace symtest;
using vytest::Oracle;
constexpr uint32_t kGcm = cryptolib::symcode::kModeGcm;
constexpr uint32_t kMac = cryptolib::symcode::kCategoryMac;
constexpr uint32_t kGcmAad = 1;  // the AES parameter that carries the additional data

std::string GcmFile(const std::string& name) {
  return std::string(VY_CRYPTOGRAPHY_VECTORS) + "/ciphers/AES/GCM/" + name;
}

// Encryption files: ciphertext and tag; decryption files: plaintext or FAIL.
TEST(Gcm, Sp80038dCavpFiles) {
  VY_NEED_ORACLE(Oracle::kCryptographyVectors);
  size_t checked = 0;
  for (const char* bits : {"128", "192", "256"}) {
    for (bool encrypt : {true, false}) {
      const std::string name = std::string(encrypt ? "gcmEncryptExtIV" : "gcmDecrypt") + bits + ".rsp";
      const auto records = ReadCavp(GcmFile(name));
      ASSERT_GT(records.size(), 7000u) << name;
      for (const auto& r : records) {
        const Bytes key = Hex(r.at("Key")), iv = Hex(r.at("IV")), aad = Hex(r.at("AAD"));
        const Bytes ct = Hex(r.at("CT")), tag = Hex(r.at("Tag"));
        const uint32_t code = Code(kCipher, kGcm, AesByte(key.size()));
        const uint32_t t = static_cast<uint32_t>(tag.size());
        Bytes sealed = ct;
        sealed.insert(sealed.end(), tag.begin(), tag.end());
        const std::string where = name + " Count " + r.at("Count") + " Taglen " + r.at("Taglen");
        if (encrypt) {
          const auto got = AeadRun(code, key, iv, aad, Hex(r.at("PT")), true, kGcmAad, t);
          ASSERT_EQ(got.status, 0) << where;
          ASSERT_EQ(ToHex(got.out), ToHex(sealed)) << where;
        } else {
          const auto got = AeadRun(code, key, iv, aad, sealed, false, kGcmAad, t, 0, t);
          if (r.count("FAIL")) {
            ASSERT_EQ(got.status, -15) << where;
            ASSERT_TRUE(got.out.empty()) << where;
          } else {
            ASSERT_EQ(got.status, 0) << where;
            ASSERT_EQ(ToHex(got.out), ToHex(Hex(r.at("PT")))) << where;
          }
        }
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 6u * 7875u);
}

// Every allowed tag length, IVs of 1, 12 and 60 bytes, no, short and odd
// additional data, messages of odd lengths split at random block counts.
TEST(Gcm, MatchesOpensslOnRandomMessages) {
  const char* names[] = {"AES-128-GCM", "AES-192-GCM", "AES-256-GCM"};
  for (uint32_t size = 0; size < 3; ++size) {
    for (uint32_t t : {4u, 8u, 12u, 13u, 14u, 15u, 16u}) {
      for (size_t ivLength : {1u, 12u, 60u}) {
        for (size_t aadLength : {0u, 1u, 17u, 45u}) {
          const Bytes key = RandomBytes(16 + 8 * size), iv = RandomBytes(ivLength), aad = RandomBytes(aadLength);
          const Bytes msg = RandomBytes(vytest::NextRandom() % 100);
          const uint32_t split = static_cast<uint32_t>(vytest::NextRandom() % 8);
          const std::string where = std::string(names[size]) + " t=" + std::to_string(t) +
                                    " iv=" + std::to_string(ivLength) + " aad=" + std::to_string(aadLength) +
                                    " n=" + std::to_string(msg.size());
          Bytes expected;
          ASSERT_TRUE(OpensslAead(names[size], key, iv, aad, msg, t, true, expected)) << where;
          const uint32_t code = Code(kCipher, kGcm, 4 + size);
          const auto sealed = AeadRun(code, key, iv, aad, msg, true, kGcmAad, t, split);
          ASSERT_EQ(sealed.status, 0) << where;
          ASSERT_EQ(ToHex(sealed.out), ToHex(expected)) << where;
          const auto opened = AeadRun(code, key, iv, aad, expected, false, kGcmAad, t, split, t);
          ASSERT_EQ(opened.status, 0) << where;
          ASSERT_EQ(ToHex(opened.out), ToHex(msg)) << where;
        }
      }
    }
  }
}

// Every message length 0-300 with additional data of 0-96 bytes: whole
// batches of eight blocks, the blocks left after them and a partial last
// block in both the data and the additional data, sealed and opened; with a
// flipped tag bit nothing is released.
TEST(Gcm, MatchesOpensslAtEveryLengthUpTo300) {
  for (size_t n = 0; n <= 300; ++n) {
    const bool wide = n % 2 == 1;
    const Bytes key = RandomBytes(wide ? 32 : 16), iv = RandomBytes(12), aad = RandomBytes(n % 97);
    const std::string where = "n=" + std::to_string(n) + " aad=" + std::to_string(aad.size());
    ASSERT_NO_FATAL_FAILURE(CheckAgainstOpensslAead(wide ? "AES-256-GCM" : "AES-128-GCM",
                                                    Code(kCipher, kGcm, AesByte(key.size())), kGcmAad, 16, true, key,
                                                    iv, aad, RandomBytes(n), {static_cast<uint32_t>(n % 7)}, where));
  }
}

// Long messages through ProcessBlocks in calls of 1 to 40 blocks: the
// eight-block batches start anywhere, the counter and GHASH carry across
// calls, and the blocks left go through Final.
TEST(Gcm, MatchesOpensslInChunks) {
  const std::vector<std::vector<uint32_t>> splits = {
      {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {7, 9, 8}, {8, 8, 8, 8}, {3, 17, 2, 5}, {16}, {40}};
  for (size_t keyBytes : {16u, 32u}) {
    for (const auto& split : splits) {
      const Bytes key = RandomBytes(keyBytes), iv = RandomBytes(12), aad = RandomBytes(20);
      const std::string where = std::to_string(keyBytes * 8) + " first chunk " + std::to_string(split[0]);
      ASSERT_NO_FATAL_FAILURE(CheckAgainstOpensslAead(keyBytes == 16 ? "AES-128-GCM" : "AES-256-GCM",
                                                      Code(kCipher, kGcm, AesByte(keyBytes)), kGcmAad, 16, true, key,
                                                      iv, aad, RandomBytes(16 * 37 + 5), split, where));
    }
  }
}

// Our fused pass over `blocks` blocks from in to out (which may be in) under
// AES with a key of `Bits`.
template <uint32_t Bits>
void FusedPassOf(bool encrypt, const Bytes& key, const Bytes& counter, cryptolib::GhashClmulKey& ghashKey, Bytes& x,
                 const uint8_t* in, uint8_t* out, size_t blocks, cryptolib::GcmAesWidth width) {
  cryptolib::AesBlockCipher<Bits> aes;
  ASSERT_EQ(aes.SetKey(key.data(), Bits, true), 0);
  const auto pass = encrypt ? &cryptolib::GcmAesNiEncrypt : &cryptolib::GcmAesNiDecrypt;
  pass(aes.roundKeys_, Bits / 32 + 6, counter.data(), ghashKey, x.data(), in, out, blocks, width);
}
void FusedPass(bool encrypt, const Bytes& key, const Bytes& counter, cryptolib::GhashClmulKey& ghashKey, Bytes& x,
               const uint8_t* in, uint8_t* out, size_t blocks, cryptolib::GcmAesWidth width) {
  const auto pass = key.size() == 16 ? &FusedPassOf<128> : key.size() == 24 ? &FusedPassOf<192> : &FusedPassOf<256>;
  pass(encrypt, key, counter, ghashKey, x, in, out, blocks, width);
}

// The fused AES-NI/GHASH pass in each register width, with the 32-bit
// counter wrapping inside a batch (no message under a 12-byte IV gets
// there), over counts below, at and past the 256-bit batches of sixteen:
// its keystream is AES of the counter blocks with only the last word
// stepped, its GHASH that of the separate routine over the ciphertext, and
// decrypting (in place) undoes it.
TEST(Gcm, FusedPassInEachWidthMatchesEcbAndSeparateGhash) {
  if (!cryptolib::AesNiInUse() || !cryptolib::GhashClmulInUse())
    GTEST_SKIP() << "AES-NI and PCLMULQDQ are not both in use: no fused pass";
  using cryptolib::GcmAesWidth;
  struct Form {
    GcmAesWidth width;
    const char* name;
  };
  for (const Form& form : {Form{GcmAesWidth::kXmm, "128-bit"}, Form{GcmAesWidth::kYmm, "256-bit"}}) {
    if (!cryptolib::GcmAesWidthInUse(form.width)) {
      std::printf("the %s pass does not run on this processor\n", form.name);
      continue;
    }
    for (size_t keyBytes : {16u, 24u, 32u}) {
      for (size_t blocks : {5u, 16u, 21u, 37u, 48u}) {
        const std::string keyName = "AES-" + std::to_string(keyBytes * 8);
        SCOPED_TRACE(std::string(form.name) + " " + keyName + " blocks " + std::to_string(blocks));
        const Bytes key = RandomBytes(keyBytes), h = RandomBytes(16), x0 = RandomBytes(16);
        const Bytes msg = RandomBytes(16 * blocks);
        Bytes counter = RandomBytes(12);
        for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFA}) counter.push_back(b);
        // The key where the product's objects may put it: 16 bytes past a
        // 32-byte boundary.
        alignas(32) unsigned char storage[sizeof(cryptolib::GhashClmulKey) + 16];
        auto& ghashKey = *new (storage + 16) cryptolib::GhashClmulKey;
        cryptolib::GhashClmulInit(ghashKey, h.data());

        Bytes out(msg.size()), x = x0;
        ASSERT_NO_FATAL_FAILURE(FusedPass(true, key, counter, ghashKey, x, msg.data(), out.data(), blocks, form.width));
        Bytes counterBlocks;
        for (uint32_t i = 0; i < blocks; ++i) {
          const uint32_t c = 0xFFFFFFFAu + i;
          counterBlocks.insert(counterBlocks.end(), counter.begin(), counter.begin() + 12);
          for (int k = 3; k >= 0; --k) counterBlocks.push_back(static_cast<uint8_t>(c >> (8 * k)));
        }
        Bytes expected = Openssl(keyName + "-ECB", key, {}, counterBlocks, true);
        ASSERT_EQ(expected.size(), msg.size());
        for (size_t i = 0; i < msg.size(); ++i) expected[i] ^= msg[i];
        EXPECT_EQ(ToHex(out), ToHex(expected));
        Bytes separate = x0;
        cryptolib::GhashClmulBlocks(separate.data(), ghashKey, out.data(), blocks);
        EXPECT_EQ(ToHex(x), ToHex(separate));

        Bytes back = out, y = x0;
        ASSERT_NO_FATAL_FAILURE(
            FusedPass(false, key, counter, ghashKey, y, back.data(), back.data(), blocks, form.width));
        EXPECT_EQ(ToHex(back), ToHex(msg));
        EXPECT_EQ(ToHex(y), ToHex(separate));
      }
    }
  }
}

// OpenSSL opens what we seal with a changed byte anywhere only when nothing
// changed: a flipped ciphertext, tag or additional-data byte is -15 here too.
TEST(Gcm, AnyChangedByteFailsTheTag) {
  const Bytes key = RandomBytes(16), iv = RandomBytes(12), aad = RandomBytes(20), msg = RandomBytes(37);
  const uint32_t code = Code(kCipher, kGcm, 4);
  const Bytes sealed = AeadRun(code, key, iv, aad, msg, true, kGcmAad).out;
  ASSERT_EQ(sealed.size(), 37u + 16u);
  for (size_t i = 0; i < sealed.size(); i += 5) {
    Bytes forged = sealed;
    forged[i] ^= 0x01;
    const auto opened = AeadRun(code, key, iv, aad, forged, false, kGcmAad, 0, 0, 16);
    EXPECT_EQ(opened.status, -15) << i;
    EXPECT_TRUE(opened.out.empty()) << i;
  }
  Bytes otherAad = aad;
  otherAad[19] ^= 0x80;
  EXPECT_EQ(AeadRun(code, key, iv, otherAad, sealed, false, kGcmAad, 0, 0, 16).status, -15);
}

// In place, the output after a tag failure is zeroed; with the right tag the
// buffer holds the plaintext.
TEST(Gcm, InPlaceDecryptionAndWipedOutputOnFailure) {
  const Bytes key = RandomBytes(32), iv = RandomBytes(12), msg = RandomBytes(40);
  const uint32_t code = Code(kCipher, kGcm, 6);
  const Bytes sealed = AeadRun(code, key, iv, {}, msg, true, kGcmAad).out;
  for (bool forge : {false, true}) {
    auto c = New(code);
    ASSERT_EQ(c->SetKey(key.data(), 256, 0), 0);
    ASSERT_EQ(c->SetIV(iv.data(), 12), 0);
    Bytes buf = sealed;
    if (forge) buf.back() ^= 1;
    uint32_t written = 99;
    const int32_t status = c->Final(buf.data(), &written, buf.data(), static_cast<uint32_t>(buf.size()), 8, 0);
    if (forge) {
      EXPECT_EQ(status, -15);
      EXPECT_EQ(written, 0u);
      EXPECT_EQ(ToHex(Bytes(buf.begin(), buf.begin() + 40)), ToHex(Bytes(40, 0)));
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(written, 40u);
      EXPECT_EQ(ToHex(Bytes(buf.begin(), buf.begin() + 40)), ToHex(msg));
    }
  }
}

// GMAC in the MAC category: Final with no data gives the tag of the
// additional data alone (OpenSSL's GCM with an empty message); decrypting,
// Final with the tag alone checks it.
TEST(Gcm, MacCategoryGivesGmac) {
  const Bytes key = RandomBytes(16), iv = RandomBytes(12), aad = RandomBytes(33);
  Bytes expected;
  ASSERT_TRUE(OpensslAead("AES-128-GCM", key, iv, aad, {}, 16, true, expected));
  const uint32_t code = Code(kMac, kGcm, 4);
  const auto tag = AeadRun(code, key, iv, aad, {}, true, kGcmAad);
  ASSERT_EQ(tag.status, 0);
  EXPECT_EQ(ToHex(tag.out), ToHex(expected));
  EXPECT_EQ(AeadRun(code, key, iv, aad, expected, false, kGcmAad, 0, 0, 16).status, 0);
  expected[3] ^= 4;
  EXPECT_EQ(AeadRun(code, key, iv, aad, expected, false, kGcmAad, 0, 0, 16).status, -15);
}

// lastBits 3: only the three leading bits of the last byte are written and
// authenticated, and the decryptor accepts the result.
TEST(Gcm, LastBitsAreMaskedAndAuthenticated) {
  const Bytes key = RandomBytes(16), iv = RandomBytes(12);
  Bytes msg = RandomBytes(21);
  msg.back() = 0xFF;
  auto enc = New(Code(kCipher, kGcm, 4));
  ASSERT_EQ(enc->SetKey(key.data(), 128, 1), 0);
  ASSERT_EQ(enc->SetIV(iv.data(), 12), 0);
  Bytes sealed(21 + 16);
  uint32_t written = 0;
  ASSERT_EQ(enc->Final(sealed.data(), &written, msg.data(), 21, 3, 0), 0);
  ASSERT_EQ(written, 37u);
  EXPECT_EQ(sealed[20] & 0x1F, 0);

  auto dec = New(Code(kCipher, kGcm, 4));
  ASSERT_EQ(dec->SetKey(key.data(), 128, 0), 0);
  ASSERT_EQ(dec->SetIV(iv.data(), 12), 0);
  Bytes opened(21);
  ASSERT_EQ(dec->Final(opened.data(), &written, sealed.data(), 37, 3, 0), 0);
  EXPECT_EQ(written, 21u);
  EXPECT_EQ(opened[20], 0xE0);
  EXPECT_EQ(ToHex(Bytes(opened.begin(), opened.end() - 1)), ToHex(Bytes(msg.begin(), msg.end() - 1)));
}

// The additional data stays set: a second message under a fresh IV
// authenticates it again, as OpenSSL does when given it again.
TEST(Gcm, AdditionalDataServesEveryMessage) {
  const Bytes key = RandomBytes(16), aad = RandomBytes(7);
  auto c = New(Code(kCipher, kGcm, 4));
  ASSERT_EQ(c->SetParam(kGcmAad, aad.data(), 7, 0), 0);
  ASSERT_EQ(c->SetKey(key.data(), 128, 1), 0);
  for (int message = 0; message < 2; ++message) {
    const Bytes iv = RandomBytes(12), msg = RandomBytes(30);
    ASSERT_EQ(c->SetIV(iv.data(), 12), 0);
    Bytes out(46);
    uint32_t written = 0;
    ASSERT_EQ(c->Final(out.data(), &written, msg.data(), 30, 8, 0), 0);
    Bytes expected;
    ASSERT_TRUE(OpensslAead("AES-128-GCM", key, iv, aad, msg, 16, true, expected));
    EXPECT_EQ(ToHex(out), ToHex(expected)) << message;
  }
}

}  // namespace
