// Kalyna's row-register path (and its one-block registers for a lone
// block) beside its round tables, in every block/key size: the key schedule
// and the blocks of both ways give the same bytes on random keys and data,
// for every block count around the register batch, in place and apart, one
// block at a time in a chain, and a schedule made on one path serves the
// other.
#include <gtest/gtest.h>

#include <string>

#include "cryptolib/sym/kalyna/kalyna_block_cipher.h"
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

}  // namespace
