/*
 * Checks a GOST 28147-89 block cipher core against stored vectors, an OpenSSL engine and its own
 * inverse. Two vector files supply the S-boxes and the key, plaintext and result sets. Each test
 * builds its own core, installs an S-box or keeps the default, and loads a key before running
 * blocks. Cipher results are mostly compared as hex text, while expanded S-box tables are compared
 * as raw memory, so two input forms count as equal only when all 4096 bytes agree.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/sym/gost28147/gost28147_core.h"
#include "tests/support/gost_engine.h"
#include "tests/support/oracle.h"
#include "tests/support/vector_file.h"
#include "tests/support/test_rng.h"

using namespace cryptolib;
using vytest::Hex;
using vytest::Nibbles;
using vytest::ToHex;

namespace {

// The function-local static is built on the first call, so later calls share one parsed file.
const vytest::VectorFile& SBoxes() {
  static const vytest::VectorFile f("gost28147-sboxes.txt");
  return f;
}
const vytest::VectorFile& Vectors() {
  static const vytest::VectorFile f("gost28147-gost34311-vectors.txt");
  return f;
}

// The cells form eight rows of sixteen, with row r and column c at index 16 * r + c.
std::vector<uint8_t> Cells(const std::string& set) { return Nibbles(SBoxes()[set].at("rows")); }

// The input length must be a multiple of 8, because each step hands the core a whole 8-byte block.
std::vector<uint8_t> EncryptEcb(CGOST2814789& c, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(in.size());
  for (size_t i = 0; i < in.size(); i += 8) c.EncryptBytes(&in[i], &out[i]);
  return out;
}

}  // namespace

TEST(Gost28147Core, DefaultSBoxIsDstu4145Dke1) {
  EXPECT_EQ(std::vector<uint8_t>(kDstu4145DefaultSBox, kDstu4145DefaultSBox + 128), Cells("DSTU4145_DKE1"));
  CGOST2814789 fresh, set;
  ASSERT_EQ(set.SetSBox(0, Hex(SBoxes()["DSTU4145_DKE1"].at("packed")).data(), 64, 1), kOk);
  EXPECT_EQ(0, std::memcmp(fresh.tables, set.tables, 4096));
}

TEST(Gost28147Core, Rfc5831StepEncryptions) {
  for (const char* name : {"RFC5831_STEP_K1", "RFC5831_STEP_K2", "RFC5831_STEP_K3", "RFC5831_STEP_K4"}) {
    SCOPED_TRACE(name);
    const auto& v = Vectors()[name];
    CGOST2814789 c;
    ASSERT_EQ(c.ExpandSBox(Cells(v.at("sbox")).data()), kOk);
    // The vector returned by Hex lives only until the end of this statement, so the core must not
    // keep the pointer.
    c.LoadKey(Hex(v.at("key")).data());
    EXPECT_EQ(ToHex(EncryptEcb(c, Hex(v.at("plaintext")))), v.at("ciphertext"));
    uint8_t back[8];
    c.DecryptBytes(Hex(v.at("ciphertext")).data(), back);
    EXPECT_EQ(ToHex(back, 8), v.at("plaintext"));
  }
}

TEST(Gost28147Core, DefaultSBoxEcbAndMac) {
  CGOST2814789 c;
  const auto& ecb = Vectors()["GOST28147_DKE1_ECB"];
  c.LoadKey(Hex(ecb.at("key")).data());
  EXPECT_EQ(ToHex(EncryptEcb(c, Hex(ecb.at("plaintext")))), ecb.at("ciphertext"));

  // MAC mode: XOR each block into the registers, 16 steps; value = first 4 bytes.
  const auto& mac = Vectors()["GOST28147_DKE1_MAC"];
  const auto data = Hex(mac.at("plaintext"));
  c.LoadKey(Hex(mac.at("key")).data());
  // r1 and r2 carry the chaining value from block to block, so they must be zero before the first
  // XOR.
  c.r1 = c.r2 = 0;
  for (size_t i = 0; i < data.size(); i += 8) {
    // Bytes enter each register lowest first: 01 02 03 04 becomes 0x04030201. Widening to uint32_t
    // before the shift keeps a byte of 0x80 or more out of a signed int's sign bit.
    c.r1 ^= uint32_t(data[i]) | uint32_t(data[i + 1]) << 8 | uint32_t(data[i + 2]) << 16 | uint32_t(data[i + 3]) << 24;
    c.r2 ^= uint32_t(data[i + 4]) | uint32_t(data[i + 5]) << 8 | uint32_t(data[i + 6]) << 16 | uint32_t(data[i + 7]) << 24;
    c.MacBlock();
  }
  const uint8_t value[4] = {uint8_t(c.r1), uint8_t(c.r1 >> 8), uint8_t(c.r1 >> 16), uint8_t(c.r1 >> 24)};
  EXPECT_EQ(ToHex(value, 4), mac.at("mac"));
}

TEST(Gost28147Core, SBoxFormsGiveTheSameTables) {
  const auto cells = Cells("GOST28147_89_CRYPTOPRO_A_PARAMSET");
  uint8_t high[64], low[64], pairs[64];
  for (int b = 0; b < 64; ++b) {
    // Here b counts packed bytes, each holding two neighbouring cells of one row. Form 1 puts the
    // earlier cell in the high nibble and form 4 puts it in the low one.
    high[b] = uint8_t(cells[2 * b] << 4 | cells[2 * b + 1]);
    low[b] = uint8_t(cells[2 * b + 1] << 4 | cells[2 * b]);
    // Form 2 joins the same column of two adjacent rows, the odd row in the high nibble. For b =
    // 17, p is 1 and col is 1, so the byte takes cell 49 (row 3) high and cell 33 (row 2) low.
    const int p = b / 16, col = b % 16;
    pairs[b] = uint8_t(cells[16 * (2 * p + 1) + col] << 4 | cells[16 * (2 * p) + col]);
  }
  CGOST2814789 reference;
  ASSERT_EQ(reference.SetSBox(0, cells.data(), 128, 0), kOk);
  struct Case { const uint8_t* data; uint32_t form; } cases[] = {{high, 1}, {pairs, 2}, {low, 4}};
  for (const auto& k : cases) {
    CGOST2814789 c;
    ASSERT_EQ(c.SetSBox(0, k.data, 64, k.form), kOk) << k.form;
    EXPECT_EQ(0, std::memcmp(c.tables, reference.tables, 4096)) << k.form;
  }
  // The expanded form goes back in unchanged.
  uint8_t expanded[4096];
  // The length goes in as the buffer capacity and comes back as the size used. Starting the form
  // at 99 proves that GetSBox really writes it.
  uint32_t length = sizeof(expanded), form = 99;
  ASSERT_EQ(reference.GetSBox(0, expanded, &length, &form), kOk);
  EXPECT_EQ(length, 4096u);
  EXPECT_EQ(form, 3u);
  CGOST2814789 copy;
  ASSERT_EQ(copy.SetSBox(0, expanded, 4096, 3), kOk);
  EXPECT_EQ(0, std::memcmp(copy.tables, reference.tables, 4096));
}

// The default S-box is expanded once and copied into each core: a core that
// returns to it from another S-box, including tables with no 4-bit rows behind
// them, must hold every form of it again and encrypt as the standard's vector.
TEST(Gost28147Core, ReturningToTheDefaultSBoxRestoresEveryForm) {
  const auto& ecb = Vectors()["GOST28147_DKE1_ECB"];
  const auto plaintext = Hex(ecb.at("plaintext"));
  CGOST2814789 other;
  ASSERT_EQ(other.ExpandSBox(Cells("GOST28147_89_CRYPTOPRO_A_PARAMSET").data()), kOk);
  uint32_t tablesOnly[4][256];
  std::memcpy(tablesOnly, other.tables, sizeof(tablesOnly));
  // Indexes 7 (0x07) and 200 (0xC8) differ in both nibbles. After the swap, entry 0x07 no longer
  // shares its high-nibble part with the rest of 0x00 to 0x0F, so no pair of 4-bit rows can
  // describe this table.
  std::swap(tablesOnly[2][7], tablesOnly[2][200]);

  for (bool fromTablesOnly : {false, true}) {
    SCOPED_TRACE(fromTablesOnly ? "from tables with no rows" : "from another S-box");
    CGOST2814789 c;
    ASSERT_EQ(c.ExpandSBox(Cells("GOSTR3411_94_TEST_PARAMSET").data()), kOk);
    if (fromTablesOnly) {
      ASSERT_EQ(c.SetSBox(0, tablesOnly, 4096, 3), kOk);
      ASSERT_FALSE(c.HasNibbleRows());
    }
    ASSERT_EQ(c.SetSBox(0, kDstu4145DefaultSBox, 128, 0), kOk);
    EXPECT_TRUE(c.HasNibbleRows());
    // A core that never left the default is the yardstick for the tables, the rows and both
    // shuffle arrays.
    const CGOST2814789 fresh;
    EXPECT_EQ(0, std::memcmp(c.tables, fresh.tables, sizeof(c.tables)));
    EXPECT_EQ(0, std::memcmp(c.rows, fresh.rows, sizeof(c.rows)));
    EXPECT_EQ(0, std::memcmp(c.shuffleLow, fresh.shuffleLow, sizeof(c.shuffleLow)));
    EXPECT_EQ(0, std::memcmp(c.shuffleHigh, fresh.shuffleHigh, sizeof(c.shuffleHigh)));
    c.LoadKey(Hex(ecb.at("key")).data());
    EXPECT_EQ(ToHex(EncryptEcb(c, plaintext)), ecb.at("ciphertext"));
    // The table routine is called by name so that it is checked in its own right. It handles one
    // block, hence the first 16 hex digits of the ciphertext.
    uint8_t table[8];
    c.EncryptBytesTable(plaintext.data(), table);
    EXPECT_EQ(ToHex(table, 8), ecb.at("ciphertext").substr(0, 16));
  }
}

TEST(Gost28147Core, SBoxChecksAndStatuses) {
  CGOST2814789 c;
  const auto before = std::vector<uint8_t>(reinterpret_cast<uint8_t*>(c.tables), reinterpret_cast<uint8_t*>(c.tables) + 4096);
  auto cells = Cells("GOSTR3411_94_TEST_PARAMSET");
  auto repeated = cells;
  // Row 3 now holds the same value in columns 5 and 6, so it is no longer a permutation of 0 to
  // 15.
  repeated[16 * 3 + 5] = repeated[16 * 3 + 6];
  auto tooLarge = cells;
  tooLarge[7] = 16;
  uint8_t packed[128] = {};
  EXPECT_EQ(c.SetSBox(0, repeated.data(), 128, 0), kBadValue);
  EXPECT_EQ(c.SetSBox(0, tooLarge.data(), 128, 0), kBadValue);
  EXPECT_EQ(0, std::memcmp(c.tables, before.data(), 4096)) << "a refused S-box must leave the old one";
  // These calls also pin the order of the checks: a bad index wins over a null pointer, and a null
  // pointer wins over a zero length.
  EXPECT_EQ(c.SetSBox(1, nullptr, 0, 0), kParamOutOfRange);
  EXPECT_EQ(c.SetSBox(0, nullptr, 0, 0), kNullPointer);
  // Zero length has its own status, kBadValue, whereas a nonzero length that doesn't fit the form
  // gives kBadLength.
  EXPECT_EQ(c.SetSBox(0, packed, 0, 0), kBadValue);
  EXPECT_EQ(c.SetSBox(0, packed, 64, 5), kUnsupportedForm);
  EXPECT_EQ(c.SetSBox(0, packed, 128, 1), kBadLength);
  EXPECT_EQ(c.SetSBox(0, packed, 64, 0), kBadLength);
  uint8_t small[4095];
  uint32_t length = sizeof(small), form = 0;
  // A buffer one byte short is refused, but the length still comes back as the 4096 bytes needed.
  EXPECT_EQ(c.GetSBox(0, small, &length, &form), kBadLength);
  EXPECT_EQ(length, 4096u);
  EXPECT_EQ(c.GetSBox(1, small, &length, &form), kParamOutOfRange);
}

TEST(Gost28147Core, EncryptDecryptRoundTripOnRandomKeys) {
  cryptolib::test::SeededRng rng;
  for (int i = 0; i < 50; ++i) {
    uint8_t key[32], block[8], enc[8], dec[8];
    ASSERT_EQ(rng.GenerateRandom(key, sizeof(key)), 0);
    ASSERT_EQ(rng.GenerateRandom(block, sizeof(block)), 0);
    CGOST2814789 c;
    c.LoadKey(key);
    c.EncryptBytes(block, enc);
    c.DecryptBytes(enc, dec);
    EXPECT_EQ(0, std::memcmp(block, dec, 8));
  }
}

// The engine's gost89 is CFB with the CryptoPro A S-box; with a zero plaintext
// block its first output block is E_K(IV), an ECB oracle.
TEST(Gost28147Core, MatchesGostEngineUnderCryptoProA) {
  VY_NEED_ORACLE(vytest::Oracle::kGostEngine);
  const EVP_CIPHER* cfb = vytest::GostEngineCipher(NID_id_Gost28147_89);
  ASSERT_NE(cfb, nullptr);
  CGOST2814789 c;
  // The core starts with the DSTU 4145 S-box, so the engine's set has to be installed before the
  // outputs can agree.
  ASSERT_EQ(c.ExpandSBox(Cells("GOST28147_89_CRYPTOPRO_A_PARAMSET").data()), kOk);
  cryptolib::test::SeededRng rng;
  for (int i = 0; i < 20; ++i) {
    uint8_t key[32], iv[8], zero[8] = {}, expected[8], ours[8];
    ASSERT_EQ(rng.GenerateRandom(key, 32), 0);
    ASSERT_EQ(rng.GenerateRandom(iv, 8), 0);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int outLength = 0;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, cfb, vytest::GostEngine(), key, iv), 1);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, expected, &outLength, zero, 8), 1);
    EVP_CIPHER_CTX_free(ctx);
    // CFB works as a stream, so the update call already returns all 8 bytes and no final call is
    // needed.
    ASSERT_EQ(outLength, 8);
    c.LoadKey(key);
    c.EncryptBytes(iv, ours);
    EXPECT_EQ(ToHex(ours, 8), ToHex(expected, 8));
  }
}
