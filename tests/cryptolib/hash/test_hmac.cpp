/*
 * Checks the HMAC template over the hash cores against published examples, OpenSSL, fixed values
 * from Bouncy Castle and the GOST engine. A MAC takes SetKey, Init, Update, Final and
 * ReadHashValue in that order; the key stays in the object, so a further message can start at
 * Init. For SHAKE and for a GOST start vector the expected value is put together from plain hashes
 * over the padded key. Key lengths cluster around the block size, because a key longer than one
 * block is hashed first while others are padded with zeros.
 */
#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <string>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/hash/gost34311.h"
#include "tests/support/gost_engine.h"
#include "tests/support/oracle.h"
#include "cryptolib/hash/hash_test_util.h"
#include "cryptolib/hash/hmac.h"
#include "cryptolib/hash/sha1.h"
#include "cryptolib/hash/sha2.h"
#include "cryptolib/hash/sha3.h"
#include "tests/support/vector_file.h"
#include "tests/support/test_rng.h"

using namespace cryptolib;
using vytest::Hex;
using vytest::RandomBytes;
using vytest::ToHex;

namespace {

// Computes one complete MAC. SetKey counts the key in bits, hence the factor 8, and replaces any
// earlier key, so callers can pass the same object again and again.
template <class Core>
std::vector<uint8_t> Mac(THMAC<Core>& mac, const std::vector<uint8_t>& key, const std::vector<uint8_t>& m) {
  EXPECT_EQ(mac.SetKey(key.data(), uint32_t(key.size() * 8)), kOk);
  EXPECT_EQ(mac.Init(), kOk);
  mac.Update(m.data(), uint32_t(m.size()));
  EXPECT_EQ(mac.Final(), kOk);
  std::vector<uint8_t> out(THMAC<Core>::kMacSize);
  mac.ReadHashValue(out.data(), uint32_t(out.size()));
  return out;
}

std::vector<uint8_t> OpenSslHmac(const char* digest, const std::vector<uint8_t>& key, const std::vector<uint8_t>& m) {
  EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
  // OpenSSL takes the digest by name through a parameter list. The constructor wants a non-const
  // pointer, hence the cast, and a size of 0 makes it measure the string itself.
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
                         OSSL_PARAM_construct_end()};
  EXPECT_EQ(EVP_MAC_init(ctx, key.data(), key.size(), params), 1) << digest;
  EXPECT_EQ(EVP_MAC_update(ctx, m.data(), m.size()), 1);
  // The output size depends on the digest, so it can be asked for only after the context has been
  // initialised with one.
  std::vector<uint8_t> out(EVP_MAC_CTX_get_mac_size(ctx));
  size_t length = 0;
  EXPECT_EQ(EVP_MAC_final(ctx, out.data(), &length, out.size()), 1);
  out.resize(length);
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(mac);
  return out;
}

template <class Core>
void CheckAgainstOpenSsl(const char* digest) {
  SCOPED_TRACE(digest);
  THMAC<Core> mac;
  const uint32_t b = THMAC<Core>::kPadSize;
  // For SHA-256, with a pad of 64 bytes, the key lengths are 1, 63, 64, 65 and 131. The first two
  // are padded, 64 fills the pad exactly, and the last two are hashed before use.
  for (size_t keyLength : {size_t(1), size_t(b - 1), size_t(b), size_t(b + 1), size_t(2 * b + 3)}) {
    const auto key = RandomBytes(keyLength);
    // The message grows with the key, from 10 bytes for a 1-byte key to 400 bytes for a 131-byte
    // one, so both short inputs and inputs of several blocks occur.
    const auto m = RandomBytes(keyLength * 3 + 7);
    EXPECT_EQ(ToHex(Mac(mac, key, m)), ToHex(OpenSslHmac(digest, key, m))) << keyLength;
  }
}

// HMAC over SHAKE, built from OpenSSL's SHAKE with the fixed output length.
std::vector<uint8_t> OpenSslShake(const char* name, const std::vector<uint8_t>& m, size_t length) {
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  std::vector<uint8_t> out(length);
  EXPECT_EQ(EVP_DigestInit_ex(ctx, md, nullptr), 1);
  EXPECT_EQ(EVP_DigestUpdate(ctx, m.data(), m.size()), 1);
  EXPECT_EQ(EVP_DigestFinalXOF(ctx, out.data(), length), 1);
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
  return out;
}

// Follows the HMAC definition with the rate as block size: hash(outer pad, hash(inner pad,
// message)). Each hash is cut to the same fixed length, including the one that shortens the key.
// The key is taken by value because it is changed on the way.
std::vector<uint8_t> ShakeHmac(const char* name, size_t rate, size_t length, std::vector<uint8_t> key,
                               const std::vector<uint8_t>& m) {
  // Only a key longer than the rate is hashed. With SHAKE128 a 168-byte key is used as it is,
  // while a 169-byte key shrinks to 16 bytes and then gets 152 zero bytes.
  if (key.size() > rate) key = OpenSslShake(name, key, length);
  key.resize(rate, 0);
  std::vector<uint8_t> inner, outer;
  for (uint8_t k : key) inner.push_back(k ^ 0x36), outer.push_back(k ^ 0x5C);
  inner.insert(inner.end(), m.begin(), m.end());
  const auto innerValue = OpenSslShake(name, inner, length);
  outer.insert(outer.end(), innerValue.begin(), innerValue.end());
  return OpenSslShake(name, outer, length);
}

}  // namespace

TEST(Hmac, Rfc2202AndRfc4231Examples) {
  THMAC<CSHA160> sha1;
  EXPECT_EQ(ToHex(Mac(sha1, std::vector<uint8_t>(20, 0x0B), vytest::Bytes("Hi There"))),
            "B617318655057264E28BC0B6FB378C8EF146BE00");
  // 80 bytes exceed the 64-byte block of SHA-1, so this example covers the hashed key, as the
  // 131-byte key does for SHA-256. The 20-byte keys cover padding.
  EXPECT_EQ(ToHex(Mac(sha1, std::vector<uint8_t>(80, 0xAA),
                      vytest::Bytes("Test Using Larger Than Block-Size Key - Hash Key First"))),
            "AA4AE5E15272D00E95705637CE8A3B55ED402112");
  THMAC<CSHA256> sha256;
  EXPECT_EQ(ToHex(Mac(sha256, std::vector<uint8_t>(20, 0x0B), vytest::Bytes("Hi There"))),
            "B0344C61D8DB38535CA8AFCEAF0BF12B881DC200C9833DA726E9376C2E32CFF7");
  EXPECT_EQ(ToHex(Mac(sha256, std::vector<uint8_t>(131, 0xAA),
                      vytest::Bytes("Test Using Larger Than Block-Size Key - Hash Key First"))),
            "60E431591EE0B67F0D8A26AACBF5B77F8E0BC6213728C5140546040F0EE37F54");
}

TEST(Hmac, MatchesOpenSslForShaFamilies) {
  // The key lengths tried follow the pad size of each core: 64 bytes up to SHA-256, 128 for the
  // larger SHA-2 variants, and the rate for SHA-3, such as 136 for SHA3-256.
  CheckAgainstOpenSsl<CSHA160>("SHA1");
  CheckAgainstOpenSsl<CSHA224>("SHA224");
  CheckAgainstOpenSsl<CSHA256>("SHA256");
  CheckAgainstOpenSsl<CSHA384>("SHA384");
  CheckAgainstOpenSsl<CSHA512>("SHA512");
  CheckAgainstOpenSsl<CSHA512_224>("SHA512-224");
  CheckAgainstOpenSsl<CSHA512_256>("SHA512-256");
  CheckAgainstOpenSsl<CSHA3_224>("SHA3-224");
  CheckAgainstOpenSsl<CSHA3_256>("SHA3-256");
  CheckAgainstOpenSsl<CSHA3_384>("SHA3-384");
  CheckAgainstOpenSsl<CSHA3_512>("SHA3-512");
}

TEST(Hmac, ShakeValuesHaveTheFixedLengths) {
  THMAC<CSHAKE_128> shake128;
  THMAC<CSHAKE_256> shake256;
  // 168 and 169 lie on either side of the limit for SHAKE128. For SHAKE256, with a rate of 136,
  // both are already too long and are hashed.
  for (size_t keyLength : {size_t(16), size_t(168), size_t(169)}) {
    const auto key = RandomBytes(keyLength), m = RandomBytes(50);
    EXPECT_EQ(ToHex(Mac(shake128, key, m)), ToHex(ShakeHmac("SHAKE128", 168, 16, key, m)));
    EXPECT_EQ(ToHex(Mac(shake256, key, m)), ToHex(ShakeHmac("SHAKE256", 136, 32, key, m)));
  }
}

// Bouncy Castle 1.72 HMac over DSTU7564Digest; key byte i = 3i + 1, message
// byte i = 7i + 5 (100 bytes).
TEST(Hmac, Dstu7564MatchesBouncyCastle) {
  // bits is the digest size and selects the MAC object, while keyLength counts bytes. The lengths
  // surround both Kupyna block sizes: a 65-byte key is hashed for the 256-bit variant, with its
  // 64-byte block, but only padded for the other two, whose block is 128 bytes.
  struct Case {
    int bits;
    size_t keyLength;
    const char* mac;
  } cases[] = {
    {256, 20, "AA55490E9FD0D62DD86AED7C806A5542B24007A5AE1FF28283627EF30CF1FD32"},
    {256, 64, "CE921C9F28E378C8E39E56A8268A53422EE33C9F01466CFF30B752A529316847"},
    {256, 65, "3FD51697AA8B13BDCDAF4F822AD8D151BCA93109E0F679DCE238B47E710AE4D2"},
    {256, 128, "083885A81E06F2D493BD36403F9D48EBAE26F55F3310DE6639ACEE32841014B0"},
    {256, 129, "F28429318114B3017C216C39D4DCF9840295073244897A7129E376670FB9EBB6"},
    {256, 200, "118EBEBE77BBFE58D83C641CABB68046C04124C75B095874517CD40D2CD92067"},
    {384, 20, "7B38A81FAAB49F0F903233E20280BD12ECD84DF1C2366DA29CDE397E75B1B153F451B90F363CBB593C22471BE1ACD2F7"},
    {384, 64, "375D43039EEA2F6E54F032998BF2A7BFFAD4F77B7DBB4357C9A4EF689AD138D67D9AA6F1F3C0ECEF54ED051E598D38F6"},
    {384, 65, "EC9DEF14559944AA09417F483FEDB0FBD08316156D63ED5B9853D1E50A43863854B3BDF7EE6BB10FDA2AAC49B3695DFC"},
    {384, 128, "2826739C06EAADDF6E2D86E03FF6168DD78353162F3DF559908209A556CAEC630B8E19952497134E9C1BE8150A36BF5B"},
    {384, 129, "4FBB12FED9E0DB9D9DFFC3AB77248FE7FACBC2D1DCC4E205438CFF7781CC2463E76B08817421D0426828DD5E78823353"},
    {384, 200, "2F6669DBF2BA53C524E9A7D335F5513011920BAE69E4206D8BAFA0943726D3C6A84C098B9E6FAFC152CFC2C570987151"},
    {512, 20, "E2405C939A3897DC52FDEDDD0394CD59806765EF8AB65855AB72D03358247E449F1F09F9843ABE8B9F8DF865364A5AA5E8D068518F60A9DBC1D47CBD07481E89"},
    {512, 64, "D10BA5BD6AF01EA987243F0F7937C8883445DDBEF3331D88EE36EB842F26D3727AD585596D47CB0A1411FF44915ECF1E215A098011DD4A35BF8AAC1E3745B379"},
    {512, 65, "9BD02D85EB03E53DCFEDF86D09EA781383EBC38CFC92296665795F075B16AA8302576189B4BD6D038C23D23217BA0AE0131280B5122E892EA9122E6064CF4FC6"},
    {512, 128, "5870877D9E01BADDCC66DC6029D5F05549811CA74AB4D727FBB30CBC7FDBF2FD6A606D1B0CDA83AF52CFFB63F7794B3170D5C8376C06A63ECF2B8A307D374FB9"},
    {512, 129, "78D56F922BA7010CF4E635C0EA575F22D3B50495B0FE0AAA8FAEB3E52116D007DB0AE3503523337587BDCC3D7D6849854FB1912BB5E2137D26DA21A4F978B1D2"},
    {512, 200, "3AF7FC49A5DFF6CB6C3B5BC1E58007FAE9F9F10E02D3606709CBC5E39FF3A56660F6A69986019BAE5792B38B225B6E05FB2E3EDA33CE99C9780982277B8E9A0E"},
  };
  THMAC<CDSTU7564_256> k256;
  THMAC<CDSTU7564_384> k384;
  THMAC<CDSTU7564_512> k512;
  std::vector<uint8_t> m(100);
  for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(i * 7 + 5);
  for (const auto& c : cases) {
    std::vector<uint8_t> key(c.keyLength);
    for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(i * 3 + 1);
    // The three MAC objects have different types, so the choice is made between calls, which all
    // return the same vector type.
    const auto value = c.bits == 256 ? Mac(k256, key, m) : c.bits == 384 ? Mac(k384, key, m) : Mac(k512, key, m);
    EXPECT_EQ(ToHex(value), c.mac) << c.bits << " key " << c.keyLength;
  }
}

TEST(Hmac, KeyLengthChecksAndRepeatedUse) {
  THMAC<CSHA256> mac;
  const uint8_t key[4] = {1, 2, 3, 4};
  // The length is in bits and must be a non-zero multiple of 8, so 0 and 12 are refused. The four
  // key bytes would be 32.
  EXPECT_EQ(mac.SetKey(key, 0), kBadLength);
  EXPECT_EQ(mac.SetKey(key, 12), kBadLength);
  const auto m = vytest::Bytes("repeat");
  const auto first = Mac(mac, std::vector<uint8_t>(key, key + 4), m);
  // Init without SetKey must return to the keyed start state, though Final has already used the
  // object for the outer hash.
  ASSERT_EQ(mac.Init(), kOk);
  mac.Update(m.data(), uint32_t(m.size()));
  ASSERT_EQ(mac.Final(), kOk);
  std::vector<uint8_t> second(32);
  mac.ReadHashValue(second.data(), 32);
  EXPECT_EQ(first, second);
}

// HMAC over GOST R 34.11-94 with the CryptoPro hash S-box, against the GOST
// engine's md_gost94 through the legacy HMAC interface.
TEST(Hmac, Gost34311MatchesGostEngine) {
  VY_NEED_ORACLE(vytest::Oracle::kGostEngine);
  const EVP_MD* md = vytest::GostEngineDigest(NID_id_GostR3411_94);
  ASSERT_NE(md, nullptr);
  const vytest::VectorFile sboxes("gost28147-sboxes.txt");
  const auto cells = vytest::Nibbles(sboxes["GOSTR3411_94_CRYPTOPRO_PARAMSET"].at("rows"));
  THMAC<CGOST3431195> mac;
  // The S-box has to survive the SetKey and Init calls inside Mac and serve the inner and outer
  // hashes alike. The 33-byte and 100-byte keys exceed the block, so the key itself is hashed with
  // it too.
  ASSERT_EQ(mac.SetParam(0, cells.data(), 128, 0), kOk);
  for (size_t keyLength : {size_t(1), size_t(31), size_t(32), size_t(33), size_t(100)}) {
    const auto key = RandomBytes(keyLength), m = RandomBytes(keyLength * 2 + 5);
    HMAC_CTX* ctx = HMAC_CTX_new();
    ASSERT_EQ(HMAC_Init_ex(ctx, key.data(), int(key.size()), md, vytest::GostEngine()), 1);
    ASSERT_EQ(HMAC_Update(ctx, m.data(), m.size()), 1);
    uint8_t expected[32];
    unsigned int length = 0;
    ASSERT_EQ(HMAC_Final(ctx, expected, &length), 1);
    HMAC_CTX_free(ctx);
    ASSERT_EQ(length, 32u);
    EXPECT_EQ(ToHex(Mac(mac, key, m)), ToHex(expected, 32)) << keyLength;
  }
}

// The outer hash starts from H0 = 0 whatever start vector the inner one had.
TEST(Hmac, Gost34311OuterHashIgnoresTheStartVector) {
  THMAC<CGOST3431195> mac;
  const std::vector<uint8_t> key(20, 0x42);
  const auto m = vytest::Bytes("start vector");
  uint8_t h0[32];
  for (int i = 0; i < 32; ++i) h0[i] = uint8_t(i + 1);
  ASSERT_EQ(mac.SetKey(key.data(), 160), kOk);
  ASSERT_EQ(mac.Init(h0, 32), kOk);
  mac.Update(m.data(), uint32_t(m.size()));
  ASSERT_EQ(mac.Final(), kOk);
  uint8_t value[32];
  mac.ReadHashValue(value, 32);

  std::vector<uint8_t> inner, outer;
  // The block has 32 bytes and the key 20, so the last 12 key bytes count as zero. The inner pad
  // becomes twenty bytes 0x74 and twelve 0x36, the outer pad twenty 0x1E and twelve 0x5C.
  for (size_t i = 0; i < 32; ++i) {
    const uint8_t k = i < key.size() ? key[i] : 0;
    inner.push_back(k ^ 0x36);
    outer.push_back(k ^ 0x5C);
  }
  inner.insert(inner.end(), m.begin(), m.end());
  auto h = vytest::MakeHash(kHashGost34311);
  // Only this digest receives h0; the outer one below is called without a start vector. If the MAC
  // carried h0 into its outer hash, the two values would differ.
  const auto innerValue = vytest::Digest(*h, inner, 0, 0, h0, 32);
  outer.insert(outer.end(), innerValue.begin(), innerValue.end());
  EXPECT_EQ(ToHex(value, 32), ToHex(vytest::Digest(*h, outer)));
  EXPECT_EQ(mac.Init(h0, 16), kBadLength);
}
