// The national symmetric ciphers and hashes under memcheck with the key (and,
// for a hash, the message) marked undefined: a table read at an address or a
// branch taken on them is an error. Each case runs the user's path: the
// factory's GOST 28147 objects in their modes, the MAC, the hash object,
// the Strumok objects, and the AES mode objects turned to their portable path (which the factory
// takes on a processor without AES-NI).
// Outside valgrind the marks do nothing and the results are still checked
// against the table-driven code or a second run.
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cryptolib/hash/ihash.h"
#include "cryptolib/rng/gost28147_drbg_chain.h"
#include "cryptolib/sym/factory/sym_factory.h"
#include "cryptolib/sym/gost28147/gost28147_core.h"
#include "cryptolib/sym/gost28147/gost28147_mac.h"
#include "cryptolib/sym/aes/aes_vperm.h"
#include "cryptolib/sym/isym_cipher.h"
#include "cryptolib/sym/modes/block_ciphers.h"
#include "cryptolib/sym/modes/block_modes.h"
#include "cryptolib/sym/strumok/strumok_cipher.h"
#include "cryptolib/sym/strumok/strumok_nonlinear.h"

namespace {

using Bytes = std::vector<uint8_t>;
using namespace cryptolib;

Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 37 * i + (i >> 3));
  return b;
}

void MarkSecret(Bytes& b) { VALGRIND_MAKE_MEM_UNDEFINED(b.data(), b.size()); }
// A result is compared only after it is declared public.
Bytes Declassified(Bytes b) {
  VALGRIND_MAKE_MEM_DEFINED(b.data(), b.size());
  return b;
}

// One pass of a cipher object over `data` in one call, with a secret key.
Bytes RunCipher(uint32_t code, const Bytes& keyIn, uint32_t keyBits, const Bytes& iv, const Bytes& data,
                bool encrypt) {
  ISymCipher* c = nullptr;
  EXPECT_EQ(CreateSymCipher(code, nullptr, &c), 0) << std::hex << code;
  if (c == nullptr) return {};
  Bytes key = keyIn;
  MarkSecret(key);
  Bytes out(data.size() + 64);
  uint32_t written = 0;
  EXPECT_EQ(c->SetKey(key.data(), keyBits, encrypt ? 1 : 0), 0);
  if (!iv.empty()) {
    EXPECT_EQ(c->SetIV(iv.data(), static_cast<uint32_t>(iv.size())), 0);
  }
  EXPECT_EQ(c->Final(out.data(), &written, data.data(), static_cast<uint32_t>(data.size()), 8, 0), 0)
      << std::hex << code;
  c->Release();
  VALGRIND_MAKE_MEM_DEFINED(&written, sizeof written);
  out.resize(written);
  return Declassified(out);
}

struct CipherCase {
  const char* name;
  uint32_t code;
  uint32_t keyBits;
  size_t ivSize;
  size_t length;  // whole blocks for the block modes
};

// GOST 28147-89: ECB, CBC, CFB and gamming; lengths of one block and of many
// (the groups the vector lanes run, with a short last group).
const CipherCase kGostCases[] = {
    {"gost ecb 1", symcode::Make(1, symcode::kModeEcb, symcode::kGost28147), 256, 0, 8},
    {"gost ecb 37", symcode::Make(1, symcode::kModeEcb, symcode::kGost28147), 256, 0, 8 * 37},
    {"gost cbc 37", symcode::Make(1, symcode::kModeCbc, symcode::kGost28147), 256, 8, 8 * 37},
    {"gost cfb 45", symcode::Make(1, symcode::kModeCfb, symcode::kGost28147), 256, 8, 45},
    {"gost ctr 301", symcode::Make(1, symcode::kModeCtr, symcode::kGost28147), 256, 8, 301},
};

TEST(SecretSymmetricKey, Gost28147ModesRunWithoutSecretAddresses) {
  for (const auto& k : kGostCases) {
    SCOPED_TRACE(k.name);
    const Bytes key = Pattern(k.keyBits / 8, 0x31), iv = Pattern(k.ivSize, 0x77), plain = Pattern(k.length, 5);
    const Bytes cipher = RunCipher(k.code, key, k.keyBits, iv, plain, true);
    ASSERT_EQ(cipher.size(), plain.size());
    EXPECT_NE(cipher, plain);
    EXPECT_EQ(RunCipher(k.code, key, k.keyBits, iv, cipher, false), plain);
  }
}

TEST(SecretSymmetricKey, Gost28147MacRunsWithoutSecretAddresses) {
  Bytes key = Pattern(32, 0x42);
  const Bytes message = Pattern(8 * 9 + 3, 1);
  uint8_t mac[4], tableMac[4];
  {
    TMAC_CBC<CGOST2814789> m;
    MarkSecret(key);
    m.SetKey(key.data());
    m.Update(message.data(), static_cast<uint32_t>(message.size()));
    m.Finish(mac);
    VALGRIND_MAKE_MEM_DEFINED(mac, sizeof mac);
  }
  // The same MAC on the tables, with the key public.
  VALGRIND_MAKE_MEM_DEFINED(key.data(), key.size());
  CGOST2814789 c;
  c.LoadKey(key.data());
  c.r1 = c.r2 = 0;
  Bytes padded = message;
  padded.resize(8 * 10, 0);
  for (size_t i = 0; i < padded.size(); i += 8) {
    for (int b = 0; b < 4; ++b) {
      c.r1 ^= uint32_t(padded[i + b]) << (8 * b);
      c.r2 ^= uint32_t(padded[i + 4 + b]) << (8 * b);
    }
    c.MacBlockTable();
  }
  for (int b = 0; b < 4; ++b) tableMac[b] = uint8_t(c.r1 >> (8 * b));
  EXPECT_EQ(Bytes(mac, mac + 4), Bytes(tableMac, tableMac + 4));
}

// The DSTU 4145-2002 generator's chain over GOST 28147 (each compiled form
// the processor runs, the plain rows again through the portable run) with
// the key and the blocks I, V and X secret; its bytes equal the steps
// through the one-block entry.
TEST(SecretSymmetricKey, Gost28147GeneratorChainRunsWithoutSecretAddresses) {
  Bytes key = Pattern(32, 11), blocks = Pattern(24, 97);
  Bytes reference(3);
  {
    CGOST2814789 c;
    c.LoadKey(key.data());
    Bytes v(blocks.begin() + 8, blocks.begin() + 16), x(8);
    for (uint8_t& out : reference) {
      uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        uint8_t t[8];
        for (int j = 0; j < 8; ++j) t[j] = uint8_t(blocks[j] ^ v[j]);
        c.EncryptBytes(t, x.data());
        for (int j = 0; j < 8; ++j) t[j] = uint8_t(blocks[j] ^ x[j]);
        c.EncryptBytes(t, v.data());
        byte = uint8_t((byte << 1) | (x[0] & 1));
      }
      out = byte;
    }
  }
  MarkSecret(key);
  MarkSecret(blocks);
  CGOST2814789 c;
  c.LoadKey(key.data());
  // Every compiled form of the chain this processor runs, each from the same
  // blocks.
  for (Gost28147DrbgForm form :
       {Gost28147DrbgForm::kPermutes, Gost28147DrbgForm::kShuffles, Gost28147DrbgForm::kRowsBmi2,
        Gost28147DrbgForm::kRowsPlain}) {
    if (!Gost28147DrbgFormAvailable(form)) continue;
    SCOPED_TRACE(static_cast<int>(form));
    Bytes start = blocks, out(3);
    Gost28147DrbgBytesIn(form, c, start.data(), start.data() + 8, start.data() + 16, out.data(), 3);
    EXPECT_EQ(Declassified(out), reference);
  }
}

// The hash runs GOST 28147 under keys made from the message.
TEST(SecretHashMessage, Gost34311RunsWithoutSecretAddresses) {
  for (size_t length : {size_t(5), size_t(32), size_t(100)}) {
    Bytes digests[2];
    for (int run = 0; run < 2; ++run) {
      Bytes message = Pattern(length, static_cast<uint8_t>(length));
      if (run == 0) MarkSecret(message);
      IHash* h = nullptr;
      ASSERT_EQ(CreateHash(kHashGost34311, &h), 0);
      ASSERT_EQ(h->Init(nullptr, 0), 0);
      ASSERT_EQ(h->Update(message.data(), static_cast<uint32_t>(message.size())), 0);
      ASSERT_EQ(h->Final(), 0);
      digests[run].resize(32);
      ASSERT_EQ(h->GetHashValue(digests[run].data(), 32), 0);
      h->Release();
      digests[run] = Declassified(digests[run]);
    }
    EXPECT_EQ(digests[0], digests[1]) << length;
  }
}

// AES on the portable path (not AES-NI, even where the processor has it):
// the key schedule, both directions and the modes that run many blocks or one.
// The vector-permute form, named: valgrind runs no GFNI instruction, so the
// GFNI form's constant time rests on its construction (aes_gfni.h: no
// table, no branch or address taken from the key or the data).
template <template <class> class Mode, uint32_t Bits>
Bytes AesPortable(const Bytes& keyIn, const Bytes& iv, const Bytes& data, bool encrypt, bool secret) {
  Mode<AesBlockCipher<Bits>> m;
  EXPECT_TRUE(m.UseForm(AesSoftwareForm::kVectorPermute));
  Bytes key = keyIn;
  if (secret) MarkSecret(key);
  EXPECT_EQ(m.SetKey(key.data(), Bits, encrypt), 0);
  m.UseHardware(false);
  m.LoadIV(iv.empty() ? nullptr : iv.data(), static_cast<uint32_t>(iv.size()));
  Bytes out(data.size());
  m.ProcessBlocks(out.data(), data.data(), static_cast<uint32_t>(data.size() / 16));
  return Declassified(out);
}

template <uint32_t Bits>
void AesPortableModes() {
  const Bytes key = Pattern(Bits / 8, 0x24), iv = Pattern(16, 0x90), plain = Pattern(16 * 9, 3);
  const struct {
    const char* name;
    Bytes (*run)(const Bytes&, const Bytes&, const Bytes&, bool, bool);
  } modes[] = {{"ecb", &AesPortable<T_ECB, Bits>}, {"cbc", &AesPortable<T_CBC, Bits>},
               {"cfb", &AesPortable<T_CFB, Bits>}, {"ctr", &AesPortable<T_CTR, Bits>}};
  for (const auto& mode : modes) {
    SCOPED_TRACE(std::string(mode.name) + " " + std::to_string(Bits));
    const Bytes cipher = mode.run(key, iv, plain, true, true);
    EXPECT_EQ(cipher, mode.run(key, iv, plain, true, false)) << "a second run with the key public";
    EXPECT_NE(cipher, plain);
    EXPECT_EQ(mode.run(key, iv, cipher, false, true), plain);
  }
}

TEST(SecretAesKey, PortablePathRunsWithoutSecretAddresses) {
  ASSERT_TRUE(AesVpermInUse()) << "the checks need the vector-permute code, which needs SSSE3";
  AesPortableModes<128>();
  AesPortableModes<192>();
  AesPortableModes<256>();
}

// Strumok through the factory with the key and the IV secret; the keystream
// crosses two whole blocks and a tail. Valgrind's processor has AVX2 and no
// AVX-512, so the plain run checks the AVX2 byte shuffles and the run under
// VY_PORTABLE_CRYPTO=1 the masked S-box reads. The table lookups, with both public, give the
// expected bytes.
Bytes StrumokThroughFactory(uint32_t keyBits, const Bytes& keyIn, const Bytes& ivIn, const Bytes& data) {
  const uint32_t code =
      symcode::Make(symcode::kCategoryCipher, symcode::kModeChaCha20, keyBits == 256 ? symcode::kStrumok256 : symcode::kStrumok512);
  ISymCipher* c = nullptr;
  EXPECT_EQ(CreateSymCipher(code, nullptr, &c), 0);
  if (c == nullptr) return {};
  Bytes key = keyIn, iv = ivIn;
  MarkSecret(key);
  MarkSecret(iv);
  Bytes out(data.size() + 128);
  uint32_t written = 0;
  EXPECT_EQ(c->SetKey(key.data(), keyBits, 1), 0);
  EXPECT_EQ(c->SetIV(iv.data(), static_cast<uint32_t>(iv.size())), 0);
  EXPECT_EQ(c->Final(out.data(), &written, data.data(), static_cast<uint32_t>(data.size()), 8, 0), 0);
  c->Release();
  VALGRIND_MAKE_MEM_DEFINED(&written, sizeof written);
  out.resize(written);
  return Declassified(out);
}

template <class Cipher>
Bytes StrumokOnTables(const Bytes& key, const Bytes& iv, const Bytes& data) {
  Cipher c;
  c.UseTables(true);
  EXPECT_EQ(c.SetKey(key.data(), static_cast<uint32_t>(key.size() * 8), true), 0);
  c.LoadIV(iv.data(), static_cast<uint32_t>(iv.size()));
  Bytes out(data.size());
  const uint32_t blocks = static_cast<uint32_t>(data.size() / 128);
  c.ProcessBlocks(out.data(), data.data(), blocks);
  uint8_t tail[128] = {};
  const size_t done = size_t(blocks) * 128;
  std::copy(data.begin() + static_cast<std::ptrdiff_t>(done), data.end(), tail);
  c.TransformTail(tail);
  std::copy(tail, tail + (data.size() - done), out.begin() + static_cast<std::ptrdiff_t>(done));
  return out;
}

TEST(SecretSymmetricKey, StrumokRunsWithoutSecretAddresses) {
  SCOPED_TRACE(StrumokWideVectorInUse() ? "AVX-512 byte shuffles"
               : StrumokVectorInUse()   ? "AVX2 byte shuffles"
                                        : "masked S-box reads");
  const Bytes iv = Pattern(32, 0x5A), plain = Pattern(2 * 128 + 45, 9);
  const Bytes key256 = Pattern(32, 0x13), key512 = Pattern(64, 0x6C);
  EXPECT_EQ(StrumokThroughFactory(256, key256, iv, plain), StrumokOnTables<Strumok256>(key256, iv, plain));
  EXPECT_EQ(StrumokThroughFactory(512, key512, iv, plain), StrumokOnTables<Strumok512>(key512, iv, plain));
}

// The control: Strumok's table lookups, kept for comparison, are caught.
TEST(PublicSymmetricTables, StrumokTableLookupsAreFlagged) {
  Bytes key = Pattern(32, 0x13), iv = Pattern(32, 0x5A);
  MarkSecret(key);
  MarkSecret(iv);
  const Bytes stream = Declassified(StrumokOnTables<Strumok256>(key, iv, Bytes(128)));
  EXPECT_EQ(stream.size(), 128u);
}

// The control: the table-driven cycle, kept for comparison, is caught.
TEST(PublicSymmetricTables, Gost28147TableCycleIsFlagged) {
  Bytes key = Pattern(32, 0x42);
  MarkSecret(key);
  CGOST2814789 c;
  c.LoadKey(key.data());
  uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  c.EncryptBytesTable(block, block);
  VALGRIND_MAKE_MEM_DEFINED(block, sizeof block);
  EXPECT_EQ(Bytes(block, block + 8).size(), 8u);
}

}  // namespace
