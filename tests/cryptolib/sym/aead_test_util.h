// Helpers for the authenticated modes (GCM, ChaCha20-Poly1305): one message
// through a factory object, and OpenSSL's EVP AEAD ciphers as the oracle.
#pragma once

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sym_test_util.h"
#include "tests/support/test_seed.h"

namespace symtest {

struct AeadResult {
  int32_t status = -1;
  Bytes out;  // ciphertext followed by the tag, or the plaintext
};

// One message: the additional data as parameter aadIndex (skipped when empty),
// then whole data blocks through ProcessBlocks in calls of `chunks` blocks
// (in order, each cut to the whole blocks left; none when empty) and the rest
// through Final. tagParam: tag length for objects that take it as parameter 3
// (0 = keep). Decrypting, the input ends with a tag of `tag` bytes, which
// Final's length counts when finalCountsTag (GCM) and not otherwise.
inline AeadResult AeadRunInChunks(uint32_t code, const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& in,
                                  bool encrypt, uint32_t aadIndex, uint32_t tagParam,
                                  const std::vector<uint32_t>& chunks, uint32_t tag = 0,
                                  bool finalCountsTag = true) {
  AeadResult r;
  auto c = New(code);
  if (!c) return r;
  if (tagParam != 0 && (r.status = c->SetParam(3, &tagParam, 4, 0)) != 0) return r;
  if (!aad.empty() && (r.status = c->SetParam(aadIndex, aad.data(), static_cast<uint32_t>(aad.size()), 0)) != 0)
    return r;
  if ((r.status = c->SetKey(key.data(), static_cast<uint32_t>(key.size() * 8), encrypt ? 1 : 0)) != 0) return r;
  if ((r.status = c->SetIV(iv.data(), static_cast<uint32_t>(iv.size()))) != 0) return r;
  const uint32_t b = c->GetBlockSize();
  Bytes out(in.size() + 64);
  const size_t data = encrypt ? in.size() : in.size() - tag;
  uint32_t done = 0;  // whole blocks through ProcessBlocks
  for (uint32_t chunk : chunks) {
    const uint32_t k = std::min<uint32_t>(chunk, static_cast<uint32_t>(data / b) - done);
    if (k > 0 && (r.status = c->ProcessBlocks(out.data() + done * b, in.data() + done * b, k)) != 0) return r;
    done += k;
  }
  uint32_t written = 0;
  const uint8_t* rest = in.empty() ? out.data() : in.data() + done * b;
  const size_t finalLength = in.size() - done * b - (encrypt || finalCountsTag ? 0 : tag);
  r.status = c->Final(out.data() + done * b, &written, rest, static_cast<uint32_t>(finalLength), 8, 0);
  out.resize(done * b + written);
  r.out = out;
  return r;
}

// The same with at most one ProcessBlocks call of `blocksFirst` blocks.
inline AeadResult AeadRun(uint32_t code, const Bytes& key, const Bytes& iv, const Bytes& aad, const Bytes& in,
                          bool encrypt, uint32_t aadIndex, uint32_t tagParam = 0, uint32_t blocksFirst = 0,
                          uint32_t tag = 0, bool finalCountsTag = true) {
  return AeadRunInChunks(code, key, iv, aad, in, encrypt, aadIndex, tagParam, {blocksFirst}, tag, finalCountsTag);
}

// OpenSSL's AEAD seal (ciphertext || tag) or open (plaintext; empty and false
// on a tag mismatch).
inline bool OpensslAead(const std::string& name, const Bytes& key, const Bytes& iv, const Bytes& aad,
                        const Bytes& in, uint32_t tagLength, bool encrypt, Bytes& out) {
  EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, name.c_str(), nullptr);
  if (cipher == nullptr) return false;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const size_t dataLength = encrypt ? in.size() : in.size() - tagLength;
  out.assign(dataLength + tagLength + 16, 0);
  int n = 0, m = 0;
  bool ok = EVP_CipherInit_ex2(ctx, cipher, nullptr, nullptr, encrypt ? 1 : 0, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(iv.size()), nullptr) == 1 &&
            EVP_CipherInit_ex2(ctx, nullptr, key.data(), iv.data(), -1, nullptr) == 1;
  if (ok && !encrypt)
    ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, static_cast<int>(tagLength),
                             const_cast<uint8_t*>(in.data() + dataLength)) == 1;
  if (ok && !aad.empty()) ok = EVP_CipherUpdate(ctx, nullptr, &n, aad.data(), static_cast<int>(aad.size())) == 1;
  ok = ok && EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(dataLength)) == 1;
  ok = ok && EVP_CipherFinal_ex(ctx, out.data() + n, &m) == 1;
  if (ok && encrypt)
    ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, static_cast<int>(tagLength), out.data() + n + m) == 1;
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(cipher);
  out.resize(ok ? n + m + (encrypt ? tagLength : 0) : 0);
  return ok;
}

// Seals msg and opens OpenSSL's sealing of it (whole blocks through
// ProcessBlocks in `chunks`, the rest through Final), each against OpenSSL
// (`name`, 16-byte tags); with the last tag bit flipped an opening in one
// Final is -15 and releases nothing (blocks handed to ProcessBlocks before
// are the caller's). tagParam and finalCountsTag as for AeadRunInChunks.
inline void CheckAgainstOpensslAead(const std::string& name, uint32_t code, uint32_t aadIndex, uint32_t tagParam,
                                    bool finalCountsTag, const Bytes& key, const Bytes& iv, const Bytes& aad,
                                    const Bytes& msg, const std::vector<uint32_t>& chunks, const std::string& where) {
  Bytes expected;
  ASSERT_TRUE(OpensslAead(name, key, iv, aad, msg, 16, true, expected)) << where;
  const auto sealed = AeadRunInChunks(code, key, iv, aad, msg, true, aadIndex, tagParam, chunks);
  ASSERT_EQ(sealed.status, 0) << where;
  ASSERT_EQ(vytest::ToHex(sealed.out), vytest::ToHex(expected)) << where;
  const auto opened = AeadRunInChunks(code, key, iv, aad, expected, false, aadIndex, tagParam, chunks, 16,
                                      finalCountsTag);
  ASSERT_EQ(opened.status, 0) << where;
  ASSERT_EQ(vytest::ToHex(opened.out), vytest::ToHex(msg)) << where;
  Bytes forged = expected;
  forged.back() ^= 0x80;
  const auto refused = AeadRunInChunks(code, key, iv, aad, forged, false, aadIndex, tagParam, {}, 16, finalCountsTag);
  ASSERT_EQ(refused.status, -15) << where;
  ASSERT_TRUE(refused.out.empty()) << where;
}

}  // namespace symtest
