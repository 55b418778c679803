// Kalyna's row-register path (and its one-block registers for a lone
// block) beside its round tables, in every block/key size: the key schedule
// and the blocks of both ways give the same bytes on random keys and data,
// for every block count around the register batch, in place and apart, one
// block at a time in a chain, and a schedule made on one path serves the
// other. Runs of blocks on the AVX-512 rows, and lone blocks, lone rounds
// and schedules in one AVX-512 register (GFNI), are held to the AVX2 rows,
// the AVX2 one-block registers and the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cryptolib/sym/kalyna/kalyna_block_cipher.h"
#include "cryptolib/sym/kalyna/kalyna_gfni_block.h"
#include "cryptolib/sym/kalyna/kalyna_lanes.h"
#include "cryptolib/sym/kalyna/kalyna_one_block.h"
#include "sym_test_util.h"

namespace {

using namespace symtest;
using namespace cryptolib;

template <class C>
class KalynaPaths : public testing::Test {
 protected:
  void SetUp() override {
    if (!KalynaLanesAvailable()) GTEST_SKIP() << "no row-register path here (needs AVX2, VY_PORTABLE_CRYPTO unset)";
  }
  // A cipher keyed on the chosen path.
  static void Key(C& c, const Bytes& key, bool encrypt, bool vector) {
    c.UseVectorPath(vector);
    ASSERT_EQ(c.SetKey(key.data(), uint32_t(8 * key.size()), encrypt), 0);
    ASSERT_EQ(c.UsesVectorPath(), vector);
  }
};

using Sizes = testing::Types<Kalyna128_128, Kalyna128_256, Kalyna256_256, Kalyna256_512, Kalyna512_512>;
TYPED_TEST_SUITE(KalynaPaths, Sizes);

TYPED_TEST(KalynaPaths, BlocksMatchTheTables) {
  constexpr uint32_t B = TypeParam::kBlockSize;
  const uint32_t batch = 256 / B;  // blocks the registers take at once
  for (int trial = 0; trial < 4; ++trial) {
    const Bytes key = RandomBytes(TypeParam::kKeyBytes);
    TypeParam vecEnc, tabEnc, vecDec, tabDec;
    this->Key(vecEnc, key, true, true);
    this->Key(tabEnc, key, true, false);
    this->Key(vecDec, key, false, true);
    this->Key(tabDec, key, false, false);
    for (uint32_t count = 0; count <= 2 * batch + 1; ++count) {
      SCOPED_TRACE("blocks " + std::to_string(count));
      const Bytes plain = RandomBytes(B * count);
      Bytes expected(plain.size()), actual(plain.size()), back(plain.size());
      tabEnc.EncryptBlocks(expected.data(), plain.data(), count);
      vecEnc.EncryptBlocks(actual.data(), plain.data(), count);
      EXPECT_EQ(actual, expected);
      tabDec.DecryptBlocks(back.data(), expected.data(), count);
      EXPECT_EQ(back, plain);
      back = expected;
      vecDec.DecryptBlocks(back.data(), back.data(), count);  // in place
      EXPECT_EQ(back, plain);
      Bytes inPlace = plain;
      vecEnc.EncryptBlocks(inPlace.data(), inPlace.data(), count);
      EXPECT_EQ(inPlace, expected);
    }
  }
}

// One block at a time (the chaining modes' call) on both paths.
TYPED_TEST(KalynaPaths, SingleBlocksMatchTheTables) {
  constexpr uint32_t B = TypeParam::kBlockSize;
  for (int trial = 0; trial < 16; ++trial) {
    const Bytes key = RandomBytes(TypeParam::kKeyBytes), plain = RandomBytes(B);
    TypeParam vecEnc, tabEnc, vecDec;
    this->Key(vecEnc, key, true, true);
    this->Key(tabEnc, key, true, false);
    this->Key(vecDec, key, false, true);
    Bytes expected(B), actual(B), back(B);
    tabEnc.Forward(plain.data(), expected.data());
    vecEnc.Forward(plain.data(), actual.data());
    EXPECT_EQ(actual, expected);
    vecDec.Backward(actual.data(), back.data());
    EXPECT_EQ(back, plain);
  }
}

// A chain of single blocks, each input the previous output mixed with new
// data (CBC's use): the one-block registers against the tables, both ways.
TYPED_TEST(KalynaPaths, ChainedSingleBlocksMatchTheTables) {
  constexpr uint32_t B = TypeParam::kBlockSize, kBlocks = 64;
  const Bytes key = RandomBytes(TypeParam::kKeyBytes), data = RandomBytes(B * kBlocks);
  TypeParam vecEnc, tabEnc, vecDec, tabDec;
  this->Key(vecEnc, key, true, true);
  this->Key(tabEnc, key, true, false);
  this->Key(vecDec, key, false, true);
  this->Key(tabDec, key, false, false);
  Bytes vecChain(B, 0), tabChain(B, 0), vecBack(B), tabBack(B);
  for (uint32_t i = 0; i < kBlocks; ++i) {
    SCOPED_TRACE("block " + std::to_string(i));
    for (uint32_t j = 0; j < B; ++j) {
      vecChain[j] ^= data[B * i + j];
      tabChain[j] ^= data[B * i + j];
    }
    vecEnc.Forward(vecChain.data(), vecChain.data());
    tabEnc.Forward(tabChain.data(), tabChain.data());
    ASSERT_EQ(vecChain, tabChain);
    vecDec.Backward(vecChain.data(), vecBack.data());
    tabDec.Backward(tabChain.data(), tabBack.data());
    ASSERT_EQ(vecBack, tabBack);
  }
}

// The schedule alone: keys made on one path, blocks run on the other.
TYPED_TEST(KalynaPaths, ScheduleServesTheOtherPath) {
  constexpr uint32_t B = TypeParam::kBlockSize;
  for (int trial = 0; trial < 8; ++trial) {
    const Bytes key = RandomBytes(TypeParam::kKeyBytes), plain = RandomBytes(3 * B);
    TypeParam reference, vectorKeyed, vectorDecrypt;
    this->Key(reference, key, true, false);
    this->Key(vectorKeyed, key, true, true);
    vectorKeyed.UseVectorPath(false);  // tables on the schedule the registers made
    this->Key(vectorDecrypt, key, false, true);
    vectorDecrypt.UseVectorPath(false);
    Bytes expected(3 * B), actual(3 * B), back(3 * B);
    reference.EncryptBlocks(expected.data(), plain.data(), 3);
    vectorKeyed.EncryptBlocks(actual.data(), plain.data(), 3);
    EXPECT_EQ(actual, expected);
    vectorDecrypt.DecryptBlocks(back.data(), expected.data(), 3);
    EXPECT_EQ(back, plain);
  }
}


// Runs of blocks on the AVX-512 rows against the AVX2 rows and the tables:
// every block count up to two AVX-512 batches and one more (the split
// between the two row widths included), both ways, in place and apart.
template <class C>
class KalynaWidePaths : public testing::Test {
 protected:
  void SetUp() override {
    if (!KalynaWideLanesAvailable()) GTEST_SKIP() << "no AVX-512 rows here (needs AVX-512 BW, VY_PORTABLE_CRYPTO unset)";
  }
  enum Path { kTables, kAvx2, kWide };
  static void Key(C& c, const Bytes& key, bool encrypt, Path path) {
    c.UseVectorPath(path != kTables, path == kWide);
    ASSERT_EQ(c.SetKey(key.data(), uint32_t(8 * key.size()), encrypt), 0);
    ASSERT_EQ(c.UsesWideVectorPath(), path == kWide);
  }
};

TYPED_TEST_SUITE(KalynaWidePaths, Sizes);

TYPED_TEST(KalynaWidePaths, RunsMatchTheAvx2RowsAndTheTables) {
  using P = typename TestFixture::Path;
  constexpr uint32_t B = TypeParam::kBlockSize;
  const uint32_t wideBatch = 512 / B;
  for (int trial = 0; trial < 3; ++trial) {
    const Bytes key = RandomBytes(TypeParam::kKeyBytes);
    TypeParam enc[3], dec[3];
    for (P path : {P::kTables, P::kAvx2, P::kWide}) {
      this->Key(enc[path], key, true, path);
      this->Key(dec[path], key, false, path);
    }
    for (uint32_t count = 0; count <= 2 * wideBatch + 1; ++count) {
      SCOPED_TRACE("blocks " + std::to_string(count));
      const Bytes plain = RandomBytes(B * count), cipher = RandomBytes(B * count);
      Bytes expected(plain.size()), expectedBack(plain.size());
      enc[P::kTables].EncryptBlocks(expected.data(), plain.data(), count);
      dec[P::kTables].DecryptBlocks(expectedBack.data(), cipher.data(), count);
      for (P path : {P::kAvx2, P::kWide}) {
        SCOPED_TRACE(path == P::kWide ? "AVX-512 rows" : "AVX2 rows");
        Bytes actual(plain.size());
        enc[path].EncryptBlocks(actual.data(), plain.data(), count);
        EXPECT_EQ(actual, expected);
        dec[path].DecryptBlocks(actual.data(), actual.data(), count);  // in place
        EXPECT_EQ(actual, plain);
        Bytes back(cipher.size());
        dec[path].DecryptBlocks(back.data(), cipher.data(), count);
        EXPECT_EQ(back, expectedBack);
      }
    }
  }
}

// Lone blocks, lone rounds and the schedule in one AVX-512 register (GFNI)
// against the AVX2 one-block registers (the AVX2 rows for 512-bit blocks)
// and the tables.
template <class C>
class KalynaGfniPaths : public testing::Test {
 protected:
  void SetUp() override {
    if (!KalynaGfniBlockAvailable())
      GTEST_SKIP() << "no GFNI one-block path here (needs AVX-512 F/BW/VL/VBMI and GFNI, VY_PORTABLE_CRYPTO unset)";
  }
  enum Path { kTables, kAvx2, kGfni };
  static constexpr Path kPaths[] = {kTables, kAvx2, kGfni};
  static const char* Name(Path path) { return path == kGfni ? "GFNI" : path == kAvx2 ? "AVX2" : "tables"; }
  static void Key(C& c, const Bytes& key, bool encrypt, Path path) {
    c.UseVectorPath(path != kTables, path == kGfni);
    ASSERT_EQ(c.SetKey(key.data(), uint32_t(8 * key.size()), encrypt), 0);
    ASSERT_EQ(c.UsesVectorPath(), path != kTables);
    ASSERT_EQ(c.UsesGfniBlockPath(), path == kGfni);
  }
};

TYPED_TEST_SUITE(KalynaGfniPaths, Sizes);

// A chain of single blocks (CBC's use: each input the previous output mixed
// with new data), both ways, on every path from its own schedule.
TYPED_TEST(KalynaGfniPaths, ChainedBlocksMatchTheAvx2RegistersAndTheTables) {
  using P = typename TestFixture::Path;
  constexpr uint32_t B = TypeParam::kBlockSize, kBlocks = 48;
  for (int trial = 0; trial < 4; ++trial) {
    const Bytes key = RandomBytes(TypeParam::kKeyBytes), data = RandomBytes(B * kBlocks);
    TypeParam enc[3], dec[3];
    for (P path : TestFixture::kPaths) {
      this->Key(enc[path], key, true, path);
      this->Key(dec[path], key, false, path);
    }
    Bytes chain[3], back[3];
    for (P path : TestFixture::kPaths) chain[path] = back[path] = Bytes(B, 0);
    for (uint32_t i = 0; i < kBlocks; ++i) {
      SCOPED_TRACE("block " + std::to_string(i));
      for (P path : TestFixture::kPaths) {
        for (uint32_t j = 0; j < B; ++j) chain[path][j] ^= data[B * i + j];
        enc[path].Forward(chain[path].data(), chain[path].data());  // in place
        dec[path].Backward(chain[path].data(), back[path].data());
      }
      for (P path : {P::kAvx2, P::kGfni}) {
        SCOPED_TRACE(TestFixture::Name(path));
        ASSERT_EQ(chain[path], chain[P::kTables]);
        ASSERT_EQ(back[path], back[P::kTables]);
      }
    }
  }
}

// Lone blocks with every byte value in every position of a random block,
// both ways, in one AVX-512 register against the tables: encryption's first
// substitution meets every value in every row and column (each S-box, both
// halves, and so each place of the masked merge), decryption's first
// inverse mixing every value in every position.
TYPED_TEST(KalynaGfniPaths, EveryByteInEveryPositionMatchesTheTables) {
  using P = typename TestFixture::Path;
  constexpr uint32_t B = TypeParam::kBlockSize;
  const Bytes key = RandomBytes(TypeParam::kKeyBytes);
  TypeParam gfniEnc, tableEnc, gfniDec, tableDec;
  this->Key(gfniEnc, key, true, P::kGfni);
  this->Key(tableEnc, key, true, P::kTables);
  this->Key(gfniDec, key, false, P::kGfni);
  this->Key(tableDec, key, false, P::kTables);
  for (uint32_t position = 0; position < B; ++position) {
    SCOPED_TRACE("byte " + std::to_string(position));
    const Bytes base = RandomBytes(B);
    for (uint32_t value = 0; value < 256; ++value) {
      Bytes block = base;
      block[position] = uint8_t(value);
      Bytes expected(B), actual(B);
      tableEnc.Forward(block.data(), expected.data());
      gfniEnc.Forward(block.data(), actual.data());
      ASSERT_EQ(actual, expected) << "encryption, value " << value;
      tableDec.Backward(block.data(), expected.data());
      gfniDec.Backward(block.data(), actual.data());
      ASSERT_EQ(actual, expected) << "decryption, value " << value;
    }
  }
}

// Schedules of both directions made on each path serve the tables alike:
// the lone and the batched rounds of the schedule and the inverse mixing
// of the decryption keys.
TYPED_TEST(KalynaGfniPaths, SchedulesMatchAcrossPaths) {
  using P = typename TestFixture::Path;
  constexpr uint32_t B = TypeParam::kBlockSize, kBlocks = 3;
  for (int trial = 0; trial < 8; ++trial) {
    const Bytes key = RandomBytes(TypeParam::kKeyBytes), plain = RandomBytes(B * kBlocks),
                cipher = RandomBytes(B * kBlocks);
    Bytes encrypted[3], decrypted[3];
    for (P path : TestFixture::kPaths) {
      TypeParam enc, dec;
      this->Key(enc, key, true, path);
      this->Key(dec, key, false, path);
      enc.UseVectorPath(false);
      dec.UseVectorPath(false);
      encrypted[path] = decrypted[path] = Bytes(B * kBlocks);
      enc.EncryptBlocks(encrypted[path].data(), plain.data(), kBlocks);
      dec.DecryptBlocks(decrypted[path].data(), cipher.data(), kBlocks);
    }
    for (P path : {P::kAvx2, P::kGfni}) {
      SCOPED_TRACE(TestFixture::Name(path));
      EXPECT_EQ(encrypted[path], encrypted[P::kTables]);
      EXPECT_EQ(decrypted[path], decrypted[P::kTables]);
    }
  }
}

// Forward rounds on runs of independent states (the schedule's even keys)
// and on a lone state against the AVX2 rows and the AVX2 one-block round.
TYPED_TEST(KalynaGfniPaths, RoundsMatchTheAvx2Rows) {
  constexpr uint32_t Nb = TypeParam::kNb;
  for (uint32_t count : {1u, 2u, 3u, 6u, 8u, 10u, 17u}) {
    SCOPED_TRACE("states " + std::to_string(count));
    std::vector<uint64_t> input(Nb * count);
    for (uint64_t& w : input) w = vytest::NextRandom();
    std::vector<uint64_t> rows = input, gfni = input;
    KalynaRoundLanes<Nb>(rows.data(), count);
    KalynaRoundGfniBlocks<Nb>(gfni.data(), count);
    EXPECT_EQ(gfni, rows);
    if constexpr (Nb <= 4) {
      std::vector<uint64_t> lone = input;
      KalynaRoundOneBlock<Nb>(lone.data());
      EXPECT_TRUE(std::equal(lone.begin(), lone.begin() + Nb, gfni.begin())) << "the AVX2 one-block round differs";
    }
  }
}

}  // namespace
