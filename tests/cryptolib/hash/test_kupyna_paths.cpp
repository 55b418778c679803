// Kupyna's GFNI form (where the processor has it) and row-register
// permutations beside its round tables: the same digests for random
// messages of every length up to three blocks and a bit, fed whole and in
// pieces; with S-boxes or a matrix of the caller's, the GFNI form beside the
// tables, in both its forms of the matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/hash/hash_test_util.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"
#include "tests/support/test_seed.h"

namespace {

using namespace cryptolib;
using Bytes = std::vector<uint8_t>;
using vytest::RandomBytes;

// Hashes m through Init, Update calls of at most piece bytes, then Final, so one object can serve
// many messages in turn. piece must not be 0, or the loop never advances; callers that want a
// single call pass m.size() + 1, which is still 1 for an empty message.
template <class H>
Bytes KupynaDigest(H& h, const Bytes& m, size_t piece, uint8_t lastBits, uint32_t bitCount) {
  h.Init();
  // With 100 bytes and piece 37 the calls take 37, 37 and 26 bytes. An empty message makes no
  // Update call, so Final directly follows Init.
  for (size_t at = 0; at < m.size(); at += piece)
    h.Update(m.data() + at, uint32_t(std::min(piece, m.size() - at)));
  h.Final(lastBits, bitCount);
  Bytes out(H::kHashSize);
  h.ReadHashValue(out.data(), H::kHashSize);
  return out;
}

template <class H>
class KupynaPaths : public testing::Test {
 protected:
  // A skip raised in SetUp keeps the test body from running, so the path assertions below can
  // count on the row registers being there.
  void SetUp() override {
    if (!KalynaLanesAvailable()) GTEST_SKIP() << "no row-register path here (needs AVX2, VY_PORTABLE_CRYPTO unset)";
  }
};
using Sizes = testing::Types<CDSTU7564_256, CDSTU7564_384, CDSTU7564_512>;
TYPED_TEST_SUITE(KupynaPaths, Sizes);

TYPED_TEST(KupynaPaths, DigestsMatchTheTables) {
  // The path is a setting of each object. gfni keeps its default, and the assertions below make
  // sure the three really differ before digests are compared; otherwise a path could be checked
  // against itself.
  TypeParam gfni, vector, tables;
  vector.UseGfni(false);
  tables.UseVectorPath(false);
  ASSERT_EQ(gfni.UsesGfniPath(), KupynaGfniAvailable());
  if (!KupynaGfniAvailable()) std::cout << "no AVX-512 VBMI and GFNI here: the row registers serve by default\n";
  ASSERT_TRUE(vector.UsesVectorPath());
  ASSERT_FALSE(vector.UsesGfniPath());
  ASSERT_FALSE(tables.UsesVectorPath());
  ASSERT_FALSE(tables.UsesGfniPath());
  for (size_t length = 0; length <= 3 * TypeParam::kBlockBytes + 1; ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    const Bytes m = RandomBytes(length);
    const uint8_t lastBits = uint8_t(vytest::NextRandom());
    const uint32_t bitCount = uint32_t(length % 8);
    // Pieces run from 1 to 37 bytes: length 40 gives 1 + 3 = 4. As the size changes with the
    // length, block boundaries fall at varying places within a piece.
    const size_t piece = 1 + length % 37;
    const Bytes expected = KupynaDigest(tables, m, m.size() + 1, lastBits, bitCount);
    EXPECT_EQ(KupynaDigest(vector, m, piece, lastBits, bitCount), expected);
    EXPECT_EQ(KupynaDigest(gfni, m, piece, lastBits, bitCount), expected);
  }
}

// Parameters of the caller's own: the standard's values given as such, and
// random S-boxes (not permutations) and matrices, circulant or not.
struct OwnParameters {
  std::string name;
  Bytes sboxes, matrix;
};

std::vector<OwnParameters> OwnParameterSets() {
  const Bytes standardBoxes(&kKalynaSBoxes[0][0], &kKalynaSBoxes[0][0] + 1024);
  const Bytes standardMatrix(kKalynaMds, kKalynaMds + 64);
  // Row 0 stays random and row r becomes row 0 turned right by r places: for r = 1, element 0
  // comes from element 7 and element 1 from element 0. Only row 0 is read, so no row depends on
  // one already rewritten.
  Bytes circulant = RandomBytes(64);
  for (uint32_t r = 1; r < 8; ++r)
    for (uint32_t j = 0; j < 8; ++j) circulant[8 * r + j] = circulant[(j + 8 - r) % 8];
  Bytes oneOff = standardMatrix;
  // Flips a single bit of row 6, column 1 (byte 49).
  oneOff[8 * 6 + 1] ^= 0x40;
  return {{"the standard values", standardBoxes, standardMatrix},
          {"random S-boxes", RandomBytes(1024), standardMatrix},
          {"random circulant matrix", RandomBytes(1024), circulant},
          {"random matrix", standardBoxes, RandomBytes(64)},
          {"random S-boxes and matrix", RandomBytes(1024), RandomBytes(64)},
          {"the standard matrix with one element changed", standardBoxes, oneOff}};
}

TYPED_TEST(KupynaPaths, OwnParametersMatchTheTables) {
  if (!KupynaGfniAvailable()) std::cout << "no AVX-512 VBMI and GFNI here: the tables serve both\n";
  TypeParam standard;
  for (const OwnParameters& set : OwnParameterSets()) {
    SCOPED_TRACE(set.name);
    TypeParam own, ownTables;
    ownTables.UseVectorPath(false);
    for (TypeParam* h : {&own, &ownTables}) {
      // Parameters are set once and must survive the Init of each digest below; if Init brought
      // back the standard's values, the ASSERT_NE would fail.
      ASSERT_EQ(h->SetParam(TypeParam::kParamSBoxes, set.sboxes.data(), 1024), 0);
      ASSERT_EQ(h->SetParam(TypeParam::kParamMds, set.matrix.data(), 64), 0);
    }
    // As 5 and 8 share no factor, bitCount runs through 0, 5, 2, 7, 4, 1, 6, 3.
    for (size_t length = 0; length <= 2 * TypeParam::kBlockBytes + 1; length += 5) {
      SCOPED_TRACE("length " + std::to_string(length));
      const Bytes m = RandomBytes(length);
      const uint8_t lastBits = uint8_t(vytest::NextRandom());
      const uint32_t bitCount = uint32_t(length % 8);
      const Bytes d = KupynaDigest(own, m, 1 + length % 29, lastBits, bitCount);
      ASSERT_EQ(d, KupynaDigest(ownTables, m, m.size() + 1, lastBits, bitCount));
      // Agreement between the two objects alone would also hold if both ignored the parameters;
      // the standard object tells these cases apart.
      if (set.name == "the standard values")
        ASSERT_EQ(d, KupynaDigest(standard, m, m.size() + 1, lastBits, bitCount));
      else
        ASSERT_NE(d, KupynaDigest(standard, m, m.size() + 1, lastBits, bitCount));
    }
    // The row registers hold only the standard's tables.
    EXPECT_FALSE(own.UsesVectorPath());
    EXPECT_EQ(own.UsesGfniPath(), KupynaGfniAvailable());
    EXPECT_FALSE(ownTables.UsesGfniPath());
  }
}

}  // namespace
