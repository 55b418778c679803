// Kalyna (DSTU 7624) in its five sizes: the standard's examples for every
// mode built here, and Bouncy Castle's DSTU 7624 engine and modes on seeded
// random keys, IVs and messages of odd lengths, both ways.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kalyna_test_util.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/vector_file.h"

namespace {

using namespace symtest;
using cryptolib::symcode::Make;

struct KalynaModeCase {
  const char* name;  // as in the examples file ("" for the ECB examples)
  uint32_t modeByte;
  const char* bcOp;
  bool streamLike;  // takes any length
};
const KalynaModeCase kKalynaModes[] = {
    {"", cryptolib::symcode::kModeEcb, "kalyna-ecb", false},
    {"CBC", cryptolib::symcode::kModeCbc, "kalyna-cbc", false},
    {"CFB", cryptolib::symcode::kModeCfb, "kalyna-cfb", true},
    {"OFB", cryptolib::symcode::kModeOfb, "kalyna-ofb", true},
    {"CTR", cryptolib::symcode::kModeCtr, "kalyna-ctr", true},
    {"XTS", cryptolib::symcode::kModeXts, "kalyna-xts", false},
};

TEST(Kalyna, StandardExamplesBothWays) {
  const auto blocks = vytest::VectorFile("dstu7624-kalyna-vectors.txt").Blocks();
  ASSERT_FALSE(blocks.empty());
  std::map<std::string, int> checked;
  for (const auto& [name, f] : blocks) {
    const std::string mode = f.count("mode") ? f.at("mode") : "";
    const KalynaModeCase* m = nullptr;
    for (const KalynaModeCase& c : kKalynaModes)
      if (mode == c.name) m = &c;
    if (m == nullptr) continue;
    SCOPED_TRACE(name);
    const uint32_t code =
        Make(kCipher, m->modeByte, KalynaCipherByte(std::stoul(f.at("block_bits")), std::stoul(f.at("key_bits"))));
    const Bytes key = Hex(f.at("key"));
    const Bytes iv = f.count("iv") ? Hex(f.at("iv")) : Bytes();
    const Bytes plain = Hex(f.at("plaintext")), cipher = Hex(f.at("ciphertext"));
    EXPECT_EQ(ToHex(Crypt(code, key, iv, plain, true)), ToHex(cipher));
    EXPECT_EQ(ToHex(Crypt(code, key, iv, cipher, false, true)), ToHex(plain));
    ++checked[mode];
  }
  // Every example of these modes in the file: 10 ECB, 9 CBC, 1 CFB, 9 OFB, 2 CTR, 5 XTS.
  EXPECT_EQ(checked, (std::map<std::string, int>{{"", 10}, {"CBC", 9}, {"CFB", 1}, {"OFB", 9}, {"CTR", 2}, {"XTS", 5}}));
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
  for (const KalynaVariant& v : kKalynaVariants) {
    const uint32_t b = v.blockBits / 8;
    for (const KalynaModeCase& m : kKalynaModes) {
      for (const bool encrypt : {true, false}) {
        // Whole blocks for ECB and CBC; odd lengths for the stream-like modes;
        // 19 blocks cross the batches of keystream the counter mode makes at once;
        // 67 blocks fill whole batches of the widest row registers and leave a tail.
        for (const size_t length : {size_t(b), size_t(3 * b), m.streamLike ? size_t(2 * b + 7) : size_t(5 * b),
                                    m.streamLike ? size_t(1) : size_t(2 * b), size_t(19 * b + (m.streamLike ? 5 : 0)),
                                    size_t(67 * b + (m.streamLike ? 3 : 0))}) {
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

// Wraps (padding type 6: the all-zero check block) or unwraps and drops the
// check block; empty on any failure.
Bytes KeyWrap(uint32_t cipherByte, const Bytes& key, const Bytes& in, bool wrap) {
  auto c = New(Make(kCipher, cryptolib::symcode::kModeKeyWrap, cipherByte));
  if (!c || c->SetKey(key.data(), static_cast<uint32_t>(key.size() * 8), wrap ? 1 : 0) != 0 ||
      c->SetIV(nullptr, 0) != 0)
    return {};
  Bytes out(in.size() + c->GetBlockSize());
  uint32_t written = 0, lastBits = 0;
  if (c->Final(out.data(), &written, in.data(), static_cast<uint32_t>(in.size()), 8, 6) != 0) return {};
  if (!wrap && c->RemovePadding(&written, &lastBits, out.data(), written, 6) != 0) return {};
  out.resize(written);
  return out;
}

TEST(KalynaKeyWrap, StandardExamplesBothWays) {
  const auto blocks = vytest::VectorFile("dstu7624-kalyna-vectors.txt").Blocks();
  int checked = 0;
  for (const auto& [name, f] : blocks) {
    if (!f.count("mode") || f.at("mode") != "KW") continue;
    SCOPED_TRACE(name);
    const uint32_t cipherByte = KalynaCipherByte(std::stoul(f.at("block_bits")), std::stoul(f.at("key_bits")));
    const Bytes key = Hex(f.at("key")), input = Hex(f.at("input")), wrapped = Hex(f.at("wrapped"));
    EXPECT_EQ(ToHex(KeyWrap(cipherByte, key, input, true)), ToHex(wrapped));
    EXPECT_EQ(ToHex(KeyWrap(cipherByte, key, wrapped, false)), ToHex(input));
    ++checked;
  }
  EXPECT_EQ(checked, 5);
}

// Every size against Bouncy Castle's wrap engine: our wrap equals its wrap,
// and our unwrap gives back its input.
TEST(KalynaKeyWrap, MatchesBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  std::vector<vytest::BcRequest> requests;
  std::vector<uint32_t> cipherBytes;
  for (const KalynaVariant& v : kKalynaVariants)
    for (const size_t blocks : {1, 2, 5}) {
      requests.push_back({"kalyna-kw", true, v.blockBits, RandomBytes(v.keyBits / 8), {},
                          RandomBytes(blocks * v.blockBits / 8)});
      cipherBytes.push_back(v.cipherByte);
    }
  const auto answers = vytest::RunBouncyCastle(requests);
  ASSERT_EQ(answers.size(), requests.size()) << "the Bouncy Castle helper did not answer";
  for (size_t i = 0; i < requests.size(); ++i) {
    const auto& r = requests[i];
    SCOPED_TRACE(std::to_string(r.blockBits) + " key " + ToHex(r.key) + " data " + ToHex(r.data));
    EXPECT_EQ(ToHex(KeyWrap(cipherBytes[i], r.key, r.data, true)), ToHex(Hex(answers[i])));
    EXPECT_EQ(ToHex(KeyWrap(cipherBytes[i], r.key, Hex(answers[i]), false)), ToHex(r.data));
  }
}

// Refusals: what would be dropped or cannot be unwrapped, and a wrong check block.
TEST(KalynaKeyWrap, RefusesWhatItCannotWrapOrCheck) {
  const Bytes key = Pattern(16, 1);
  const Bytes wrapped = KeyWrap(7, key, Pattern(32, 2), true);
  ASSERT_EQ(wrapped.size(), 48u);
  Bytes tampered = wrapped;
  tampered[5] ^= 1;
  struct Case {
    const char* what;
    bool wrap;
    Bytes in;
    uint32_t padType;
    int32_t finalStatus, removeStatus;  // removeStatus checked after an unwrapping Final of 0
  } cases[] = {
      {"partial tail dropped by type 0", true, Pattern(20, 3), 0, -6, 0},
      {"nothing to wrap", true, {}, 0, -6, 0},
      {"partial tail when unwrapping", false, Pattern(40, 4), 6, -6, 0},
      {"nothing to unwrap", false, {}, 6, -6, 0},
      {"tampered wrapping", false, tampered, 6, 0, -15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto k = New(Make(kCipher, cryptolib::symcode::kModeKeyWrap, 7));
    ASSERT_EQ(k->SetKey(key.data(), 128, c.wrap ? 1 : 0), 0);
    ASSERT_EQ(k->SetIV(nullptr, 0), 0);
    Bytes out(c.in.size() + 32, 0xAA);
    uint32_t written = 0xFFFF, lastBits = 0;
    EXPECT_EQ(k->Final(out.data(), &written, c.in.data(), static_cast<uint32_t>(c.in.size()), 8, c.padType),
              c.finalStatus);
    if (c.finalStatus != 0) {
      EXPECT_EQ(out, Bytes(c.in.size() + 32, 0xAA));  // nothing written
      continue;
    }
    EXPECT_EQ(k->RemovePadding(&written, &lastBits, out.data(), written, 6), c.removeStatus);
  }
  // A buffer shorter than the check block.
  auto k = New(Make(kCipher, cryptolib::symcode::kModeKeyWrap, 7));
  Bytes shortBuffer(15);
  uint32_t length = 0, lastBits = 0;
  EXPECT_EQ(k->RemovePadding(&length, &lastBits, shortBuffer.data(), 15, 6), -15);
}

// A decrypting object is usable after any number of SetIV calls: the
// decryption keys are prepared once per key, not per SetIV.
TEST(Kalyna, RepeatedSetIVKeepsDecryptionKeys) {
  const Bytes key = Pattern(32, 5), iv = Pattern(32, 6), plain = Pattern(96, 7);
  for (const uint32_t mode : {cryptolib::symcode::kModeEcb, cryptolib::symcode::kModeCbc}) {
    const uint32_t code = Make(kCipher, mode, 9);
    const Bytes cipher = Crypt(code, key, iv, plain, true);
    auto c = New(code);
    ASSERT_EQ(c->SetKey(key.data(), 256, 0), 0);
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(c->SetIV(iv.data(), 32), 0);
      EXPECT_EQ(ToHex(symtest::Run(c.get(), cipher)), ToHex(plain)) << mode << " pass " << i;
    }
    // A refused key changes nothing.
    EXPECT_EQ(c->SetKey(key.data(), 128, 1), -6);
    ASSERT_EQ(c->SetIV(iv.data(), 32), 0);
    EXPECT_EQ(ToHex(symtest::Run(c.get(), cipher)), ToHex(plain)) << mode;
  }
}

// XTS has no tweak until SetIV under the current key: -11 before it, for
// SetIV without a key, and again after a new key.
TEST(KalynaXts, RefusesBlocksWithoutATweak) {
  const Bytes key = Pattern(16, 8), iv = Pattern(16, 9);
  uint8_t buffer[32] = {};
  uint32_t written = 0;
  auto c = New(Make(kCipher, cryptolib::symcode::kModeXts, 7));
  EXPECT_EQ(c->SetIV(iv.data(), 16), -11);
  ASSERT_EQ(c->SetKey(key.data(), 128, 1), 0);
  EXPECT_EQ(c->ProcessBlocks(buffer, buffer, 1), -11);
  EXPECT_EQ(c->Final(buffer, &written, buffer, 16, 8, 0), -11);
  ASSERT_EQ(c->SetIV(iv.data(), 16), 0);
  EXPECT_EQ(c->ProcessBlocks(buffer, buffer, 1), 0);
  ASSERT_EQ(c->SetKey(key.data(), 128, 0), 0);
  EXPECT_EQ(c->ProcessBlocks(buffer, buffer, 1), -11);
  // Decrypting: any number of IVs under one key, each a fresh data unit.
  const Bytes plain = Pattern(48, 10);
  const Bytes cipher = Crypt(Make(kCipher, cryptolib::symcode::kModeXts, 7), key, iv, plain, true);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(c->SetIV(iv.data(), 16), 0);
    EXPECT_EQ(ToHex(symtest::Run(c.get(), cipher)), ToHex(plain)) << i;
  }
}

}  // namespace
