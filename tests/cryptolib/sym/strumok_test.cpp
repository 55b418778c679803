// Strumok (DSTU 8845) through the symmetric factory: the standard's keystream
// examples for 256- and 512-bit keys, the 128-byte block and tail rules, the
// parameters and the refusals.
#include <gtest/gtest.h>

#include <string>

#include "cryptolib/sym/kalyna/kalyna_tables.h"
#include "sym_test_util.h"
#include "tests/support/vector_file.h"

namespace {

using namespace symtest;
using cryptolib::symcode::Make;

uint32_t StrumokCode(uint32_t keyBits) {
  return Make(cryptolib::symcode::kCategoryCipher, cryptolib::symcode::kModeChaCha20,
              keyBits == 256 ? cryptolib::symcode::kStrumok256 : cryptolib::symcode::kStrumok512);
}

CipherPtr Keyed(const Bytes& key, const Bytes& iv) {
  auto c = New(StrumokCode(static_cast<uint32_t>(key.size() * 8)));
  if (!c || c->SetKey(key.data(), static_cast<uint32_t>(key.size() * 8), 1) != 0) return nullptr;
  if (c->SetIV(iv.data(), static_cast<uint32_t>(iv.size())) != 0) return nullptr;
  return c;
}

// The keystream is the encryption of zeros.
TEST(Strumok, StandardExamples) {
  const auto blocks = vytest::VectorFile("dstu8845-strumok.txt").Blocks();
  int checked = 0;
  for (const auto& [name, f] : blocks) {
    if (!f.count("keystream")) continue;
    SCOPED_TRACE(name);
    const Bytes key = Hex(f.at("key")), iv = Hex(f.at("iv")), keystream = Hex(f.at("keystream"));
    ASSERT_EQ(key.size() * 8, std::stoul(f.at("key_bits")));
    const Bytes zeros(keystream.size());
    const uint32_t code = StrumokCode(static_cast<uint32_t>(key.size() * 8));
    EXPECT_EQ(ToHex(Crypt(code, key, iv, zeros, true)), ToHex(keystream));
    // Decryption is the same XOR.
    EXPECT_EQ(ToHex(Crypt(code, key, iv, keystream, false, true)), ToHex(zeros));
    ++checked;
  }
  EXPECT_EQ(checked, 8);
}

// Whole blocks continue the stream; a tail uses up one keystream block.
TEST(Strumok, BlocksAndTails) {
  const Bytes key = Pattern(32, 1), iv = Pattern(32, 2), plain = Pattern(256, 3);
  const uint32_t code = StrumokCode(256);
  const Bytes whole = Crypt(code, key, iv, plain, true);
  ASSERT_EQ(whole.size(), 256u);

  auto c = Keyed(key, iv);
  ASSERT_TRUE(c);
  EXPECT_EQ(ToHex(symtest::Run(c.get(), plain)), ToHex(whole));

  // 200 bytes as two Finals of 100: the second starts a fresh keystream block.
  c = Keyed(key, iv);
  Bytes split(200);
  uint32_t n1 = 0, n2 = 0;
  ASSERT_EQ(c->Final(split.data(), &n1, plain.data(), 100, 8, 0), 0);
  ASSERT_EQ(c->Final(split.data() + 100, &n2, plain.data() + 100, 100, 8, 0), 0);
  EXPECT_EQ(n1 + n2, 200u);
  EXPECT_EQ(ToHex(Bytes(split.begin(), split.begin() + 100)), ToHex(Bytes(whole.begin(), whole.begin() + 100)));
  Bytes secondBlock(plain.begin() + 100, plain.begin() + 200);
  const Bytes expected = Crypt(code, key, iv, Bytes(128 + 100), true);
  for (size_t i = 0; i < 100; ++i) secondBlock[i] ^= expected[128 + i];
  EXPECT_EQ(ToHex(Bytes(split.begin() + 100, split.end())), ToHex(secondBlock));

  // Five bytes with lastBits 4: the fifth byte keeps its four high bits.
  c = Keyed(key, iv);
  Bytes five(5);
  uint32_t written = 0;
  ASSERT_EQ(c->Final(five.data(), &written, plain.data(), 5, 4, 0), 0);
  EXPECT_EQ(written, 5u);
  EXPECT_EQ(ToHex(Bytes(five.begin(), five.begin() + 4)), ToHex(Bytes(whole.begin(), whole.begin() + 4)));
  EXPECT_EQ(five[4], whole[4] & 0xF0);

  // An empty Final writes nothing.
  c = Keyed(key, iv);
  written = 99;
  ASSERT_EQ(c->Final(five.data(), &written, nullptr, 0, 8, 0), 0);
  EXPECT_EQ(written, 0u);
}

// SetIV without an IV initialises again from the current state: the stream
// then differs from the continued one and from a restart with the same IV.
TEST(Strumok, ReinitialisingWithoutAnIV) {
  const Bytes key = Pattern(64, 4), iv = Pattern(32, 5), zeros(256);
  auto a = Keyed(key, iv);
  ASSERT_TRUE(a);
  const Bytes stream = symtest::Run(a.get(), zeros);
  auto b = Keyed(key, iv);
  symtest::Run(b.get(), Bytes(128));
  ASSERT_EQ(b->SetIV(nullptr, 0), 0);
  const Bytes again = symtest::Run(b.get(), Bytes(128));
  EXPECT_NE(ToHex(again), ToHex(Bytes(stream.begin() + 128, stream.end())));
  EXPECT_NE(ToHex(again), ToHex(Bytes(stream.begin(), stream.begin() + 128)));
}

// The standard S-boxes and matrix given as parameters rebuild equal tables;
// another matrix changes the keystream.
TEST(Strumok, Parameters) {
  const Bytes key = Pattern(32, 6), iv = Pattern(32, 7), zeros(128);
  const Bytes standard = Crypt(StrumokCode(256), key, iv, zeros, true);
  Bytes matrix(cryptolib::kKalynaMds, cryptolib::kKalynaMds + 64);
  for (const bool changeMatrix : {false, true}) {
    auto c = New(StrumokCode(256));
    EXPECT_EQ(c->GetParamCount(), 2u);
    if (changeMatrix) std::swap(matrix[0], matrix[2]);
    ASSERT_EQ(c->SetParam(0, &cryptolib::kKalynaSBoxes[0][0], 1024, 0), 0);
    ASSERT_EQ(c->SetParam(1, matrix.data(), 64, 0), 0);
    ASSERT_EQ(c->SetKey(key.data(), 256, 1), 0);
    ASSERT_EQ(c->SetIV(iv.data(), 32), 0);
    const Bytes stream = symtest::Run(c.get(), zeros);
    if (changeMatrix) EXPECT_NE(ToHex(stream), ToHex(standard));
    else EXPECT_EQ(ToHex(stream), ToHex(standard));
  }
}

// Statuses of the object, one table.
TEST(Strumok, Refusals) {
  const Bytes key = Pattern(64, 8), iv = Pattern(32, 9);
  uint8_t buffer[256] = {};
  uint32_t written = 0, size = 0, format = 0;
  auto c = New(StrumokCode(256));
  auto d = New(StrumokCode(512));
  ASSERT_TRUE(c && d);
  // Both report the range 256 to 512, yet each takes only its own key size.
  ExpectSizes(c.get(), {256, 512, 256, 128, 32, 32});
  ExpectSizes(d.get(), {256, 512, 256, 128, 32, 64});
  struct Case {
    const char* what;
    int32_t got, expected;
  } cases[] = {
      {"SetIV before a key", c->SetIV(iv.data(), 32), -11},
      {"blocks before a key", c->ProcessBlocks(buffer, buffer, 1), -11},
      {"512-bit key to the 256-bit object", c->SetKey(key.data(), 512, 1), -6},
      {"256-bit key to the 512-bit object", d->SetKey(key.data(), 256, 1), -6},
      {"null key", c->SetKey(nullptr, 256, 1), -14},
      {"key", c->SetKey(key.data(), 256, 1), 0},
      {"blocks before SetIV", c->ProcessBlocks(buffer, buffer, 1), -11},
      {"Final before SetIV", c->Final(buffer, &written, buffer, 5, 8, 0), -11},
      {"SetIV without an IV before a first IV", c->SetIV(nullptr, 0), -11},
      {"16-byte IV", c->SetIV(iv.data(), 16), -6},
      {"null IV of 16 bytes", c->SetIV(nullptr, 16), -6},
      {"IV", c->SetIV(iv.data(), 32), 0},
      {"blocks", c->ProcessBlocks(buffer, buffer, 2), 0},
      {"SetIV without an IV", c->SetIV(nullptr, 0), 0},
      {"null output", c->ProcessBlocks(nullptr, buffer, 1), -14},
      {"new key drops the stream", c->SetKey(key.data(), 256, 0), 0},
      {"blocks after the new key", c->ProcessBlocks(buffer, buffer, 1), -11},
      {"parameter 2", c->SetParam(2, buffer, 64, 0), -5},
      {"null parameter", c->SetParam(1, nullptr, 64, 0), -14},
      {"empty parameter", c->SetParam(1, buffer, 0, 0), -8},
      {"S-boxes of the matrix size", c->SetParam(0, buffer, 64, 0), -6},
      {"matrix of 63 bytes", c->SetParam(1, buffer, 63, 0), -6},
      {"read parameter 1", c->GetParam(1, buffer, &size, &format), -33},
      {"read parameter 2", c->GetParam(2, buffer, &size, &format), -5},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.expected) << k.what;
}

// The factory does not look at the mode byte and keeps the code as given.
TEST(Strumok, AnyModeByte) {
  for (const uint32_t mode : {0u, 1u, 28u, 255u}) {
    const uint32_t code = Make(1, mode, 13) | 0x7700;
    auto c = New(code);
    ASSERT_TRUE(c) << mode;
    EXPECT_EQ(c->GetAlgorithmCode(), code);
  }
}

}  // namespace
