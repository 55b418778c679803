// Padding types 0-15 for every block size in both layouts, their removal, and
// the refusals: types above 15 and counts larger than the data.
#include <gtest/gtest.h>

#include "cryptolib/sym/modes/padding.h"
#include "sym_test_util.h"

namespace {

using namespace symtest;
using cryptolib::PadFinalBlock;
using cryptolib::UnpadFinalBlock;

// The block each type gives for a tail of n bytes (no partial last byte),
// written out from the padding table.
Bytes ExpectedBlock(uint32_t b, bool reversed, const Bytes& tail, uint32_t type) {
  const uint32_t n = static_cast<uint32_t>(tail.size()), pad = b - n;
  Bytes padding(pad, 0);
  switch (type) {
    case 1: case 7: case 9: case 15: padding.assign(pad, static_cast<uint8_t>(pad)); break;
    case 3: case 11: (reversed ? padding.front() : padding.back()) = static_cast<uint8_t>(pad); break;
    case 5: case 13: padding.assign(pad, 0x20); break;
    case 8: padding.assign(pad, static_cast<uint8_t>(pad - 1)); break;
    case 2: case 6: case 10: case 14: {  // the marker keeps the normal layout
      Bytes block = tail;
      block.push_back(0x80);
      block.resize(b, 0);
      return block;
    }
    default: break;  // 0, 4, 12: zeros
  }
  Bytes block;
  if (reversed) {
    block = padding;
    block.insert(block.end(), tail.begin(), tail.end());
  } else {
    block = tail;
    block.insert(block.end(), padding.begin(), padding.end());
  }
  return block;
}

TEST(Padding, EveryTypeBlockSizeAndLayout) {
  for (uint32_t b : {8u, 16u, 32u, 64u, 128u}) {
    for (bool reversed : {false, true}) {
      for (uint32_t type = 0; type <= 15; ++type) {
        for (uint32_t n : {0u, 1u, 3u, b / 2, b - 1}) {
          // Tail bytes that no removal rule confuses with padding.
          Bytes tail(n);
          for (uint32_t i = 0; i < n; ++i) tail[i] = static_cast<uint8_t>(0x41 + i % 26);
          Bytes block(b, 0xEE);
          uint32_t out = 12345;
          const int32_t status = PadFinalBlock(b, reversed, block.data(), &out, tail.data(), n, 8, type);
          const std::string where = "B=" + std::to_string(b) + (reversed ? " reversed" : " normal") +
                                    " type=" + std::to_string(type) + " n=" + std::to_string(n);
          if (n == 0 && type < 9) {
            // Final never asks for these; they are refused.
            EXPECT_EQ(status, -6) << where;
            continue;
          }
          ASSERT_EQ(status, 0) << where;
          EXPECT_EQ(out, type == 0 ? n : b) << where;
          EXPECT_EQ(ToHex(block), ToHex(ExpectedBlock(b, reversed, tail, type))) << where;
          if (type == 0) continue;
          uint32_t length = 0, bits = 0;
          ASSERT_EQ(UnpadFinalBlock(b, reversed, &length, &bits, block.data(), b, type), 0) << where;
          EXPECT_EQ(length, n) << where;
          EXPECT_EQ(bits, 8u) << where;
        }
      }
    }
  }
}

TEST(Padding, ExamplesOfTheFormat) {
  const Bytes abc = Hex("616263");
  struct Case {
    uint32_t b;
    bool reversed;
    const Bytes tail;
    uint32_t type;
    std::string block;
  } cases[] = {
      {16, false, abc, 1, "6162630D0D0D0D0D0D0D0D0D0D0D0D0D"},
      {16, false, abc, 3, "6162630000000000000000000000000D"},
      {16, false, abc, 8, "6162630C0C0C0C0C0C0C0C0C0C0C0C0C"},
      {16, false, abc, 5, "61626320202020202020202020202020"},
      {16, false, Hex("0102030405"), 1, "01020304050B0B0B0B0B0B0B0B0B0B0B"},
      {16, false, {}, 1 + 8, "10101010101010101010101010101010"},
      {8, false, {}, 9, "0808080808080808"},
      {8, false, {}, 10, "8000000000000000"},
      {8, false, {}, 11, "0000000000000008"},
      {8, false, {}, 12, "0000000000000000"},
      {128, false, {}, 9, ""},  // 128 bytes 0x80, filled in below
      {16, true, abc, 1, "0D0D0D0D0D0D0D0D0D0D0D0D0D616263"},
      {16, true, abc, 3, "0D000000000000000000000000616263"},
      {16, true, abc, 8, "0C0C0C0C0C0C0C0C0C0C0C0C0C616263"},
  };
  for (auto& c : cases) {
    if (c.b == 128) {
      for (int i = 0; i < 128; ++i) c.block += "80";
    }
    Bytes block(c.b);
    uint32_t out = 0;
    ASSERT_EQ(PadFinalBlock(c.b, c.reversed, block.data(), &out, c.tail.data(),
                            static_cast<uint32_t>(c.tail.size()), 0, c.type),
              0);
    EXPECT_EQ(ToHex(block), c.block) << c.b << " " << c.type;
  }
  uint32_t out = 0;
  Bytes block(16);
  ASSERT_EQ(cryptolib::PadFinalBlock128(block.data(), &out, abc.data(), 3, 8, 0), 0);
  EXPECT_EQ(out, 3u);
}

TEST(Padding, BitMarkerInAPartialLastByte) {
  // Three valid bits 101 in the last byte: 1011 0000, then zeros.
  const Bytes tail = Hex("6162A7");
  Bytes block(16);
  uint32_t out = 0;
  ASSERT_EQ(cryptolib::PadFinalBlock128(block.data(), &out, tail.data(), 3, 3, 2), 0);
  EXPECT_EQ(ToHex(block), "6162B000000000000000000000000000");
  uint32_t length = 0, bits = 0;
  ASSERT_EQ(cryptolib::UnpadFinalBlock128(&length, &bits, block.data(), 16, 2), 0);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(bits, 3u);
  EXPECT_EQ(block[2], 0xA0);
  // Five valid bits: bit 2 becomes the marker.
  ASSERT_EQ(cryptolib::PadFinalBlock128(block.data(), &out, tail.data(), 3, 5, 2), 0);
  EXPECT_EQ(block[2], 0xA4);
  ASSERT_EQ(cryptolib::UnpadFinalBlock128(&length, &bits, block.data(), 16, 2), 0);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(bits, 5u);
  EXPECT_EQ(block[2], 0xA0);
}

TEST(Padding, RemovalRules) {
  uint32_t length = 0, bits = 0;
  Bytes zeros(16, 0);
  EXPECT_EQ(cryptolib::UnpadFinalBlock128(&length, &bits, zeros.data(), 16, 10), 0);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(cryptolib::UnpadFinalBlock128(&length, &bits, zeros.data(), 16, 14), -24);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(cryptolib::UnpadFinalBlock128(&length, &bits, zeros.data(), 16, 2), -24);
  Bytes spaces = Hex("6162");
  spaces.resize(16, 0x20);
  EXPECT_EQ(cryptolib::UnpadFinalBlock128(&length, &bits, spaces.data(), 16, 5), 0);
  EXPECT_EQ(length, 2u);
  Bytes same(16, 0x41);
  EXPECT_EQ(cryptolib::UnpadFinalBlock128(&length, &bits, same.data(), 16, 13), 0);
  EXPECT_EQ(length, 0u);
  // The reversed removal reads the first byte.
  Bytes rev = Hex("0D0D0D0D0D0D0D0D0D0D0D0D0D616263");
  EXPECT_EQ(cryptolib::UnpadFinalBlockReversed128(&length, &bits, rev.data(), 16, 1), 0);
  EXPECT_EQ(length, 3u);
}

// A count larger than the data never gives a length below zero.
TEST(Padding, CountLargerThanDataIsRefused) {
  for (uint32_t type : {1u, 3u, 7u, 8u, 9u, 11u, 15u}) {
    Bytes data = Hex("0102030405060703");
    uint32_t length = 77, bits = 77;
    EXPECT_EQ(cryptolib::UnpadFinalBlock64(&length, &bits, data.data(), 8, type), 0) << type;
    data.back() = 9;
    EXPECT_EQ(cryptolib::UnpadFinalBlock64(&length, &bits, data.data(), 8, type), -24) << type;
    data.back() = 8;
    EXPECT_EQ(cryptolib::UnpadFinalBlock64(&length, &bits, data.data(), 8, type), type == 8 ? -24 : 0) << type;
    EXPECT_EQ(cryptolib::UnpadFinalBlock64(&length, &bits, data.data(), 0, type), -24) << type;
  }
  Bytes rev(16, 0);
  rev[0] = 17;
  uint32_t length = 0, bits = 0;
  EXPECT_EQ(cryptolib::UnpadFinalBlockReversed128(&length, &bits, rev.data(), 16, 1), -24);
}

TEST(Padding, TypesAboveFifteenAreRefused) {
  Bytes block(16, 0xEE), tail = Hex("010203");
  uint32_t out = 99, length = 99, bits = 99;
  EXPECT_EQ(cryptolib::PadFinalBlock128(block.data(), &out, tail.data(), 3, 8, 16), -8);
  EXPECT_EQ(out, 99u);
  EXPECT_EQ(block, Bytes(16, 0xEE));
  EXPECT_EQ(cryptolib::UnpadFinalBlock128(&length, &bits, block.data(), 16, 0xFFFFFFFF), -8);
  EXPECT_EQ(length, 99u);
}

}  // namespace
