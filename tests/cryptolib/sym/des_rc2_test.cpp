// DES, two- and three-key triple DES and RC2 in every mode against OpenSSL
// (legacy provider), the RFC 2268 examples, and the DES weak-key table.
#include <gtest/gtest.h>

#include <openssl/des.h>

#include "cryptolib/sym/des/des_core.h"
#include "sym_test_util.h"
#include "tests/support/oracle.h"

namespace {

using namespace symtest;
// Runs the cipher objects through Crypt or New with a code packed here from a mode (1 ECB, 2 OFB,
// 3 CFB, 4 CBC, 5 CTR) and a cipher number (1 DES, 2 triple DES, 14 RC2), and compares the output
// with OpenSSL, with fixed answers or with a second run that must agree. The key schedule and the
// weak-key lookup are called directly, without an object, and are also checked against each other.
// Tests that compute answers with OpenSSL first declare that they need its legacy provider; the
// others run without it.
constexpr uint32_t DesCode(uint32_t mode, uint32_t cipher) { return cryptolib::symcode::Make(1, mode, cipher); }

// One cipher number can stand on several rows: 2 covers both DES-EDE and DES-EDE3, so the key
// length alone selects two or three keys, and 14 is tried with 5, 16 and 128 key bytes.
struct Family {
  uint32_t cipher;
  std::string opensslPrefix;  // "DES", "DES-EDE", "DES-EDE3", "RC2"
  uint32_t keyBytes;
};

// OpenSSL has no CTR for these ciphers: build the keystream from ECB of the
// counter blocks (the whole 8-byte block counts, big-endian).
Bytes CtrThroughEcb(const std::string& ecbName, const Bytes& key, const Bytes& iv, const Bytes& data) {
  Bytes counters;
  uint64_t counter = 0;
  for (uint8_t b : iv) counter = (counter << 8) | b;
  // Rounds up to whole blocks: 29 bytes need (29 + 7) / 8 = 4 counters, and the 32 keystream bytes
  // are then cut back to 29. The unsigned 64-bit counter wraps to 0 by itself.
  for (size_t i = 0; i < (data.size() + 7) / 8; ++i, ++counter)
    for (int k = 7; k >= 0; --k) counters.push_back(static_cast<uint8_t>(counter >> (8 * k)));
  Bytes out = Openssl(ecbName, key, {}, counters, true);
  out.resize(data.size());
  for (size_t i = 0; i < data.size(); ++i) out[i] ^= data[i];
  return out;
}

TEST(DesFamilies, AllModesMatchOpenssl) {
  VY_NEED_ORACLE(vytest::Oracle::kLegacyProvider);
  const Family families[] = {{1, "DES", 8}, {2, "DES-EDE", 16}, {2, "DES-EDE3", 24},
                             {14, "RC2", 5}, {14, "RC2", 16}, {14, "RC2", 128}};
  // Indexed by mode number. Slot 0 is unused, and slot 5 stays empty because the expected CTR
  // output comes from CtrThroughEcb.
  const char* suffix[6] = {"", "-ECB", "-OFB", "-CFB", "-CBC", ""};
  const Bytes iv = Hex("f1f2f3f4f5f6f7f8");
  for (const auto& f : families) {
    const Bytes key = Pattern(f.keyBytes, static_cast<uint8_t>(f.keyBytes));
    // Stops early if OpenSSL gives nothing for this cipher and key length. Without this,
    // CtrThroughEcb would resize an empty result to zeros and return the plaintext as the expected
    // output, with a length that passes the size check below.
    ASSERT_FALSE(Openssl(f.opensslPrefix + "-ECB", key, {}, Bytes(8), true).empty()) << f.opensslPrefix;
    for (uint32_t mode = 1; mode <= 5; ++mode) {
      const bool stream = mode == 2 || mode == 3 || mode == 5;
      for (size_t length : {size_t(8), size_t(64), size_t(29)}) {
        // ECB and CBC take whole blocks only, so the 29-byte message is left to OFB, CFB and CTR.
        if (!stream && length % 8 != 0) continue;
        const Bytes data = Pattern(length, static_cast<uint8_t>(mode + length));
        const Bytes ivUsed = mode == 1 ? Bytes{} : iv;
        const std::string name = f.opensslPrefix + suffix[mode];
        const Bytes expected = mode == 5 ? CtrThroughEcb(f.opensslPrefix + "-ECB", key, iv, data)
                                         : Openssl(name, key, ivUsed, data, true);
        ASSERT_EQ(expected.size(), length) << name;
        for (bool inPlace : {false, true}) {
          EXPECT_EQ(ToHex(Crypt(DesCode(mode, f.cipher), key, ivUsed, data, true, inPlace)), ToHex(expected))
              << name << " mode " << mode << " length " << length << " key " << f.keyBytes;
          EXPECT_EQ(ToHex(Crypt(DesCode(mode, f.cipher), key, ivUsed, expected, false, inPlace)), ToHex(data))
              << name << " mode " << mode << " length " << length << " key " << f.keyBytes;
        }
      }
    }
  }
}

TEST(DesFamilies, CounterWrapsToZero) {
  VY_NEED_ORACLE(vytest::Oracle::kLegacyProvider);
  // With zero data the CTR output is the bare keystream, which can be compared directly with ECB
  // of the counter blocks.
  const Bytes key = Pattern(8, 1), iv(8, 0xFF), data(16, 0);
  const Bytes ours = Crypt(DesCode(5, 1), key, iv, data, true);
  Bytes counters(iv);
  // Eight FF bytes, then eight zero bytes: the counter 2^64 - 1 followed by its wrapped successor
  // 0.
  counters.resize(16, 0);
  EXPECT_EQ(ToHex(ours), ToHex(Openssl("DES-ECB", key, {}, counters, true)));
}

TEST(TripleDes, KeyingOptionsReduceAsExpected) {
  const Bytes half = Hex("0123456789abcdef");
  const Bytes data = Pattern(24, 2);
  // In encrypt-decrypt-encrypt with K1 = K2 the first two stages cancel, leaving one encryption.
  Bytes twoEqual = half;
  twoEqual.insert(twoEqual.end(), half.begin(), half.end());
  // Equal halves: single DES.
  EXPECT_EQ(Crypt(DesCode(1, 2), twoEqual, {}, data, true), Crypt(DesCode(1, 1), half, {}, data, true));
  // K3 = K1 in a 192-bit key: the 128-bit key of its first two parts.
  const Bytes twoKey = Pattern(16, 3);
  Bytes threeKey = twoKey;
  threeKey.insert(threeKey.end(), twoKey.begin(), twoKey.begin() + 8);
  EXPECT_EQ(Crypt(DesCode(4, 2), threeKey, Bytes(8, 1), data, true), Crypt(DesCode(4, 2), twoKey, Bytes(8, 1), data, true));
  // The size is 24 before a key is set and follows the key to 16 afterwards. A refused 64-bit key
  // must leave that 16 as it was.
  auto c = New(DesCode(1, 2));
  EXPECT_EQ(c->GetKeySize(), 24u);
  ASSERT_EQ(c->SetKey(twoKey.data(), 128, 1), 0);
  EXPECT_EQ(c->GetKeySize(), 16u);
  EXPECT_EQ(c->SetKey(twoKey.data(), 64, 1), -9);
  EXPECT_EQ(c->GetKeySize(), 16u);
}

TEST(Des, ParityBitsAreIgnored) {
  const Bytes key = Hex("133457799bbcdff1");
  Bytes flipped = key;
  // Bit 0 of each key byte is the parity bit, so this changes all eight parity bits and none of
  // the 56 that DES uses.
  for (auto& b : flipped) b ^= 1;
  const Bytes data = Pattern(16, 4);
  EXPECT_EQ(Crypt(DesCode(1, 1), key, {}, data, true), Crypt(DesCode(1, 1), flipped, {}, data, true));
  // FIPS 46-3 worked example.
  EXPECT_EQ(ToHex(Crypt(DesCode(1, 1), key, {}, Hex("0123456789abcdef"), true)), "85E813540F0AB405");
}

TEST(Des, DecryptionScheduleIsReversedEncryptionSchedule) {
  uint32_t enc[32], dec[32];
  const Bytes key = Pattern(8, 7);
  cryptolib::ExpandDesKey(enc, key.data(), 1);
  cryptolib::ExpandDesKey(dec, key.data(), 0x100);  // only the low byte counts
  // Each round has two words. The pairs run backwards but the words inside a pair keep their
  // order: enc[0] and enc[1] must equal dec[30] and dec[31].
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(enc[2 * i], dec[2 * (15 - i)]);
    EXPECT_EQ(enc[2 * i + 1], dec[2 * (15 - i) + 1]);
  }
}

// The 4 weak and 12 semi-weak keys that OpenSSL also lists, with and without
// parity; each weak key makes DES an involution, each semi-weak pair undoes
// the other (checked with OpenSSL's DES).
TEST(DesWeakKeys, PublishedKeysWithAndWithoutParity) {
  VY_NEED_ORACLE(vytest::Oracle::kLegacyProvider);
  const char* weak[] = {"0101010101010101", "fefefefefefefefe", "e0e0e0e0f1f1f1f1", "1f1f1f1f0e0e0e0e"};
  const char* semiPairs[][2] = {{"011f011f010e010e", "1f011f010e010e01"}, {"01e001e001f101f1", "e001e001f101f101"},
                                {"01fe01fe01fe01fe", "fe01fe01fe01fe01"}, {"1fe01fe00ef10ef1", "e01fe01ff10ef10e"},
                                {"1ffe1ffe0efe0efe", "fe1ffe1ffe0efe0e"}, {"e0fee0fef1fef1fe", "fee0fee0fef1fef1"}};
  const Bytes x = Pattern(8, 11);
  std::vector<Bytes> all;
  for (const char* k : weak) {
    const Bytes key = Hex(k);
    all.push_back(key);
    // Encrypting twice under a weak key must give back x.
    EXPECT_EQ(Openssl("DES-ECB", key, {}, Openssl("DES-ECB", key, {}, x, true), true), x) << k;
  }
  for (const auto& pair : semiPairs) {
    const Bytes a = Hex(pair[0]), b = Hex(pair[1]);
    all.push_back(a);
    all.push_back(b);
    // Encrypting under b and then under a must give back x, so each acts as the other's
    // decryption.
    EXPECT_EQ(Openssl("DES-ECB", a, {}, Openssl("DES-ECB", b, {}, x, true), true), x) << pair[0];
  }
  for (const Bytes& key : all) {
    DES_cblock block;
    std::memcpy(block, key.data(), 8);
    // OpenSSL is asked only about the keys as listed; the two parity variants below go to our
    // lookup alone.
    EXPECT_EQ(DES_is_weak_key(&block), 1);
    EXPECT_TRUE(cryptolib::IsDesWeakKey(key.data())) << ToHex(key);
    Bytes noParity = key;
    // Clears every parity bit: 01 becomes 00, while FE stays FE.
    for (auto& v : noParity) v &= 0xFE;
    EXPECT_TRUE(cryptolib::IsDesWeakKey(noParity.data())) << ToHex(noParity);
    Bytes flipped = key;
    // Changes the parity of a single byte, so a lookup that knew only the listed form and the form
    // with all parity cleared would miss this key.
    flipped[3] ^= 0x01;
    EXPECT_TRUE(cryptolib::IsDesWeakKey(flipped.data()));
  }
}

// A key is in the table exactly when its schedule has at most four distinct
// subkeys (one for weak, two for semi-weak, four for possibly weak keys).
int DistinctSubkeys(const uint8_t* key) {
  uint32_t s[32];
  cryptolib::ExpandDesKey(s, key, 1);
  int distinct = 0;
  for (int i = 0; i < 16; ++i) {
    bool seen = false;
    // A subkey counts as seen only if both of its words match the same earlier round. Sixteen
    // equal rounds therefore give 1, from round 0.
    for (int j = 0; j < i; ++j) seen = seen || (s[2 * i] == s[2 * j] && s[2 * i + 1] == s[2 * j + 1]);
    distinct += seen ? 0 : 1;
  }
  return distinct;
}

TEST(DesWeakKeys, PossiblyWeakKeysAndOrdinaryKeys) {
  for (const char* k : {"01011f1f01010e0e", "1f1f01010e0e0101", "e0e01f1ff1f10e0e", "0101e0e00101f1f1",
                        "1f1fe0e00e0ef1f1", "e0e0fefef1f1fefe", "0101fefe0101fefe", "1f1ffefe0e0efefe"}) {
    EXPECT_TRUE(cryptolib::IsDesWeakKey(Hex(k).data())) << k;
    EXPECT_EQ(DistinctSubkeys(Hex(k).data()), 4) << k;
  }
  // The last byte differs from a weak key in bit 1, which is a key bit and not parity, so the
  // lookup must not ignore it.
  EXPECT_FALSE(cryptolib::IsDesWeakKey(Hex("0101010101010103").data()));
  EXPECT_FALSE(cryptolib::IsDesWeakKey(Hex("133457799bbcdff1").data()));
  for (int i = 0; i < 2000; ++i) {
    const Bytes key = Pattern(8, static_cast<uint8_t>(i)) ;
    Bytes mixed = key;
    // The pattern seed repeats after 256 rounds, but the change does not: i = 9 and i = 265 both
    // alter byte 1, by 1 and by 33. The comparison below catches missed keys as well as keys
    // wrongly reported.
    mixed[i % 8] ^= static_cast<uint8_t>(i >> 3);
    EXPECT_EQ(cryptolib::IsDesWeakKey(mixed.data()), DistinctSubkeys(mixed.data()) <= 4) << ToHex(mixed);
  }
}

// The length is kept in bits because RC2 accepts lengths that are not whole bytes, such as 63 bits
// held in 8 bytes.
struct Rc2Case {
  const char* key;
  uint32_t bits;
  const char* plaintext;
  const char* ciphertext;
};

TEST(Rc2, Rfc2268Examples) {
  const Rc2Case cases[] = {
      {"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
      {"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
      {"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
      {"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
  };
  for (const auto& c : cases) {
    const Bytes key = Hex(c.key);
    const Bytes enc = Crypt(DesCode(1, 14), key, {}, Hex(c.plaintext), true, false, c.bits);
    // Passing the expected text through Hex and ToHex brings its lower-case digits to the upper
    // case that ToHex writes.
    EXPECT_EQ(ToHex(enc), ToHex(Hex(c.ciphertext))) << c.key;
    EXPECT_EQ(ToHex(Crypt(DesCode(1, 14), key, {}, enc, false, false, c.bits)), ToHex(Hex(c.plaintext)));
  }
}

TEST(Rc2, KeyLengthLimitsAndKeyCopy) {
  auto c = New(DesCode(4, 14));
  const Bytes key = Pattern(128, 1);
  // 39 and 1025 bits fall just outside the accepted lengths, and a refused key must not switch the
  // object to encrypting.
  EXPECT_EQ(c->SetKey(key.data(), 39, 1), -9);
  EXPECT_EQ(c->SetKey(key.data(), 1025, 1), -9);
  EXPECT_EQ(c->IsEncrypting(), 0u);
  EXPECT_EQ(c->SetKey(key.data(), 1024, 1), 0);
  // Replaces the 1024-bit encryption key with a shorter one for decryption, so GetKey must report
  // the new length and not the old.
  EXPECT_EQ(c->SetKey(key.data(), 41, 0), 0);
  uint8_t copy[128] = {};
  uint32_t bits = 0;
  ASSERT_EQ(c->GetKey(copy, &bits), 0);
  EXPECT_EQ(bits, 41u);
  // 41 bits are five whole bytes and one bit more. The five must come back unchanged, and the
  // sixth is expected to be 00, the value copy starts with.
  EXPECT_EQ(ToHex(copy, 6), ToHex(key.data(), 5) + "00");
  // The null IV leaves the key in force.
  EXPECT_EQ(c->SetIV(nullptr, 0), 0);
  EXPECT_EQ(c->IsEncrypting(), 0u);
}

}  // namespace
