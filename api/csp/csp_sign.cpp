// Signing, hashing and verification through the CSP's one digest-sign
// context: a key is bound first (the container's signing key unless the
// caller gives one), then data is hashed and the hash signed or verified.

#include "api/csp/x509_csp.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/keys/private_evp_key.h"
#include "core/records/sign_record.h"
#include "core/velmar_engine/ossl_binding.h"
#include "core/x509/x509_cert.h"

namespace {

// The key is bound for the length of the call only: the certificate it
// belongs to is the caller's.
class ForeignKeyBinding {
 public:
  explicit ForeignKeyBinding(TVyXEVP_MD& md) : md_(md) {}
  // Runs whether the verification succeeds or fails, so md_ keeps no pointer to the certificate's
  // key afterwards and the next signature has to get its key through initSign again.
  ~ForeignKeyBinding() { md_.setEVP_PKEY(nullptr); }
  ForeignKeyBinding(const ForeignKeyBinding&) = delete;
  ForeignKeyBinding& operator=(const ForeignKeyBinding&) = delete;

 private:
  TVyXEVP_MD& md_;
};

}  // namespace

TCPrivateEVPKey* TVyX509Csp::signPrivateKey() { return container()->activeSignKey(); }

// A null key selects the container's signing key. With start false only the key is bound and
// hashing_ stays false, so hashUpdate refuses; signData and verifyData bind this way because they
// hand md_ the whole data in one call.
unsigned TVyX509Csp::initSign(EVP_PKEY* key, bool start) {
  if (key == nullptr) key = container()->velmarGetEVP_SignKey(false);
  // Cleared before the failure returns, so after a failed bind hashUpdate and hashFinal refuse
  // instead of carrying on an earlier digest.
  hashing_ = false;
  if (key == nullptr) return vyrc::kKeyMissing;
  if (!md_.setEVP_PKEY(key)) return vyrc::kCryptoInitFailed;
  if (start) hashing_ = md_.init();  // a key without a digest shows at the first hashUpdate
  return 0;
}

// Restarts the digest under the key already bound. It needs an initSign with start true that
// succeeded in starting one; if the restart fails, hashing_ stays false and only another initSign
// can recover.
unsigned TVyX509Csp::hashBegin() {
  if (!hashing_) return vyrc::kUnsupportedAlgorithm;
  hashing_ = md_.init();
  return hashing_ ? 0 : vyrc::kCryptoInitFailed;
}

unsigned TVyX509Csp::hashUpdate(const void* data, unsigned len) {
  if (!hashing_ || !md_.isGood()) return vyrc::kUnsupportedAlgorithm;
  return md_.update(data, len) ? 0 : vyrc::kCryptoOpFailed;
}

// Leaves hashing_ set, so hashBegin can start the next message without binding the key again.
unsigned TVyX509Csp::hashFinal(void* out, unsigned& len) {
  if (!hashing_ || out == nullptr) return vyrc::kCryptoOpFailed;
  return md_.final(out, &len) ? 0 : vyrc::kCryptoOpFailed;
}

unsigned TVyX509Csp::signHashInto(const void* hash, unsigned len, TCSBaseKey& sig) {
  sig.allocate(static_cast<int>(TVyXEVP_MD::kSignatureCapacity));
  // room goes in as the capacity and comes back as the signature's length, to which sig is cut
  // only on success.
  unsigned room = TVyXEVP_MD::kSignatureCapacity;
  const unsigned rc = md_.signHash(hash, len, sig.buffPtr(), &room);
  if (rc == 0) sig.setSize(static_cast<int>(room));
  return rc;
}

unsigned TVyX509Csp::signHash(const void* hash, unsigned len, TCSBaseKey& sig) {
  return signHashInto(hash, len, sig);
}

unsigned TVyX509Csp::verifyHash(const void* hash, unsigned len, TCSBaseKey& sig) {
  return md_.verifyHash(hash, len, sig.buffPtr(), static_cast<unsigned>(sig.getSize()));
}

unsigned TVyX509Csp::signData(const void* data, unsigned len, TVyXSign& sign) {
  const unsigned bound = initSign(nullptr, false);
  if (bound != 0) return bound;
  sign.allocate(static_cast<int>(TVyXEVP_MD::kSignatureCapacity));
  unsigned room = TVyXEVP_MD::kSignatureCapacity;
  const unsigned rc = md_.signData(data, len, sign.buffPtr(), &room);
  if (rc != 0) return rc;
  sign.setSize(static_cast<int>(room));
  TCPrivateEVPKey* key = signPrivateKey();
  if (key != nullptr) sign.id() = key->keyID();
  return 0;
}

unsigned TVyX509Csp::verifyData(const void* data, unsigned len, const TVyXSign& sign, const TVyX509* cert) {
  // A null key must stop here: initSign would take it as a request for the container's own signing
  // key, and the signature would be checked against the wrong key.
  EVP_PKEY* key = cert == nullptr ? nullptr : cert->getPubKey();
  if (key == nullptr) return vyrc::kKeyMissing;
  const unsigned bound = initSign(key, false);
  if (bound != 0) return bound;
  ForeignKeyBinding unbind(md_);
  return md_.verifyData(data, len, const_cast<TVyXSign&>(sign).buffPtr(), static_cast<unsigned>(sign.getSize()));
}

unsigned TVyX509Csp::genRandom(void* buf, unsigned len) {
  VyX_GenRandom(buf, static_cast<int>(len));
  return 0;
}

// The key with the given identifier is preferred; with no container, no identifier or no match the
// CSP's active signing key is returned. A non-null result therefore does not prove that the key
// has that identifier.
TCPrivateEVPKey* findCspSigningKey(TVyXCspInterface* csp, const ASN1_OCTET_STRING* keyID) {
  if (csp == nullptr) return nullptr;
  TCBaseUserKeysContext* ctx = csp->container();
  TCPrivateEVPKey* key = ctx == nullptr || keyID == nullptr ? nullptr : ctx->findPrivateKey(keyID);
  return key != nullptr ? key : csp->signPrivateKey();
}
