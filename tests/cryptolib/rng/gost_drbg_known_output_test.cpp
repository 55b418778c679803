// The GOST 28147 generator's output for fixed entropy, recorded byte for
// byte: any change to the cipher core or the generator loop must leave every
// byte as it was.
#include <gtest/gtest.h>

#include <string>

#include "cryptolib/rng/drbg_ciphers.h"
#include "cryptolib/rng/dstu4145_drbg.h"
#include "cryptolib/rng/rng_front.h"
#include "rng_test_util.h"
#include "tests/support/hex.h"

namespace cryptolib::test {
namespace {

RngPtr MakeGostDrbg() {
  return RngPtr(new TRNG<TDSTU41452002_DRBG<512, TDrbgGost28147, ScriptedEntropy>>(0x07000361));
}

// Entropy stream 0x5eed: instantiation without personalisation, a request
// that crosses the 512-byte output cache, then the block A and a reseed
// every second request.
TEST(GostDrbgKnownOutput, FixedEntropyGivesTheRecordedBytes) {
  ResetScript(0x5eed);
  RngPtr rng = MakeGostDrbg();
  ASSERT_EQ(rng->Instantiate(nullptr, 0), kOk);
  const std::vector<uint8_t> first = Request(*rng, 16);
  const std::vector<uint8_t> crossing = Request(*rng, 520);
  const std::vector<uint8_t> tail(crossing.end() - 16, crossing.end());
  const uint64_t interval = 2;
  ASSERT_EQ(rng->SetParam(5, &interval, 8, 0), kOk);
  const std::vector<uint8_t> a = Pattern(8, 0x31);
  ASSERT_EQ(rng->SetParam(3, a.data(), uint32_t(a.size()), 0), kOk);
  const std::vector<uint8_t> withA = Request(*rng, 16);
  const std::vector<uint8_t> reseeded = Request(*rng, 16);
  EXPECT_EQ(vytest::ToHexLower(first), "bb823979291ffd69efe177092bb4001d");
  EXPECT_EQ(vytest::ToHexLower(tail), "647732be33accd8cde250bc64adfdec2");
  EXPECT_EQ(vytest::ToHexLower(withA), "318f7a56fe1ed12b44eeef32a7df5254");
  EXPECT_EQ(vytest::ToHexLower(reseeded), "7e0b6804f92cf8efa4de33e3f1b18586");
}

// A personalisation string and a replaced S-box (rows reversed).
TEST(GostDrbgKnownOutput, PersonalisationAndSBoxGiveTheRecordedBytes) {
  ResetScript(0xb0c5);
  RngPtr rng = MakeGostDrbg();
  uint8_t cells[128];
  for (int row = 0; row < 8; ++row)
    for (int c = 0; c < 16; ++c) cells[16 * row + c] = kDstu4145DefaultSBox[16 * (7 - row) + c];
  ASSERT_EQ(rng->SetParam(0, cells, sizeof cells, 0), kOk);
  const std::vector<uint8_t> pers = Pattern(5, 0x42);
  ASSERT_EQ(rng->Instantiate(pers.data(), uint32_t(pers.size())), kOk);
  EXPECT_EQ(vytest::ToHexLower(Request(*rng, 24)), "97bb4422f1d4fa1bd6474d29a288c10d37779c7cfd1fdd24");
}

}  // namespace
}  // namespace cryptolib::test
