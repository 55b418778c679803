/*
 * Computes a digest in steps over one EVP context. init looks up the algorithm, begin opens a
 * context, update feeds it, and end writes the value to hash_ and frees the context, so the next
 * message needs a new begin. getHash then copies hash_ out. Steps taken with no digest chosen
 * return vyrc::kNotInitialised.
 */
#include "core/velmar_engine/digest.h"

#include <openssl/objects.h>

#include <cstring>

#include "core/common/result_codes.h"
#include "core/oid/national_objects.h"

TVyXDigest::TVyXDigest(int nid) { init(nid); }

TVyXDigest::~TVyXDigest() { EVP_MD_CTX_free(ctx_); }

unsigned TVyXDigest::init(int nid, void*) {
  std::memset(hash_, 0, sizeof hash_);
  if (ctx_ != nullptr) EVP_MD_CTX_reset(ctx_);
  const int which = nid != 0 ? nid : vyNid(VyObj::Gost34311);
  const char* sn = OBJ_nid2sn(which);
  md_ = sn != nullptr ? EVP_get_digestbyname(sn) : nullptr;
  return md_ != nullptr ? 0 : vyrc::kUnsupportedAlgorithm;
}

unsigned TVyXDigest::begin() {
  if (md_ == nullptr) return vyrc::kNotInitialised;
  // Drops a run that was never ended, so begin can restart at any point.
  EVP_MD_CTX_free(ctx_);
  ctx_ = EVP_MD_CTX_new();
  if (ctx_ == nullptr) return vyrc::kOperationFailed;
  EVP_MD_CTX_set_flags(ctx_, EVP_MD_CTX_FLAG_ONESHOT);
  return EVP_DigestInit_ex(ctx_, md_, nullptr) == 1 ? 0 : vyrc::kOperationFailed;
}

unsigned TVyXDigest::update(const void* data, unsigned len) {
  if (md_ == nullptr) return vyrc::kNotInitialised;
  if (ctx_ == nullptr) return vyrc::kOperationFailed;
  return EVP_DigestUpdate(ctx_, data, len) == 1 ? 0 : vyrc::kOperationFailed;
}

unsigned TVyXDigest::end() {
  if (md_ == nullptr) return vyrc::kNotInitialised;
  if (ctx_ == nullptr) return vyrc::kOperationFailed;
  // Checked before the final step, because EVP_DigestFinal_ex is not told how large hash_ is.
  if (EVP_MD_size(md_) > static_cast<int>(sizeof hash_)) return vyrc::kBufferTooSmall;
  unsigned len = 0;
  const int ok = EVP_DigestFinal_ex(ctx_, hash_, &len);
  EVP_MD_CTX_free(ctx_);
  ctx_ = nullptr;
  if (ok != 1) return vyrc::kOperationFailed;
  return len > sizeof hash_ ? vyrc::kBufferTooSmall : 0;
}

unsigned TVyXDigest::getHash(void* out, unsigned* len) {
  if (md_ == nullptr) return vyrc::kNotInitialised;
  const unsigned n = static_cast<unsigned>(size());
  if (len != nullptr) {
    // For a 32-byte digest, *len of 20 gives vyrc::kBufferTooSmall and sets *len to 32. With a
    // null len, out must have room for size() bytes.
    if (*len < n) {
      *len = n;
      return vyrc::kBufferTooSmall;
    }
    *len = n;
  }
  std::memcpy(out, hash_, n);
  return 0;
}

int TVyXDigest::size() const { return md_ != nullptr ? EVP_MD_size(md_) : 0; }

int TVyXDigest::type() const { return md_ != nullptr ? EVP_MD_type(md_) : 0; }

void TVyXDigest::setMd(const EVP_MD* md) {
  // An open context belongs to the old digest, so begin must run again before update.
  if (ctx_ != nullptr) {
    EVP_MD_CTX_free(ctx_);
    ctx_ = nullptr;
  }
  md_ = md;
}

TCG3411Hash::TCG3411Hash() : TVyXDigest(vyNid(VyObj::Gost34311)) {}
