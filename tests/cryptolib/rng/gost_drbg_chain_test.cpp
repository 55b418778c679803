// The GOST 28147 generator's register chain against the steps it replaces:
// two encryptions a step through the cipher's one-block entry,
// X := E(I xor V), V := E(I xor X), the bit from X's first byte. The one-block
// entry is checked against OpenSSL's GOST engine and Bouncy Castle in the
// cipher's own suites. Every compiled form of the chain the processor runs
// meets the same steps, and the default entry runs whichever it picked; the
// suite runs again with the portable code forced.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <vector>

#include "cryptolib/rng/gost28147_drbg_chain.h"
#include "cryptolib/sym/gost28147/gost28147_block_cipher.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {
namespace {

struct ChainBlocks {
  uint8_t i[8], v[8], x[8];
};

// The steps as the generator runs them without the chain.
std::vector<uint8_t> OneBlockSteps(Gost28147BlockCipher& cipher, ChainBlocks& s, uint32_t count) {
  std::vector<uint8_t> out(count);
  for (uint32_t n = 0; n < count; ++n) {
    uint8_t byte = 0;
    for (int bit = 0; bit < 8; ++bit) {
      uint8_t t[8];
      for (int j = 0; j < 8; ++j) t[j] = uint8_t(s.i[j] ^ s.v[j]);
      cipher.EncryptBlocks(s.x, t, 1);
      for (int j = 0; j < 8; ++j) t[j] = uint8_t(s.i[j] ^ s.x[j]);
      cipher.EncryptBlocks(s.v, t, 1);
      byte = uint8_t((byte << 1) | (s.x[0] & 1));
    }
    out[n] = byte;
  }
  return out;
}

// Each row of an S-box a random permutation of 0..15.
std::vector<uint8_t> RandomSBox(std::mt19937_64& random) {
  std::vector<uint8_t> cells(128);
  for (int row = 0; row < 8; ++row) {
    for (int c = 0; c < 16; ++c) cells[16 * row + c] = uint8_t(c);
    std::shuffle(cells.begin() + 16 * row, cells.begin() + 16 * row + 16, random);
  }
  return cells;
}

struct ChainCase {
  const char* name;
  bool randomSBox;
  uint32_t count;
  uint8_t fill;  // 0: random key and blocks; else every byte of them this value (carries through every nibble)
};

const ChainCase kChainCases[] = {
    {"no bytes", false, 0, 0},          {"one byte", false, 1, 0},
    {"one block of output", false, 8, 0}, {"a long run", false, 67, 0},
    {"random s-box", true, 29, 0},      {"all ones", false, 9, 0xFF},
    {"all ones, random s-box", true, 9, 0xFF},
};

struct ChainForm {
  const char* name;
  std::optional<Gost28147DrbgForm> form;  // none: the default entry
};

const ChainForm kChainForms[] = {
    {"default entry", std::nullopt},
    {"permutes", Gost28147DrbgForm::kPermutes},
    {"shuffles", Gost28147DrbgForm::kShuffles},
    {"rows, BMI2", Gost28147DrbgForm::kRowsBmi2},
    {"rows, plain", Gost28147DrbgForm::kRowsPlain},
};

TEST(GostDrbgChain, MatchesTheOneBlockSteps) {
  std::mt19937_64 random(vytest::SeedFor(0x6057));
  for (const ChainCase& c : kChainCases) {
    SCOPED_TRACE(c.name);
    for (int round = 0; round < 4; ++round) {
      Gost28147BlockCipher cipher;
      if (c.randomSBox) {
        const std::vector<uint8_t> cells = RandomSBox(random);
        ASSERT_EQ(cipher.SetSBox(0, cells.data(), 128, CGOST2814789::kSBoxCells), 0);
      }
      uint8_t key[32];
      ChainBlocks start;
      for (uint8_t& b : key) b = c.fill != 0 ? c.fill : uint8_t(random());
      for (uint8_t* block : {start.i, start.v, start.x})
        for (int j = 0; j < 8; ++j) block[j] = c.fill != 0 ? c.fill : uint8_t(random());
      cipher.LoadKey(key);
      ASSERT_TRUE(cipher.HasNibbleRows());

      ChainBlocks expected = start;
      const std::vector<uint8_t> want = OneBlockSteps(cipher, expected, c.count);
      for (const ChainForm& form : kChainForms) {
        if (form.form && !Gost28147DrbgFormAvailable(*form.form)) continue;
        SCOPED_TRACE(form.name);
        ChainBlocks chained = start;
        std::vector<uint8_t> got(c.count + 1, 0xA5);
        if (form.form) Gost28147DrbgBytesIn(*form.form, cipher, chained.i, chained.v, chained.x, got.data(), c.count);
        else Gost28147DrbgBytes(cipher, chained.i, chained.v, chained.x, got.data(), c.count);
        EXPECT_EQ(got[c.count], 0xA5) << "wrote past the count";
        got.resize(c.count);
        EXPECT_EQ(got, want);
        EXPECT_EQ(0, std::memcmp(chained.v, expected.v, 8));
        EXPECT_EQ(0, std::memcmp(chained.x, expected.x, 8));
        EXPECT_EQ(0, std::memcmp(chained.i, start.i, 8));
      }
    }
  }
}

}  // namespace
}  // namespace cryptolib::test
