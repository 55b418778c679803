// The GFNI AES form against the T-table rounds and against OpenSSL, for each
// instruction set the processor runs: ECB both ways at every block count
// from 1 to 40 (past the widest group of sixteen and its tails), in one call
// and a call a block, from and to unaligned buffers and in place; CBC both
// ways (decryption's groups copy the chain) and counter mode (whose groups
// copy the counters); the FIPS 197 vectors through the cipher object set to
// this form, whose key schedule then runs the GFNI S-box, and that S-box on
// every byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/sym/aes/aes_core.h"
#include "cryptolib/sym/aes/aes_gfni.h"
#include "cryptolib/sym/aes/aes_gfni_kernels.h"
#include "cryptolib/sym/aes/aes_vperm.h"
#include "sym_test_util.h"

namespace {

using namespace symtest;
using namespace cryptolib;

// The public entries (which pick the widest kernels, and one register for
// one block), or one instruction set's kernels alone.
enum class Entry { kChosen, kXmm, kYmm, kZmm };

// The public entries in the kernels' shape.
const AesGfniKernels kPublicEntries = {
    &AesGfniEncryptEcb,
    &AesGfniDecryptEcb,
    &AesGfniDecryptCbc,
    &AesGfniCtr,
    &AesGfniEncryptCbc,
    [](const uint32_t* keys, uint32_t rounds, const uint8_t* in, uint8_t* out) {
      AesGfniEncryptEcb(keys, rounds, in, out, 1);
    },
    [](const uint32_t* keys, uint32_t rounds, const uint8_t* in, uint8_t* out) {
      AesGfniDecryptEcb(keys, rounds, in, out, 1);
    },
};

const char* EntryName(Entry entry) {
  switch (entry) {
    case Entry::kChosen: return "Chosen";
    case Entry::kXmm: return "Xmm";
    case Entry::kYmm: return "Ymm";
    case Entry::kZmm: return "Zmm";
  }
  return "?";
}

class AesGfni : public testing::TestWithParam<Entry> {
 protected:
  void SetUp() override {
    if (!AesGfniInUse()) {
      GTEST_SKIP() << (PortableCryptoForced() ? "portable code forced by VY_PORTABLE_CRYPTO"
                                              : "the processor lacks GFNI");
    }
    if (GetParam() == Entry::kChosen) {
      routines_ = kPublicEntries;
      return;
    }
    const AesGfniWidth width = GetParam() == Entry::kXmm   ? AesGfniWidth::kXmm
                               : GetParam() == Entry::kYmm ? AesGfniWidth::kYmm
                                                           : AesGfniWidth::kZmm;
    const AesGfniKernels* kernels = AesGfniKernelsOf(width);
    if (kernels == nullptr) GTEST_SKIP() << "the processor lacks the vector width of these kernels";
    routines_ = *kernels;
  }
  AesGfniKernels routines_{};
};

// The key schedule of one size on the T-tables, encryption or decryption form.
struct TableAes {
  TableAes(const Bytes& key, bool encrypt) : rounds(uint32_t(key.size()) / 4 + 6) {
    EXPECT_TRUE(Core().UseForm(AesSoftwareForm::kTables));
    if (key.size() == 16) a128.ExpandKey(key.data());
    if (key.size() == 24) a192.ExpandKey(key.data());
    if (key.size() == 32) a256.ExpandKey(key.data());
    if (!encrypt) Core().PrepareDecryptionKeys(rounds);
  }
  CAesImpl& Core() {
    return rounds == 10 ? static_cast<CAesImpl&>(a128) : rounds == 12 ? static_cast<CAesImpl&>(a192) : a256;
  }
  const uint32_t* Keys() { return Core().roundKeys_; }
  Bytes Blocks(const Bytes& in, bool encrypt) {
    Bytes out(in.size());
    for (size_t i = 0; i < in.size(); i += 16) {
      std::memcpy(Core().block_, &in[i], 16);
      if (encrypt) Core().EncryptBlockTable(rounds);
      else Core().DecryptBlockTable(rounds);
      std::memcpy(&out[i], Core().block_, 16);
    }
    return out;
  }
  uint32_t rounds;
  CAes128 a128;
  CAes192 a192;
  CAes256 a256;
};

constexpr size_t kKeySizes[] = {16, 24, 32};
constexpr size_t kMaxBlocks = 40;

// Where the data sit: byte offsets of the input and the output in their
// buffers, or the output over the input.
struct Placement {
  size_t inOffset, outOffset;
  bool inPlace;
};
constexpr Placement kPlacements[] = {{0, 0, false}, {1, 7, false}, {13, 0, false}, {5, 5, true}};

// Runs `crypt` from `in` to a fresh output placed as asked.
template <class Crypt>
Bytes Placed(const Bytes& in, const Placement& at, Crypt crypt) {
  std::vector<uint8_t> src(in.size() + 16), dst(in.size() + 16, 0xEE);
  std::memcpy(src.data() + at.inOffset, in.data(), in.size());
  uint8_t* from = src.data() + at.inOffset;
  uint8_t* to = at.inPlace ? from : dst.data() + at.outOffset;
  crypt(from, to, in.size() / 16);
  if (!at.inPlace) EXPECT_EQ(dst.back(), 0xEE) << "written past the last block";
  return Bytes(to, to + in.size());
}

TEST_P(AesGfni, EcbMatchesTablesAndOpensslAtEveryCount) {
  for (size_t keyBytes : kKeySizes) {
    const Bytes key = RandomBytes(keyBytes);
    TableAes enc(key, true), dec(key, false);
    const std::string evp = "AES-" + std::to_string(8 * keyBytes) + "-ECB";
    for (size_t blocks = 1; blocks <= kMaxBlocks; ++blocks) {
      const Bytes plain = RandomBytes(16 * blocks);
      const Bytes cipher = enc.Blocks(plain, true);
      ASSERT_EQ(ToHex(cipher), ToHex(Openssl(evp, key, {}, plain, true))) << "the tables disagree with OpenSSL";
      ASSERT_EQ(ToHex(dec.Blocks(cipher, false)), ToHex(plain));
      for (const Placement& at : kPlacements) {
        SCOPED_TRACE(evp + " blocks " + std::to_string(blocks) + " offsets " + std::to_string(at.inOffset) + "/" +
                     std::to_string(at.outOffset) + (at.inPlace ? " in place" : ""));
        EXPECT_EQ(ToHex(Placed(plain, at, [&](const uint8_t* in, uint8_t* out, size_t n) {
                    routines_.encryptEcb(enc.Keys(), enc.rounds, in, out, n);
                  })),
                  ToHex(cipher));
        EXPECT_EQ(ToHex(Placed(cipher, at, [&](const uint8_t* in, uint8_t* out, size_t n) {
                    routines_.decryptEcb(dec.Keys(), dec.rounds, in, out, n);
                  })),
                  ToHex(plain));
        // The same blocks one call each.
        EXPECT_EQ(ToHex(Placed(plain, at, [&](const uint8_t* in, uint8_t* out, size_t n) {
                    for (size_t i = 0; i < 16 * n; i += 16) routines_.encryptBlock(enc.Keys(), enc.rounds, in + i, out + i);
                  })),
                  ToHex(cipher));
        EXPECT_EQ(ToHex(Placed(cipher, at, [&](const uint8_t* in, uint8_t* out, size_t n) {
                    for (size_t i = 0; i < 16 * n; i += 16) routines_.decryptBlock(dec.Keys(), dec.rounds, in + i, out + i);
                  })),
                  ToHex(plain));
      }
    }
  }
}

TEST_P(AesGfni, CbcAndCounterMatchOpenssl) {
  for (size_t keyBytes : kKeySizes) {
    const Bytes key = RandomBytes(keyBytes), iv = RandomBytes(16);
    TableAes enc(key, true), dec(key, false);
    const std::string size = std::to_string(8 * keyBytes);
    // The counter's low bytes near a wrap, so that a group carries.
    Bytes counter = iv;
    counter[15] = 0xF3;
    counter[14] = 0xFF;
    for (size_t blocks = 1; blocks <= kMaxBlocks; ++blocks) {
      const Bytes plain = RandomBytes(16 * blocks);
      const Bytes cbc = Openssl("AES-" + size + "-CBC", key, iv, plain, true);
      const Bytes ctr = Openssl("AES-" + size + "-CTR", key, counter, plain, true);
      ASSERT_EQ(cbc.size(), plain.size()) << "OpenSSL's AES-" << size << "-CBC";
      ASSERT_EQ(ctr.size(), plain.size()) << "OpenSSL's AES-" << size << "-CTR";
      for (const Placement& at : kPlacements) {
        SCOPED_TRACE("AES-" + size + " blocks " + std::to_string(blocks) + " offsets " + std::to_string(at.inOffset) +
                     "/" + std::to_string(at.outOffset) + (at.inPlace ? " in place" : ""));
        uint8_t chain[16];
        std::memcpy(chain, iv.data(), 16);
        EXPECT_EQ(ToHex(Placed(plain, at, [&](const uint8_t* in, uint8_t* out, size_t n) {
                    routines_.encryptCbc(enc.Keys(), enc.rounds, chain, in, out, n);
                  })),
                  ToHex(cbc));
        EXPECT_EQ(0, std::memcmp(chain, &cbc[16 * (blocks - 1)], 16)) << "the chain is the last ciphertext block";
        std::memcpy(chain, iv.data(), 16);
        EXPECT_EQ(ToHex(Placed(cbc, at, [&](const uint8_t* in, uint8_t* out, size_t n) {
                    routines_.decryptCbc(dec.Keys(), dec.rounds, chain, in, out, n);
                  })),
                  ToHex(plain));
        EXPECT_EQ(0, std::memcmp(chain, &cbc[16 * (blocks - 1)], 16)) << "the chain is the last ciphertext block";
        Bytes block = counter, expectedNext = counter;
        for (size_t i = 0; i < blocks; ++i)
          for (int j = 15; j >= 8 && ++expectedNext[j] == 0; --j) {
          }
        EXPECT_EQ(ToHex(Placed(plain, at, [&](const uint8_t* in, uint8_t* out, size_t n) {
                    routines_.ctr(enc.Keys(), enc.rounds, block.data(), in, out, n);
                  })),
                  ToHex(ctr));
        EXPECT_EQ(ToHex(block), ToHex(expectedNext)) << "the counter is left at the next block";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AesGfniWidths, AesGfni, testing::Values(Entry::kChosen, Entry::kXmm, Entry::kYmm, Entry::kZmm),
                         [](const testing::TestParamInfo<Entry>& info) { return std::string(EntryName(info.param)); });

class AesGfniForm : public testing::Test {
 protected:
  void SetUp() override {
    if (!AesGfniInUse()) {
      GTEST_SKIP() << (PortableCryptoForced() ? "portable code forced by VY_PORTABLE_CRYPTO"
                                              : "the processor lacks GFNI");
    }
  }
};

// FIPS 197 appendix C, through the cipher object on the GFNI form: its key
// expansion and both block operations.
TEST_F(AesGfniForm, Fips197VectorsThroughTheCipherObject) {
  const struct {
    const char* key;
    const char* cipher;
  } vectors[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  const Bytes plain = Hex("00112233445566778899aabbccddeeff");
  for (const auto& v : vectors) {
    const Bytes key = Hex(v.key);
    TableAes tables(key, true);
    CAes128 a128;
    CAes192 a192;
    CAes256 a256;
    CAesImpl& aes = key.size() == 16 ? static_cast<CAesImpl&>(a128)
                    : key.size() == 24 ? static_cast<CAesImpl&>(a192)
                                       : a256;
    ASSERT_TRUE(aes.UseForm(AesSoftwareForm::kGfni));
    if (key.size() == 16) a128.ExpandKey(key.data());
    if (key.size() == 24) a192.ExpandKey(key.data());
    if (key.size() == 32) a256.ExpandKey(key.data());
    EXPECT_EQ(0, std::memcmp(aes.roundKeys_, tables.Keys(), 16 * (tables.rounds + 1))) << v.key;
    Bytes out(16);
    if (key.size() == 16) a128.EncryptBlocks(out.data(), plain.data(), 1);
    if (key.size() == 24) a192.EncryptBlocks(out.data(), plain.data(), 1);
    if (key.size() == 32) a256.EncryptBlocks(out.data(), plain.data(), 1);
    EXPECT_EQ(ToHex(out), ToHex(Hex(v.cipher))) << v.key;
    aes.PrepareDecryptionKeys(tables.rounds);
    std::memcpy(aes.block_, out.data(), 16);
    if (key.size() == 16) a128.DecryptBlock();
    if (key.size() == 24) a192.DecryptBlock();
    if (key.size() == 32) a256.DecryptBlock();
    EXPECT_EQ(ToHex(Bytes(aes.block_, aes.block_ + 16)), ToHex(plain)) << v.key;
  }
}

// The key schedule's S-box on every byte in every position of a word, against
// the vector-permute S-box (checked against the S-box's definition in its own
// suite); every GFNI processor has SSSE3.
TEST_F(AesGfniForm, SubWordIsTheSboxOfEveryByteInEveryPosition) {
  ASSERT_TRUE(AesVpermInUse());
  for (uint32_t x = 0; x < 256; ++x) {
    for (int position = 0; position < 4; ++position) {
      const uint32_t word = (x << (8 * position)) | (((x * 7 + 1) & 0xFF) << (8 * ((position + 2) % 4)));
      EXPECT_EQ(AesGfniSubWord(word), AesVpermSubWord(word)) << x << " at " << position;
    }
  }
}

}  // namespace
