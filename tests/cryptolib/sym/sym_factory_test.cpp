// The factory's code table: every status in the order it is checked, and the
// sizes each built object reports.
#include <gtest/gtest.h>

#include "sym_test_util.h"

namespace {

using namespace symtest;
using cryptolib::CreateSymCipher;
using cryptolib::ISymCipher;

// Checks the cipher factories from outside: tests pack a category, mode, variant and cipher byte
// into one code, then compare the returned status, what the out pointer holds, and the sizes the
// built object reports. Refusals follow a fixed order: null out (-14), category (-1), cipher
// (-13), then the mode for that cipher (-4). The first two leave the caller's pointer alone, while
// the last two set it to null. A built object belongs to the caller, who must Release it once. The
// narrower factories are held to the same statuses.
constexpr uint32_t FactoryCode(uint32_t category, uint32_t mode, uint32_t variant, uint32_t cipher) {
  return (category << 24) | (mode << 16) | (variant << 8) | cipher;
}

TEST(SymFactory, StatusesInOrder) {
  // Category 2 is wrong here too, so -14 rather than -1 shows that the null check precedes the
  // category check.
  EXPECT_EQ(CreateSymCipher(FactoryCode(2, 4, 0, 4), nullptr, nullptr), -14);  // out checked first
  // A non-null address that is never dereferenced, so a pointer left alone can be told from one
  // set to null.
  ISymCipher* sentinel = reinterpret_cast<ISymCipher*>(uintptr_t{0x10});
  ISymCipher* out = sentinel;
  EXPECT_EQ(CreateSymCipher(FactoryCode(2, 4, 0, 4), nullptr, &out), -1);
  EXPECT_EQ(out, sentinel);  // left as it was
  // Both category 0 and cipher 99 are bad; -1 shows that the category is judged before the cipher.
  EXPECT_EQ(CreateSymCipher(FactoryCode(0, 4, 0, 99), nullptr, &out), -1);
  EXPECT_EQ(out, sentinel);
  for (uint32_t cipher : {0u, 16u, 255u}) {
    // Reset on each pass, since the previous refusal stored null and would hide a call that writes
    // nothing.
    out = sentinel;
    EXPECT_EQ(CreateSymCipher(FactoryCode(1, 1, 0, cipher), nullptr, &out), -13) << cipher;
    EXPECT_EQ(out, nullptr);
  }
  // Pairs of a known cipher and a mode it does not take; for example, cipher 1 builds with modes 1
  // to 5 but is refused with 0, 6 and 11.
  struct Refused {
    uint32_t cipher;
    uint32_t mode;
  } refused[] = {{1, 0}, {1, 6}, {2, 13}, {14, 10}, {3, 6}, {3, 0}, {4, 0}, {4, 6}, {4, 7}, {4, 9},
                 {5, 12}, {6, 13}, {1, 11}, {3, 11}, {14, 255}, {7, 7}, {11, 12}, {9, 0},
                 {15, 1}, {15, 27}, {15, 0}};
  for (const auto& r : refused) {
    out = sentinel;
    EXPECT_EQ(CreateSymCipher(FactoryCode(1, r.mode, 0, r.cipher), nullptr, &out), -4) << r.cipher << "/" << r.mode;
    EXPECT_EQ(out, nullptr);
  }
}

// Block, iv and key are in bytes, the range in bits. In each row key is the longest length, so
// cipher 2 gives 24 bytes for 192 bits. A step of 0 goes with a single allowed length.
struct Expected {
  uint32_t cipher;
  uint32_t block;
  uint32_t iv;
  uint32_t key;
  uint32_t minBits, maxBits, stepBits;
  uint32_t params;
};

TEST(SymFactory, EveryClassicModeOfEveryCipher) {
  const Expected table[] = {
      {1, 8, 8, 8, 64, 64, 0, 0},        {2, 8, 8, 24, 128, 192, 64, 0},    {3, 8, 8, 32, 256, 256, 0, 1},
      {4, 16, 16, 16, 128, 128, 0, 5},   {5, 16, 16, 24, 192, 192, 0, 5},   {6, 16, 16, 32, 256, 256, 0, 5},
      {14, 8, 8, 128, 40, 1024, 8, 0},
  };
  for (const auto& e : table) {
    for (uint32_t mode = 1; mode <= 5; ++mode) {
      for (uint32_t category : {1u, 12u}) {
        // The nonzero variant byte must neither affect the build nor be lost: category 1, mode 4,
        // cipher 4 gives 0x01047704.
        const uint32_t code = FactoryCode(category, mode, 0x77, e.cipher);
        ISymCipher* raw = nullptr;
        ASSERT_EQ(CreateSymCipher(code, nullptr, &raw), 0) << std::hex << code;
        CipherPtr c(raw);
        EXPECT_EQ(c->GetAlgorithmCode(), code);  // byte 1 kept as given
        EXPECT_EQ(c->GetAlgorithmFamily(), mode);
        EXPECT_EQ(c->GetBlockSize(), e.block);
        EXPECT_EQ(c->GetIVSize(), e.iv);
        EXPECT_EQ(c->GetKeySize(), e.key);
        EXPECT_EQ(c->GetParamCount(), e.params);
        uint32_t lo = 0, hi = 0, step = 0;
        c->GetKeySizeRange(&lo, &hi, &step);
        EXPECT_EQ(lo, e.minBits);
        EXPECT_EQ(hi, e.maxBits);
        EXPECT_EQ(step, e.stepBits);
        EXPECT_EQ(c->IsEncrypting(), 0u);
        EXPECT_EQ(c->IsIVSet(), 0u);
        EXPECT_EQ(c->QueryModeTraitB(), mode == 4);
        uint8_t buffer[16];
        uint32_t n = 0;
        // No key has been set yet, so both processing calls must refuse with -11.
        EXPECT_EQ(c->ProcessBlocks(buffer, buffer, 1), -11);
        EXPECT_EQ(c->Final(buffer, &n, buffer, 0, 8, 0), -11);
        EXPECT_EQ(c->Release(), 0);
        // Gives up ownership without a call on the object; otherwise the deleter would Release it
        // a second time.
        c.release();
      }
    }
  }
  ISymCipher* ccm = nullptr;
  for (uint32_t cipher : {4u, 5u, 6u}) {
    ASSERT_EQ(CreateSymCipher(FactoryCode(1, 11, 0, cipher), nullptr, &ccm), 0);
    EXPECT_EQ(ccm->GetAlgorithmFamily(), 11u);
    // This raw pointer has no owning wrapper, so each object is released before the next pass
    // overwrites it.
    ccm->Release();
  }
}

// The families built last: every code of the table now yields its object,
// which keeps the code as given.
TEST(SymFactory, EveryFamilyOfTheTableIsBuilt) {
  // Mode limits differ by cipher: mode 13 builds for cipher 3 but is refused for 2 and 6, and
  // cipher 15 takes 28 but not 27.
  const uint32_t codes[] = {FactoryCode(1, 14, 0, 9),  FactoryCode(1, 0, 0, 12),  FactoryCode(1, 255, 0, 13), FactoryCode(1, 13, 0, 3),
                            FactoryCode(1, 28, 0, 15), FactoryCode(12, 41, 0, 15), FactoryCode(1, 10, 0, 4)};
  for (uint32_t code : codes) {
    ISymCipher* out = nullptr;
    ASSERT_EQ(CreateSymCipher(code, nullptr, &out), 0) << std::hex << code;
    CipherPtr c(out);
    EXPECT_EQ(c->GetAlgorithmCode(), code);
  }
}

TEST(SymFactory, AesSubFactory) {
  ISymCipher* out = nullptr;
  EXPECT_EQ(cryptolib::CreateAesCipher(FactoryCode(1, 4, 0, 4), nullptr, nullptr), -14);
  // Cipher 1 with mode 4 builds in the full factory, yet here it counts as unknown.
  EXPECT_EQ(cryptolib::CreateAesCipher(FactoryCode(1, 4, 0, 1), nullptr, &out), -13);
  EXPECT_EQ(cryptolib::CreateAesCipher(FactoryCode(1, 8, 0, 5), nullptr, &out), -4);
  EXPECT_EQ(out, nullptr);
  ASSERT_EQ(cryptolib::CreateAesCipher(FactoryCode(12, 4, 0, 6), nullptr, &out), 0);
  EXPECT_EQ(out->GetKeySize(), 32u);
  out->Release();
}

// The served-ciphers factory answers what the full one answers, object for
// object, for the cipher bytes it serves, over every mode byte and both
// categories; the other cipher bytes are refused as unknown.
TEST(SymFactory, NationalOrDesFactoryMatchesTheFullOne) {
  const uint32_t served[] = {1, 2, 3, 7, 8, 9, 10, 11, 12, 13};
  for (uint32_t category : {1u, 12u})
    for (uint32_t cipher : served)
      for (uint32_t mode = 0; mode < 32; ++mode) {
        const uint32_t code = FactoryCode(category, mode, 0, cipher);
        ISymCipher* full = nullptr;
        // Starts non-null so that a refusal must actively clear it; the nullness comparison below
        // fails if the sentinel survives.
        ISymCipher* narrow = reinterpret_cast<ISymCipher*>(uintptr_t{0x10});
        const int32_t expected = CreateSymCipher(code, nullptr, &full);
        ASSERT_EQ(cryptolib::CreateNationalOrDesCipher(code, nullptr, &narrow), expected) << std::hex << code;
        ASSERT_EQ(narrow == nullptr, full == nullptr) << std::hex << code;
        // Refused codes stop here, with both pointers null and nothing to release.
        if (full == nullptr) continue;
        EXPECT_EQ(narrow->GetAlgorithmCode(), full->GetAlgorithmCode()) << std::hex << code;
        EXPECT_EQ(narrow->GetAlgorithmFamily(), full->GetAlgorithmFamily()) << std::hex << code;
        EXPECT_EQ(narrow->GetBlockSize(), full->GetBlockSize()) << std::hex << code;
        EXPECT_EQ(narrow->GetIVSize(), full->GetIVSize()) << std::hex << code;
        EXPECT_EQ(narrow->GetKeySize(), full->GetKeySize()) << std::hex << code;
        narrow->Release();
        full->Release();
      }
  // Ciphers 4, 5, 6 and 14 build with mode 1 in the full factory, and 15 gets -4 there; here the
  // cipher check answers -13 first.
  for (uint32_t cipher : {0u, 4u, 5u, 6u, 14u, 15u, 16u}) {
    ISymCipher* out = reinterpret_cast<ISymCipher*>(uintptr_t{0x10});
    EXPECT_EQ(cryptolib::CreateNationalOrDesCipher(FactoryCode(1, 1, 0, cipher), nullptr, &out), -13) << cipher;
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(cryptolib::CreateNationalOrDesCipher(FactoryCode(1, 1, 0, 3), nullptr, nullptr), -14);
  ISymCipher* untouched = reinterpret_cast<ISymCipher*>(uintptr_t{0x10});
  EXPECT_EQ(cryptolib::CreateNationalOrDesCipher(FactoryCode(2, 1, 0, 3), nullptr, &untouched), -1);
  EXPECT_EQ(untouched, reinterpret_cast<ISymCipher*>(uintptr_t{0x10}));
}

}  // namespace
