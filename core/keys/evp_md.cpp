/*
 * Hashes data and signs or verifies hashes with one borrowed key. init() asks the key for its
 * default digest and starts a plain hash context with it; update() and final() feed and finish
 * that context. signData() and verifyData() run this sequence and hand the hash to signHash() or
 * verifyHash(), which open a key context per call. The digest kept by init() also configures that
 * key context, so for RSA and ECDSA init() has to come before a direct signHash() or verifyHash().
 */
#include "core/keys/evp_md.h"

#include <openssl/asn1.h>
#include <openssl/crypto.h>

#include <cstring>
#include <vector>

#include "core/common/core_log.h"
#include "core/common/result_codes.h"
#include "core/velmar_engine/nid_predicates.h"

namespace {

// A key context for one raw signing or verification of a hash made with the
// digest of `init`: RSA needs the digest to build its DigestInfo, ECDSA to
// check the hash length; national keys know theirs.
struct KeyOp {
  EVP_PKEY_CTX* ctx = nullptr;
  bool ok = false;
  KeyOp(EVP_PKEY* key, const EVP_MD* md, bool sign) {
    ctx = EVP_PKEY_CTX_new(key, nullptr);
    if (ctx == nullptr) return;
    // The operation is started first because the signature digest can be set only on a context
    // already prepared for signing or verifying.
    ok = (sign ? EVP_PKEY_sign_init(ctx) : EVP_PKEY_verify_init(ctx)) == 1;
    if (ok && md != nullptr && !isDSTU4145_nid(EVP_PKEY_id(key)))
      ok = EVP_PKEY_CTX_set_signature_md(ctx, md) == 1;
  }
  ~KeyOp() { EVP_PKEY_CTX_free(ctx); }
  bool ready() const { return ok; }
};

}  // namespace

// The digest state was chosen by the old key and is dropped; the old key itself is not freed. A
// null key is accepted, and init() then returns false.
bool TVyXEVP_MD::setEVP_PKEY(const EVP_PKEY* key) {
  clear();
  key_ = const_cast<EVP_PKEY*>(key);
  return true;
}

void TVyXEVP_MD::releaseEVP_PKEY() {
  free_ctx();
  EVP_PKEY_free(key_);
  key_ = nullptr;
}

int TVyXEVP_MD::nid() const { return key_ == nullptr ? 0 : _EVP_PKEY_id(key_); }

void TVyXEVP_MD::free_ctx() {
  EVP_MD_CTX_free(ctx_);
  ctx_ = nullptr;
  md_ = nullptr;
}

bool TVyXEVP_MD::init() {
  free_ctx();
  hashLen_ = kHashCapacity;
  if (key_ == nullptr) return false;
  // A digest-sign start without digest lets the key's method choose its
  // default (the engine's for national keys). The hash itself runs in a
  // plain digest context: provider keys keep no digest state in a
  // digest-sign context that EVP_DigestFinal_ex could finish.
  EVP_MD_CTX* probe = EVP_MD_CTX_new();
  if (probe == nullptr) return false;
  const bool started = EVP_DigestSignInit(probe, nullptr, nullptr, nullptr, key_) == 1;
  const EVP_MD* md = started ? EVP_MD_CTX_get0_md(probe) : nullptr;
  EVP_MD_CTX_free(probe);
  if (!started || md == nullptr) return false;
  ctx_ = EVP_MD_CTX_new();
  if (ctx_ == nullptr || EVP_DigestInit_ex(ctx_, md, nullptr) != 1) {
    free_ctx();
    return false;
  }
  // Set last: isGood() turns true once the hash context is running, and the failures above leave
  // it false.
  md_ = md;
  return true;
}

bool TVyXEVP_MD::update(const void* data, unsigned len) {
  return ctx_ != nullptr && EVP_DigestUpdate(ctx_, data, len) == 1;
}

bool TVyXEVP_MD::final(void* out, unsigned* len) {
  unsigned n = kHashCapacity;
  const bool ok = ctx_ != nullptr && EVP_DigestFinal_ex(ctx_, hash_, &n) == 1;
  if (ok) hashLen_ = n;
  // A null out still finishes the hash into hash_. With a 32-byte hash, *len of 20 returns false
  // and becomes 32, while 0 or 64 copies 32 bytes.
  if (out == nullptr || !ok) return ok;
  if (len != nullptr) {
    if (*len != 0 && *len < hashLen_) {
      *len = hashLen_;
      return false;
    }
    *len = hashLen_;
  }
  memcpy(out, hash_, hashLen_);
  return true;
}

// Restarts the hash, so data fed through update() before is discarded. md_ stays set afterwards
// for signHash() and verifyHash().
unsigned TVyXEVP_MD::prepareSignHash(const void* data, unsigned len, void* hash, unsigned* hashLen) {
  if (key_ == nullptr) return vyrc::kKeyMissing;
  if (!init()) return vyrc::kCryptoInitFailed;
  return update(data, len) && final(hash, hashLen) ? 0 : vyrc::kCryptoOpFailed;
}

unsigned TVyXEVP_MD::signHash(const void* hash, unsigned hashLen, void* sig, unsigned* sigLen) {
  if (key_ == nullptr) return vyrc::kKeyMissing;
  KeyOp op(key_, md_, true);
  if (!op.ready()) return vyrc::kCryptoInitFailed;
  EVP_PKEY_CTX* pctx = op.ctx;
  // The signature goes to a local buffer because a DSTU 4145 one is still DER here and longer than
  // what the caller gets; sig is written after the room check.
  std::vector<unsigned char> out(kSignatureCapacity);
  size_t outLen = out.size();
  if (EVP_PKEY_sign(pctx, out.data(), &outLen, static_cast<const unsigned char*>(hash), hashLen) != 1)
    return vyrc::kSignFailed;
  const unsigned room = sigLen == nullptr || *sigLen == 0 ? kSignatureCapacity : *sigLen;
  unsigned n = 0;
  if (isDSTU4145_nid(EVP_PKEY_id(key_))) {
    // The first call measures, the second copies. A DER string 04 40 plus 64 bytes gives n 64, so
    // room for 64 is enough although the engine wrote 66.
    n = asn2sign(out.data(), static_cast<unsigned>(outLen), nullptr);
    if (n > room) return vyrc::kBufferTooSmall;
    asn2sign(out.data(), static_cast<unsigned>(outLen), sig);
  } else {
    n = static_cast<unsigned>(outLen);
    if (n > room) return vyrc::kBufferTooSmall;
    memcpy(sig, out.data(), n);
  }
  if (sigLen != nullptr) *sigLen = n;
  // n is 0 when the OCTET STRING did not decode or was empty; *sigLen has already been set to 0
  // then.
  if (n == 0) {
    vyxLog(vyrc::kAsn1DecodeFailed, "Ошибка ASN.1 кодирования электронной подписи");
    return vyrc::kAsn1DecodeFailed;
  }
  return 0;
}

unsigned TVyXEVP_MD::verifyHash(const void* hash, unsigned hashLen, const void* sig, unsigned sigLen) {
  if (key_ == nullptr) return vyrc::kKeyMissing;
  KeyOp op(key_, md_, false);
  if (!op.ready()) return vyrc::kCryptoInitFailed;
  EVP_PKEY_CTX* pctx = op.ctx;
  unsigned char* wrapped = nullptr;
  const unsigned char* signature = static_cast<const unsigned char*>(sig);
  unsigned length = sigLen;
  if (isDSTU4145_nid(EVP_PKEY_id(key_))) {
    wrapped = sign2asn(sig, sigLen, length);
    if (wrapped == nullptr) return vyrc::kAsn1DecodeFailed;
    signature = wrapped;
  }
  const int r = EVP_PKEY_verify(pctx, signature, length, static_cast<const unsigned char*>(hash), hashLen);
  OPENSSL_free(wrapped);
  // A mismatch (0) and a failed operation (negative) give the same code.
  return r == 1 ? 0 : vyrc::kSignatureInvalid;
}

unsigned TVyXEVP_MD::signData(const void* data, unsigned len, void* sig, unsigned* sigLen) {
  // Larger than kHashCapacity, so the length check in final() passes.
  unsigned char hash[256];
  unsigned hashLen = sizeof hash;
  const unsigned r = prepareSignHash(data, len, hash, &hashLen);
  return r != 0 ? r : signHash(hash, hashLen, sig, sigLen);
}

unsigned TVyXEVP_MD::verifyData(const void* data, unsigned len, const void* sig, unsigned sigLen) {
  unsigned char hash[256];
  unsigned hashLen = sizeof hash;
  const unsigned r = prepareSignHash(data, len, hash, &hashLen);
  return r != 0 ? r : verifyHash(hash, hashLen, sig, sigLen);
}

// 04 03 AA BB CC returns 3 and writes AA BB CC. No limit is passed, so callers measure with a null
// out first.
unsigned TVyXEVP_MD::asn2sign(const unsigned char* der, unsigned derLen, void* out) {
  const unsigned char* p = der;
  ASN1_OCTET_STRING* s = der == nullptr ? nullptr : d2i_ASN1_OCTET_STRING(nullptr, &p, derLen);
  if (s == nullptr) return 0;
  const unsigned n = static_cast<unsigned>(ASN1_STRING_length(s));
  if (out != nullptr) memcpy(out, ASN1_STRING_get0_data(s), n);
  ASN1_OCTET_STRING_free(s);
  return n;
}

unsigned char* TVyXEVP_MD::sign2asn(const void* sig, unsigned len, unsigned& derLen) {
  derLen = 0;
  ASN1_OCTET_STRING* s = ASN1_OCTET_STRING_new();
  // The string takes a copy, so sig stays with the caller. AA BB CC becomes 04 03 AA BB CC with
  // derLen 5.
  if (s == nullptr || ASN1_OCTET_STRING_set(s, static_cast<const unsigned char*>(sig), static_cast<int>(len)) != 1) {
    ASN1_OCTET_STRING_free(s);
    return nullptr;
  }
  unsigned char* der = nullptr;
  const int n = i2d_ASN1_OCTET_STRING(s, &der);
  ASN1_OCTET_STRING_free(s);
  if (n <= 0) return nullptr;
  derLen = static_cast<unsigned>(n);
  return der;
}
