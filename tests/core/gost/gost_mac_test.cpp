// The GOST 28147 MAC against the published DKE No. 1 vector and against
// Debian's GOST engine with the same S-box, plus the framing rules.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <cstring>
#include <vector>

#include "core/velmar_engine/gost_mac.h"
#include "core/velmar_engine/sbox_forms.h"
#include "tests/support/gost_engine.h"
#include "tests/support/oracle.h"
#include "tests/support/vector_file.h"

namespace {


// Read once and copied out of the temporary reader, so references into it stay valid for all
// tests.
const auto& macSboxes() {
  static const auto blocks = vytest::VectorFile("gost28147-sboxes.txt").Blocks();
  return blocks;
}

// A fixed key in which each byte is 0x5A combined by exclusive or with the low byte of i * 37: the
// first is 0x5A, the second 0x5A ^ 0x25 = 0x7F.
std::vector<uint8_t> testKey() {
  std::vector<uint8_t> key(32);
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(0x5A ^ (i * 37));
  return key;
}

// A repeatable pattern starting 7, 20, 33; the narrowing cast wraps it at 256.
std::vector<uint8_t> testData(size_t n) {
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 13 + 7);
  return data;
}

}  // namespace

TEST(GostMac, PublishedDke1Vector) {
  const auto vectors = vytest::VectorFile("gost28147-gost34311-vectors.txt").Blocks();
  const auto& v = vectors.at("GOST28147_DKE1_MAC");
  const auto key = vytest::Hex(v.at("key"));
  const auto data = vytest::Hex(v.at("plaintext"));
  const auto expected = vytest::Hex(v.at("mac"));
  // The buffer is input as well as output: the calculation continues from the eight bytes found in
  // it, so a fresh MAC needs it zeroed.
  unsigned char mac[8] = {};
  VyX_makeImitDS(data.data(), static_cast<unsigned>(data.size()), key.data(), mac);
  // Only as many bytes are compared as the vector lists, since a published MAC may be shorter than
  // the full eight.
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + expected.size()), expected);
}

// Where the two framings coincide: more than one block and no more than
// 1024 bytes (the engine pads a single block with a zero block and meshes
// its key after 1024 bytes).
TEST(GostMac, MatchesGostEngineUnderTheSameSbox) {
  VY_NEED_ORACLE(vytest::Oracle::kGostEngine);
  const char* sets[] = {"GOST28147_89_TEST_PARAMSET", "GOST28147_89_CRYPTOPRO_A_PARAMSET"};
  const auto key = testKey();
  for (const char* set : sets) {
    const auto& block = macSboxes().at(set);
    // The maker takes the S-box with one value per byte, so the rows are used here and not the
    // packed form.
    const auto sbox = vytest::Nibbles(block.at("rows"));
    // 16 is the shortest whole-block length with more than one block, 21 leaves a tail of 5 bytes
    // to be padded, and 1024 is the last length before the engine changes its key.
    for (size_t len : {16u, 21u, 64u, 1000u, 1024u}) {
      const auto data = testData(len);
      const auto expected = vytest::GostEngineMac(block.at("oid").c_str(), key, data);
      ASSERT_EQ(expected.size(), 8u) << set;
      TVyXImitMaker maker(key.data(), sbox.data());
      maker.begin(nullptr);
      ASSERT_EQ(maker.update(data.data(), static_cast<unsigned>(data.size())), 0u);
      unsigned char mac[8];
      maker.get(mac);
      EXPECT_EQ(std::vector<uint8_t>(mac, mac + 8), expected) << set << " length " << len;
    }
  }
}

TEST(GostMac, EmptyInputLeavesTheStateAndTailIsZeroPadded) {
  const auto key = testKey();
  // Values other than zero make it visible that a call with length 0 writes nothing, not even a
  // cleared MAC.
  unsigned char mac[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  VyX_makeImitDS("abc", 0, key.data(), mac);
  EXPECT_EQ(std::vector<uint8_t>(mac, mac + 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  VyX_makeImit("abcdefgh", 0, key.data(), mac);
  EXPECT_EQ(mac[0], 1);

  unsigned char shortMac[8] = {};
  // Three bytes are filled up with five zeros to a block. The length is not part of the MAC, so
  // the short input and the padded block give the same result.
  VyX_makeImitDS("abc", 3, key.data(), shortMac);
  const unsigned char padded[8] = {'a', 'b', 'c', 0, 0, 0, 0, 0};
  unsigned char paddedMac[8] = {};
  VyX_makeImitDS(padded, 8, key.data(), paddedMac);
  EXPECT_EQ(0, std::memcmp(shortMac, paddedMac, 8));
}

TEST(GostMac, MakerAgreesWithOneShotAndContinuesOnSecondGet) {
  const auto key = testKey();
  const auto data = testData(45);
  unsigned char oneShot[8] = {};
  VyX_makeImitDS(data.data(), static_cast<unsigned>(data.size()), key.data(), oneShot);

  TVyXImitMaker maker(key.data(), nullptr);
  maker.begin(nullptr);
  // The split at 20 falls inside a block, 2 blocks and 4 bytes, so the maker has to carry those 4
  // bytes over to the next update. The total of 45 leaves a tail of 5.
  maker.update(data.data(), 20);
  maker.update(data.data() + 20, 25);
  unsigned char first[8];
  maker.get(first);
  EXPECT_EQ(0, std::memcmp(first, oneShot, 8));

  unsigned char again[8];
  // A second get does not repeat the first value: it runs the same data again on top of the first
  // MAC. The expected value is built that way, by starting the one-shot call from oneShot instead
  // of zeros.
  maker.get(again);
  unsigned char continued[8];
  std::memcpy(continued, oneShot, 8);
  VyX_makeImitDS(data.data(), static_cast<unsigned>(data.size()), key.data(), continued);
  EXPECT_EQ(0, std::memcmp(again, continued, 8));
}

TEST(GostMac, LegacySboxDrivesMakeImit) {
  const auto key = testKey();
  const auto data = testData(32);
  const auto& cpA = macSboxes().at("GOST28147_89_CRYPTOPRO_A_PARAMSET");
  const auto packed = vytest::Hex(cpA.at("packed"));
  const auto rows = vytest::Nibbles(cpA.at("rows"));
  // Copied, not just pointed to, because the next call overwrites the process-wide legacy S-box.
  // The last line of the test puts it back.
  std::vector<uint8_t> saved(VyX_GetOldPDS(true), VyX_GetOldPDS(true) + 64);

  VyX_SetOldPDS(packed.data(), true);
  EXPECT_EQ(std::vector<uint8_t>(VyX_GetOldPDS(true), VyX_GetOldPDS(true) + 64), packed);
  // Setting the packed form also renews the unpacked one: true selects the 64 packed bytes, false
  // the 128 single values.
  EXPECT_EQ(std::vector<uint8_t>(VyX_GetOldPDS(false), VyX_GetOldPDS(false) + 128), rows);

  unsigned char legacy[8] = {};
  // The length is counted in blocks here, so 4 covers the same 32 bytes that the maker is given
  // below.
  VyX_makeImit(data.data(), 4, key.data(), legacy);
  TVyXImitMaker maker(key.data(), rows.data());
  maker.begin(nullptr);
  maker.update(data.data(), 32);
  unsigned char viaMaker[8];
  maker.get(viaMaker);
  EXPECT_EQ(0, std::memcmp(legacy, viaMaker, 8));
  VyX_SetOldPDS(saved.data(), true);
}

TEST(SboxForms, DefaultSboxIsDke1AndFormsRoundTrip) {
  const auto& dke = macSboxes().at("DSTU4145_DKE1");
  EXPECT_EQ(std::vector<uint8_t>(getDefSBlock1(), getDefSBlock1() + 64), vytest::Hex(dke.at("packed")));
  unsigned char unpacked[128];
  unpackSblockData(getDefSBlock1(), unpacked);
  EXPECT_EQ(std::vector<uint8_t>(unpacked, unpacked + 128), vytest::Nibbles(dke.at("rows")));
  // The first packed byte is 0xA9, so its high nibble has to come first.
  EXPECT_EQ(unpacked[0], 0xA);
  unsigned char packed[64];
  // Filled with ones beforehand, so packing must replace each byte completely; merely combining
  // bits into the buffer would leave 0xFF.
  std::memset(packed, 0xFF, sizeof packed);
  packSblockData(packed, unpacked);
  EXPECT_EQ(0, std::memcmp(packed, getDefSBlock1(), 64));
}
