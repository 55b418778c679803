// Kupyna's row-register permutations beside its round tables: the same
// digests for random messages of every length up to three blocks and a
// bit, fed whole and in pieces; with S-boxes or a matrix of the caller's
// the tables serve, whatever was asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/hash/hash_test_util.h"
#include "tests/support/test_seed.h"

namespace {

using namespace cryptolib;
using Bytes = std::vector<uint8_t>;
using vytest::RandomBytes;

template <class H>
Bytes KupynaDigest(H& h, const Bytes& m, size_t piece, uint8_t lastBits, uint32_t bitCount) {
  h.Init();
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
  void SetUp() override {
    if (!KalynaLanesAvailable()) GTEST_SKIP() << "no row-register path here (needs AVX2, VY_PORTABLE_CRYPTO unset)";
  }
};
using Sizes = testing::Types<CDSTU7564_256, CDSTU7564_384, CDSTU7564_512>;
TYPED_TEST_SUITE(KupynaPaths, Sizes);

TYPED_TEST(KupynaPaths, DigestsMatchTheTables) {
  TypeParam vector, tables;
  tables.UseVectorPath(false);
  ASSERT_TRUE(vector.UsesVectorPath());
  ASSERT_FALSE(tables.UsesVectorPath());
  for (size_t length = 0; length <= 3 * TypeParam::kBlockBytes + 1; ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    const Bytes m = RandomBytes(length);
    const uint8_t lastBits = uint8_t(vytest::NextRandom());
    const uint32_t bitCount = uint32_t(length % 8);
    const size_t piece = 1 + length % 37;
    EXPECT_EQ(KupynaDigest(vector, m, piece, lastBits, bitCount), KupynaDigest(tables, m, m.size() + 1, lastBits, bitCount));
  }
}

// Other S-boxes: the row registers hold only the standard's, so the tables serve.
TYPED_TEST(KupynaPaths, OwnParametersTakeTheTables) {
  Bytes boxes(1024);
  for (int i = 0; i < 1024; ++i) boxes[i] = uint8_t(255 - i % 256);
  TypeParam own, ownTables;
  ownTables.UseVectorPath(false);
  ASSERT_EQ(own.SetParam(TypeParam::kParamSBoxes, boxes.data(), 1024), 0);
  ASSERT_EQ(ownTables.SetParam(TypeParam::kParamSBoxes, boxes.data(), 1024), 0);
  const Bytes m = RandomBytes(100);
  const Bytes d = KupynaDigest(own, m, 7, 0, 0);
  EXPECT_FALSE(own.UsesVectorPath());
  EXPECT_EQ(d, KupynaDigest(ownTables, m, 100, 0, 0));
  TypeParam standard;
  EXPECT_NE(d, KupynaDigest(standard, m, 100, 0, 0));
}

}  // namespace
