/*
 * Checks the GOST 34.311 hash against stored digests and probes the inputs that steer it. Each
 * digest entry names an S-box set, whose cells come from a second vector file; both files are
 * parsed on first use and then kept as function-local statics. The remaining tests compare results
 * with each other, changing just the S-box, the bits of a partial last byte or the start vector
 * between runs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/hash/gost34311.h"
#include "cryptolib/hash/hash_test_util.h"
#include "tests/support/vector_file.h"

using namespace cryptolib;
using vytest::Hex;
using vytest::ToHex;

namespace {

const vytest::VectorFile& GostVectors() {
  static const vytest::VectorFile f("gost28147-gost34311-vectors.txt");
  return f;
}
const vytest::VectorFile& SBoxes() {
  static const vytest::VectorFile f("gost28147-sboxes.txt");
  return f;
}
std::vector<uint8_t> Cells(const std::string& set) { return vytest::Nibbles(SBoxes()[set].at("rows")); }

// An entry holds its message as hex, or as an ASCII unit that is appended repeat times, so a very
// long message needs no long line in the file.
std::vector<uint8_t> Message(const vytest::Block& v) {
  const int repeat = std::stoi(v.at("repeat"));
  if (repeat == 1) return Hex(v.at("message"));
  const std::string unit = v.at("message_ascii");
  std::vector<uint8_t> m;
  for (int i = 0; i < repeat; ++i) m.insert(m.end(), unit.begin(), unit.end());
  return m;
}

}  // namespace

// Test set, CryptoPro set and the DSTU 4145 default S-box (the object's own).
TEST(Gost34311Vectors, EveryPublishedAndDerivedDigest) {
  int checked = 0;
  for (const auto& name : GostVectors().Names()) {
    if (name.rfind("GOST34311_", 0) != 0) continue;
    SCOPED_TRACE(name);
    const auto& v = GostVectors()[name];
    auto h = vytest::MakeHash(kHashGost34311);
    if (v.at("sbox") != "DSTU4145_DKE1") { ASSERT_EQ(h->SetParam(0, Cells(v.at("sbox")).data(), 128, 0), kOk); }
    EXPECT_EQ(ToHex(vytest::Digest(*h, Message(v))), v.at("digest"));
    ++checked;
  }
  // Without the exact count the test would pass with nothing checked if the name prefix stopped
  // matching.
  EXPECT_EQ(checked, 30);
}

TEST(Gost34311Vectors, StepFunctionDependsOnTheSBoxAndKeyOfEqualInputs) {
  CGOST3431195 a, b;
  ASSERT_EQ(b.SetParam(0, Cells("GOSTR3411_94_TEST_PARAMSET").data(), 128, 0), kOk);
  uint8_t block[32];
  for (int i = 0; i < 32; ++i) block[i] = uint8_t(i * 7 + 1);
  ASSERT_EQ(a.Init(block, 32), kOk);
  ASSERT_EQ(b.Init(block, 32), kOk);
  // Both objects hold the same H and take the same M, so only the S-box can make the results
  // differ.
  a.Step(block);  // H equal to M: the first key is zero
  b.Step(block);
  uint8_t ha[32], hb[32];
  a.ReadHashValue(ha, 32);
  b.ReadHashValue(hb, 32);
  EXPECT_NE(0, std::memcmp(ha, hb, 32));
}

TEST(Gost34311Vectors, PartialLastByteUsesItsLowBits) {
  auto h = vytest::MakeHash(kHashGost34311);
  const auto message = vytest::Bytes("abc");
  // The three counted bits are 101 for both 0x05 and 0xFD, but 001 for 0x01.
  const auto low = vytest::Digest(*h, message, 0x05, 3);
  EXPECT_EQ(vytest::Digest(*h, message, 0xFD, 3), low) << "bits above the counted ones are ignored";
  EXPECT_NE(vytest::Digest(*h, message, 0x01, 3), low);
  // A 3-bit tail differs from the whole byte 0x05.
  auto withByte = message;
  withByte.push_back(0x05);
  EXPECT_NE(vytest::Digest(*h, withByte), low);
}

TEST(Gost34311Vectors, StartVector) {
  auto h = vytest::MakeHash(kHashGost34311);
  const auto message = vytest::Bytes("message digest");
  const auto zero = vytest::Digest(*h, message);
  uint8_t h0[32] = {};
  EXPECT_EQ(vytest::Digest(*h, message, 0, 0, h0, 32), zero);
  // A null start vector means H0 = 0 even when a length of 32 goes with it.
  EXPECT_EQ(vytest::Digest(*h, message, 0, 0, nullptr, 32), zero);
  h0[31] = 1;
  EXPECT_NE(vytest::Digest(*h, message, 0, 0, h0, 32), zero);
  EXPECT_EQ(h->Init(h0, 16), kBadLength);
  EXPECT_EQ(h->Init(h0, 0), kNullPointer);
}
