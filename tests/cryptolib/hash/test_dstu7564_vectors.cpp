/*
 * Checks the DSTU 7564 (Kupyna) hash through the IHash interface, using a vector file, a table of
 * digests from another implementation and comparisons between two ways of feeding the same
 * message. Every hash object comes from MakeHash, and a digest follows the order Init, Update,
 * Final or FinalBits, then GetHashValue. Other tests build a keyed MAC on top of the plain hash
 * and replace the S-box and matrix parameters, where the point at which a change takes effect
 * matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/hash/hash_test_util.h"
#include "tests/support/vector_file.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"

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
  // Sizes between the named ones round up to the next code: 304 bits uses the 384 code, and the
  // caller then asks for only 38 bytes of output.
  if (hashBits <= 256) return kHashDstu7564_256;
  return hashBits <= 384 ? kHashDstu7564_384 : kHashDstu7564_512;
}

// Message bits: whole bytes, then the remaining bits in the high part of the last byte.
std::vector<uint8_t> HashBits(IHash& h, const std::vector<uint8_t>& message, uint32_t bits, uint32_t outBytes) {
  // For a message of 510 bits, Update takes 63 whole bytes and FinalBits takes the top 6 bits of
  // byte 63. When the bit count is a multiple of 8, a literal 0 is passed instead, because
  // message[bits / 8] could lie past the end.
  EXPECT_EQ(h.Init(nullptr, 0), kOk);
  EXPECT_EQ(h.Update(message.data(), bits / 8), kOk);
  EXPECT_EQ(h.FinalBits(bits % 8 ? message[bits / 8] : 0, bits % 8), kOk);
  std::vector<uint8_t> out(outBytes);
  EXPECT_EQ(h.GetHashValue(out.data(), outBytes), kOk);
  return out;
}

// Kupyna padding of a message of whole bytes for a state of `block` bytes.
void AppendPadded(std::vector<uint8_t>& out, const std::vector<uint8_t>& m, size_t block) {
  // The fill loop measures the whole of out, so out must already end on a block boundary when this
  // is called. With a 64-byte block and a 32-byte m, the marker makes 33 bytes, zeros bring it to
  // 52, and the 12 length bytes complete 64.
  out.insert(out.end(), m.begin(), m.end());
  out.push_back(0x80);
  while ((out.size() + 12) % block != 0) out.push_back(0);
  const uint64_t bits = uint64_t(m.size()) * 8;
  // The length field is 96 bits wide, lowest byte first: 32 bytes are 256 bits, written as 00 01
  // and ten zeros. The i < 8 test also avoids shifting a 64-bit value by 64 or more, which is
  // undefined.
  for (int i = 0; i < 12; ++i) out.push_back(i < 8 ? uint8_t(bits >> (8 * i)) : 0);
}

}  // namespace

TEST(Dstu7564Vectors, StandardExamplesIncludingBitLengthsAndShortOutputs) {
  int checked = 0;
  for (const auto& name : Vectors().Names()) {
    // rfind with position 0 is a prefix test. Entries without hash_bits have no plain digest to
    // compare and are passed over.
    if (name.rfind("KUPYNA_", 0) != 0 || !Vectors()[name].count("hash_bits")) continue;
    SCOPED_TRACE(name);
    const auto& v = Vectors()[name];
    const int hashBits = std::stoi(v.at("hash_bits"));
    auto h = vytest::MakeHash(CodeFor(hashBits));
    EXPECT_EQ(ToHex(HashBits(*h, Hex(v.at("message")), std::stoul(v.at("message_bits")), hashBits / 8)),
              v.at("hash"));
    ++checked;
  }
  // The fixed count makes the test fail if entries vanish from the file or the filter stops
  // matching them, rather than passing with nothing checked.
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
    // Each call leaves input on a block boundary, which the next call relies on. The inverted key
    // is added without padding because the hash pads the complete input itself.
    AppendPadded(input, key, h->GetBlockSize());
    AppendPadded(input, Hex(v.at("message")), h->GetBlockSize());
    // The operator ~ promotes the byte to int, so the cast cuts it back to 8 bits: 0x0F becomes
    // 0xF0.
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
    // The leading full block means a compression has already happened before the tail is cached.
    // With 64-byte blocks the tails are 51, 52, 63 and 0: 51 + 1 marker + 12 length bytes is
    // exactly 64, while 52 spills over. A tail of 0 finishes with nothing cached.
    for (uint32_t tail : {block - 13, block - 12, block - 1, 0u}) {
      std::vector<uint8_t> m(block + tail);
      // 13 is odd, so the pattern doesn't repeat within 256 bytes, and a lost or misplaced block
      // would change the message.
      for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(i * 13);
      const auto whole = vytest::Digest(*h, m);
      ASSERT_EQ(h->Init(nullptr, 0), kOk);
      for (uint8_t b : m) ASSERT_EQ(h->Update(&b, 1), kOk);
      ASSERT_EQ(h->Final(), kOk);
      std::vector<uint8_t> chunked(h->GetHashSize());
      ASSERT_EQ(h->GetHashValue(chunked.data(), uint32_t(chunked.size())), kOk);
      EXPECT_EQ(chunked, whole) << tail;
    }
  }
}

TEST(Dstu7564Vectors, FinalBitsKeepsTheHighBits) {
  auto h = vytest::MakeHash(kHashDstu7564_256);
  const auto m = vytest::Bytes("kupyna");
  // 0xA0 is 10100000 and 0xBF is 10111111, so both begin with 101 and must hash alike. 0x80 begins
  // with 100 and must differ, which shows that the third bit is counted.
  EXPECT_EQ(vytest::Digest(*h, m, 0xA0, 3), vytest::Digest(*h, m, 0xBF, 3));
  EXPECT_NE(vytest::Digest(*h, m, 0xA0, 3), vytest::Digest(*h, m, 0x80, 3));
}

TEST(Dstu7564Vectors, ParametersStandardValuesAndReplacement) {
  auto standard = vytest::MakeHash(kHashDstu7564_256);
  const auto m = vytest::Bytes("The quick brown fox jumps over the lazy dog");
  const auto reference = vytest::Digest(*standard, m);

  // Setting one parameter alone (the other keeps the standard value) changes nothing.
  auto oneParam = vytest::MakeHash(kHashDstu7564_256);
  // Parameter 0 is the S-box set of 1024 bytes and parameter 1 is the 64-byte matrix.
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
  // Swapping two entries keeps the first table a permutation while changing its mapping, so the
  // replacement is a well-formed S-box set that yields another digest.
  std::swap(sboxes[10], sboxes[11]);
  auto changed = vytest::MakeHash(kHashDstu7564_256);
  ASSERT_EQ(changed->Init(nullptr, 0), kOk);
  // The new S-box arrives after Init and before any data. The digest in progress must still equal
  // the standard reference, so the running computation keeps the tables it started with.
  ASSERT_EQ(changed->SetParam(0, sboxes, 1024, 0), kOk);
  ASSERT_EQ(changed->Update(m.data(), uint32_t(m.size())), kOk);
  ASSERT_EQ(changed->Final(), kOk);
  std::vector<uint8_t> oldTables(32);
  ASSERT_EQ(changed->GetHashValue(oldTables.data(), 32), kOk);
  EXPECT_EQ(oldTables, reference);
  IHash* clone = nullptr;
  // The clone is made while the new S-box is set but not yet used by an Init, so it must carry
  // that pending setting as well as the current state.
  ASSERT_EQ(changed->Clone(&clone), kOk);
  vytest::HashPtr cloneOwner(clone);
  // Digest calls Init first, and that is the moment the replaced S-box takes effect.
  const auto newValue = vytest::Digest(*changed, m);
  EXPECT_NE(newValue, reference);
  EXPECT_EQ(vytest::Digest(*clone, m), newValue);

  // Lengths must match exactly, one byte either way being refused. Zero length is reported as
  // kBadValue instead of kBadLength.
  EXPECT_EQ(changed->SetParam(0, sboxes, 1023, 0), kBadLength);
  EXPECT_EQ(changed->SetParam(0, sboxes, 1025, 0), kBadLength);
  EXPECT_EQ(changed->SetParam(1, sboxes, 63, 0), kBadLength);
  EXPECT_EQ(changed->SetParam(0, sboxes, 0, 0), kBadValue);
  EXPECT_EQ(changed->SetParam(2, sboxes, 64, 0), kParamOutOfRange);
  EXPECT_EQ(changed->SetParam(0, nullptr, 1024, 0), kNullPointer);
  uint8_t buffer[1024];
  uint32_t length = sizeof(buffer), form = 0;
  // Both existing parameters can be set but not read back, while an unknown index still gets the
  // range status.
  EXPECT_EQ(changed->GetParam(0, buffer, &length, &form), kHashParamWriteOnly);
  EXPECT_EQ(changed->GetParam(1, buffer, &length, &form), kHashParamWriteOnly);
  EXPECT_EQ(changed->GetParam(2, buffer, &length, &form), kParamOutOfRange);
}

// Bouncy Castle 1.72 DSTU7564Digest on message byte i = 29i + 3, lengths around
// the padding limits of both block sizes.
TEST(Dstu7564Vectors, MatchesBouncyCastleAcrossPaddingLimits) {
  // The digest text is uppercase hex and is compared as a string, so ToHex has to produce the same
  // case. Each 384-bit value is the last 48 bytes of the 512-bit value for the same length.
  // Lengths 115 and 116 sit on the padding limit of both block sizes, since 115 + 13 = 128.
  struct Case {
    int bits;
    size_t length;
    const char* digest;
  } cases[] = {
      {256, 1, "FAD56475C176CB7CD8EAFB96A7943D5FE319D82152646BA1F1DCE6A393554634"},
      {256, 51, "E40EA139D2E02A93D2FBD7F66714B4F3E8F29038CD4752593515D81CA21EE4E5"},
      {256, 52, "5F5E6114E33544BF946117D937D97FDA96101A0366CDB805295243656DA0715A"},
      {256, 63, "B4AF90E2C7E94B66CE52880668C5AE8908FEBA31492286FFA27DD5E231D481C1"},
      {256, 64, "C3428D6E28EE6D906AB37238B3B8D60C94A637EB89A18316ACC52656063B984E"},
      {256, 65, "EAACB51AAE8AB29A1C964C402EF9FFADD4FD919153523597ABE2E4FA98278AED"},
      {256, 115, "457065C858232B1EA49BA095B533B42570E90B6B5D162406623A8C87D78CFB73"},
      {256, 116, "2E0FBDA64310CE489230B6578F20EC218E6780E13B84BB2BAFD6A199F37E5701"},
      {256, 127, "2B3D9D24EAD5E684A0B18958708B362ED8DBAE2E1F501CD6B1763AD8F9188318"},
      {256, 128, "A6A421F159FDCA170EA0A04843867357B5D58D9D00EBCC5C90F30AC1E1D2C8C0"},
      {256, 129, "D3550EECD93D7765D81EAE2C5B9D80B906E56A4723F6D97D318523E4261F35B1"},
      {256, 300, "DDAE507370E8E34C81DD25A90EE0EEA31551CFA2ACBC5D6EE3526DDDB1A652C2"},
      {384, 1, "236107FD995DB1F0428BFA05642B9672A61802EDB7770B3102453E6A6F6C6FBFDB74AD4D90987D621BDA332EF76E3DC0"},
      {384, 51, "0BB5BAE89ACF524A9B7B6701CF420D4FD0EA77D1080F5E804A43B12AEB0C87CCCF322B7AA93D912F20C75D17A9FAE454"},
      {384, 52, "EB6E42E85DA854A71F96A1C067C156057C87644C2CC4ACD82F9D4B09985A0F6E825BAEB51594EC4C6F4DE6C151D56C6B"},
      {384, 63, "606D6EBAD4BAA1BEA10000E47D3EF28E9269C7A1B1AE49458A7602944E51AC98158DCF74459D1688A8E69F9BD5652B88"},
      {384, 64, "7DA35026FC915A66674594D746CB9C5DAB9D669B49D4305FEC559B993653A9A3808E775631BEA6BE900A8F125F232F1F"},
      {384, 65, "B523869AACA2FD555F523E7F7DCEE3C9B4C07150734C1319B3976FCDC7302142BD50E7E91B291F26E1FC8678730486DD"},
      {384, 115, "87B301DCADD0906262F2A2ABB104C11A1D3DCF159E97793CACF4730B9935F2F890815A48C0EDAB75DB35FA24A3F44564"},
      {384, 116, "BB9D45316571DEA0DD9CCB70663AE6B85407E29024F3EF6B330B034440A82E420EAB773DE7E843133FF1AEEBADE7F2F6"},
      {384, 127, "C2B61BDF34AC244BF2506A14007729D007D48B31305A37E165318423775B2E60BD51F6C8D7D401B89CDABC2DE2DFAD03"},
      {384, 128, "8AB3390BDF5AABDAD3FAA9EB04F11750FB1E2793F772A0EC3F6EAD250379764B5ED38360666F9371C49FB770CCDEEF84"},
      {384, 129, "6CEACF41960D6E838AC276C0DF6EDE9A7F0C5A6E97083887FF7B4571ACD2577587FB09A7DF108B7967AF7D0E777800D3"},
      {384, 300, "ED45BCB2CFACF89340988C4FC0C782386C2633AE5D05B3E3EE7C811BDD4FCAD78A2431452F70F8E579746D037660BF50"},
      {512, 1, "D73BC910866D0CE1652091EB86C4AC4F236107FD995DB1F0428BFA05642B9672A61802EDB7770B3102453E6A6F6C6FBFDB74AD4D90987D621BDA332EF76E3DC0"},
      {512, 51, "18962E8065BE38D2AD4A151625DBCC240BB5BAE89ACF524A9B7B6701CF420D4FD0EA77D1080F5E804A43B12AEB0C87CCCF322B7AA93D912F20C75D17A9FAE454"},
      {512, 52, "CE1B62915FF81F10388A5640F002D514EB6E42E85DA854A71F96A1C067C156057C87644C2CC4ACD82F9D4B09985A0F6E825BAEB51594EC4C6F4DE6C151D56C6B"},
      {512, 63, "1334971412FCD9990B48931EBDB0CF91606D6EBAD4BAA1BEA10000E47D3EF28E9269C7A1B1AE49458A7602944E51AC98158DCF74459D1688A8E69F9BD5652B88"},
      {512, 64, "1D29505AAE8FDE06F7BA0A4E751F186B7DA35026FC915A66674594D746CB9C5DAB9D669B49D4305FEC559B993653A9A3808E775631BEA6BE900A8F125F232F1F"},
      {512, 65, "271D1A52517C85CE5A8CFC2FB2C8F47CB523869AACA2FD555F523E7F7DCEE3C9B4C07150734C1319B3976FCDC7302142BD50E7E91B291F26E1FC8678730486DD"},
      {512, 115, "A9A5131D5C80E29A3639F253C9A97F0687B301DCADD0906262F2A2ABB104C11A1D3DCF159E97793CACF4730B9935F2F890815A48C0EDAB75DB35FA24A3F44564"},
      {512, 116, "65D1AF9F09570273115E30432F9A05DEBB9D45316571DEA0DD9CCB70663AE6B85407E29024F3EF6B330B034440A82E420EAB773DE7E843133FF1AEEBADE7F2F6"},
      {512, 127, "8A4C7ECDA24C33B670E6183A9EDBBE2DC2B61BDF34AC244BF2506A14007729D007D48B31305A37E165318423775B2E60BD51F6C8D7D401B89CDABC2DE2DFAD03"},
      {512, 128, "7A4771DC3AC4541100B7787A8F2D9E498AB3390BDF5AABDAD3FAA9EB04F11750FB1E2793F772A0EC3F6EAD250379764B5ED38360666F9371C49FB770CCDEEF84"},
      {512, 129, "91B7D5B8A18B7A903C51F62191B73A8D6CEACF41960D6E838AC276C0DF6EDE9A7F0C5A6E97083887FF7B4571ACD2577587FB09A7DF108B7967AF7D0E777800D3"},
      {512, 300, "449FD579A0F21E95D5C322023A1C15B3ED45BCB2CFACF89340988C4FC0C782386C2633AE5D05B3E3EE7C811BDD4FCAD78A2431452F70F8E579746D037660BF50"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> m(c.length);
    // The value wraps modulo 256: i = 8 gives 235, and i = 9 gives 264, stored as 8.
    for (size_t i = 0; i < m.size(); ++i) m[i] = uint8_t(i * 29 + 3);
    auto h = vytest::MakeHash(CodeFor(c.bits));
    EXPECT_EQ(ToHex(vytest::Digest(*h, m)), c.digest) << c.bits << " length " << c.length;
  }
}
