/*
 * Checks the constant tables of Kalyna and the function that builds round tables from a matrix and
 * four S-boxes. S-boxes, matrices and the forward tables are compared with vector files, and
 * freshly built tables with the constant ones. Special matrices and an altered S-box then show
 * which inputs each table depends on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/support/vector_file.h"
#include "cryptolib/sym/kalyna/kalyna_tables.h"

using namespace cryptolib;

namespace {

std::unique_ptr<TRoundTables> NewTables() { return std::unique_ptr<TRoundTables>(new TRoundTables[1]); }

}  // namespace

TEST(KalynaRoundTables, SBoxesAndMatricesMatchTheStandard) {
  const vytest::VectorFile f("dstu7624-kalyna-tables.txt");
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(vytest::ToHex(kKalynaSBoxes[k], 256), f["PI" + std::to_string(k)].at("sbox")) << k;
    EXPECT_EQ(vytest::ToHex(kKalynaInverseSBoxes[k], 256), f["INV_PI" + std::to_string(k)].at("sbox")) << k;
  }
  EXPECT_EQ(vytest::ToHex(kKalynaMds, 64), f["MDS_MATRIX"].at("matrix"));
  EXPECT_EQ(vytest::ToHex(kKalynaInverseMds, 64), f["MDS_INV_MATRIX"].at("matrix"));
  // The two matrices are inverse to each other over the field.
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      // One entry of the matrix product, row r times column c. Addition in the field is xor, so
      // the sum starts at 0 and must end as 1 on the diagonal only.
      uint8_t sum = 0;
      for (int k = 0; k < 8; ++k) sum ^= GfMul(kKalynaMds[8 * r + k], kKalynaInverseMds[8 * k + c]);
      EXPECT_EQ(sum, r == c ? 1 : 0);
    }
}

TEST(KalynaRoundTables, BuiltInForwardSetEqualsPublishedTables) {
  const vytest::VectorFile f("dstu7624-round-tables.txt");
  for (int j = 0; j < 8; ++j) {
    const std::string hex = f["T" + std::to_string(j)].at("table");
    // An entry is a 64-bit number in 16 hex digits, so entry x starts at digit 16 * x.
    ASSERT_EQ(hex.size(), 256u * 16);
    for (int x = 0; x < 256; ++x)
      ASSERT_EQ(kKalynaRoundTables[j][x], std::stoull(hex.substr(16 * x, 16), nullptr, 16)) << j << " " << x;
  }
}

TEST(KalynaRoundTables, BuildRoundTablesReproducesBothBuiltInSets) {
  auto forward = NewTables(), inverse = NewTables();
  BuildRoundTables(kKalynaMds, &kKalynaSBoxes[0][0], *forward);
  BuildRoundTables(kKalynaInverseMds, &kKalynaInverseSBoxes[0][0], *inverse);
  EXPECT_EQ(0, std::memcmp(*forward, kKalynaRoundTables, sizeof(TRoundTables)));
  EXPECT_EQ(0, std::memcmp(*inverse, kKalynaInverseRoundTables, sizeof(TRoundTables)));
}

TEST(KalynaRoundTables, IdentityZeroAndSingleSBoxChange) {
  uint8_t identity[64] = {}, zero[64] = {};
  // Index 9 * i is 8 * i + i, the diagonal of an 8 by 8 matrix stored by rows.
  for (int i = 0; i < 8; ++i) identity[9 * i] = 1;
  auto t = NewTables();
  BuildRoundTables(identity, &kKalynaSBoxes[0][0], *t);
  // With the identity matrix, table j holds the S-box output in byte j alone. The four S-boxes
  // repeat, so table 5 uses S-box 1 shifted left by 40 bits.
  for (int j = 0; j < 8; ++j)
    for (int x = 0; x < 256; ++x) ASSERT_EQ((*t)[j][x], uint64_t(kKalynaSBoxes[j % 4][x]) << (8 * j));
  BuildRoundTables(zero, &kKalynaSBoxes[0][0], *t);
  for (int j = 0; j < 8; ++j)
    for (int x = 0; x < 256; ++x) ASSERT_EQ((*t)[j][x], 0u);

  uint8_t sboxes[1024];
  std::memcpy(sboxes, kKalynaSBoxes, sizeof(sboxes));
  // Offset 256 is the start of S-box 1, which feeds tables 1 and 5. Swapping two of its entries
  // must change those two tables and leave the other six as they were.
  std::swap(sboxes[256 + 3], sboxes[256 + 4]);
  BuildRoundTables(kKalynaMds, sboxes, *t);
  for (int j = 0; j < 8; ++j) {
    const bool same = 0 == std::memcmp((*t)[j], kKalynaRoundTables[j], 256 * 8);
    EXPECT_EQ(same, j != 1 && j != 5) << j;
  }
}
