/*
 * Implements the token storage whose keys are generated and used on the token itself, on top of
 * TCP11TokenStorage and its token_ member. Loading turns token objects into records of the
 * caller's lists; storing writes private keys and their attached certificates to the token. Most
 * results are logged with the key ID and the token's caption or name. The token stays open until
 * the session count falls to zero or is reset. A factory installed at load time lets other code
 * create these objects by media type.
 */
#include "p11/storage/p11_active_token.h"

#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <memory>

#include "core/container/keys_list.h"
#include "core/container/obj_buffer.h"
#include "core/keys/private_evp_key.h"
#include "core/records/record_base.h"
#include "core/x509/x509_cert.h"
#include "p11/cryptoki/p11_key_ref.h"
#include "p11/cryptoki/p11_names.h"
#include "p11/cryptoki/p11_nid_map.h"
#include "p11/cryptoki/p11_result_texts.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

// Labels of the key objects this system writes (the only ones cleaning removes).
constexpr const char* kOwnKeyLabelPrefix = "VLM";

// Two upper-case digits per byte, leading zeros kept: 0x0A 0xFF gives "0AFF".
TCString hexOf(const uint8_t* bytes, size_t length) {
  TCString hex;
  for (size_t i = 0; i < length; ++i) hex.cat_printf("%02X", bytes[i]);
  return hex;
}

TCString hexOf(const TCIdentifier& id) { return hexOf(id.buffPtr(), static_cast<size_t>(id.getSize())); }

struct OctetStringFree {
  void operator()(ASN1_OCTET_STRING* s) const { ASN1_OCTET_STRING_free(s); }
};
// Wraps the identifier in the OpenSSL type that the token's delete calls take. The returned
// pointer owns the string, so it must outlive the call that uses get().
std::unique_ptr<ASN1_OCTET_STRING, OctetStringFree> octetsOf(const TCIdentifier& id) {
  std::unique_ptr<ASN1_OCTET_STRING, OctetStringFree> s(ASN1_OCTET_STRING_new());
  if (s) ASN1_OCTET_STRING_set(s.get(), id.buffPtr(), id.getSize());
  return s;
}

// Gives "" for a null certificate or a subject without a common name; a longer name is cut to fit
// the 256-byte buffer.
TCString commonNameOf(X509* certificate) {
  char text[256] = {};
  if (certificate != nullptr)
    X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, text, sizeof text);
  return TCString(text);
}

IVyXActiveToken* makeActiveToken(uint32_t mediaType) { return new TCP11ActiveToken(mediaType); }

// Initializing this constant runs the lambda when the library is loaded, which registers the
// factory without an explicit call. The value itself is not read.
[[maybe_unused]] const bool kActiveTokenFactoryInstalled = [] {
  setVyXActiveTokenFactory(makeActiveToken);
  return true;
}();

}  // namespace

TCP11ActiveToken::TCP11ActiveToken(tagTVyXCFSMediatype type) : TCP11TokenStorage(type) { initActive(type); }

TCP11ActiveToken::TCP11ActiveToken(const char* name, tagTVyXCFSMediatype type) : TCP11TokenStorage(name, type) {
  initActive(type);
}

// Both constructors end here, after the base part is built, so these values replace whatever the
// base constructor set.
void TCP11ActiveToken::initActive(tagTVyXCFSMediatype type) {
  devChar_ = type == kHsmMediaType ? '$' : '@';
  mechanisms_ = &mechanismList_;
  label_ = "ascm";
  hasApplication_ = false;
}

// The qualified call fixes the version that runs: it resets the session count, closes the token
// and then lets the base class finish.
TCP11ActiveToken::~TCP11ActiveToken() { TCP11ActiveToken::destroyStorage(); }

// An already open token gives 0 at once, and the PIN passed in is then not looked at.
unsigned TCP11ActiveToken::open(char* pin) { return token_.isOpened() ? 0 : TCP11TokenStorage::open(pin); }

// Does nothing while sessions are still counted, so a caller cannot close the token under another
// one.
void TCP11ActiveToken::close() {
  if (sessionCount_ > 0) return;
  if (token_.isOpened()) token_.close();
  // endSession may have taken the count from 0 to -1; this brings it back to 0.
  sessionCount_ = 0;
}

// With two sessions counted, the first call leaves 1 and the token stays open; the second leaves 0
// and close shuts it. A reset drops the count to 0 whatever it was.
void TCP11ActiveToken::endSession(bool reset) {
  sessionCount_ = reset ? 0 : sessionCount_ - 1;
  close();
}

// Failures while removing the key objects are only logged; the returned code is that of
// deleteObject alone.
unsigned TCP11ActiveToken::cleanStorage() {
  cleanAllVyX509Objects();
  return deleteObject();
}

unsigned TCP11ActiveToken::destroyStorage() {
  endSession(true);
  return TCP11TokenStorage::destroyStorage();
}

unsigned TCP11ActiveToken::generateNewKeys(TVyX509GenParams* params, TCPrivateEVPKey* key, bool derive) {
  return token_.generateKeys(params, key, derive);
}

// A zero handle is Cryptoki's invalid handle and means that no key was found.
bool TCP11ActiveToken::hasePrivateKey(const TCIdentifier& id) {
  TCP11BinAttr idAttr(CKA_ID, id.buffPtr(), static_cast<CK_ULONG>(id.getSize()));
  return token_.findPrivateKey(idAttr) != 0;
}

// Only a failed listing is returned as an error. A certificate whose ID or value cannot be read is
// skipped, and the rest are still loaded.
unsigned TCP11ActiveToken::loadCertList(TCSBaseKeysList* list) {
  TCP11Tempalte search(CKO_CERTIFICATE);
  search.addIntAttribute(CKA_CERTIFICATE_TYPE, CKC_X_509);
  TP11Handles objects;
  const unsigned rc = token_.listObjects(search, objects);
  if (rc != 0) return rc;
  for (CK_OBJECT_HANDLE object : objects) {
    TCP11BinAttr idAttr(CKA_ID);
    if (token_.getAttr(idAttr, object) != 0) continue;
    const uint8_t* idBytes = nullptr;
    const CK_ULONG idLength = idAttr.getValue(idBytes);
    const TCIdentifier id(idBytes, static_cast<int>(idLength));
    // A certificate already in the list under this ID is not added twice; its record is just
    // flagged like those read from the token.
    if (TCSBaseBuff* present = list->findById(&id)) {
      present->setFlags(kRecordVolatile, true);
      continue;
    }
    TCP11BinAttr value(CKA_VALUE);
    if (token_.getAttr(value, object) != 0 || value.size() == 0) continue;
    const uint8_t* der = nullptr;
    const CK_ULONG length = value.getValue(der);
    auto* record = new TCX509CertBuffer(der, static_cast<int>(length));
    record->setFlags(kRecordVolatile, true);
    // The token's ID replaces the one computed from the certificate.
    if (record->getID() != nullptr) record->getID()->setData(idBytes, static_cast<int>(idLength));
    // The list takes the record over only when insert succeeds; a negative result leaves it with
    // this method, which must delete it.
    if (list->insert(record) < 0) delete record;
  }
  return 0;
}

// A key that cannot be loaded is logged and skipped, so 0 means that the listing worked, not that
// every key was loaded.
unsigned TCP11ActiveToken::loadPrivateKeyList(TCSBaseKeysList* list) {
  TCP11Tempalte search(CKO_PRIVATE_KEY);
  search.addBoolAttribute(CKA_PRIVATE, CK_TRUE);
  TP11Handles objects;
  const unsigned rc = token_.listObjects(search, objects);
  if (rc != 0) return rc;
  for (CK_OBJECT_HANDLE object : objects) {
    int result = 0;
    TCPrivateEVPKey* key = token_.loadPrivateKey(object, result);
    if (key == nullptr) {
      VY_HLogFmtText(static_cast<uint32_t>(result), "Загрузка личного ключа с носителя '%s'. %s!", name(),
                     vyMessageByCode(static_cast<uint32_t>(result)));
      continue;
    }
    // As with certificates, a key the list refuses still belongs to this method.
    if (list->insert(key) < 0) delete key;
  }
  return 0;
}

unsigned TCP11ActiveToken::deleteCertificate(const TCIdentifier& id) {
  const auto keyId = octetsOf(id);
  const unsigned rc = token_.deleteCertifcate(keyId.get());
  // A missing object is returned without a log line, so callers can tell it from a failed
  // deletion.
  if (rc == p11rc::kKeyMissing) return rc;
  if (rc == 0)
    VY_HLogFmtText(0, vlmTranslateString("Cертифткат ключей, ID:%s, успешно удален с носителя '%s'."),
                   hexOf(id).c_str(), token_.caption());
  else
    VY_HLogFmtText(rc, vlmTranslateString("Удаление сертифтката ключей, ID:%s, с носителя '%s'. %s!"),
                   hexOf(id).c_str(), token_.caption(), vyMessageByCode(rc));
  return rc;
}

unsigned TCP11ActiveToken::deleteKeys(const TCIdentifier& id) {
  const auto keyId = octetsOf(id);
  // Set by deleteKeyPair; after a failure it selects whether the log names the private or the
  // public key.
  bool privateReached = false;
  const unsigned rc = token_.deleteKeyPair(keyId.get(), privateReached);
  if (rc == p11rc::kKeyMissing) return rc;
  if (rc == 0)
    VY_HLogFmtText(0, vlmTranslateString("Личный ключ,ID:%s, успешно удален с носителя '%s'."), hexOf(id).c_str(),
                   token_.caption());
  else
    VY_HLogFmtText(rc, vlmTranslateString("Удаление %s ключа,ID:%s, с носителя '%s'. %s!"),
                   vlmTranslateString(privateReached ? "личного" : "открытого"), hexOf(id).c_str(), token_.caption(),
                   vyMessageByCode(rc));
  return rc;
}

unsigned TCP11ActiveToken::putCertifcate(TVyX509* certificate, const void* der, unsigned length) {
  X509* x509 = certificate != nullptr ? certificate->getCert() : nullptr;
  // Covers both a null wrapper and a wrapper without an X509 inside.
  if (x509 == nullptr) return vyrc::kParameterMissing;
  const unsigned rc = token_.putCertifcate(x509, der, length);
  // This pointer belongs to the certificate and must not be freed. A certificate without a subject
  // key identifier is logged with an empty ID.
  const ASN1_OCTET_STRING* keyId = X509_get0_subject_key_id(x509);
  const TCString idText =
      keyId != nullptr ? hexOf(ASN1_STRING_get0_data(keyId), static_cast<size_t>(ASN1_STRING_length(keyId))) : "";
  if (rc == 0)
    VY_HLogFmtText(0, vlmTranslateString("Cертифткат ключей, владелец:'%s',ID:%s, успешно записан на носитель '%s'."),
                   commonNameOf(x509).c_str(), idText.c_str(), token_.caption());
  else
    VY_HLogFmtText(rc,
                   vlmTranslateString("Сохранение сертифтката ключей, владелец:'%s',ID:%s, на носитель '%s'. %s!"),
                   commonNameOf(x509).c_str(), idText.c_str(), token_.caption(), vyMessageByCode(rc));
  return rc;
}

// Stores the keys one by one. A key with an unsupported mechanism is skipped, while the first
// failed write ends the loop with its code; keys written before it stay on the token. A null or
// empty key list gives 0.
unsigned TCP11ActiveToken::storeKeys(TCSBaseKeysList* keys, TCSBaseKeysList* certificates) {
  for (int i = 0; keys != nullptr && i < keys->getCount(); ++i) {
    TCPrivateEVPKey* key = keys->asPrivateKey(i);
    if (key == nullptr) continue;
    const TCString id = hexOf(key->keyID());
    const CK_MECHANISM_TYPE mechanism = nid2ckm(key->getType());
    // A result of 0 from nid2ckm is taken as no mechanism for this key type, so the token is not
    // asked.
    if (mechanism == 0 || !token_.isSupportedMechanism(mechanism)) {
      csOutDbgText(DBG_MASK_PKCS11,
                   "Личный ключ, ID:%s, не может быть использован в актвном режиме:механизм '%s' текущим носителем "
                   "не поддерживается.",
                   id.c_str(), pkcs11MechanismString(mechanism));
      continue;
    }
    unsigned rc = token_.storePrivateKey(key);
    if (vyIsError(rc)) {
      VY_HLogFmtText(rc, vlmTranslateString("Запись личного ключа, ID:%s, на носитель %s, для использования в активном режиме: %s!"),
                     id.c_str(), token_.caption(), vyMessageByCode(rc));
      return rc;
    }
    VY_HLogFmtText(0, vlmTranslateString("Личный ключ, ID:%s, успешно сохранен на носитель %s, для использования в активном режиме."),
                   id.c_str(), token_.caption());
    // The cast gives null both when nothing is attached and when the attached object is of another
    // type. The key is already stored by then; only the certificate step is left out.
    auto* certificate = dynamic_cast<TVyX509*>(key->attached());
    if (certificate == nullptr || certificate->isStart()) {
      csOutDbgText(DBG_MASK_PKCS11, vlmTranslateString("Сохраняемый личный ключ, ID:%s, не имеет связанного с ним рабочего сертификата."),
                   id.c_str());
      continue;
    }
    rc = putCertifcate(certificate, nullptr, 0);
    if (vyIsError(rc)) return rc;
    // The certificate is now on the token, so its record in the caller's list gets the flag that
    // loadCertList sets.
    if (certificates != nullptr)
      if (TCSBaseBuff* record = certificates->findById(&key->keyID())) record->setFlags(kRecordVolatile, true);
  }
  return 0;
}

unsigned TCP11ActiveToken::changeTokenPin(const char* oldPin, const char* newPin) {
  return token_.changePin(oldPin, newPin);
}

// Removes only keys whose label starts with the own prefix and whose public key is found by the
// same CKA_ID; keys of other programs stay. Each deletion is logged by itself, and a failed one
// does not stop those that follow.
void TCP11ActiveToken::cleanAllVyX509Objects() {
  TCP11Tempalte search(CKO_PRIVATE_KEY);
  search.addBoolAttribute(CKA_PRIVATE, CK_TRUE);
  TP11Handles privateKeys;
  if (token_.listObjects(search, privateKeys) != 0) return;
  // One log line per deletion, with the deletion's code.
  const auto logDeletion = [this](unsigned rc, const char* nominative, const char* genitive, const TCString& id) {
    // On failure the mask takes the Cryptoki value back out of the mapped code: 0xC0C000E0 gives
    // 0xE0, whose CKR_ name is then logged.
    if (rc == 0)
      VY_HLogFmtText(0, "%s, id:%s, успешно удален с носителя '%s'", nominative, id.c_str(), name());
    else
      VY_HLogFmtText(rc, "Удаление %s, id:%s, с носителя '%s': %s!", genitive, id.c_str(), name(),
                     pkcs11ErrorString(rc & 0xFFFFF));
  };
  for (CK_OBJECT_HANDLE privateKey : privateKeys) {
    TCP11BinAttr label(CKA_LABEL);
    if (token_.getAttr(label, privateKey) != 0) continue;
    if (!label.getText().startsWith(kOwnKeyLabelPrefix)) continue;
    TCP11BinAttr idAttr(CKA_ID);
    if (token_.getAttr(idAttr, privateKey) != 0) continue;
    const CK_OBJECT_HANDLE publicKey = token_.findPublicKey(idAttr);
    if (publicKey == 0) continue;
    const uint8_t* idBytes = nullptr;
    const CK_ULONG idLength = idAttr.getValue(idBytes);
    const TCString id = hexOf(idBytes, idLength);
    logDeletion(token_.deleteObject(publicKey), "Открытый ключ", "открытого ключа", id);
    TCP11Tempalte certificates(CKO_CERTIFICATE);
    // The ID read from the private key also serves as the search attribute, which ties the
    // certificate to this key pair.
    certificates.addAttribute(idAttr);
    TP11Handles found;
    if (token_.listObjects(certificates, found) != 0) continue;
    if (!found.empty()) logDeletion(token_.deleteObject(found.front()), "Сертификат", "сертификата", id);
    logDeletion(token_.deleteObject(privateKey), "Личный ключ", "личного ключа", id);
  }
}
