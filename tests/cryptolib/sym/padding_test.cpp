// Padding types 0-15 for every block size in both layouts, their removal, and
// the refusals: types above 15, counts larger than the data, and for the
// types that pad every message anything but their own padding.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
  for (uint32_t type : {1u, 3u, 7u, 8u, 11u}) {
    Bytes data = Hex("0102030405060703");
    uint32_t length = 77, bits = 77;
    EXPECT_EQ(cryptolib::UnpadFinalBlock64(&length, &bits, data.data(), 8, type), 0) << type;
    data.back() = 9;
    EXPECT_EQ(cryptolib::UnpadFinalBlock64(&length, &bits, data.data(), 8, type), -24) << type;
    data.back() = 8;
    EXPECT_EQ(cryptolib::UnpadFinalBlock64(&length, &bits, data.data(), 8, type), type == 8 ? -24 : 0) << type;
    EXPECT_EQ(cryptolib::UnpadFinalBlock64(&length, &bits, data.data(), 0, type), -24) << type;
  }
  for (uint32_t type : {9u, 15u}) {
    Bytes data = Hex("0102030405030303");
    uint32_t length = 77, bits = 77;
    EXPECT_EQ(cryptolib::UnpadFinalBlock64(&length, &bits, data.data(), 8, type), 0) << type;
    EXPECT_EQ(length, 5u) << type;
    data.assign(8, 9);
    EXPECT_EQ(cryptolib::UnpadFinalBlock64(&length, &bits, data.data(), 8, type), -24) << type;
    data.assign(4, 5);
    EXPECT_EQ(cryptolib::UnpadFinalBlock64(&length, &bits, data.data(), 4, type), -24) << type;
    EXPECT_EQ(cryptolib::UnpadFinalBlock64(&length, &bits, data.data(), 0, type), -24) << type;
    EXPECT_EQ(length, 5u) << type;
  }
  for (uint32_t type : {1u, 9u}) {
    Bytes rev(16, 17);
    uint32_t length = 0, bits = 0;
    EXPECT_EQ(cryptolib::UnpadFinalBlockReversed128(&length, &bits, rev.data(), 16, type), -24) << type;
  }
}

// The block a full-block type would give for a tail of n bytes, with the
// padding replaced by `padding` (its last byte at the edge); the reversed
// layout mirrors the whole block, which puts that last byte first.
Bytes WithPadding(uint32_t b, bool reversed, uint32_t n, const Bytes& padding) {
  Bytes block(n);
  for (uint32_t i = 0; i < n; ++i) block[i] = static_cast<uint8_t>(0x41 + i % 26);
  block.insert(block.end(), padding.begin(), padding.end());
  EXPECT_EQ(block.size(), b);
  if (reversed) std::reverse(block.begin(), block.end());
  return block;
}

// Types 9 and 15 pad every message, so their last block always ends in a
// count of 1 to B and that many bytes equal to it: whatever else comes out
// of a decryption (a wrong key, a changed ciphertext, another writer's
// padding) is refused, and the length is left as it was.
TEST(Padding, FullBlockTypesRefuseWhatIsNotTheirPadding) {
  for (uint32_t b : {8u, 16u, 32u, 64u, 128u}) {
    const uint32_t n = 3, pad = b - n;
    struct Wrong {
      std::string name;
      Bytes padding;
    };
    std::vector<Wrong> wrong;
    wrong.push_back({"zero padding", Bytes(pad, 0)});
    Bytes iso(pad);
    for (uint32_t i = 0; i < pad; ++i) iso[i] = static_cast<uint8_t>(0xC3 + 7 * i);
    iso.back() = static_cast<uint8_t>(pad);
    wrong.push_back({"ISO 10126", iso});
    Bytes x923(pad, 0);
    x923.back() = static_cast<uint8_t>(pad);
    wrong.push_back({"ANSI X.923", x923});
    Bytes countZero(pad, static_cast<uint8_t>(pad));
    countZero.back() = 0;
    wrong.push_back({"count 0", countZero});
    Bytes bitMarker(pad, 0);
    bitMarker.front() = 0x80;
    wrong.push_back({"bit marker", bitMarker});
    // One pad byte differs, at every place of the padding, the count's included.
    for (uint32_t at = 0; at < pad; ++at) {
      Bytes one(pad, static_cast<uint8_t>(pad));
      one[at] ^= 0x01;
      wrong.push_back({"pad byte " + std::to_string(at) + " differs", one});
    }
    for (uint32_t type : {9u, 15u}) {
      for (bool reversed : {false, true}) {
        for (const Wrong& w : wrong) {
          Bytes block = WithPadding(b, reversed, n, w.padding);
          uint32_t length = 77, bits = 77;
          EXPECT_EQ(UnpadFinalBlock(b, reversed, &length, &bits, block.data(), b, type), -24)
              << "B=" << b << " type=" << type << (reversed ? " reversed " : " normal ") << w.name;
          EXPECT_EQ(length, 77u);
        }
        // A count above the block, with every byte equal to it.
        Bytes high(b, static_cast<uint8_t>(b + 1));
        uint32_t length = 77, bits = 77;
        EXPECT_EQ(UnpadFinalBlock(b, reversed, &length, &bits, high.data(), b, type), -24) << b;
        // The same after a whole block of message: the count fits the data,
        // not the block.
        if (!reversed) {
          Bytes twoBlocks(2 * b, static_cast<uint8_t>(b + 1));
          EXPECT_EQ(UnpadFinalBlock(b, false, &length, &bits, twoBlocks.data(), 2 * b, type), -24) << b;
        }
        // The right padding after the same tail still unpads.
        Bytes right = WithPadding(b, reversed, n, Bytes(pad, static_cast<uint8_t>(pad)));
        ASSERT_EQ(UnpadFinalBlock(b, reversed, &length, &bits, right.data(), b, type), 0) << b;
        EXPECT_EQ(length, n);
      }
    }
  }
}

// OpenSSL's EVP padding (PKCS #7 on every message) as the writer and the
// judge: what EVP pads unpads to the message, and over last blocks near
// and far from a padding EVP's decryption and the removal accept the same
// blocks and find the same length. AES and triple DES come from the default
// provider; ok tells whether EVP took the data.
Bytes EvpCrypt(const char* name, const Bytes& key, const Bytes& in, bool encrypt, bool padded, bool* ok) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name, nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 32);
  int n1 = 0, n2 = 0;
  *ok = cipher != nullptr && ctx != nullptr &&
        EVP_CipherInit_ex2(ctx, cipher, key.data(), nullptr, encrypt ? 1 : 0, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, padded ? 1 : 0) == 1 &&
        EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), static_cast<int>(in.size())) == 1 &&
        EVP_CipherFinal_ex(ctx, out.data() + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  out.resize(*ok ? static_cast<size_t>(n1 + n2) : 0);
  return out;
}

TEST(Padding, FullBlockTypesAgreeWithOpensslPadding) {
  struct Cipher {
    const char* name;
    uint32_t b;
    size_t keyBytes;
  } ciphers[] = {{"AES-128-ECB", 16, 16}, {"DES-EDE3-ECB", 8, 24}};
  for (const Cipher& c : ciphers) {
    SCOPED_TRACE(c.name);
    const Bytes key = RandomBytes(c.keyBytes);
    for (uint32_t n = 0; n <= 3 * c.b; ++n) {
      const Bytes message = RandomBytes(n);
      bool ok = false;
      const Bytes sealed = EvpCrypt(c.name, key, message, true, true, &ok);
      ASSERT_TRUE(ok) << n;
      Bytes opened = EvpCrypt(c.name, key, sealed, false, false, &ok);
      ASSERT_TRUE(ok) << n;
      ASSERT_EQ(opened.size(), sealed.size()) << n;
      for (uint32_t type : {9u, 15u}) {
        uint32_t length = 0, bits = 0;
        ASSERT_EQ(UnpadFinalBlock(c.b, false, &length, &bits, opened.data(), static_cast<uint32_t>(opened.size()),
                                  type),
                  0)
            << n;
        EXPECT_EQ(length, n);
      }
      EXPECT_TRUE(std::equal(message.begin(), message.end(), opened.begin())) << n;
    }
    // Last blocks: a valid padding of every count, each with one byte
    // changed at every place, counts 0 and above the block, random blocks.
    std::vector<Bytes> blocks;
    for (uint32_t count = 0; count <= c.b + 2; ++count) {
      Bytes block = RandomBytes(c.b);
      for (uint32_t i = 0; i < std::min(count, c.b); ++i) block[c.b - 1 - i] = static_cast<uint8_t>(count);
      blocks.push_back(block);
      for (uint32_t at = 0; at < c.b; ++at) {
        Bytes changed = block;
        changed[at] ^= static_cast<uint8_t>(1 + vytest::NextRandom() % 255);
        blocks.push_back(changed);
      }
    }
    for (int i = 0; i < 64; ++i) blocks.push_back(RandomBytes(c.b));
    for (const Bytes& block : blocks) {
      bool ok = false;
      const Bytes sealed = EvpCrypt(c.name, key, block, true, false, &ok);
      ASSERT_TRUE(ok);
      ASSERT_EQ(sealed.size(), block.size());
      bool accepted = false;
      const Bytes want = EvpCrypt(c.name, key, sealed, false, true, &accepted);
      Bytes data = block;
      uint32_t length = 0, bits = 0;
      const int32_t status = UnpadFinalBlock(c.b, false, &length, &bits, data.data(), c.b, 9);
      EXPECT_EQ(status == 0, accepted) << ToHex(block);
      if (accepted && status == 0) {
        EXPECT_EQ(length, want.size()) << ToHex(block);
      }
    }
  }
}

// The types that pad only a partial block keep reading the count alone: the
// last block of a block-aligned message is message, whatever its bytes.
TEST(Padding, PartialBlockTypesReadTheCountAlone) {
  for (uint32_t type : {1u, 7u}) {
    Bytes block = Hex("41424344450000000000000B");
    block.insert(block.begin(), 4, 0x46);
    uint32_t length = 0, bits = 0;
    EXPECT_EQ(cryptolib::UnpadFinalBlock128(&length, &bits, block.data(), 16, type), 0) << type;
    EXPECT_EQ(length, 5u) << type;
  }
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
