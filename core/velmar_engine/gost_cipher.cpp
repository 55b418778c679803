/*
 * Encrypts and decrypts buffers in place with ciphers looked up by NID, chiefly GOST 28147 with an
 * optional S-box. TVyXCipher keeps its own copies of key and IV and builds a new context for each
 * cipher call; TVyXG28147Cipher adds the S-box and turns padding off. Gost28147ecb does one ECB
 * pass, while TCGost28147ECBCipher keeps an encrypting and a decrypting context for repeated
 * calls. Throughout, the S-box goes in after a first initialisation, and a second one without a
 * cipher follows. Key, IV and S-box copies are wiped before they are freed.
 */
#include "core/velmar_engine/gost_cipher.h"

#include <openssl/crypto.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <cstring>

#include "core/common/core_settings.h"
#include "core/common/result_codes.h"
#include "core/engine_contract/velmar_engine_contract.h"
#include "core/oid/national_objects.h"
#include "core/velmar_engine/ossl_binding.h"
#include "core/velmar_engine/sbox_forms.h"

namespace {

constexpr int kSboxCtrl = velmar_contract::kCtrlSetPackedSbox;

const EVP_CIPHER* cipherByNid(unsigned nid) {
  if (nid == 0) return nullptr;
  const char* sn = OBJ_nid2sn(static_cast<int>(nid));
  return sn != nullptr ? EVP_get_cipherbyname(sn) : nullptr;
}

// Gives null for a null source or a length of 0, so a cipher without an IV ends up with a null
// iv_. The copy is to be released with wipeDelete.
unsigned char* copyBytes(const void* p, int n) {
  if (p == nullptr || n <= 0) return nullptr;
  auto* out = new unsigned char[static_cast<size_t>(n)];
  std::memcpy(out, p, static_cast<size_t>(n));
  return out;
}

void wipeDelete(unsigned char*& p, int n) {
  if (p == nullptr) return;
  // OPENSSL_cleanse is used because a plain memset just before delete[] may be optimised away. n
  // must be the length the copy was made with.
  if (n > 0) OPENSSL_cleanse(p, static_cast<size_t>(n));
  delete[] p;
  p = nullptr;
}

// Installs the packed S-box and initialises again so that it takes effect.
bool applySbox(EVP_CIPHER_CTX* ctx, const EVP_CIPHER* cipher, const void* key, const void* iv, int encrypt,
               const void* sbox) {
  if (EVP_CIPHER_CTX_ctrl(ctx, kSboxCtrl, velmar_contract::kPackedSboxSize, const_cast<void*>(sbox)) != 1)
    return false;
  // No cipher here: naming the cipher again would reset the context and drop the S-box.
  (void)cipher;
  return EVP_CipherInit_ex(ctx, nullptr, nullptr, static_cast<const unsigned char*>(key),
                           static_cast<const unsigned char*>(iv), encrypt) == 1;
}

// The velmar engine when it offers the cipher; otherwise whichever
// implementation the crypto library has for it.
ENGINE* engineFor(const EVP_CIPHER* cipher) {
  ENGINE* e = getVelmarEngine();
  if (e == nullptr || cipher == nullptr) return nullptr;
  if (ENGINE_get_cipher(e, EVP_CIPHER_nid(cipher)) != nullptr) return e;
  // A cipher the engine lacks leaves an error behind, though here it only means falling back. This
  // empties the thread's whole error queue.
  ERR_clear_error();
  return nullptr;
}

}  // namespace

const EVP_CIPHER* gost28147EcbCipher() { return cipherByNid(static_cast<unsigned>(vyNid(VyObj::Gost28147Ecb))); }

// ---------------------------------------------------------------- TVyXCipher

TVyXCipher::TVyXCipher(unsigned nid) : cipher_(cipherByNid(nid)) {}

TVyXCipher::TVyXCipher(unsigned nid, const void* key, int mode, const void* iv) : cipher_(cipherByNid(nid)) {
  // With an unknown NID cipher_ is null and both lengths are 0, so nothing is copied and begin
  // later returns vyrc::kNotInitialised.
  setKey(key);
  set_iv(iv);
  mode_ = mode;
}

TVyXCipher::~TVyXCipher() {
  wipeDelete(key_, keyLength());
  wipeDelete(iv_, ivLength());
  freeCtx();
}

unsigned TVyXCipher::init(unsigned nid, const void* key, int mode, const void* iv) {
  const EVP_CIPHER* c = cipherByNid(nid);
  if (c == nullptr) return vyrc::kUnsupportedAlgorithm;
  // Must come before cipher_ changes: the old key and IV are wiped by the lengths of the old
  // cipher. An unknown NID has already returned above, leaving the object as it was.
  free();
  cipher_ = c;
  setKey(key);
  set_iv(iv);
  mode_ = mode;
  return 0;
}

// cipher_ and mode_ stay, so a new key and IV can be set without another init.
void TVyXCipher::free() {
  wipeDelete(key_, keyLength());
  wipeDelete(iv_, ivLength());
  freeCtx();
}

void TVyXCipher::freeCtx() {
  EVP_CIPHER_CTX_free(ctx_);
  ctx_ = nullptr;
}

int TVyXCipher::keyLength() const { return cipher_ != nullptr ? EVP_CIPHER_key_length(cipher_) : 0; }
int TVyXCipher::ivLength() const { return cipher_ != nullptr ? EVP_CIPHER_iv_length(cipher_) : 0; }

// The cipher decides how many bytes are read from key, so cipher_ must be set first and key must
// hold keyLength() bytes. Null just removes the stored key. The source must not be the stored copy
// itself, which is wiped before the new one is made.
void TVyXCipher::setKey(const void* key) {
  wipeDelete(key_, keyLength());
  key_ = copyBytes(key, keyLength());
}

void TVyXCipher::set_iv(const void* iv) {
  wipeDelete(iv_, ivLength());
  iv_ = copyBytes(iv, ivLength());
}

unsigned TVyXCipher::generate_iv() {
  const int n = ivLength();
  // A cipher without an IV, such as one in ECB mode, counts as success.
  if (n <= 0) return 0;
  unsigned char fresh[EVP_MAX_IV_LENGTH];
  const unsigned rc = VyX_GenRandom(fresh, n);
  // When the generator fails, the former IV stays in place.
  if (rc == 0) set_iv(fresh);
  OPENSSL_cleanse(fresh, sizeof fresh);
  return rc;
}

unsigned TVyXCipher::initCtx(int mode) {
  if (cipher_ == nullptr || ctx_ == nullptr) return vyrc::kNotInitialised;
  return EVP_CipherInit_ex(ctx_, cipher_, engine_, key_, iv_, mode) == 1 ? 0 : vyrc::kCryptoInitFailed;
}

unsigned TVyXCipher::begin() {
  // Any running operation is dropped, and the new context starts from the stored key and IV.
  freeCtx();
  ctx_ = EVP_CIPHER_CTX_new();
  return initCtx(mode_);
}

unsigned TVyXCipher::cipher(void* data, int len) {
  if (cipher_ == nullptr) return vyrc::kNotInitialised;
  if (len < 0) return vyrc::kBufferTooSmall;
  // Each call starts afresh from the stored IV, so a message split over two calls does not chain
  // from one to the next.
  const unsigned rc = begin();
  if (rc != 0) return rc;
  auto* p = static_cast<unsigned char*>(data);
  int n = 0;
  unsigned result = 0;
  if (EVP_CipherUpdate(ctx_, p, &n, p, len) != 1) {
    result = vyrc::kCryptoOpFailed;
  } else {
    // The final step writes here and not into data, because its output may not fit. With padding
    // and 8-byte blocks, encrypting 8 bytes gives n = 8 and m = 8; 16 exceeds len, so the result
    // is vyrc::kBufferTooSmall, with data already overwritten by the first block.
    unsigned char tail[2 * EVP_MAX_BLOCK_LENGTH];
    int m = 0;
    if (EVP_CipherFinal_ex(ctx_, tail, &m) != 1)
      result = vyrc::kCryptoOpFailed;
    else if (m > 0 && n + m > len)
      result = vyrc::kBufferTooSmall;
    else if (m > 0)
      std::memcpy(p + n, tail, static_cast<size_t>(m));
    OPENSSL_cleanse(tail, sizeof tail);
  }
  freeCtx();
  return result;
}

// ---------------------------------------------------------- TVyXG28147Cipher

TVyXG28147Cipher::TVyXG28147Cipher(unsigned nid) : TVyXCipher(nid) {}

TVyXG28147Cipher::TVyXG28147Cipher(unsigned nid, const void* key, int mode, const void* iv, const void* sbox)
    : TVyXCipher(nid, key, mode, iv) {
  setSblock(sbox);
}

TVyXG28147Cipher::~TVyXG28147Cipher() { wipeDelete(sbox_, velmar_contract::kPackedSboxSize); }

void TVyXG28147Cipher::setSblock(const void* sbox64) {
  // A non-null source must hold kPackedSboxSize bytes; null removes the S-box, and the cipher then
  // runs with its default.
  wipeDelete(sbox_, velmar_contract::kPackedSboxSize);
  sbox_ = copyBytes(sbox64, velmar_contract::kPackedSboxSize);
}

void TVyXG28147Cipher::free() {
  TVyXCipher::free();
  wipeDelete(sbox_, velmar_contract::kPackedSboxSize);
}

unsigned TVyXG28147Cipher::initCtx(int mode) {
  // Without a key, a cipher with a 32-byte key gets the default one, stored as if the caller had
  // set it. This has to precede the base initialisation, which reads key_.
  if (key_ == nullptr && keyLength() == 32) setKey(VyX_DefGostKey().bytes());
  const unsigned rc = TVyXCipher::initCtx(mode);
  if (rc != 0) return rc;
  // Without padding the output is as long as the input, which in-place work needs; in a block mode
  // cipher then fails on a length that is not a whole number of blocks.
  EVP_CIPHER_CTX_set_padding(ctx_, 0);
  if (sbox_ != nullptr &&
      EVP_CIPHER_CTX_ctrl(ctx_, kSboxCtrl, velmar_contract::kPackedSboxSize, sbox_) == 1 &&
      EVP_CipherInit_ex(ctx_, nullptr, nullptr, key_, iv_, mode) != 1)
    return vyrc::kCryptoInitFailed;
  return 0;
}

// ------------------------------------------------------------ one-shot ECB

unsigned Gost28147ecb(int encrypt, void* data, int len, const void* key, const void* sbox) {
  const EVP_CIPHER* cipher = gost28147EcbCipher();
  if (cipher == nullptr) return vyrc::kUnsupportedAlgorithm;
  if (len < 0) return vyrc::kBufferTooSmall;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (ctx == nullptr) return vyrc::kCryptoInitFailed;
  // key will only point into this object, so it must live until the function ends.
  const TCSecret defaultKey = key == nullptr ? VyX_DefGostKey() : TCSecret();
  if (key == nullptr) key = defaultKey.bytes();
  unsigned result = 0;
  const auto* k = static_cast<const unsigned char*>(key);
  if (EVP_CipherInit_ex(ctx, cipher, engineFor(cipher), k, nullptr, encrypt) != 1 ||
      (sbox != nullptr && !applySbox(ctx, cipher, key, nullptr, encrypt, sbox))) {
    result = vyrc::kCryptoInitFailed;
  } else {
    // With padding off there is no final step to make, so len must be a multiple of 8; a remainder
    // would stay in the context and never reach data.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    auto* p = static_cast<unsigned char*>(data);
    int n = 0;
    if (EVP_CipherUpdate(ctx, p, &n, p, len) != 1) result = vyrc::kCryptoOpFailed;
  }
  EVP_CIPHER_CTX_free(ctx);
  return result;
}

unsigned Gost28147ecb_oldPDS(int encrypt, void* data, int blocks, const void* key) {
  // The upper bound keeps blocks * 8 within int: 0x0FFFFFFF * 8 is 0x7FFFFFF8, while one block
  // more would overflow.
  if (blocks < 0 || blocks > 0x0FFFFFFF) return vyrc::kBufferTooSmall;
  return Gost28147ecb(encrypt, data, blocks * 8, key, VyX_GetOldPDS(true));
}

// ------------------------------------------------------- TCGost28147ECBCipher

TCGost28147ECBCipher::~TCGost28147ECBCipher() { freeCtx(); }

void TCGost28147ECBCipher::freeCtx() {
  EVP_CIPHER_CTX_free(enc_);
  EVP_CIPHER_CTX_free(dec_);
  enc_ = dec_ = nullptr;
}

unsigned TCGost28147ECBCipher::initCtx(EVP_CIPHER_CTX** out, const EVP_CIPHER* cipher, const void* key,
                                       const void* sbox, int encrypt) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const auto* k = static_cast<const unsigned char*>(key);
  if (ctx == nullptr || EVP_CipherInit_ex(ctx, cipher, engineFor(cipher), k, nullptr, encrypt) != 1 ||
      (sbox != nullptr && !applySbox(ctx, cipher, key, nullptr, encrypt, sbox))) {
    // *out is written only on success, so after a failure the caller's pointer is still null.
    EVP_CIPHER_CTX_free(ctx);
    return vyrc::kCryptoInitFailed;
  }
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  *out = ctx;
  return 0;
}

unsigned TCGost28147ECBCipher::initialize(const void* key, const void* sbox) {
  // The old contexts go first, so after a failed call encode and decode return
  // vyrc::kNotInitialised and do not work on with the former key.
  freeCtx();
  const EVP_CIPHER* cipher = gost28147EcbCipher();
  if (cipher == nullptr) return vyrc::kUnsupportedAlgorithm;
  const TCSecret defaultKey = key == nullptr ? VyX_DefGostKey() : TCSecret();
  if (key == nullptr) key = defaultKey.bytes();
  // A context works in one direction only; with two, encode and decode can alternate without
  // setting the key up again.
  unsigned rc = initCtx(&enc_, cipher, key, sbox, 1);
  if (rc == 0) rc = initCtx(&dec_, cipher, key, sbox, 0);
  // Both contexts exist or neither does.
  if (rc != 0) freeCtx();
  return rc;
}

unsigned TCGost28147ECBCipher::initializeOldPDS(const void* key) { return initialize(key, VyX_GetOldPDS(true)); }

unsigned TCGost28147ECBCipher::encode(void* data, int len) {
  if (enc_ == nullptr) return vyrc::kNotInitialised;
  auto* p = static_cast<unsigned char*>(data);
  int n = 0;
  // The context lives on between calls, so len must be whole 8-byte blocks: a remainder would be
  // held back and joined to the next call's data.
  return (len >= 0 && EVP_CipherUpdate(enc_, p, &n, p, len) == 1) ? 0 : vyrc::kCryptoOpFailed;
}

unsigned TCGost28147ECBCipher::decode(void* data, int len) {
  if (dec_ == nullptr) return vyrc::kNotInitialised;
  auto* p = static_cast<unsigned char*>(data);
  int n = 0;
  return (len >= 0 && EVP_CipherUpdate(dec_, p, &n, p, len) == 1) ? 0 : vyrc::kCryptoOpFailed;
}
