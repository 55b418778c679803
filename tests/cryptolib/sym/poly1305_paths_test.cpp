// Poly1305 on both paths, the one-block steps and the eight-block vector
// steps (AVX-512 where the processor has it, else AVX2): every message
// length 0-800 (the vector steps start at 256 bytes) and longer ones at the
// step limits, at odd addresses, whole and in chunks, under random keys and
// under the largest clamped r and s with all-ones messages (the longest
// carries), against OpenSSL's Poly1305. Then the AVX2 steps, the AVX-512
// steps on 32-bit multiplies and those on IFMA, each on its own and handing
// the accumulator to each other.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sym_test_util.h"
#include "cryptolib/sym/chacha20/poly1305.h"
#include "tests/support/code_path.h"

namespace {

using namespace symtest;
using Path = vytest::CodePath;
using Poly1305Path = vytest::CodePathTest<cryptolib::CPoly1305::VectorInUse>;

Bytes OpensslPoly1305(const Bytes& key, const uint8_t* data, size_t length) {
  EVP_MAC* poly = EVP_MAC_fetch(nullptr, "POLY1305", nullptr);
  EXPECT_NE(poly, nullptr);
  if (poly == nullptr) return {};
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(poly);
  Bytes tag(16);
  size_t written = 0;
  const bool ok = EVP_MAC_init(ctx, key.data(), key.size(), nullptr) == 1 &&
                  EVP_MAC_update(ctx, data, length) == 1 && EVP_MAC_final(ctx, tag.data(), &written, 16) == 1;
  EXPECT_TRUE(ok);
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(poly);
  return tag;
}

// The tag through one object on the chosen path, the data fed in chunks of
// the given sizes (cycled; empty means one call).
Bytes OurPoly1305(bool vector, const Bytes& key, const uint8_t* data, size_t length,
                  const std::vector<uint32_t>& chunks, bool wide = true, bool ifma = true) {
  cryptolib::CPoly1305 mac;
  mac.UseVector(vector, wide, ifma);
  EXPECT_EQ(mac.SetKey(key.data(), 256), 0);
  mac.Init();
  size_t at = 0;
  for (size_t call = 0; at < length; ++call) {
    const size_t n = chunks.empty() ? length - at : std::min<size_t>(length - at, chunks[call % chunks.size()]);
    mac.Update(data + at, static_cast<uint32_t>(n));
    at += n;
  }
  Bytes tag(16);
  mac.Final(tag.data());
  return tag;
}

TEST_P(Poly1305Path, MatchesOpensslAcrossLengthsAlignmentsAndChunks) {
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= 800; ++n) lengths.push_back(n);
  for (size_t blocks : {255u, 256u, 257u, 1000u})
    for (size_t tail : {0u, 1u, 15u}) lengths.push_back(16 * blocks + tail);
  const std::vector<std::vector<uint32_t>> splits = {{}, {17}, {256, 16, 129}};
  for (bool extreme : {false, true}) {
    for (size_t length : lengths) {
      const Bytes key = extreme ? Bytes(32, 0xFF) : RandomBytes(32);
      Bytes buffer = extreme ? Bytes(length + 7, 0xFF) : RandomBytes(length + 7);
      const size_t offset = length % 7;
      const uint8_t* data = buffer.data() + offset;
      const std::string expected = ToHex(OpensslPoly1305(key, data, length));
      for (const auto& split : splits) {
        ASSERT_EQ(ToHex(OurPoly1305(Hardware(), key, data, length, split)), expected)
            << "length " << length << " offset " << offset << (extreme ? " all ones" : "") << " chunks "
            << (split.empty() ? 0 : split[0]);
      }
    }
  }
}

// The accumulator carried by one path into the other: steps on one path
// end where the other begins (the vector steps leave h in the 64-bit form).
TEST_P(Poly1305Path, KeyReusedAcrossMessagesAndPathSwitches) {
  const Bytes key = RandomBytes(32);
  cryptolib::CPoly1305 mac;
  ASSERT_EQ(mac.SetKey(key.data(), 256), 0);
  for (size_t length : {0u, 300u, 4096u + 5, 16u * 17}) {
    const Bytes msg = RandomBytes(length);
    for (bool vector : {Hardware(), !Hardware(), Hardware()}) {
      mac.UseVector(vector);
      mac.Init();
      mac.Update(msg.data(), static_cast<uint32_t>(length / 2));
      mac.UseVector(!vector);
      mac.Update(msg.data() + length / 2, static_cast<uint32_t>(length - length / 2));
      Bytes tag(16);
      mac.Final(tag.data());
      ASSERT_EQ(ToHex(tag), ToHex(OpensslPoly1305(key, msg.data(), length))) << length << " vector " << vector;
    }
  }
}

struct VectorWidth {
  const char* name;
  bool wide, ifma;
  bool (*inUse)();
};
const VectorWidth kWidths[] = {{"AVX2", false, false, cryptolib::CPoly1305::VectorInUse},
                               {"AVX-512", true, false, cryptolib::CPoly1305::WideVectorInUse},
                               {"AVX-512 IFMA", true, true, cryptolib::CPoly1305::IfmaInUse}};

// Each width at every block count 0-50 (the AVX2 steps take 16, 20, 24, ...
// blocks, the AVX-512 steps 16, 24, 32, ..., and leave the rest; the IFMA
// steps take sixteen at a time, with an odd eight first), with tails, and at a long run, random and all ones; then
// a message begun on one width and ended on another.
TEST(Poly1305Widths, EachWidthMatchesOpensslAndHandsOverToTheOther) {
  std::vector<size_t> lengths;
  for (size_t blocks = 0; blocks <= 50; ++blocks)
    for (size_t tail : {0u, 1u, 15u}) lengths.push_back(16 * blocks + tail);
  lengths.push_back(16 * 1000 + 3);
  int ran = 0;
  std::string missing;
  for (const auto& width : kWidths) {
    if (!width.inUse()) {
      missing += std::string(" ") + width.name;
      continue;
    }
    ++ran;
    for (bool extreme : {false, true}) {
      for (size_t length : lengths) {
        const Bytes key = extreme ? Bytes(32, 0xFF) : RandomBytes(32);
        const Bytes msg = extreme ? Bytes(length + 1, 0xFF) : RandomBytes(length + 1);
        const uint8_t* data = msg.data() + 1;
        ASSERT_EQ(ToHex(OurPoly1305(true, key, data, length, {}, width.wide, width.ifma)),
                  ToHex(OpensslPoly1305(key, data, length)))
            << width.name << " length " << length << (extreme ? " all ones" : "");
      }
    }
  }
  if (ran < 2) GTEST_SKIP() << "two widths at least are needed for the handover; not run here:" << missing;
  const Bytes key = RandomBytes(32), msg = RandomBytes(16 * 100 + 9);
  for (const auto& first : kWidths) {
    for (const auto& second : kWidths) {
      if (&first == &second || !first.inUse() || !second.inUse()) continue;
      for (size_t split : {16u * 16, 16u * 23 + 5, 16u * 64}) {
        cryptolib::CPoly1305 mac;
        ASSERT_EQ(mac.SetKey(key.data(), 256), 0);
        mac.Init();
        mac.UseVector(true, first.wide, first.ifma);
        mac.Update(msg.data(), static_cast<uint32_t>(split));
        mac.UseVector(true, second.wide, second.ifma);
        mac.Update(msg.data() + split, static_cast<uint32_t>(msg.size() - split));
        Bytes tag(16);
        mac.Final(tag.data());
        ASSERT_EQ(ToHex(tag), ToHex(OpensslPoly1305(key, msg.data(), msg.size())))
            << "split " << split << ", " << first.name << " then " << second.name;
      }
    }
  }
  if (!missing.empty()) GTEST_SKIP() << "not run here (processor or VY_PORTABLE_CRYPTO):" << missing;
}

INSTANTIATE_TEST_SUITE_P(BothPaths, Poly1305Path, vytest::kBothCodePaths, vytest::CodePathName);

}  // namespace
