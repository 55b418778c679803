#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/hash/hash_test_util.h"
#include "cryptolib/hash/vector_file.h"
#include "cryptolib/sym/kalyna_tables.h"

using namespace cryptolib;
using vytest::Hex;
using vytest::ToHex;

namespace {

const vytest::VectorFile& Vectors() {
  static const vytest::VectorFile f("dstu7564-kupyna.txt");
  return f;
}

// The state size depends only on whether the hash has more than 256 bits;
// shorter outputs are the trailing bytes of the full value.
uint32_t CodeFor(int hashBits) {
  if (hashBits <= 256) return kHashDstu7564_256;
  return hashBits <= 384 ? kHashDstu7564_384 : kHashDstu7564_512;
}

// Message bits: whole bytes, then the remaining bits in the high part of the last byte.
std::vector<uint8_t> HashBits(IHash& h, const std::vector<uint8_t>& message, uint32_t bits, uint32_t outBytes) {
  EXPECT_EQ(h.Init(nullptr, 0), kOk);
  EXPECT_EQ(h.Update(message.data(), bits / 8), kOk);
  EXPECT_EQ(h.FinalBits(bits % 8 ? message[bits / 8] : 0, bits % 8), kOk);
  std::vector<uint8_t> out(outBytes);
  EXPECT_EQ(h.GetHashValue(out.data(), outBytes), kOk);
  return out;
}

// Kupyna padding of a message of whole bytes for a state of `block` bytes.
void AppendPadded(std::vector<uint8_t>& out, const std::vector<uint8_t>& m, size_t block) {
  out.insert(out.end(), m.begin(), m.end());
  out.push_back(0x80);
  while ((out.size() + 12) % block != 0) out.push_back(0);
  const uint64_t bits = uint64_t(m.size()) * 8;
  for (int i = 0; i < 12; ++i) out.push_back(i < 8 ? uint8_t(bits >> (8 * i)) : 0);
}

}  // namespace

TEST(Dstu7564Vectors, StandardExamplesIncludingBitLengthsAndShortOutputs) {
  int checked = 0;
  for (const auto& name : Vectors().Names()) {
    if (name.rfind("KUPYNA_", 0) != 0 || !Vectors()[name].count("hash_bits")) continue;
    SCOPED_TRACE(name);
    const auto& v = Vectors()[name];
    const int hashBits = std::stoi(v.at("hash_bits"));
    auto h = vytest::MakeHash(CodeFor(hashBits));
    EXPECT_EQ(ToHex(HashBits(*h, Hex(v.at("message")), std::stoul(v.at("message_bits")), hashBits / 8)),
              v.at("hash"));
    ++checked;
  }
  EXPECT_EQ(checked, 21);
}

// KMAC = Kupyna-n(pad(K) || pad(M) || ~K), built on the hash object.
TEST(Dstu7564Vectors, KmacExamples) {
  for (const char* name : {"KUPYNA_KMAC_256", "KUPYNA_KMAC_384", "KUPYNA_KMAC_512"}) {
    SCOPED_TRACE(name);
    const auto& v = Vectors()[name];
    const int bits = std::stoi(v.at("mac_bits"));
    auto h = vytest::MakeHash(CodeFor(bits));
    const auto key = Hex(v.at("key"));
    std::vector<uint8_t> input;
    AppendPadded(input, key, h->GetBlockSize());
    AppendPadded(input, Hex(v.at("message")), h->GetBlockSize());
    for (uint8_t b : key) input.push_back(uint8_t(~b));
    EXPECT_EQ(ToHex(vytest::Digest(*h, input)), v.at("mac"));
  }
}

TEST(Dstu7564Vectors, PaddingBoundaries) {
  // 51 cached bytes finish in one block, 52 need another (64-byte blocks);
  // 115 and 116 for 128-byte blocks. Compare against byte-wise feeding.
  for (uint32_t code : {uint32_t(kHashDstu7564_256), uint32_t(kHashDstu7564_512)}) {
    auto h = vytest::MakeHash(code);
    const uint32_t block = h->GetBlockSize();
    for (uint32_t tail : {block - 13, block - 12, block - 1, 0u}) {
      std::vector<uint8_t> m(block + tail);
      for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(i * 13);
      const auto whole = vytest::Digest(*h, m);
      ASSERT_EQ(h->Init(nullptr, 0), kOk);
      for (uint8_t b : m) ASSERT_EQ(h->Update(&b, 1), kOk);
      ASSERT_EQ(h->Final(), kOk);
      std::vector<uint8_t> pieces(h->GetHashSize());
      ASSERT_EQ(h->GetHashValue(pieces.data(), uint32_t(pieces.size())), kOk);
      EXPECT_EQ(pieces, whole) << tail;
    }
  }
}

TEST(Dstu7564Vectors, FinalBitsKeepsTheHighBits) {
  auto h = vytest::MakeHash(kHashDstu7564_256);
  const auto m = vytest::Bytes("kupyna");
  EXPECT_EQ(vytest::Digest(*h, m, 0xA0, 3), vytest::Digest(*h, m, 0xBF, 3));
  EXPECT_NE(vytest::Digest(*h, m, 0xA0, 3), vytest::Digest(*h, m, 0x80, 3));
}

TEST(Dstu7564Vectors, ParametersStandardValuesAndReplacement) {
  auto standard = vytest::MakeHash(kHashDstu7564_256);
  const auto m = vytest::Bytes("The quick brown fox jumps over the lazy dog");
  const auto reference = vytest::Digest(*standard, m);

  // Setting one parameter alone (the other keeps the standard value) changes nothing.
  auto oneParam = vytest::MakeHash(kHashDstu7564_256);
  ASSERT_EQ(oneParam->SetParam(1, kKalynaMds, 64, 0), kOk);
  EXPECT_EQ(vytest::Digest(*oneParam, m), reference);
  auto bothParams = vytest::MakeHash(kHashDstu7564_512);
  ASSERT_EQ(bothParams->SetParam(0, kKalynaSBoxes, 1024, 0), kOk);
  ASSERT_EQ(bothParams->SetParam(1, kKalynaMds, 64, 0), kOk);
  auto standard512 = vytest::MakeHash(kHashDstu7564_512);
  EXPECT_EQ(vytest::Digest(*bothParams, m), vytest::Digest(*standard512, m));

  // A replaced S-box acts from the next Init; a clone taken in between follows it.
  uint8_t sboxes[1024];
  std::memcpy(sboxes, kKalynaSBoxes, sizeof(sboxes));
  std::swap(sboxes[10], sboxes[11]);
  auto changed = vytest::MakeHash(kHashDstu7564_256);
  ASSERT_EQ(changed->Init(nullptr, 0), kOk);
  ASSERT_EQ(changed->SetParam(0, sboxes, 1024, 0), kOk);
  ASSERT_EQ(changed->Update(m.data(), uint32_t(m.size())), kOk);
  ASSERT_EQ(changed->Final(), kOk);
  std::vector<uint8_t> oldTables(32);
  ASSERT_EQ(changed->GetHashValue(oldTables.data(), 32), kOk);
  EXPECT_EQ(oldTables, reference);
  IHash* clone = nullptr;
  ASSERT_EQ(changed->Clone(&clone), kOk);
  vytest::HashPtr cloneOwner(clone);
  const auto newValue = vytest::Digest(*changed, m);
  EXPECT_NE(newValue, reference);
  EXPECT_EQ(vytest::Digest(*clone, m), newValue);

  EXPECT_EQ(changed->SetParam(0, sboxes, 1023, 0), kBadLength);
  EXPECT_EQ(changed->SetParam(0, sboxes, 1025, 0), kBadLength);
  EXPECT_EQ(changed->SetParam(1, sboxes, 63, 0), kBadLength);
  EXPECT_EQ(changed->SetParam(0, sboxes, 0, 0), kBadValue);
  EXPECT_EQ(changed->SetParam(2, sboxes, 64, 0), kParamOutOfRange);
  EXPECT_EQ(changed->SetParam(0, nullptr, 1024, 0), kNullPointer);
  uint8_t buffer[1024];
  uint32_t length = sizeof(buffer), form = 0;
  EXPECT_EQ(changed->GetParam(0, buffer, &length, &form), kHashParamWriteOnly);
  EXPECT_EQ(changed->GetParam(1, buffer, &length, &form), kHashParamWriteOnly);
  EXPECT_EQ(changed->GetParam(2, buffer, &length, &form), kParamOutOfRange);
}
