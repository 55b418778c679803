// Kalyna (DSTU 7624) in its five sizes: the standard's examples for every
// mode built here, and Bouncy Castle's DSTU 7624 engine and modes on seeded
// random keys, IVs and messages of odd lengths, both ways.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sym_test_util.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/standards_file.h"
#include "tests/support/test_seed.h"

namespace {

using namespace symtest;
using cryptolib::symcode::Make;
constexpr uint32_t kCipher = cryptolib::symcode::kCategoryCipher;

struct Variant {
  uint32_t blockBits, keyBits, cipherByte;
};
constexpr Variant kVariants[] = {{128, 128, 7}, {128, 256, 8}, {256, 256, 9}, {256, 512, 10}, {512, 512, 11}};

uint32_t CipherByte(uint32_t blockBits, uint32_t keyBits) {
  for (const Variant& v : kVariants)
    if (v.blockBits == blockBits && v.keyBits == keyBits) return v.cipherByte;
  return 0;
}

struct ModeCase {
  const char* name;  // as in the examples file ("" for the ECB examples)
  uint32_t modeByte;
  const char* bcOp;
  bool streamLike;  // takes any length
};
const ModeCase kModes[] = {
    {"", cryptolib::symcode::kModeEcb, "kalyna-ecb", false},
    {"CBC", cryptolib::symcode::kModeCbc, "kalyna-cbc", false},
    {"CFB", cryptolib::symcode::kModeCfb, "kalyna-cfb", true},
    {"OFB", cryptolib::symcode::kModeOfb, "kalyna-ofb", true},
    {"CTR", cryptolib::symcode::kModeCtr, "kalyna-ctr", true},
};

TEST(Kalyna, StandardExamplesBothWays) {
  const auto blocks = vytest::readStandardsFile("dstu7624-kalyna-vectors.txt");
  ASSERT_FALSE(blocks.empty());
  std::map<std::string, int> checked;
  for (const auto& [name, f] : blocks) {
    const std::string mode = f.count("mode") ? f.at("mode") : "";
    const ModeCase* m = nullptr;
    for (const ModeCase& c : kModes)
      if (mode == c.name) m = &c;
    if (m == nullptr) continue;
    SCOPED_TRACE(name);
    const uint32_t code =
        Make(kCipher, m->modeByte, CipherByte(std::stoul(f.at("block_bits")), std::stoul(f.at("key_bits"))));
    const Bytes key = Hex(f.at("key"));
    const Bytes iv = f.count("iv") ? Hex(f.at("iv")) : Bytes();
    const Bytes plain = Hex(f.at("plaintext")), cipher = Hex(f.at("ciphertext"));
    EXPECT_EQ(ToHex(Crypt(code, key, iv, plain, true)), ToHex(cipher));
    EXPECT_EQ(ToHex(Crypt(code, key, iv, cipher, false, true)), ToHex(plain));
    ++checked[mode];
  }
  // Every example of these modes in the file: 10 ECB, 9 CBC, 1 CFB, 9 OFB, 2 CTR.
  EXPECT_EQ(checked, (std::map<std::string, int>{{"", 10}, {"CBC", 9}, {"CFB", 1}, {"OFB", 9}, {"CTR", 2}}));
}

Bytes RandomBytes(size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(vytest::NextRandom());
  return b;
}

// Every variant and mode, both directions, against Bouncy Castle in one batch.
TEST(Kalyna, MatchesBouncyCastleBothWays) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  struct Case {
    uint32_t code;
    bool encrypt;
    Bytes key, iv, in;
  };
  std::vector<Case> cases;
  std::vector<vytest::BcRequest> requests;
  for (const Variant& v : kVariants) {
    const uint32_t b = v.blockBits / 8;
    for (const ModeCase& m : kModes) {
      for (const bool encrypt : {true, false}) {
        // Whole blocks for ECB and CBC; odd lengths for the stream-like modes.
        for (const size_t length : {size_t(b), size_t(3 * b), m.streamLike ? size_t(2 * b + 7) : size_t(5 * b),
                                    m.streamLike ? size_t(1) : size_t(2 * b)}) {
          Case c{Make(kCipher, m.modeByte, v.cipherByte), encrypt, RandomBytes(v.keyBits / 8),
                 m.modeByte == cryptolib::symcode::kModeEcb ? Bytes() : RandomBytes(b), RandomBytes(length)};
          requests.push_back({m.bcOp, encrypt, v.blockBits, c.key, c.iv, c.in});
          cases.push_back(std::move(c));
        }
      }
    }
  }
  const auto answers = vytest::RunBouncyCastle(requests);
  ASSERT_EQ(answers.size(), cases.size()) << "the Bouncy Castle helper did not answer";
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(requests[i].op + (c.encrypt ? " enc " : " dec ") + std::to_string(requests[i].blockBits) + " key " +
                 ToHex(c.key) + " iv " + ToHex(c.iv) + " in " + ToHex(c.in));
    ASSERT_EQ(answers[i].rfind("error", 0), std::string::npos) << answers[i];
    EXPECT_EQ(ToHex(Crypt(c.code, c.key, c.iv, c.in, c.encrypt)), ToHex(Hex(answers[i])));
  }
}

}  // namespace
