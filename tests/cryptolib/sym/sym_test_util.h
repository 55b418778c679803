// Helpers for the symmetric tests: objects from the factory, OpenSSL's EVP
// ciphers (with the legacy provider for DES and RC2) as the oracle.
#pragma once

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cryptolib/sym/factory/sym_factory.h"
#include "tests/support/oracle.h"
#include "tests/support/test_seed.h"
#include "tests/support/vector_file.h"

namespace symtest {

using Bytes = std::vector<uint8_t>;
using vytest::Hex;
using vytest::ToHex;

// The factory code of a category, mode and cipher.
constexpr uint32_t Code(uint32_t cat, uint32_t mode, uint32_t cipher) { return cryptolib::symcode::Make(cat, mode, cipher); }
constexpr uint32_t kCipher = cryptolib::symcode::kCategoryCipher;

// The cipher byte of AES with a key of 16, 24 or 32 bytes.
inline uint32_t AesByte(size_t keyBytes) { return 4 + static_cast<uint32_t>(keyBytes - 16) / 8; }

// Seeded random bytes.
inline Bytes RandomBytes(size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(vytest::NextRandom());
  return b;
}

struct Releaser {
  void operator()(cryptolib::ISymCipher* c) const {
    if (c != nullptr) c->Release();
  }
};
using CipherPtr = std::unique_ptr<cryptolib::ISymCipher, Releaser>;

inline CipherPtr New(uint32_t code) {
  cryptolib::ISymCipher* c = nullptr;
  if (cryptolib::CreateSymCipher(code, nullptr, &c) != 0) return nullptr;
  return CipherPtr(c);
}

// Runs whole blocks through a keyed object; out of place unless inPlace.
inline Bytes Run(cryptolib::ISymCipher* c, const Bytes& in, bool inPlace = false) {
  Bytes out(in.size());
  const uint32_t blocks = static_cast<uint32_t>(in.size() / c->GetBlockSize());
  if (inPlace) {
    out = in;
    if (c->ProcessBlocks(out.data(), out.data(), blocks) != 0) return {};
  } else if (c->ProcessBlocks(out.data(), in.data(), blocks) != 0) {
    return {};
  }
  return out;
}

// Encrypts or decrypts with `code` in one go (whole blocks, then Final with
// padding type 0), in place or not.
inline Bytes Crypt(uint32_t code, const Bytes& key, const Bytes& iv, const Bytes& in, bool encrypt,
                   bool inPlace = false, uint32_t keyBits = 0) {
  auto c = New(code);
  if (!c) return {};
  if (c->SetKey(key.data(), keyBits ? keyBits : static_cast<uint32_t>(key.size() * 8), encrypt ? 1 : 0) != 0)
    return {};
  if (c->SetIV(iv.empty() ? nullptr : iv.data(), static_cast<uint32_t>(iv.size())) != 0) return {};
  Bytes buf = in;
  Bytes out(in.size() + 2 * c->GetBlockSize());
  uint8_t* dst = inPlace ? buf.data() : out.data();
  uint32_t written = 0;
  if (c->Final(dst, &written, buf.data(), static_cast<uint32_t>(buf.size()), 8, 0) != 0) return {};
  if (inPlace) return Bytes(buf.begin(), buf.begin() + written);
  out.resize(written);
  return out;
}

// OpenSSL's answer, no padding; empty on failure (cipher not available).
inline Bytes Openssl(const std::string& name, const Bytes& key, const Bytes& iv, const Bytes& in, bool encrypt) {
  // DES and RC2 live in the legacy provider, which the oracle keeps in a context of its own.
  OSSL_LIB_CTX* oracle = vytest::LegacyOracleContext();
  if (oracle == nullptr) return {};
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(oracle, name.c_str(), nullptr);
  if (cipher == nullptr) return {};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 64);
  int n1 = 0, n2 = 0;
  bool ok = EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) == 1;
  if (ok && name.rfind("RC2", 0) == 0) {
    ok = EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_SET_RC2_KEY_BITS, static_cast<int>(key.size() * 8), nullptr) == 1;
  }
  ok = ok && EVP_CipherInit_ex2(ctx, nullptr, key.data(), iv.empty() ? nullptr : iv.data(), -1, nullptr) == 1;
  ok = ok && EVP_CIPHER_CTX_set_padding(ctx, 0) == 1;
  ok = ok && EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), static_cast<int>(in.size())) == 1;
  ok = ok && EVP_CipherFinal_ex(ctx, out.data() + n1, &n2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  if (!ok) return {};
  out.resize(static_cast<size_t>(n1 + n2));
  return out;
}

// The sizes an object reports: its key range in bits, block, IV and key in bytes.
struct Sizes {
  uint32_t minBits, maxBits, stepBits, block, iv, key;
};
inline void ExpectSizes(cryptolib::ISymCipher* c, const Sizes& expected) {
  Sizes got{0, 0, 1, c->GetBlockSize(), c->GetIVSize(), c->GetKeySize()};
  c->GetKeySizeRange(&got.minBits, &got.maxBits, &got.stepBits);
  EXPECT_EQ(got.minBits, expected.minBits);
  EXPECT_EQ(got.maxBits, expected.maxBits);
  EXPECT_EQ(got.stepBits, expected.stepBits);
  EXPECT_EQ(got.block, expected.block);
  EXPECT_EQ(got.iv, expected.iv);
  EXPECT_EQ(got.key, expected.key);
}

inline Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + 37 * i + (i >> 3));
  return b;
}

}  // namespace symtest
