// What the cipher tests share: a call on a cipher record (key, IV, the
// engine's long IV and S-box, padding), a context set up for it, the
// output of a message given in calls split at chosen points, and the list
// of every record the engine serves.
#pragma once

#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/engine_evp.h"

namespace enginetest {

struct CipherCall {
  CipherCall(const EVP_CIPHER* c, ENGINE* e, bool enc, Bytes k, Bytes i = {}, Bytes full = {}, Bytes box = {},
             bool pad = false)
      : cipher(c),
        engine(e),
        encrypt(enc),
        key(std::move(k)),
        iv(std::move(i)),
        fullIv(std::move(full)),
        sbox(std::move(box)),
        padding(pad) {}
  const EVP_CIPHER* cipher;
  ENGINE* engine;  // the engine's records; null for an oracle's
  bool encrypt;
  Bytes key, iv, fullIv, sbox;
  bool padding;
};

// A context keyed for the call, as a caller sets one up: the cipher, then
// the S-box and the full IV through the engine's controls, the padding,
// then key and IV. Null when a step failed.
inline EVP_CIPHER_CTX* NewCipherContext(const CipherCall& c) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  bool ok = ctx != nullptr && EVP_CipherInit_ex(ctx, c.cipher, c.engine, nullptr, nullptr, c.encrypt ? 1 : 0) == 1;
  if (ok && !c.sbox.empty()) ok = EVP_CIPHER_CTX_ctrl(ctx, kSetSbox, int(c.sbox.size()), (void*)c.sbox.data()) == 1;
  if (ok && !c.fullIv.empty())
    ok = EVP_CIPHER_CTX_ctrl(ctx, kSetFullIv, int(c.fullIv.size()), (void*)c.fullIv.data()) == 1;
  ok = ok && EVP_CIPHER_CTX_set_padding(ctx, c.padding ? 1 : 0) == 1 &&
       EVP_CipherInit_ex(ctx, nullptr, nullptr, c.key.data(), c.iv.empty() ? nullptr : c.iv.data(),
                         c.encrypt ? 1 : 0) == 1;
  if (!ok) {
    EVP_CIPHER_CTX_free(ctx);
    return nullptr;
  }
  return ctx;
}

// The output of the data given in calls that end at the split points; none
// when a step failed.
inline std::optional<Bytes> Crypt(const CipherCall& c, const Bytes& data, std::vector<size_t> splits = {}) {
  EVP_CIPHER_CTX* ctx = NewCipherContext(c);
  bool ok = ctx != nullptr;
  Bytes out(data.size() + 64);
  int total = 0;
  splits.push_back(data.size());
  size_t from = 0;
  for (size_t to : splits) {
    int n = 0;
    if (ok) ok = EVP_CipherUpdate(ctx, out.data() + total, &n, data.data() + from, int(to - from)) == 1;
    total += n;
    from = to;
  }
  int n = 0;
  if (ok) ok = EVP_CipherFinal_ex(ctx, out.data() + total, &n) == 1;
  total += n;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) return std::nullopt;
  out.resize(size_t(total));
  return out;
}

// Every record the engine lists, and the DES records it serves when asked.
inline std::vector<int> EveryCipherNid() {
  const int* nids = nullptr;
  const int count = ENGINE_get_ciphers(Engine())(Engine(), nullptr, &nids, 0);
  std::vector<int> out(nids, nids + count);
  for (int nid : {NID_des_ecb, NID_des_cbc, NID_des_cfb64, NID_des_ofb64, NID_des_ede3_ecb, NID_des_ede3_cbc,
                  NID_des_ede3_cfb64, NID_des_ede3_ofb64})
    out.push_back(nid);
  return out;
}

// The records of EveryCipherNid, as the engine hands them out (null where
// it does not).
inline std::vector<const EVP_CIPHER*> EveryCipherRecord() {
  std::vector<const EVP_CIPHER*> out;
  for (int nid : EveryCipherNid()) out.push_back(ENGINE_get_cipher(Engine(), nid));
  return out;
}

inline bool IsStrumok(const EVP_CIPHER* cipher) {
  return std::string(OBJ_nid2sn(EVP_CIPHER_nid(cipher))).rfind("Dstu8845", 0) == 0;
}

// A call with a random key and IV; records whose IV is longer than OpenSSL
// carries take it through the control (Strumok 32 bytes, Kalyna its block).
inline CipherCall RandomCall(const EVP_CIPHER* cipher, bool padding) {
  CipherCall c{cipher, Engine(), true, RandomBytes(size_t(EVP_CIPHER_key_length(cipher)))};
  c.padding = padding;
  if ((EVP_CIPHER_flags(cipher) & EVP_CIPH_CUSTOM_IV) != 0)
    c.fullIv = RandomBytes(IsStrumok(cipher) ? 32 : c.key.size());
  else
    c.iv = RandomBytes(size_t(EVP_CIPHER_iv_length(cipher)));
  return c;
}

// The block a record's ECB or CBC mode works on: the declared one, or for
// the Kalyna records that declare one byte (EVP takes no longer block) their
// real block, which equals their key. 1 for the stream records.
inline size_t WorkingBlock(const EVP_CIPHER* cipher) {
  const int mode = EVP_CIPHER_mode(cipher);
  if (IsStrumok(cipher) || (mode != EVP_CIPH_ECB_MODE && mode != EVP_CIPH_CBC_MODE)) return 1;
  const int declared = EVP_CIPHER_block_size(cipher);
  return size_t(declared > 1 ? declared : EVP_CIPHER_key_length(cipher));
}

// A record that takes whole blocks in every call and cannot pad: its block
// is longer than the one it declares.
inline bool TakesWholeBlocksOnly(const EVP_CIPHER* cipher) {
  return WorkingBlock(cipher) > size_t(EVP_CIPHER_block_size(cipher));
}

// True when the thread's error queue holds an error whose text has `part`;
// the queue is emptied.
inline bool ErrorQueueHolds(const std::string& part) {
  bool found = false;
  for (unsigned long e; (e = ERR_get_error()) != 0;) {
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    found = found || std::string(text).find(part) != std::string::npos;
  }
  return found;
}

}  // namespace enginetest
