// GOST 28147 ECB wrappers and the digest wrapper over the engine's ciphers and
// digests, checked against the published GOST R 34.11-94 cipher steps, the
// DKE No. 1 vectors (Bouncy Castle and PyGOST) and Debian's GOST engine under
// the same S-box.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/common/core_settings.h"
#include "core/common/result_codes.h"
#include "core/oid/national_objects.h"
#include "tests/support/vector_file.h"
#include "core/velmar_engine/digest.h"
#include "core/velmar_engine/gost_cipher.h"
#include "core/velmar_engine/sbox_forms.h"
#include "tests/support/gost_engine.h"
#include "tests/support/oracle.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The file is read once, on first use. The blocks are copied out, so the returned reference does
// not depend on the temporary reader.
const auto& sboxes() {
  static const auto blocks = vytest::VectorFile("gost28147-sboxes.txt").Blocks();
  return blocks;
}

// The reader itself is kept, not just its blocks, because the digest test also needs its Texts().
const vytest::VectorFile& vectors() {
  static const vytest::VectorFile file("gost28147-gost34311-vectors.txt");
  return file;
}

// One block through the GOST engine's CBC mode with a zero IV: plain ECB.
Bytes engineEcbBlock(const char* paramOid, const Bytes& key, const Bytes& in, int encrypt) {
  // A missing cipher or a failing step gives an empty result, which cannot equal an eight-byte
  // block, so the comparison in the test fails and nothing passes unnoticed.
  const EVP_CIPHER* cbc = EVP_get_cipherbyname("gost89-cbc");
  if (cbc == nullptr) return {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const unsigned char iv[8] = {};
  Bytes out(16);
  int n = 0;
  // The order counts: the cipher must be selected before its S-box can be set, and the key follows
  // once the S-box is in place. Padding is switched off so that the one block comes out at once,
  // in decryption too.
  const bool ok = EVP_CipherInit_ex(ctx, cbc, vytest::GostEngine(), nullptr, nullptr, encrypt) == 1 &&
                  EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_SET_SBOX, 0, const_cast<char*>(paramOid)) > 0 &&
                  EVP_CipherInit_ex(ctx, nullptr, nullptr, key.data(), iv, encrypt) == 1 &&
                  EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 && EVP_CipherUpdate(ctx, out.data(), &n, in.data(), 8) == 1;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok || n != 8) return {};
  out.resize(8);
  return out;
}

// Repeatable bytes: the step of 29 is odd, so no value repeats within 256 bytes. sample(8, 0)
// starts with 0, 29, 58.
Bytes sample(size_t n, int seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 29);
  return b;
}

class GostEcb : public testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test of this fixture. A missing cipher stops the test here, instead of as a
    // series of wrong results.
    ASSERT_NE(gost28147EcbCipher(), nullptr);
  }
};

}  // namespace

TEST_F(GostEcb, PublishedCipherStepsWithInstalledSbox) {
  const Bytes sbox = vytest::Hex(sboxes().at("GOSTR3411_94_TEST_PARAMSET").at("packed"));
  for (const char* name : {"RFC5831_STEP_K1", "RFC5831_STEP_K2", "RFC5831_STEP_K3", "RFC5831_STEP_K4"}) {
    const auto& v = vectors()[name];
    // The calls work in place: data becomes the ciphertext and is then decrypted back, so each
    // step is checked in both directions.
    Bytes data = vytest::Hex(v.at("plaintext"));
    ASSERT_EQ(Gost28147ecb(1, data.data(), 8, vytest::Hex(v.at("key")).data(), sbox.data()), 0u) << name;
    EXPECT_EQ(data, vytest::Hex(v.at("ciphertext"))) << name;
    ASSERT_EQ(Gost28147ecb(0, data.data(), 8, vytest::Hex(v.at("key")).data(), sbox.data()), 0u);
    EXPECT_EQ(data, vytest::Hex(v.at("plaintext"))) << name;
  }
}

TEST_F(GostEcb, DefaultSboxIsDke1) {
  const auto& v = vectors()["GOST28147_DKE1_ECB"];
  Bytes data = vytest::Hex(v.at("plaintext"));
  // The null S-box argument selects the default, and the key is passed explicitly so that only the
  // S-box is in question.
  ASSERT_EQ(Gost28147ecb(1, data.data(), static_cast<int>(data.size()), vytest::Hex(v.at("key")).data(), nullptr), 0u);
  EXPECT_EQ(data, vytest::Hex(v.at("ciphertext")));
}

TEST_F(GostEcb, MatchesGostEngineUnderTheSameSbox) {
  VY_NEED_ORACLE(vytest::Oracle::kGostEngine);
  const Bytes key = sample(32, 3);
  for (const char* set : {"GOST28147_89_TEST_PARAMSET", "GOST28147_89_CRYPTOPRO_A_PARAMSET"}) {
    const auto& s = sboxes().at(set);
    const Bytes packed = vytest::Hex(s.at("packed"));
    for (int seed : {0, 77, 200}) {
      const Bytes block = sample(8, seed);
      Bytes ours = block;
      ASSERT_EQ(Gost28147ecb(1, ours.data(), 8, key.data(), packed.data()), 0u);
      EXPECT_EQ(ours, engineEcbBlock(s.at("oid").c_str(), key, block, 1)) << set;
      // Decryption starts from the raw block and not from the ciphertext just made, so it is
      // compared with the engine in its own right and not merely as the inverse of our encryption.
      Bytes back = block;
      ASSERT_EQ(Gost28147ecb(0, back.data(), 8, key.data(), packed.data()), 0u);
      EXPECT_EQ(back, engineEcbBlock(s.at("oid").c_str(), key, block, 0)) << set;
    }
  }
}

TEST_F(GostEcb, NullKeyIsTheDefaultKeySetting) {
  const Bytes plain = sample(24, 9);
  // Three blocks are encrypted twice, once with a null key and once with the key read from the
  // settings. Equal results show that null means that setting.
  Bytes implicit = plain, explicitKey = plain;
  ASSERT_EQ(Gost28147ecb(1, implicit.data(), 24, nullptr, nullptr), 0u);
  ASSERT_EQ(Gost28147ecb(1, explicitKey.data(), 24, VyX_DefGostKey().bytes(), nullptr), 0u);
  EXPECT_EQ(implicit, explicitKey);
  EXPECT_NE(implicit, plain);

  const TCSecret savedKey = VyX_DefGostKey();
  // The default key is a process-wide setting, so its 32 bytes are copied before the change and
  // written back at the end. Without that, later tests would run under the other key.
  const Bytes saved(savedKey.bytes(), savedKey.bytes() + 32);
  const Bytes other = sample(32, 100);
  VyX_SetDefGostKey(other.data());
  Bytes changed = plain;
  ASSERT_EQ(Gost28147ecb(1, changed.data(), 24, nullptr, nullptr), 0u);
  EXPECT_NE(changed, implicit);
  VyX_SetDefGostKey(saved.data());
}

TEST_F(GostEcb, LegacySboxHelperCoversWholeBlocks) {
  const Bytes key = sample(32, 1);
  Bytes viaHelper = sample(40, 5), direct = viaHelper;
  // The helper counts in blocks and the direct call in bytes: 4 blocks are 32 bytes. The last 8 of
  // the 40 bytes lie outside both calls and must stay untouched.
  ASSERT_EQ(Gost28147ecb_oldPDS(1, viaHelper.data(), 4, key.data()), 0u);
  ASSERT_EQ(Gost28147ecb(1, direct.data(), 32, key.data(), VyX_GetOldPDS(true)), 0u);
  EXPECT_EQ(viaHelper, direct);
  const Bytes original = sample(40, 5);
  EXPECT_EQ(Bytes(viaHelper.begin() + 32, viaHelper.end()), Bytes(original.begin() + 32, original.end()));
}

TEST_F(GostEcb, CipherObjectsRoundTripAndTakeTheDefaultKey) {
  const unsigned ecb = static_cast<unsigned>(vyNid(VyObj::Gost28147Ecb));
  TVyXG28147Cipher enc(ecb);
  // Only the direction is set, no key. The first call of cipher takes the default key, which
  // getKey then shows.
  enc.setMode(1);
  const Bytes plain = sample(16, 42);
  Bytes data = plain;
  ASSERT_EQ(enc.cipher(data.data(), 16), 0u);
  ASSERT_NE(enc.getKey(), nullptr);
  EXPECT_EQ(0, std::memcmp(enc.getKey(), VyX_DefGostKey().bytes(), 32));
  Bytes expected = plain;
  Gost28147ecb(1, expected.data(), 16, nullptr, nullptr);
  EXPECT_EQ(data, expected);

  const Bytes sbox = vytest::Hex(sboxes().at("GOST28147_89_CRYPTOPRO_A_PARAMSET").at("packed"));
  const Bytes key = sample(32, 8);
  // One initialize call serves both directions: encode is compared with the plain function under
  // the same key and S-box, and decode must bring the input back.
  TCGost28147ECBCipher pair;
  ASSERT_EQ(pair.initialize(key.data(), sbox.data()), 0u);
  EXPECT_TRUE(pair.initialized());
  Bytes buf = plain;
  ASSERT_EQ(pair.encode(buf.data(), 16), 0u);
  Bytes withS = plain;
  Gost28147ecb(1, withS.data(), 16, key.data(), sbox.data());
  EXPECT_EQ(buf, withS);
  ASSERT_EQ(pair.decode(buf.data(), 16), 0u);
  EXPECT_EQ(buf, plain);
  TCGost28147ECBCipher none;
  // Without initialize there is no fallback to the default key; the call returns an error code
  // instead.
  EXPECT_EQ(none.encode(buf.data(), 8), vyrc::kNotInitialised);
}

TEST(GostCipherWithoutEngine, UnknownCipherAndMissingObject) {
  // Identifier 0 names no cipher here, unlike in the digest class, where it selects GOST 34.311.
  // Using the object and initialising it fail with different codes.
  TVyXCipher unknown(0);
  unsigned char data[8] = {};
  EXPECT_EQ(unknown.cipher(data, 8), vyrc::kNotInitialised);
  EXPECT_EQ(unknown.init(0, nullptr, 1, nullptr), vyrc::kUnsupportedAlgorithm);
  TVyXCipher aes(NID_aes_128_cbc);
  const Bytes key = sample(16, 1), iv = sample(16, 2);
  ASSERT_EQ(aes.init(NID_aes_128_cbc, key.data(), 1, iv.data()), 0u);
  Bytes block = sample(32, 3);
  // A padded cipher adds a block: the in-place form refuses to write past the buffer.
  EXPECT_EQ(aes.cipher(block.data(), 32), vyrc::kBufferTooSmall);
}

TEST(GostDigest, DigestByNidAndBufferSizes) {
  TVyXDigest sha(NID_sha256);
  ASSERT_FALSE(sha.isEmpty());
  ASSERT_EQ(sha.begin(), 0u);
  ASSERT_EQ(sha.update("abc", 3), 0u);
  ASSERT_EQ(sha.end(), 0u);
  unsigned char expected[32];
  unsigned n = 0;
  EVP_Digest("abc", 3, expected, &n, EVP_sha256(), nullptr);
  unsigned char out[64];
  // One byte less than SHA-256 needs. The failing call writes the required 32 into len, so the
  // second call succeeds with the same variable and the finished digest is still there to fetch.
  unsigned len = 31;
  EXPECT_EQ(sha.getHash(out, &len), vyrc::kBufferTooSmall);
  EXPECT_EQ(len, 32u);
  ASSERT_EQ(sha.getHash(out, &len), 0u);
  EXPECT_EQ(0, std::memcmp(out, expected, 32));
  // This is -1. The value 0 would not do as an unknown identifier, because it stands for the GOST
  // digest.
  TVyXDigest unknown(NID_undef - 1);
  EXPECT_TRUE(unknown.isEmpty());
  EXPECT_EQ(unknown.begin(), vyrc::kNotInitialised);
}

// NID 0 is GOST 34.311 under the default S-box: every DKE No. 1 vector.
TEST(GostDigest, ZeroMeansGost34311) {
  int checked = 0;
  for (const auto& [name, v] : vectors().Blocks()) {
    // rfind with position 0 tests for the prefix only, without searching the rest of the name.
    if (name.rfind("GOST34311_DKE1_", 0) != 0) continue;
    // A vector gives its message either as hex under "message" or as text among Texts(). An empty
    // unit therefore means that the hex form is read, which may itself be an empty message.
    const std::string unit = v.count("message") != 0 ? std::string() : vectors().Texts().at(name).at("message_ascii");
    const Bytes once = unit.empty() ? vytest::Hex(v.at("message")) : Bytes(unit.begin(), unit.end());
    Bytes message;
    // Long messages are stored as a unit and a count: "repeat" copies are joined before hashing.
    for (long i = std::stol(v.at("repeat")); i > 0; --i) message.insert(message.end(), once.begin(), once.end());
    TVyXDigest gost(0);
    ASSERT_FALSE(gost.isEmpty());
    ASSERT_EQ(gost.begin(), 0u);
    ASSERT_EQ(gost.update(message.data(), static_cast<unsigned>(message.size())), 0u);
    ASSERT_EQ(gost.end(), 0u);
    unsigned char out[32];
    unsigned len = 32;
    ASSERT_EQ(gost.getHash(out, &len), 0u);
    EXPECT_EQ(Bytes(out, out + 32), vytest::Hex(v.at("digest"))) << name;
    ++checked;
  }
  // Guards the name filter: if no names matched, the loop would otherwise pass without checking
  // anything.
  EXPECT_EQ(checked, 10);
  TCG3411Hash again;
  EXPECT_EQ(again.size(), 32);
}
