// AES on both paths, the portable code and AES-NI, through the mode objects:
// every mode and key size against OpenSSL's EVP on lengths around the block
// and the eight-block batch, unaligned, in place, in one call and in many;
// counter carries and wraps inside a batch; decryption on the other path.
// The same on each form of the portable code the processor runs (GFNI,
// vector-permute, tables).
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cryptolib/sym/modes/block_modes.h"
#include "tests/support/code_path.h"
#include "sym_test_util.h"

namespace {

using namespace symtest;
using namespace cryptolib;

using Path = vytest::CodePath;

// A mode object over AES of one key size, behind one interface.
class AesMode {
 public:
  virtual ~AesMode() = default;
  virtual bool Key(const Bytes& key, bool encrypt, Path path, AesSoftwareForm form) = 0;
  virtual void Iv(const Bytes& iv) = 0;
  virtual void Blocks(uint8_t* out, const uint8_t* in, uint32_t count) = 0;
  // Transforms a zero-padded last block in place (the stream modes' tail).
  virtual void Tail(uint8_t* block) = 0;
};

template <class M>
class AesModeOf final : public AesMode {
 public:
  bool Key(const Bytes& key, bool encrypt, Path path, AesSoftwareForm form) override {
    // The form first: it picks the key expansion's S-box.
    if (!mode_.UseForm(form)) return false;
    if (mode_.SetKey(key.data(), static_cast<uint32_t>(key.size() * 8), encrypt) != 0) return false;
    mode_.UseHardware(path == Path::kHardware);
    return mode_.UsesHardware() == (path == Path::kHardware);
  }
  void Iv(const Bytes& iv) override { mode_.LoadIV(iv.empty() ? nullptr : iv.data(), static_cast<uint32_t>(iv.size())); }
  void Blocks(uint8_t* out, const uint8_t* in, uint32_t count) override { mode_.ProcessBlocks(out, in, count); }
  void Tail(uint8_t* block) override { mode_.TransformTail(block); }

 private:
  M mode_;
};

template <template <class> class Mode>
std::unique_ptr<AesMode> OfSize(uint32_t bits) {
  switch (bits) {
    case 128: return std::make_unique<AesModeOf<Mode<AesBlockCipher<128>>>>();
    case 192: return std::make_unique<AesModeOf<Mode<AesBlockCipher<192>>>>();
    default: return std::make_unique<AesModeOf<Mode<AesBlockCipher<256>>>>();
  }
}

struct ModeCase {
  const char* name;  // as OpenSSL names the mode
  bool stream;       // takes a partial last block
  std::function<std::unique_ptr<AesMode>(uint32_t)> make;
};

const ModeCase kModes[] = {
    {"ECB", false, OfSize<T_ECB>}, {"CBC", false, OfSize<T_CBC>}, {"CFB", true, OfSize<T_CFB>},
    {"OFB", true, OfSize<T_OFB>},  {"CTR", true, OfSize<T_CTR>},
};
constexpr uint32_t kKeyBits[] = {128, 192, 256};

std::string EvpName(uint32_t bits, const ModeCase& mode) { return "AES-" + std::to_string(bits) + "-" + mode.name; }

// How the data go through: where they sit in memory, whether out == in, and
// the whole-block counts of consecutive calls (cycled; empty means one call).
struct Layout {
  size_t offset;
  bool inPlace;
  std::vector<uint32_t> chunks;
};

const Layout kLayouts[] = {
    {0, false, {}},
    {1, true, {1}},
    {3, false, {3, 1, 2}},
    {7, true, {5, 9}},
};

// Runs `in` through a freshly keyed mode object and returns the output.
Bytes RunMode(const ModeCase& mode, uint32_t bits, Path path, bool encrypt, const Bytes& key, const Bytes& iv,
          const Bytes& in, const Layout& layout, AesSoftwareForm form = AesFastestSoftwareForm()) {
  auto m = mode.make(bits);
  EXPECT_TRUE(m->Key(key, encrypt, path, form)) << EvpName(bits, mode);
  m->Iv(iv);
  std::vector<uint8_t> src(in.size() + layout.offset + 1), dst(src.size());
  std::copy(in.begin(), in.end(), src.begin() + layout.offset);
  uint8_t* input = src.data() + layout.offset;
  uint8_t* output = layout.inPlace ? input : dst.data() + layout.offset;
  uint32_t left = static_cast<uint32_t>(in.size() / 16);
  size_t at = 0;
  for (size_t call = 0; left > 0; ++call) {
    uint32_t n = layout.chunks.empty() ? left : layout.chunks[call % layout.chunks.size()];
    if (n > left) n = left;
    m->Blocks(output + at, input + at, n);
    at += 16 * n;
    left -= n;
  }
  if (at < in.size()) {
    uint8_t block[16] = {};
    std::copy(input + at, input + in.size(), block);
    m->Tail(block);
    std::copy(block, block + (in.size() - at), output + at);
  }
  return Bytes(output, output + in.size());
}

using AesPath = vytest::CodePathTest<AesNiInUse>;

// Every mode, key size and length on one path (and form of the portable
// code) against EVP, in every layout.
void ExpectEveryModeMatchesEvp(Path path, AesSoftwareForm form) {
  const Bytes iv = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  for (uint32_t bits : kKeyBits) {
    const Bytes key = Pattern(bits / 8, static_cast<uint8_t>(bits));
    for (const auto& mode : kModes) {
      const Bytes modeIv = std::string(mode.name) == "ECB" ? Bytes{} : iv;
      for (size_t blocks = 0; blocks <= 9; ++blocks) {
        for (size_t tail : {0, 1, 15}) {
          if (tail != 0 && !mode.stream) continue;
          const size_t length = 16 * blocks + tail;
          const Bytes plain = Pattern(length, static_cast<uint8_t>(length));
          const Bytes cipher = length == 0 ? Bytes{} : Openssl(EvpName(bits, mode), key, modeIv, plain, true);
          ASSERT_EQ(cipher.size(), length) << EvpName(bits, mode);
          for (const auto& layout : kLayouts) {
            SCOPED_TRACE(EvpName(bits, mode) + " length " + std::to_string(length) + " offset " +
                         std::to_string(layout.offset));
            EXPECT_EQ(ToHex(RunMode(mode, bits, path, true, key, modeIv, plain, layout, form)), ToHex(cipher));
            EXPECT_EQ(ToHex(RunMode(mode, bits, path, false, key, modeIv, cipher, layout, form)), ToHex(plain));
          }
        }
      }
    }
  }
}

TEST_P(AesPath, EveryModeKeySizeAndLengthMatchesEvp) {
  ExpectEveryModeMatchesEvp(GetParam(), AesFastestSoftwareForm());
}

// The portable code's forms other than the fastest are kept for processors
// without its instructions; each runs here where the processor has them.
TEST(AesSoftwareForms, EveryModeKeySizeAndLengthMatchesEvpOnEachForm) {
  const struct {
    AesSoftwareForm form;
    const char* name;
  } forms[] = {{AesSoftwareForm::kGfni, "GFNI"},
               {AesSoftwareForm::kVectorPermute, "vector-permute"},
               {AesSoftwareForm::kTables, "tables"}};
  for (const auto& f : forms) {
    if (!AesSoftwareFormAvailable(f.form)) {
      std::cout << "[   NOTE   ] the " << f.name << " form does not run here, not checked\n";
      continue;
    }
    SCOPED_TRACE(f.name);
    ExpectEveryModeMatchesEvp(Path::kPortable, f.form);
  }
}

// The counter's low 32 bits overflow inside one batch, at different lanes:
// bit 32 and up take the carry, as in OpenSSL's 128-bit counter.
TEST_P(AesPath, CounterCarriesAcross32BitsInsideABatch) {
  const char* ivs[] = {"000102030405060700000000fffffffd", "0001020304050607000000fffffffff9",
                       "00010203040506077ffffffffffffffe"};
  const ModeCase& ctr = kModes[4];
  for (uint32_t bits : kKeyBits) {
    const Bytes key = Pattern(bits / 8, 0x42);
    for (const char* ivHex : ivs) {
      const Bytes iv = Hex(ivHex), plain = Pattern(16 * 9 + 7, 9);
      const Bytes expected = Openssl(EvpName(bits, ctr), key, iv, plain, true);
      for (const auto& layout : kLayouts) {
        EXPECT_EQ(ToHex(RunMode(ctr, bits, GetParam(), true, key, iv, plain, layout)), ToHex(expected))
            << bits << " " << ivHex << " offset " << layout.offset;
      }
    }
  }
}

// The last 64 bits wrap to zero inside a batch without carrying into the
// first 64: the keystream is the ECB image of exactly those counter blocks,
// and both paths give it.
TEST_P(AesPath, CounterLow64BitsWrapWithoutCarry) {
  const ModeCase& ctr = kModes[4];
  for (uint32_t bits : kKeyBits) {
    const Bytes key = Pattern(bits / 8, 0x17);
    for (uint8_t last : {0xFB, 0xFF}) {
      Bytes iv = Hex("0102030405060708ffffffffffffff00");
      iv[15] = last;
      const Bytes plain = Pattern(16 * 9 + 5, 3);
      Bytes counters;
      Bytes block = iv;
      for (int i = 0; i < 10; ++i) {
        counters.insert(counters.end(), block.begin(), block.end());
        for (int j = 15; j >= 8 && ++block[j] == 0; --j) {
        }
      }
      Bytes expected = Openssl("AES-" + std::to_string(bits) + "-ECB", key, {}, counters, true);
      expected.resize(plain.size());
      for (size_t i = 0; i < plain.size(); ++i) expected[i] ^= plain[i];
      for (const auto& layout : kLayouts) {
        const Bytes ours = RunMode(ctr, bits, GetParam(), true, key, iv, plain, layout);
        EXPECT_EQ(ToHex(ours), ToHex(expected)) << bits << " offset " << layout.offset;
        if (AesNiInUse()) {
          EXPECT_EQ(ours, RunMode(ctr, bits, Other(), true, key, iv, plain, layout));
        }
      }
    }
  }
}

TEST_P(AesPath, DecryptsWhatTheOtherPathEncrypted) {
  if (!AesNiInUse()) GTEST_SKIP() << "one path only: AES-NI is not in use";
  const Bytes iv = Hex("000102030405060708090a0b0c0d0e0f");
  for (uint32_t bits : kKeyBits) {
    const Bytes key = Pattern(bits / 8, 0x5A);
    for (const auto& mode : kModes) {
      const Bytes plain = Pattern(16 * 9 + (mode.stream ? 11 : 0), 1);
      const Bytes cipher = RunMode(mode, bits, GetParam(), true, key, iv, plain, kLayouts[0]);
      EXPECT_EQ(ToHex(RunMode(mode, bits, Other(), false, key, iv, cipher, kLayouts[2])), ToHex(plain))
          << EvpName(bits, mode);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothPaths, AesPath, vytest::kBothCodePaths, vytest::CodePathName);

}  // namespace
