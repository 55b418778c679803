// The DSTU 7624 MAC, made by the factory for the Kalyna CBC codes of the MAC
// category: the standard's examples, Bouncy Castle's DSTU7624Mac on seeded
// random keys and messages in all five sizes, and the refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kalyna_test_util.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/vector_file.h"

namespace {

using namespace symtest;
using cryptolib::symcode::Make;

CipherPtr NewMac(uint32_t cipherByte) {
  return New(Make(cryptolib::symcode::kCategoryMac, cryptolib::symcode::kModeCbc, cipherByte));
}

// Whole blocks through ProcessBlocks, `chunk` blocks a call (all at once for
// 0), then the tail through Final; the full-length MAC, empty on a refusal.
Bytes Mac(uint32_t cipherByte, const Bytes& key, const Bytes& message, uint32_t padType = 0, uint32_t chunk = 0) {
  auto c = NewMac(cipherByte);
  if (!c || c->SetKey(key.data(), static_cast<uint32_t>(key.size() * 8), 1) != 0) return {};
  const uint32_t b = c->GetBlockSize();
  const uint32_t blocks = static_cast<uint32_t>(message.size() / b);
  Bytes ignored(message.size() + b);
  for (uint32_t done = 0; done < blocks;) {
    const uint32_t n = chunk == 0 ? blocks - done : std::min(chunk, blocks - done);
    if (c->ProcessBlocks(ignored.data(), message.data() + size_t(done) * b, n) != 0) return {};
    done += n;
  }
  Bytes mac(b);
  uint32_t written = 0;
  const uint32_t tail = static_cast<uint32_t>(message.size() % b);
  if (c->Final(mac.data(), &written, message.data() + message.size() - tail, tail, 8, padType) != 0) return {};
  mac.resize(written);
  return mac;
}

Bytes Leading(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + std::min(n, b.size())); }

TEST(KalynaMac, StandardExamples) {
  const auto blocks = vytest::VectorFile("dstu7624-kalyna-vectors.txt").Blocks();
  int checked = 0;
  for (const auto& [name, f] : blocks) {
    if (!f.count("mode") || f.at("mode") != "CMAC") continue;
    SCOPED_TRACE(name);
    const uint32_t cipherByte = KalynaCipherByte(std::stoul(f.at("block_bits")), std::stoul(f.at("key_bits")));
    const Bytes key = Hex(f.at("key")), message = Hex(f.at("message")), mac = Hex(f.at("mac"));
    const size_t macBytes = std::stoul(f.at("mac_bits")) / 8;
    EXPECT_EQ(ToHex(Leading(Mac(cipherByte, key, message), macBytes)), ToHex(mac));
    EXPECT_EQ(ToHex(Leading(Mac(cipherByte, key, message, 0, 1), macBytes)), ToHex(mac));
    ++checked;
  }
  EXPECT_EQ(checked, 2);
}

// Bouncy Castle takes whole blocks only: a message with a tail is compared
// with its MAC of the message padded by hand (bit marker 0x80, then zeros).
TEST(KalynaMac, MatchesBouncyCastle) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  struct Case {
    uint32_t cipherByte;
    Bytes message;
  };
  std::vector<Case> cases;
  std::vector<vytest::BcRequest> requests;
  for (const KalynaVariant& v : kKalynaVariants) {
    const size_t b = v.blockBits / 8;
    for (const size_t length : {b, 3 * b, 5 * b, size_t(1), 2 * b + 7, 4 * b - 1}) {
      Case c{v.cipherByte, RandomBytes(length)};
      Bytes padded = c.message;
      if (length % b != 0) {
        padded.push_back(0x80);
        padded.resize(padded.size() + (b - padded.size() % b) % b, 0);
      }
      requests.push_back({"kalyna-mac", true, v.blockBits, RandomBytes(v.keyBits / 8), {}, padded});
      cases.push_back(std::move(c));
    }
  }
  const auto answers = vytest::RunBouncyCastle(requests);
  ASSERT_EQ(answers.size(), cases.size()) << "the Bouncy Castle helper did not answer";
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(requests[i].blockBits) + " key " + ToHex(requests[i].key) + " message " +
                 ToHex(c.message));
    ASSERT_EQ(answers[i].rfind("error", 0), std::string::npos) << answers[i];
    EXPECT_EQ(ToHex(Mac(c.cipherByte, requests[i].key, c.message, 2)), answers[i]);
    EXPECT_EQ(ToHex(Mac(c.cipherByte, requests[i].key, c.message, 2, 2)), answers[i]);
  }
}

// A refused Final changes nothing: the same object then gives the right MAC.
TEST(KalynaMac, Refusals) {
  const Bytes key = Pattern(16, 1), message = Pattern(37, 2);
  const Bytes expected = Mac(7, key, message, 2);
  ASSERT_EQ(expected.size(), 16u);
  auto c = NewMac(7);
  ASSERT_EQ(c->SetKey(key.data(), 128, 1), 0);
  Bytes out(64, 0xAA), sink(64);
  uint32_t written = 0;
  struct Case {
    const char* what;
    uint32_t length, padType;
  } cases[] = {
      {"empty message", 0, 0},
      {"a whole block in Final", 16, 2},
      {"a tail the padding type leaves short", 5, 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(c->Final(out.data(), &written, message.data(), k.length, 8, k.padType), -6) << k.what;
  EXPECT_EQ(out, Bytes(64, 0xAA));
  ASSERT_EQ(c->ProcessBlocks(sink.data(), message.data(), 2), 0);
  EXPECT_EQ(c->Final(out.data(), &written, message.data() + 32, 5, 8, 0), -6);
  ASSERT_EQ(c->Final(out.data(), &written, message.data() + 32, 5, 8, 2), 0);
  EXPECT_EQ(ToHex(Leading(out, written)), ToHex(expected));
  // The next message starts afresh.
  ASSERT_EQ(c->ProcessBlocks(sink.data(), message.data(), 2), 0);
  ASSERT_EQ(c->Final(out.data(), &written, message.data() + 32, 5, 8, 2), 0);
  EXPECT_EQ(ToHex(Leading(out, written)), ToHex(expected));
}

}  // namespace
