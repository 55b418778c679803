// Token objects: attribute reads and writes, listing by template, the
// container data object, key objects found by CKA_ID, and X.509 certificate
// objects keyed by the subject key identifier.
#include <openssl/crypto.h>
#include <openssl/x509v3.h>

#include <cstring>

#include "core/asn1/asn1_octet_string.h"
#include "p11/cryptoki/p11_error_report.h"
#include "p11/cryptoki/p11_key_ref.h"
#include "p11/cryptoki/p11_lib.h"
#include "p11/cryptoki/p11_nid_map.h"
#include "p11/cryptoki/p11_result_texts.h"
#include "p11/token/p11_token.h"
#include "rtl/log.h"
#include "rtl/translate.h"

namespace {

// Handles asked of C_FindObjects per call.
constexpr CK_ULONG kTokenFindBatch = 256;

// The first key object of the class with the CKA_ID attribute; 0 when the
// search fails or finds nothing, the token's last result then saying which
// (kKeyPartsMissing for nothing found).
CK_OBJECT_HANDLE firstKeyObject(TCP11Token& token, CK_OBJECT_CLASS keyClass, const TCP11Attribute& id) {
  // The template holds the object class and the id, so the module does the matching and only
  // handles come back.
  TCP11Tempalte search(keyClass);
  search.addAttribute(id);
  TP11Handles objects;
  // setRV records the listing's code in the token, where callers of this helper look for the
  // reason behind a 0.
  if (token.setRV(token.listObjects(search, objects)) != 0) return 0;
  if (objects.empty()) {
    token.setRV(vyrc::kKeyMissing);
    return 0;
  }
  return objects.front();
}

// The token lock for one member: taken on construction, released on every path.
class TokenLockScope {
 public:
  // busy() is asked only once the lock is held; after a failed lock the releaser gets null
  // instead. Members are initialised in declaration order, so locked_ must stay declared above
  // releaser_.
  explicit TokenLockScope(TCP11Token* token) : locked_(token->lock()), releaser_(locked_ ? token->busy() : nullptr) {}
  // Must be tested right after construction, because a failed lock is reported here and nowhere
  // else.
  bool locked() const { return locked_; }

 private:
  bool locked_;
  TCMReleaser releaser_;
};

}  // namespace

// Works on getSlot() and getSession() without testing isValid(), unlike loadAttribute, which tests
// it first and uses this token and session_. Neither of them writes lastResult_ itself.
uint32_t TCP11Token::getAttr(TCP11Attribute& attribute, CK_OBJECT_HANDLE object) {
  return attribute.load(getSlot(), getSession(), object);
}

uint32_t TCP11Token::putAttr(TCP11Attribute& attribute, CK_OBJECT_HANDLE object) {
  return attribute.store(getSlot(), getSession(), object);
}

uint32_t TCP11Token::loadAttribute(TCP11Attribute& attribute, CK_OBJECT_HANDLE object) {
  if (!isValid()) return p11rc::kSlotInvalid;
  return attribute.load(this, session_, object);
}

uint32_t TCP11Token::storeAttribute(TCP11Attribute& attribute, CK_OBJECT_HANDLE object) {
  if (!isValid()) return p11rc::kSlotInvalid;
  return attribute.store(this, session_, object);
}

// Returns the new handle, or 0 on failure with the module's code left in lastResult_. An invalid
// token also gives 0, but then lastResult_ keeps its earlier value.
CK_OBJECT_HANDLE TCP11Token::createObject(TCP11Tempalte& objectTemplate) {
  if (!isValid()) return 0;
  CK_OBJECT_HANDLE object = 0;
  pkcs11debug("C_CreateObject", "TCP11Token::createObject", this, static_cast<long long>(session_));
  const CK_RV rv = API()->C_CreateObject(session_, objectTemplate.attributes(),
                                         static_cast<CK_ULONG>(objectTemplate.getCount()), &object);
  lastResult_ = static_cast<uint32_t>(rv);
  if (rv == CKR_OK) return object;
  pkcs11Error("C_CreateObject", rv, this, session_);
  return 0;
}

uint32_t TCP11Token::deleteObject(CK_OBJECT_HANDLE object) {
  lastResult_ = 0;
  // Handles 0 and all ones stand for no object, so there is nothing to destroy and the answer is
  // success. An invalid token ends here with 0 as well.
  if (object == 0 || object == static_cast<CK_OBJECT_HANDLE>(-1) || !isValid()) return 0;
  pkcs11debug("C_DestroyObject", "TCP11Token::deleteObject", this, static_cast<long long>(session_));
  const CK_RV rv = API()->C_DestroyObject(session_, object);
  lastResult_ = static_cast<uint32_t>(rv);
  return rv == CKR_OK ? 0 : pkcs11Error("C_DestroyObject", rv, this, session_);
}

uint32_t TCP11Token::deleteObjects(const TP11Handles& objects) {
  // Tested here because deleteObject answers 0 on an invalid token, which would make the whole
  // list look deleted.
  if (!isValid()) return p11rc::kSlotInvalid;
  for (CK_OBJECT_HANDLE object : objects) {
    const uint32_t rc = deleteObject(object);
    // The first failure ends the loop without undoing anything: if the second of three handles
    // fails, the first object is gone and the third is untouched.
    if (rc != 0) return rc;
  }
  return 0;
}

// The listing runs to its end before the first deletion, so no object is destroyed while the
// module's search over the same objects is still active.
uint32_t TCP11Token::deleteObjects(TCP11Tempalte& objectTemplate) {
  TP11Handles objects;
  const uint32_t rc = listObjects(objectTemplate, objects);
  return rc != 0 ? rc : deleteObjects(objects);
}

// Deletes what the template matches and logs the outcome, with what naming the kind of list in the
// message. A listing error skips the deletion and reaches the failure message with its own code.
uint32_t TCP11Token::deleteObjectsLog(TCP11Tempalte& objectTemplate, const char* what) {
  TP11Handles objects;
  uint32_t rc = listObjects(objectTemplate, objects);
  // Nothing matched counts as success and leaves no log line.
  if (rc == 0 && objects.empty()) return 0;
  if (rc == 0) rc = deleteObjects(objects);
  if (rc == 0)
    VY_HLogFmtText(0, vlmTranslateString("Список %s на носителе '%s' очищен успешно"), what, caption());
  else
    VY_HLogFmtText(rc, vlmTranslateString("Очиска списка %s на носителе '%s'. %s!"), what, caption(),
                   getP11ErrorText(rc));
  return rc;
}

// Appends the matching handles to objects without clearing it, so callers pass an empty list. The
// return value is 0 or an error code, while lastResult_ keeps the raw module answer. After an
// error the list may already hold some handles, so test the code before using them.
uint32_t TCP11Token::listObjects(TCP11Tempalte& objectTemplate, TP11Handles& objects) {
  if (!isValid()) return lastResult_ = p11rc::kSlotInvalid;
  // Cleared before the guard is built, so that the test after it sees the outcome of reopening and
  // not an older error.
  lastResult_ = 0;
  const TCP11ReopenToken guard(this, nullptr);
  if (vyIsError(lastResult_)) return vyrc::kDeviceOpenFailed;
  pkcs11debug("C_FindObjectsInit", "TCP11Token::listObjects", this, static_cast<long long>(session_));
  CK_RV rv = API()->C_FindObjectsInit(session_, objectTemplate.attributes(),
                                      static_cast<CK_ULONG>(objectTemplate.getCount()));
  lastResult_ = static_cast<uint32_t>(rv);
  if (rv != CKR_OK) return pkcs11Error("C_FindObjectsInit", rv, this, session_);
  // A short batch does not mean the end: only a call that finds nothing does.
  CK_OBJECT_HANDLE batch[kTokenFindBatch];
  for (;;) {
    CK_ULONG found = 0;
    pkcs11debug("C_FindObjects", "TCP11Token::listObjects", this, static_cast<long long>(session_));
    rv = API()->C_FindObjects(session_, batch, kTokenFindBatch, &found);
    lastResult_ = static_cast<uint32_t>(rv);
    if (rv != CKR_OK) return pkcs11Error("C_FindObjects", rv, this, session_);
    if (found == 0) break;
    // With 300 matches a module that fills its batches answers 256, then 44, then 0, so the loop
    // makes three calls.
    objects.insert(objects.end(), batch, batch + found);
  }
  // Ends the search operation, which a Cryptoki session needs before it can start another one.
  pkcs11debug("C_FindObjectsFinal", "TCP11Token::listObjects", this, static_cast<long long>(session_));
  rv = API()->C_FindObjectsFinal(session_);
  lastResult_ = static_cast<uint32_t>(rv);
  return rv == CKR_OK ? 0 : pkcs11Error("C_FindObjectsFinal", rv, this, session_);
}

// A null label searches for an empty label, whereas a null application is left out of the template
// and so matches any application. When several objects match, the first one listed is returned.
CK_OBJECT_HANDLE TCP11Token::findDataContainer(const char* label, const char* application) {
  TCP11Tempalte search(CKO_DATA);
  search.addStrAttribute(CKA_LABEL, label != nullptr ? label : "");
  if (application != nullptr) search.addStrAttribute(CKA_APPLICATION, application);
  TP11Handles objects;
  listObjects(search, objects);
  return objects.empty() ? 0 : objects.front();
}

CK_OBJECT_HANDLE TCP11Token::findPublicKey(const TCP11Attribute& id) {
  return firstKeyObject(*this, CKO_PUBLIC_KEY, id);
}

// Goes from any object that carries a CKA_ID, such as the private half of a pair, to the public
// key with the same id. If the id can't be read the result is 0 and lastResult_ says why.
CK_OBJECT_HANDLE TCP11Token::findPublicKey(CK_OBJECT_HANDLE object) {
  TCP11BinAttr id(CKA_ID);
  lastResult_ = loadAttribute(id, object);
  return lastResult_ == 0 ? findPublicKey(id) : 0;
}

uint32_t TCP11Token::loadPublicKey(TCP11Attribute& attribute, const TCP11Attribute& id) {
  const CK_OBJECT_HANDLE key = findPublicKey(id);
  // One code covers both a failed search and an absent key; the token's last result tells them
  // apart.
  if (key == 0) return p11rc::kKeyMissing;
  return loadAttribute(attribute, key);
}

// Reads the attribute as raw bytes and decodes them into out. The type must therefore name an
// attribute whose value is itself a DER octet string, as CKA_EC_POINT is; an empty value ends as a
// decoding failure.
uint32_t TCP11Token::loadPublicKey(TCASN1OctetString& out, const TCP11Attribute& id, CK_ATTRIBUTE_TYPE type) {
  TCP11BinAttr value(type);
  const uint32_t rc = loadPublicKey(value, id);
  if (rc != 0) return rc;
  const uint8_t* bytes = nullptr;
  const CK_ULONG length = value.getValue(bytes);
  if (bytes == nullptr || out.d2i(bytes, static_cast<int>(length)) == nullptr) return vyrc::kAsn1DecodeFailed;
  return 0;
}

uint32_t TCP11Token::loadPublicKey(TCP11Attribute& attribute, CK_OBJECT_HANDLE object) {
  TCP11BinAttr id(CKA_ID);
  const uint32_t rc = loadAttribute(id, object);
  return rc != 0 ? rc : loadPublicKey(attribute, id);
}

CK_OBJECT_HANDLE TCP11Token::findPrivateKey(TCP11Attribute& id) {
  // The caller's attribute is retyped in place, which is why it is not taken as const.
  id.setType(CKA_ID);
  return firstKeyObject(*this, CKO_PRIVATE_KEY, id);
}

// Picks a signing key by algorithm when no CKA_ID is known. With derive the first match is taken;
// without it each match is checked again, because the module's filtering on CKA_DERIVE is not
// relied on alone. No match gives 0 and kKeyMissing in lastResult_.
CK_OBJECT_HANDLE TCP11Token::findSutablePrivateKey(int nid, bool derive) {
  const CK_KEY_TYPE keyType = nid2ckk(nid);
  if (keyType == static_cast<CK_KEY_TYPE>(-1)) {
    lastResult_ = vyrc::kKeyMissing;
    return 0;
  }
  TCP11Tempalte search(CKO_PRIVATE_KEY);
  search.addIntAttribute(CKA_KEY_TYPE, keyType);
  // Cryptoki shows private objects only to a logged-in user, so without a login this search finds
  // nothing.
  search.addBoolAttribute(CKA_PRIVATE, CK_TRUE);
  search.addBoolAttribute(CKA_SIGN, CK_TRUE);
  search.addBoolAttribute(CKA_DERIVE, derive ? CK_TRUE : CK_FALSE);
  TP11Handles objects;
  lastResult_ = listObjects(search, objects);
  if (lastResult_ != 0) return 0;
  if (derive && !objects.empty()) return objects.front();
  for (CK_OBJECT_HANDLE object : objects) {
    TCP11BoolAttr canDerive(CKA_DERIVE, false);
    // Only a key that clearly reports CKA_DERIVE as true is passed over; an unreadable attribute
    // counts as false. Given one key with true and then one that lacks the attribute, the second
    // is returned.
    if (loadAttribute(canDerive, object) != 0 || !canDerive.getValue()) return object;
  }
  lastResult_ = vyrc::kKeyMissing;
  return 0;
}

// Finds the key again by the id stored in the reference and writes the new handle into it, so
// later operations start from the fresh handle. When the search finds nothing, key->handle becomes
// 0.
bool TCP11Token::restoreKeyHandle(TCP11PriveKey* key) {
  if (key == nullptr) return false;
  TCP11BinAttr id(CKA_ID, key->id, key->idLength);
  key->handle = findPrivateKey(id);
  return key->handle != 0;
}

bool TCP11Token::isSupportedMechanism(CK_MECHANISM_TYPE mechanism) {
  // The module is tested first, so the slot is not asked about mechanisms while no module is
  // attached.
  return module() != nullptr && TCP11Slot::isSupportedMechanism(mechanism);
}

// Stores the certificate under its subject key identifier, and one without that extension is
// refused. The caller may pass ready DER bytes, which are stored as given; with a null der the
// certificate is encoded here.
uint32_t TCP11Token::putCertifcate(X509* certificate, const void* der, unsigned length) {
  const TokenLockScope lock(this);
  if (!lock.locked()) return vyrc::kDeviceLockFailed;
  const TCP11ReopenToken guard(this, nullptr);
  if (vyIsError(lastResult_)) return vyrc::kDeviceOpenFailed;
  const ASN1_OCTET_STRING* keyId = certificate != nullptr ? X509_get0_subject_key_id(certificate) : nullptr;
  if (keyId == nullptr) return vyrc::kParameterMissing;

  // One template serves twice: first as the search for an existing certificate, then, with more
  // attributes added, as the object to create. Adding CKA_VALUE before the search would miss a
  // certificate with the same key id but other contents.
  TCP11Tempalte object(CKO_CERTIFICATE);
  object.addIntAttribute(CKA_CERTIFICATE_TYPE, CKC_X_509);
  object.addBinAttribute(CKA_ID, ASN1_STRING_get0_data(keyId), static_cast<CK_ULONG>(ASN1_STRING_length(keyId)));
  TP11Handles present;
  const uint32_t listed = listObjects(object, present);
  // A certificate already stored under this key id is kept as it is, and the call reports success
  // without writing.
  if (listed == 0 && !present.empty()) return listed;

  unsigned char* encoded = nullptr;
  if (der == nullptr) {
    // Given a null target, i2d_X509 allocates the buffer itself, so it belongs to this method
    // until OPENSSL_free.
    const int n = i2d_X509(certificate, &encoded);
    if (n <= 0) return vyrc::kAsn1EncodeFailed;
    der = encoded;
    length = static_cast<unsigned>(n);
  }
  unsigned char* subject = nullptr;
  const int subjectLength = i2d_X509_NAME(X509_get_subject_name(certificate), &subject);
  // Preset for the case where the subject name can't be encoded and the block below is skipped.
  uint32_t rc = vyrc::kAsn1EncodeFailed;
  if (subjectLength > 0) {
    object.addBoolAttribute(CKA_TOKEN, CK_TRUE);
    object.addBoolAttribute(CKA_PRIVATE, CK_FALSE);
    object.addBinAttribute(CKA_VALUE, der, length);
    object.addBinAttribute(CKA_SUBJECT, subject, static_cast<CK_ULONG>(subjectLength));
    rc = createObject(object) != 0 ? 0 : pkcs11MapError(lastResult_);
  }
  // Freed only after createObject has used the template built from these buffers. Either pointer
  // may still be null here, which OPENSSL_free accepts.
  OPENSSL_free(subject);
  OPENSSL_free(encoded);
  return rc;
}

// Deletes one certificate, the first listed under the key id. Finding none is an error here,
// unlike in deleteObjectsLog. The keyId must not be null, since OpenSSL reads its data and length
// directly.
uint32_t TCP11Token::deleteCertifcate(const ASN1_STRING* keyId) {
  const TokenLockScope lock(this);
  if (!lock.locked()) return vyrc::kDeviceLockFailed;
  const TCP11ReopenToken guard(this, nullptr);
  if (vyIsError(lastResult_)) return vyrc::kDeviceOpenFailed;
  TCP11Tempalte search(CKO_CERTIFICATE);
  search.addIntAttribute(CKA_CERTIFICATE_TYPE, CKC_X_509);
  search.addBinAttribute(CKA_ID, ASN1_STRING_get0_data(keyId), static_cast<CK_ULONG>(ASN1_STRING_length(keyId)));
  TP11Handles objects;
  const uint32_t rc = listObjects(search, objects);
  if (rc != 0) return rc;
  if (objects.empty()) return lastResult_ = p11rc::kKeyMissing;
  return deleteObject(objects.front());
}

// Deletes the public key first, then the private one. A missing public key does not stop the work,
// but a missing private key is an error. When the call fails, privateReached tells on which side:
// false if deleting the public key failed, true if the private key was not found.
uint32_t TCP11Token::deleteKeyPair(const ASN1_STRING* keyId, bool& privateReached) {
  privateReached = false;
  const TokenLockScope lock(this);
  if (!lock.locked()) return vyrc::kDeviceLockFailed;
  const TCP11ReopenToken guard(this, nullptr);
  if (vyIsError(lastResult_)) return vyrc::kDeviceOpenFailed;
  const TCP11BinAttr id(CKA_ID, ASN1_STRING_get0_data(keyId), static_cast<CK_ULONG>(ASN1_STRING_length(keyId)));
  const CK_OBJECT_HANDLE publicKey = findPublicKey(id);
  if (publicKey != 0) {
    const uint32_t rc = deleteObject(publicKey);
    if (rc != 0) return rc;
  }
  TCP11Tempalte search(CKO_PRIVATE_KEY);
  search.addBoolAttribute(CKA_PRIVATE, CK_TRUE);
  search.addAttribute(id);
  // Set before the search, so a failure of the listing itself already counts as the private part.
  privateReached = true;
  TP11Handles objects;
  const uint32_t rc = listObjects(search, objects);
  if (rc != 0) return rc;
  if (objects.empty()) return lastResult_ = p11rc::kKeyMissing;
  return deleteObject(objects.front());
}
