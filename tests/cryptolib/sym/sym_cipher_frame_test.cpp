// The object frame shared by every mode: state bits, argument checks, Final's
// block rules, refused calls that change nothing, wiping at release.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "cryptolib/sym/factory/sym_cipher.h"
#include "cryptolib/sym/gost28147/gost28147_block_cipher.h"
#include "cryptolib/sym/modes/block_modes.h"
#include "sym_test_util.h"

namespace {

using namespace symtest;
constexpr uint32_t FrameCode(uint32_t mode, uint32_t cipher, uint32_t category = 1) {
  return cryptolib::symcode::Make(category, mode, cipher);
}

TEST(SymCipherFrame, FreshObject) {
  auto c = New(FrameCode(4, 4));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->IsEncrypting(), 0u);
  EXPECT_EQ(c->IsIVSet(), 0u);
  uint8_t buffer[32] = {1};
  uint32_t n = 99;
  ASSERT_EQ(c->GetKey(buffer, &n), 0);
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(c->GetIV(buffer, &n), 0);
  EXPECT_EQ(n, 16u);
  EXPECT_EQ(Bytes(buffer, buffer + 16), Bytes(16, 0));
  EXPECT_EQ(c->ProcessBlocks(buffer, buffer, 1), -11);
  EXPECT_EQ(c->Final(buffer, &n, buffer, 16, 8, 1), -11);
  EXPECT_EQ(c->GetIV(nullptr, &n), -14);
  EXPECT_EQ(c->GetIV(buffer, nullptr), -6);
  EXPECT_EQ(c->GetKey(nullptr, &n), -14);
  c->GetKeySizeRange(nullptr, nullptr, nullptr);
  uint32_t lo = 0, hi = 0, step = 9;
  c->GetKeySizeRange(&lo, &hi, &step);
  EXPECT_EQ(lo, 128u);
  EXPECT_EQ(hi, 128u);
  EXPECT_EQ(step, 0u);
  EXPECT_EQ(c->Reserved(7), 0);
  EXPECT_TRUE(c->QueryModeTraitB());
  EXPECT_FALSE(c->QueryModeTraitA());
}

// A refused SetKey leaves the previous key, direction and routine in force.
TEST(SymCipherFrame, RefusedSetKeyChangesNothing) {
  const Bytes key = Pattern(16, 1), other = Pattern(32, 2), iv(16, 3), data = Pattern(64, 4);
  const Bytes expected = Crypt(FrameCode(4, 4), key, iv, data, true);
  auto c = New(FrameCode(4, 4));
  ASSERT_EQ(c->SetKey(key.data(), 128, 1), 0);
  EXPECT_EQ(c->SetKey(other.data(), 192, 0), -6);
  EXPECT_EQ(c->SetKey(other.data(), 128, 2), -8);
  EXPECT_EQ(c->SetKey(nullptr, 128, 0), -14);
  EXPECT_EQ(c->IsEncrypting(), 1u);
  uint8_t copy[16];
  uint32_t bits = 0;
  ASSERT_EQ(c->GetKey(copy, &bits), 0);
  EXPECT_EQ(Bytes(copy, copy + 16), key);
  ASSERT_EQ(c->SetIV(iv.data(), 16), 0);
  EXPECT_EQ(symtest::Run(c.get(), data), expected);
  // Same for the ciphers that answer -9 and for the stream modes.
  for (uint32_t code : {FrameCode(3, 1), FrameCode(3, 2), FrameCode(3, 3), FrameCode(3, 14), FrameCode(5, 1)}) {
    auto d = New(code);
    const Bytes k = Pattern(32, 5);
    const uint32_t bits = code == FrameCode(3, 3) ? 256 : (code == FrameCode(3, 2) ? 192 : 64);
    ASSERT_EQ(d->SetKey(k.data(), bits, 0), 0);
    EXPECT_EQ(d->SetKey(k.data(), 8, 1), -9);
    EXPECT_EQ(d->IsEncrypting(), 0u);
  }
  auto des = New(FrameCode(1, 1));
  EXPECT_EQ(des->SetKey(other.data(), 128, 1), -9);
}

TEST(SymCipherFrame, IVRules) {
  auto c = New(FrameCode(4, 4));
  const Bytes iv = Pattern(16, 6);
  EXPECT_EQ(c->SetIV(nullptr, 16), -6);
  EXPECT_EQ(c->SetIV(iv.data(), 15), -6);
  EXPECT_EQ(c->IsIVSet(), 0u);
  ASSERT_EQ(c->SetIV(iv.data(), 16), 0);
  Bytes got(16);
  uint32_t n = 0;
  ASSERT_EQ(c->GetIV(got.data(), &n), 0);
  EXPECT_EQ(got, iv);
  ASSERT_EQ(c->SetIV(nullptr, 0), 0);
  ASSERT_EQ(c->GetIV(got.data(), &n), 0);
  EXPECT_EQ(got, Bytes(16, 0));
  EXPECT_EQ(c->IsIVSet(), 1u);
  auto ofb = New(FrameCode(2, 4));
  EXPECT_EQ(ofb->SetIV(nullptr, 0), -14);
  EXPECT_EQ(ofb->IsIVSet(), 0u);
  // ECB checks only the size.
  auto ecb = New(FrameCode(1, 1));
  EXPECT_EQ(ecb->SetIV(iv.data(), 8), 0);
  EXPECT_EQ(ecb->IsIVSet(), 1u);
}

// Before the first SetIV the chaining state is zero, not undefined.
TEST(SymCipherFrame, ProcessingBeforeSetIVStartsFromZero) {
  for (uint32_t cipher : {1u, 2u, 3u, 4u, 14u}) {
    for (uint32_t mode : {3u, 4u, 5u}) {
      if (cipher == 3 && mode == 5) continue;  // GOST gamming derives its state from the IV
      const uint32_t keyBits = cipher == 1 ? 64 : cipher == 2 ? 192 : cipher == 3 ? 256 : 128;
      const Bytes key = Pattern(keyBits / 8, 7), data = Pattern(64, 8);
      auto c = New(FrameCode(mode, cipher));
      ASSERT_EQ(c->SetKey(key.data(), keyBits, 1), 0);
      const Bytes withoutIV = symtest::Run(c.get(), data);
      const Bytes zeroIV(c->GetIVSize(), 0);
      EXPECT_EQ(withoutIV, Crypt(FrameCode(mode, cipher), key, zeroIV, data, true)) << cipher << " " << mode;
      EXPECT_EQ(withoutIV, Crypt(FrameCode(mode, cipher), key, {}, data, true)) << cipher << " " << mode;
    }
  }
}

// OFB and CTR run the cipher forwards whichever direction they were keyed for.
TEST(SymCipherFrame, OfbAndCtrIgnoreDirection) {
  for (uint32_t cipher : {1u, 2u, 3u, 4u, 5u, 6u, 14u}) {
    for (uint32_t mode : {2u, 5u}) {
      const uint32_t keyBits = cipher == 1 ? 64 : cipher == 2 ? 192 : cipher == 3 ? 256 : cipher == 5 ? 192
                             : cipher == 6 ? 256 : 128;
      const Bytes key = Pattern(keyBits / 8, 3), data = Pattern(77, 4);
      const Bytes iv = Pattern(cipher >= 4 && cipher <= 6 ? 16 : 8, 5);
      const Bytes enc = Crypt(FrameCode(mode, cipher), key, iv, data, true);
      ASSERT_EQ(enc.size(), data.size());
      EXPECT_EQ(enc, Crypt(FrameCode(mode, cipher), key, iv, data, false)) << cipher << " " << mode;
    }
  }
}

TEST(SymCipherFrame, FinalArgumentsAreChecked) {
  auto c = New(FrameCode(5, 4));
  const Bytes key = Pattern(16, 1);
  ASSERT_EQ(c->SetKey(key.data(), 128, 1), 0);
  Bytes out(64, 0xAA), in = Pattern(20, 2);
  uint32_t n = 55;
  EXPECT_EQ(c->Final(nullptr, &n, in.data(), 20, 8, 0), -14);
  EXPECT_EQ(c->Final(out.data(), nullptr, in.data(), 20, 8, 0), -14);
  EXPECT_EQ(c->Final(out.data(), &n, nullptr, 20, 8, 0), -14);
  EXPECT_EQ(c->Final(out.data(), &n, in.data(), 20, 9, 0), -6);
  EXPECT_EQ(c->Final(out.data(), &n, in.data(), 20, 8, 16), -8);
  EXPECT_EQ(out, Bytes(64, 0xAA));
  EXPECT_EQ(n, 55u);
  EXPECT_EQ(c->Final(out.data(), &n, nullptr, 0, 8, 0), 0);
  EXPECT_EQ(n, 0u);
}

TEST(SymCipherFrame, FinalLengths) {
  const Bytes key = Pattern(16, 1), iv(16, 0), in = Pattern(64, 2);
  struct Case {
    uint32_t category;
    uint32_t direction;
    uint32_t length;
    uint32_t padType;
    uint32_t expected;
  } cases[] = {
      {1, 1, 0, 0, 0},  {1, 1, 0, 9, 16},   {1, 0, 0, 9, 0},  {1, 1, 53, 1, 64}, {1, 1, 48, 1, 48},
      {1, 1, 48, 9, 64}, {12, 1, 5, 1, 16}, {12, 1, 0, 9, 16}, {12, 1, 0, 1, 0},
  };
  for (const auto& c : cases) {
    auto obj = New(FrameCode(4, 4, c.category));
    ASSERT_EQ(obj->SetKey(key.data(), 128, c.direction), 0);
    Bytes out(96);
    uint32_t n = 999;
    ASSERT_EQ(obj->Final(out.data(), &n, in.data(), c.length, 8, c.padType), 0);
    EXPECT_EQ(n, c.expected) << c.category << " " << c.length << " " << c.padType;
  }
}

// A padding block after a block-aligned message is chained like any block.
TEST(SymCipherFrame, CbcPaddingBlockIsChained) {
  const Bytes key = Pattern(16, 1), iv = Pattern(16, 2), in = Pattern(32, 3);
  Bytes padded = in;
  padded.resize(48, 0x10);
  const Bytes expected = Openssl("AES-128-CBC", key, iv, padded, true);
  auto c = New(FrameCode(4, 4));
  ASSERT_EQ(c->SetKey(key.data(), 128, 1), 0);
  ASSERT_EQ(c->SetIV(iv.data(), 16), 0);
  Bytes out(48);
  uint32_t n = 0;
  ASSERT_EQ(c->Final(out.data(), &n, in.data(), 32, 8, 9), 0);
  EXPECT_EQ(n, 48u);
  EXPECT_EQ(ToHex(out), ToHex(expected));
  // Decrypt, strip the padding.
  auto d = New(FrameCode(4, 4));
  ASSERT_EQ(d->SetKey(key.data(), 128, 0), 0);
  ASSERT_EQ(d->SetIV(iv.data(), 16), 0);
  Bytes back(48);
  ASSERT_EQ(d->Final(back.data(), &n, out.data(), 48, 8, 9), 0);
  EXPECT_EQ(n, 48u);
  uint32_t length = 0, bits = 0;
  ASSERT_EQ(d->RemovePadding(&length, &bits, back.data(), 48, 9), 0);
  EXPECT_EQ(length, 32u);
  EXPECT_EQ(d->RemovePadding(&length, &bits, back.data(), 48, 16), -8);
}

// ECB and CBC output only whole blocks: a partial last block without padding
// is refused in both directions before anything is written, for every block
// cipher, and the object goes on as if the call had not been made.
TEST(SymCipherFrame, EcbAndCbcRefuseUnpaddedTail) {
  using namespace cryptolib::symcode;
  const struct {
    uint32_t cipher;
    uint32_t keyBits;
  } ciphers[] = {{kDes, 64},     {kTripleDes, 192}, {kGost28147, 256}, {kAes128, 128},
                 {kAes192, 192}, {kAes256, 256},    {kRc2, 128}};
  for (const auto& cipher : ciphers) {
    for (uint32_t mode : {kModeEcb, kModeCbc}) {
      for (uint32_t direction : {1u, 0u}) {
        auto c = New(FrameCode(mode, cipher.cipher));
        ASSERT_TRUE(c);
        const uint32_t b = c->GetBlockSize();
        const Bytes key = Pattern(cipher.keyBits / 8, 1), iv = Pattern(b, 2), in = Pattern(3 * b, 3);
        ASSERT_EQ(c->SetKey(key.data(), cipher.keyBits, direction), 0);
        ASSERT_EQ(c->SetIV(iv.data(), b), 0);
        for (uint32_t tail : {1u, b - 1}) {
          Bytes out(3 * b, 0xAA);
          uint32_t n = 7;
          EXPECT_EQ(c->Final(out.data(), &n, in.data(), 2 * b + tail, 8, 0), -6)
              << cipher.cipher << " " << mode << " " << direction << " " << tail;
          EXPECT_EQ(out, Bytes(3 * b, 0xAA));
          EXPECT_EQ(n, 7u);
        }
        // The refused calls moved no chaining state.
        const Bytes whole(in.begin(), in.begin() + 2 * b);
        EXPECT_EQ(symtest::Run(c.get(), whole), Crypt(FrameCode(mode, cipher.cipher), key, iv, whole, direction == 1))
            << cipher.cipher << " " << mode << " " << direction;
      }
    }
  }
}

// Stream modes: a 5-byte tail is the input XOR the next keystream bytes, and
// lastBits clears the unused low bits of the last byte.
TEST(SymCipherFrame, StreamTailAndLastBits) {
  const Bytes key = Pattern(16, 1), iv = Pattern(16, 2), in = Pattern(21, 3);
  const char* names[6] = {"", "", "AES-128-OFB", "AES-128-CFB", "", "AES-128-CTR"};
  for (uint32_t mode : {2u, 3u, 5u}) {
    const Bytes expected = Openssl(names[mode], key, iv, in, true);
    auto c = New(FrameCode(mode, 4));
    ASSERT_EQ(c->SetKey(key.data(), 128, 1), 0);
    ASSERT_EQ(c->SetIV(iv.data(), 16), 0);
    Bytes out(21);
    uint32_t n = 0;
    ASSERT_EQ(c->Final(out.data(), &n, in.data(), 21, 3, 0), 0);
    EXPECT_EQ(n, 21u);
    EXPECT_EQ(ToHex(Bytes(out.begin(), out.end() - 1)), ToHex(Bytes(expected.begin(), expected.end() - 1)));
    EXPECT_EQ(out.back(), expected.back() & 0xE0) << mode;
  }
}

TEST(SymCipherFrame, Parameters) {
  auto aes = New(FrameCode(4, 5));
  EXPECT_EQ(aes->GetParamCount(), 5u);
  const uint32_t four = 12;
  const uint64_t eight = 1;
  EXPECT_EQ(aes->SetParam(5, &four, 4, 0), -5);
  EXPECT_EQ(aes->SetParam(3, &four, 4, 0), 0);
  EXPECT_EQ(aes->SetParam(3, &eight, 8, 0), -6);
  EXPECT_EQ(aes->SetParam(2, &eight, 8, 0), 0);
  EXPECT_EQ(aes->SetParam(1, nullptr, 4, 0), -8);
  EXPECT_EQ(aes->SetParam(1, &four, 0, 0), -8);
  EXPECT_EQ(aes->SetParam(1, "additional data", 15, 0), 0);
  EXPECT_EQ(aes->SetParam(1, "replaced", 8, 0), 0);
  uint8_t buffer[8];
  uint32_t size = 8, format = 0;
  EXPECT_EQ(aes->GetParam(0, buffer, &size, &format), -1);
  EXPECT_EQ(aes->GetParam(5, buffer, &size, &format), -5);
  auto des = New(FrameCode(1, 1));
  EXPECT_EQ(des->GetParamCount(), 0u);
  EXPECT_EQ(des->SetParam(0, &four, 4, 0), -5);
  EXPECT_EQ(des->GetParam(0, buffer, &size, &format), -5);
}

// Release wipes the key copy and the key schedule: no trace of the key, the
// AES round keys or the DES subkeys stays in the freed memory.
template <class Object>
void ExpectNoTraceAfterDestruction(const Bytes& key, uint32_t bits, const Bytes& secretProbe) {
  alignas(16) static uint8_t storage[sizeof(Object)];
  auto* object = ::new (static_cast<void*>(storage)) Object(cryptolib::symcode::Make(1, 4, 4));
  ASSERT_EQ(object->SetKey(key.data(), bits, 1), 0);
  const Bytes iv(object->GetIVSize(), 0x5C);
  ASSERT_EQ(object->SetIV(iv.data(), object->GetIVSize()), 0);
  const auto contains = [&](const Bytes& needle) {
    return std::search(storage, storage + sizeof storage, needle.begin(), needle.end()) != storage + sizeof storage;
  };
  ASSERT_TRUE(contains(key));
  if (!secretProbe.empty()) {
    ASSERT_TRUE(contains(secretProbe));
  }
  object->~Object();
  EXPECT_FALSE(contains(key));
  if (!secretProbe.empty()) {
    EXPECT_FALSE(contains(secretProbe));
  }
}

TEST(SymCipherFrame, ReleaseWipesKeyMaterial) {
  using namespace cryptolib;
  const Bytes aesKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  // The last AES-128 round key of this key (FIPS 197 appendix A.1).
  ExpectNoTraceAfterDestruction<TSymCipher<T_CBC<AesBlockCipher<128>>>>(aesKey, 128,
                                                                       Hex("d014f9a8c9ee2589e13f0cc8b6630ca6"));
  ExpectNoTraceAfterDestruction<TSymCipher<T_CTR<AesBlockCipher<128>>>>(aesKey, 128, {});
  ExpectNoTraceAfterDestruction<TSymCipher<T_CBC<TripleDesBlockCipher>>>(Pattern(24, 9), 192, {});
  ExpectNoTraceAfterDestruction<TSymCipher<T_CFB<Rc2BlockCipher>>>(Pattern(16, 9), 128, {});
  ExpectNoTraceAfterDestruction<TSymCipher<T_OFB<Gost28147BlockCipher>>>(Pattern(32, 9), 256, {});
}

}  // namespace
