// What a private key takes from the certificate or request it is attached to.
#include <openssl/evp.h>

#include "core/keys/private_evp_key.h"
#include "core/objects/class_table.h"
#include "core/objects/pki_base.h"
#include "core/velmar_engine/nid_predicates.h"

bool TCPrivateEVPKey::attach(TVyX509Base* object) {
  attached_ = object;
  if (object == nullptr) return false;
  setFlags(kRecordSigningKey, true);
  if (object->isForKeyAgreement()) {
    setFlags(kRecordAgreementKey, true);
    if (!object->isForSign()) setFlags(kRecordSigningKey, false);
  }
  if (object->getClass() == kVyXClassCertificate) fixInvalidLEParams();
  if (isKDSTU4145_nid(object->signID_nid())) signNid_ = kDstuNidForKey(key_);
  return true;
}

void TCPrivateEVPKey::fixInvalidLEParams() {
  EVP_PKEY* theirs = attached_ == nullptr ? nullptr : attached_->getPubKey();
  if (theirs == nullptr || key_ == nullptr || !isDSTU4145_nid(EVP_PKEY_id(theirs))) return;
  if (EVP_PKEY_id(theirs) == EVP_PKEY_id(key_)) return;
  // A key read as little-endian follows a big-endian certificate and the
  // other way round. The key data lives behind the engine's DSTU 4145 method,
  // which the crypto library cannot move to another key type; the key keeps
  // its type until the engine offers the conversion.
}

const EVP_MD* TCPrivateEVPKey::defMDForThisObject(TVyX509Base* object) {
  if (object == nullptr || !isDSTU4145Family()) return nullptr;
  X509_ALGOR* alg = object->keyAlgRef(nullptr);
  if (!isDSTU4145_nid(getX509_ALGOR_nid(alg))) return nullptr;
  switch (getMDMapMode()) {
    case kMDMapKObjects:
      return isKDSTU4145_nid(object->signID_nid()) ? dstu7564MdForKey(key_) : nullptr;
    case kMDMapAll:
      return dstu7564MdForKey(key_);
    default:
      return sign_md();
  }
}
