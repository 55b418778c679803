// The vector-permute AES against the T-table rounds it replaces and against
// OpenSSL, on random keys and data of every block count up to past the
// four-block group, in each mode it serves; and its S-box, which the key
// schedule uses, on every byte in every position of a word.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cryptolib/sym/aes/aes_core.h"
#include "cryptolib/sym/aes/aes_vperm.h"
#include "sym_test_util.h"

namespace {

using namespace symtest;
using namespace cryptolib;

class AesVpermTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!AesVpermInUse()) GTEST_SKIP() << "vector-permute AES not in use (no SSSE3, or the portable code forced)";
  }
};

// The key schedule of one size, encryption or decryption form.
struct KeyedAes {
  explicit KeyedAes(const Bytes& key, bool encrypt) : bits(uint32_t(key.size() * 8)), rounds(bits / 32 + 6) {
    if (bits == 128) a128.ExpandKey(key.data());
    if (bits == 192) a192.ExpandKey(key.data());
    if (bits == 256) a256.ExpandKey(key.data());
    if (!encrypt) Core().PrepareDecryptionKeys(rounds);
  }
  CAesImpl& Core() { return bits == 128 ? static_cast<CAesImpl&>(a128) : bits == 192 ? static_cast<CAesImpl&>(a192) : a256; }
  // One block on the T-table rounds.
  void Table(const uint8_t* in, uint8_t* out, bool encrypt) {
    std::memcpy(Core().block_, in, 16);
    if (encrypt) Core().EncryptBlockTable(rounds);
    else Core().DecryptBlockTable(rounds);
    std::memcpy(out, Core().block_, 16);
  }
  uint32_t bits, rounds;
  CAes128 a128;
  CAes192 a192;
  CAes256 a256;
};

const size_t kVpermBlockCounts[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 16, 17, 33};

TEST_F(AesVpermTest, EveryModeMatchesTheTableRoundsAndOpenssl) {
  for (size_t keyBytes : {16, 24, 32}) {
    for (size_t blocks : kVpermBlockCounts) {
      SCOPED_TRACE("key " + std::to_string(8 * keyBytes) + " blocks " + std::to_string(blocks));
      const Bytes key = RandomBytes(keyBytes), iv = RandomBytes(16), plain = RandomBytes(16 * blocks);
      KeyedAes enc(key, true), dec(key, false);
      const uint32_t rounds = enc.rounds;
      // ECB
      Bytes ecb(plain.size()), table(plain.size()), back(plain.size());
      AesVpermEncryptEcb(enc.Core().roundKeys_, rounds, plain.data(), ecb.data(), blocks);
      for (size_t i = 0; i < blocks; ++i) enc.Table(&plain[16 * i], &table[16 * i], true);
      EXPECT_EQ(ToHex(ecb), ToHex(table));
      const std::string size = std::to_string(8 * keyBytes);
      if (blocks > 0) {
        EXPECT_EQ(ToHex(ecb), ToHex(Openssl("AES-" + size + "-ECB", key, {}, plain, true)));
      }
      AesVpermDecryptEcb(dec.Core().roundKeys_, rounds, ecb.data(), back.data(), blocks);
      EXPECT_EQ(back, plain);
      for (size_t i = 0; i < blocks; ++i) dec.Table(&ecb[16 * i], &table[16 * i], false);
      EXPECT_EQ(table, plain);
      // CBC, in place
      Bytes cbc = plain;
      uint8_t chain[16];
      std::memcpy(chain, iv.data(), 16);
      AesVpermEncryptCbc(enc.Core().roundKeys_, rounds, chain, cbc.data(), cbc.data(), blocks);
      if (blocks > 0) {
        EXPECT_EQ(ToHex(cbc), ToHex(Openssl("AES-" + size + "-CBC", key, iv, plain, true)));
        EXPECT_EQ(0, std::memcmp(chain, &cbc[16 * (blocks - 1)], 16));
      }
      std::memcpy(chain, iv.data(), 16);
      AesVpermDecryptCbc(dec.Core().roundKeys_, rounds, chain, cbc.data(), cbc.data(), blocks);
      EXPECT_EQ(cbc, plain);
      // CTR, the counter's low bytes near a wrap
      Bytes counter = iv;
      counter[15] = 0xFE;
      Bytes ctr(plain.size());
      Bytes block = counter;
      AesVpermCtr(enc.Core().roundKeys_, rounds, block.data(), plain.data(), ctr.data(), blocks);
      if (blocks > 0) {
        EXPECT_EQ(ToHex(ctr), ToHex(Openssl("AES-" + size + "-CTR", key, counter, plain, true)));
      }
    }
  }
}

// The S-box by its definition: the inverse in GF(2^8), then the affine map.
uint8_t SboxByDefinition(uint8_t x) {
  auto mul = [](uint8_t a, uint8_t b) {
    uint8_t r = 0;
    for (; b; b >>= 1, a = uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0)))
      if (b & 1) r ^= a;
    return r;
  };
  uint8_t inverse = 0;
  for (int y = 1; y < 256 && x != 0; ++y)
    if (mul(x, uint8_t(y)) == 1) inverse = uint8_t(y);
  uint8_t s = 0x63;
  for (int r = 0; r < 5; ++r) s ^= uint8_t((inverse << r) | (inverse >> ((8 - r) & 7)));
  return s;
}

TEST_F(AesVpermTest, SubWordIsTheSboxOfEveryByteInEveryPosition) {
  for (int x = 0; x < 256; ++x) {
    const uint32_t s = SboxByDefinition(uint8_t(x));
    for (int position = 0; position < 4; ++position) {
      const uint32_t word = (uint32_t(x) << (8 * position)) | (0x52u << (8 * ((position + 1) % 4)));
      const uint32_t expected = (s << (8 * position)) | (0x00u << (8 * ((position + 1) % 4)));  // S(0x52) = 0x00
      const uint32_t other = 0x63636363u & ~(0xFFu << (8 * position)) & ~(0xFFu << (8 * ((position + 1) % 4)));
      EXPECT_EQ(AesVpermSubWord(word), expected | other) << x << " at " << position;
    }
  }
}

}  // namespace
