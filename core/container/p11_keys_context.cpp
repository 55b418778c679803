/*
 * Runs a key container whose private keys live as objects on a token, next to an image of the
 * other records. Loading reads the image from the token's storage, matches its keys with those on
 * the token and then adds the token's certificates; saving writes the image first and removes
 * retired objects afterwards. The kRecordVolatile flag joins the two halves: deleteBuff turns to
 * the token only for records that carry it. During actualizeDefNewKeys such deletions are put off
 * into retired_, whose records stay there until devSave removes them or dropRetired forgets them.
 */
#include "core/container/p11_keys_context.h"

#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <cstring>

#include "core/common/core_log.h"
#include "core/common/result_codes.h"
#include "core/common/token_result_codes.h"
#include "core/container/obj_buffer.h"
#include "core/csp_contract/dev_storage.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/requests/x509_req.h"
#include "core/x509/x509_cert.h"
#include "rtl/log.h"
#include "rtl/secret.h"
#include "rtl/streams.h"
#include "rtl/translate.h"

namespace {

constexpr unsigned kGenerateAgreementKey = 8;

// Gives an empty string when there is no certificate or no common name; a name longer than 255
// bytes is cut to fit the buffer with its terminator.
TCString tokenCommonName(TVyX509* certificate) {
  char text[256] = {};
  X509* x509 = certificate != nullptr ? certificate->getCert() : nullptr;
  if (x509 != nullptr) X509_NAME_get_text_by_NID(X509_get_subject_name(x509), NID_commonName, text, sizeof text);
  return TCString(text);
}

// Two upper-case digits per byte with a leading zero, so the bytes 0A FF give "0AFF".
TCString tokenIdHex(const TCIdentifier& id) {
  TCString hex;
  for (int i = 0; i < id.getSize(); ++i) hex.cat_printf("%02X", id.buffPtr()[i]);
  return hex;
}

}  // namespace

// --- the token-backed record list

TCSP11TokenKeysList::TCSP11TokenKeysList(unsigned char type, IVyXActiveToken* token)
    : TCSBaseKeysList(type), token_(token) {}

int TCSP11TokenKeysList::addCertificate(const void* der, int length) {
  auto* record = new TCX509CertBuffer(der, length);
  // The record is built first because the identifier used below comes from the decoded
  // certificate. DER that does not decode leaves the record empty, and the answer is -1.
  if (record->empty()) {
    delete record;
    return -1;
  }
  const int present = indexById(record->getID());
  if (present >= 0) {
    delete record;
    return present;
  }
  TVyX509* certificate = record->asX509();
  // The certificate is written to the token only if the token holds the private key with the same
  // identifier and isStart() is false. Otherwise it is inserted without the volatile flag and
  // belongs to the image.
  if (token_ != nullptr && certificate != nullptr && token_->hasePrivateKey(*record->getID()) &&
      !certificate->isStart()) {
    const unsigned rc = token_->putCertifcate(certificate, der, static_cast<unsigned>(length));
    if (vyIsError(rc)) {
      delete record;
      return static_cast<int>(rc);
    }
    // Set only after the token accepted the certificate: the flag makes deleteBuff remove the
    // token's object too, and keeps the record out of the image.
    record->setFlags(kRecordVolatile, true);
  }
  return insert(record);
}

TCSP11TokenKeysList::TokenDeletion TCSP11TokenKeysList::deletionOf(TCSBaseBuff* record) const {
  TokenDeletion deletion;
  deletion.record = record;
  deletion.listType = getType();
  if (deletion.listType == kListNewKeys || deletion.listType == kListActiveKeys || deletion.listType == kListPrevKeys) {
    // The static cast relies on the three key list types holding only TCPrivateEVPKey records. The
    // owner's name is copied as text now, so the later log line does not need the attached
    // certificate.
    auto* certificate = dynamic_cast<TVyX509*>(static_cast<TCPrivateEVPKey*>(record)->attached());
    deletion.withCertificate = certificate != nullptr;
    if (certificate != nullptr) deletion.owner = tokenCommonName(certificate);
  }
  return deletion;
}

bool TCSP11TokenKeysList::deleteFromToken(const TokenDeletion& deletion) {
  TCIdentifier* id = deletion.record->getID();
  const unsigned char type = deletion.listType;
  if (type == kListCertificates) {
    if (id != nullptr) token_->deleteCertificate(*id);
    return true;
  }
  if (type != kListNewKeys && type != kListActiveKeys && type != kListPrevKeys) return false;
  // An answer of kKeyMissing counts as done, so the certificate is still removed and the deletion
  // logged; any other error stops here, before the certificate is touched.
  const unsigned rc = id != nullptr ? token_->deleteKeys(*id) : p11rc::kKeyMissing;
  // A key the token could not delete stays.
  if (rc != 0 && rc != p11rc::kKeyMissing) return false;
  const TCString media = token_->storage()->getMediaIDStr();
  if (deletion.withCertificate) {
    VY_HLogFmtText(0, "Личные ключи, владелец: \"%s\", ID:%s, удалены с носителя %s", deletion.owner.c_str(),
                   tokenIdHex(*id).c_str(), media.c_str());
    token_->deleteCertificate(*id);
  } else {
    VY_HLogFmtText(0, "Личные ключи, ID:%s, удалены с носителя %s", tokenIdHex(*id).c_str(), media.c_str());
  }
  return true;
}

void TCSP11TokenKeysList::deleteBuff(TCSBaseBuff* record) {
  if (record == nullptr) return;
  if (!record->checkFlags(kRecordVolatile) || token_ == nullptr) {
    TCSBaseKeysList::deleteBuff(record);
    return;
  }
  // Everything needed for the deletion is gathered while the record is still whole in its list,
  // since the deletion may run much later from retired_.
  const TokenDeletion deletion = deletionOf(record);
  auto* owner = dynamic_cast<TVyXP11KeysContext*>(getOwner());
  // Putting off needs an owning token context, a record that is really in this list, and a key
  // change in progress; otherwise the token is asked at once. If it then keeps the keys, the
  // record stays in the list as well.
  const bool later = owner != nullptr && indexOf(record) >= 0 && owner->retireLater(deletion);
  if (!later && !deleteFromToken(deletion)) return;
  // The certificate of deleted keys leaves the token: the image keeps it.
  if (deletion.withCertificate && owner != nullptr)
    if (TCSBaseBuff* certRecord = owner->certificates().findById(record->getID()))
      certRecord->setFlags(kRecordVolatile, false);
  // A retired record is only taken out of the list, because retired_ now points to it and will
  // delete it; freeing it here would leave that pointer dangling.
  if (later)
    remove(record);
  else
    TCSBaseKeysList::deleteBuff(record);
}

// --- the context

TCSBaseKeysList* TVyXP11KeysContext::tokenListFactory(unsigned char type, TCBaseUserKeysContext* owner) {
  auto* context = static_cast<TVyXP11KeysContext*>(owner);
  return new TCSP11TokenKeysList(type, context->token());
}

TVyXP11KeysContext::TVyXP11KeysContext(bool shouldFree, uint32_t mediaType)
    : TCBaseUserKeysContext(shouldFree), token_(VyX_CreateActiveToken(mediaType)) {
  // The lists are made here and not in the base constructor because tokenListFactory reads
  // token(), which is set only once token_ has been initialised.
  initDefCtxLists(&tokenListFactory);
  clear();
}

TVyXP11KeysContext::~TVyXP11KeysContext() {
  // The records go while their token still exists.
  dropRetired();
  clear();
}

bool TVyXP11KeysContext::retireLater(const TCSP11TokenKeysList::TokenDeletion& deletion) {
  // Outside actualizeDefNewKeys this answers false, and the caller then deletes from the token
  // straight away.
  if (!retiring_) return false;
  retired_.push_back(deletion);
  return true;
}

// Keys and certificates a key change retired leave the token once the image
// without them is written; a key the token keeps waits for the next image.
void TVyXP11KeysContext::deleteRetired() {
  std::vector<TCSP11TokenKeysList::TokenDeletion> kept;
  for (const auto& deletion : retired_) {
    // A temporary list lends its token access to the deletion. The record is never inserted into
    // it, so the list's end does not touch the record.
    TCSP11TokenKeysList remover(deletion.listType, token_.get());
    if (remover.deleteFromToken(deletion))
      delete deletion.record;
    else
      kept.push_back(deletion);
  }
  retired_.swap(kept);
}

// Retired records forgotten with their objects left on the token (a new load, the context's end).
void TVyXP11KeysContext::dropRetired() {
  for (const auto& deletion : retired_) delete deletion.record;
  retired_.clear();
}

unsigned TVyXP11KeysContext::actualizeDefNewKeys(unsigned flags) {
  // While the flag is up, every volatile record the base class deletes through these lists goes to
  // retired_. Deleting at once would leave the stored image naming keys that are already gone if
  // the next save failed.
  retiring_ = true;
  const unsigned rc = TCBaseUserKeysContext::actualizeDefNewKeys(flags);
  retiring_ = false;
  return rc;
}

// A stored request of a new key: the key is attached to the request inside
// the stored record (the signing key's record becomes the own request), and
// every match is logged.
unsigned TVyXP11KeysContext::checkRequestIsSelf(TVyX509Base* request, int index) {
  if (request == nullptr) return 0;
  const TCIdentifier id(request->getKeyID());
  if (id.empty()) return 0;
  auto* record = dynamic_cast<TCX509ObjBuffer*>(requests().atGet(index));
  TVyX509Req* inner = record != nullptr ? record->asReq() : nullptr;
  bool matched = false;
  // The two checks are independent, not alternatives: when the signing and the encoding key share
  // the identifier, the request is attached to both.
  if (TCPrivateEVPKey* sign = newSignKey(); sign != nullptr && sign->keyID() == id) {
    setSelfReqRec(record);
    if (record != nullptr) sign->attach(inner);
    matched = true;
  }
  if (TCPrivateEVPKey* encode = newEncodeKey(); encode != nullptr && encode->keyID() == id) {
    if (record != nullptr) encode->attach(inner);
    matched = true;
  }
  if (matched)
    vyxLog(vyrc::kRequestStored, "Запрос на сертификат ключей %s владельца \"%s\" успешно сохранен в контейнере",
           TCString(request->getKindDescirption(true)).trim().c_str(), request->commonName().c_str());
  return 0;
}

unsigned TVyXP11KeysContext::fileLoad(const char*, const char*) { return vyrc::kNotSupported; }
unsigned TVyXP11KeysContext::fileSave(const char*, const char*) { return vyrc::kNotSupported; }
unsigned TVyXP11KeysContext::saveAs(const char*, bool) { return vyrc::kNotSupported; }

unsigned TVyXP11KeysContext::devLoad(const char* name, const char* pin) {
  if (VyX_IsFileContainer(name)) return vyrc::kNotSupported;
  if (!token_) return vyrc::kUnsupportedDevice;
  TVyXDevStorageInterface* device = token_->storage();
  device->setName(name);
  // Set before reading because holdsOwnContainer and filesKeysByCertificateDates answer from this
  // field, and it may still be false from an earlier load.
  ownImage_ = true;
  unsigned rc = readImageFrom(*device, pin);
  // Keys and certificates another program wrote come without an image: they
  // alone are the container (an empty image), read while the token is open,
  // each key with a certificate taken as one in force: none is next or retired.
  if (rc == p11rc::kNoDataContainer) {
    ownImage_ = false;
    TCMemoryIOStream noImage;
    // The stream has size 0, so loadFromStream skips readImage and builds the container from the
    // token's objects alone.
    const unsigned fromObjects = loadFromStream(noImage, "");
    // The image's empty password is not the token's PIN.
    cpy_dp(pin);
    // A token without keys keeps the answer that it holds no container.
    rc = fromObjects == vyrc::kKeyMissing ? p11rc::kNoDataContainer : fromObjects;
  }
  device->close();
  return rc;
}

unsigned TVyXP11KeysContext::devSave(const char* name, const char* pin) {
  if (VyX_IsFileContainer(name)) return vyrc::kNotSupported;
  if (!token_) return vyrc::kUnsupportedDevice;
  const dpHider progress(TCString::format(vlmTranslateString("Запись данных в устройство \"%s\""), name).c_str());
  TVyXDevStorageInterface* device = token_->storage();
  const unsigned rc = writeImageTo(*device, pin);
  // Retired objects go only after the new image is written. If writing fails they stay on the
  // token, and retired_ keeps them for the next save.
  if (rc == 0) {
    ownImage_ = true;
    if (!retired_.empty()) {
      startSession();
      deleteRetired();
      endSession();
    }
  }
  device->close();
  return rc;
}

unsigned TVyXP11KeysContext::load(const char* name, const char* pin) {
  // Retired records belong to the container being left. Kept any longer, they would be deleted
  // from the token after the next save of the newly loaded one.
  dropRetired();
  clear();
  startSession();
  const unsigned rc = devLoad(name, pin);
  if (rc == 0) {
    setModified(false);
    setFileName(name);
  }
  endSession();
  return rc;
}

unsigned TVyXP11KeysContext::loadFromStream(TCMemoryIOStream& stream, const char* password) {
  TCSP11TokenKeysList keys(kListNewKeys, token_.get());
  unsigned rc = stream.size() == 0 ? 0 : readImage(stream, password, keys);
  // Keys from the image are already in the list when the token adds its own view, so the loop
  // below can tell by the volatile flag whether at least one of them is held on the token.
  if (rc == 0 && token_) rc = token_->loadPrivateKeyList(&keys);
  bool onToken = false;
  for (int i = 0; i < keys.getCount(); ++i) onToken |= keys.at(i)->checkFlags(kRecordVolatile);
  // An image whose private keys are not on this token is not this token's container.
  if (!onToken) rc = vyrc::kKeyMissing;
  if (rc == 0) rc = token_->loadCertList(&certificates());
  // Called on failure too, with the code reached so far, so the outcome of every load passes
  // through one place.
  return finishImageLoad(rc, password, keys);
}

unsigned TVyXP11KeysContext::genNewKeys(TVyX509GenParams* params, TCPrivateEVPKey* key, unsigned flags) {
  if (!token_) return vyrc::kUnsupportedDevice;
  const unsigned rc = token_->generateNewKeys(params, key, (flags & kGenerateAgreementKey) != 0);
  // The volatile mark makes deleteBuff treat the key as a token object and makes velmarGetEVP_Key
  // bind it to the token.
  if (key != nullptr) key->setFlags(flags | kRecordVolatile, true);
  return rc;
}

void TVyXP11KeysContext::setFileName(const char* name) {
  TCBaseUserKeysContext::setFileName(name);
  if (token_) token_->storage()->setName(name);
}

unsigned TVyXP11KeysContext::changePassword(const char* oldPin, const char* newPin, bool) {
  if (!token_) return vyrc::kUnsupportedDevice;
  // A null or empty old PIN falls back to the one from dp(). The token is opened with it if
  // needed, even when the new PIN turns out to be the same and nothing is changed.
  const TCSecret old(oldPin != nullptr && *oldPin != '\0' ? oldPin : dp());
  if (!VyX_PinFitsDevice(old.c_str())) return vyrc::kWrongPin;
  if (!token_->isOpened()) {
    TVyXPinBuffer buffer(old.c_str());
    const unsigned rc = token_->storage()->open(buffer.text);
    if (rc != 0) return rc;
  }
  if (newPin != nullptr && strcmp(newPin, old.c_str()) == 0) return 0;
  return token_->changeTokenPin(old.c_str(), newPin);
}

unsigned TVyXP11KeysContext::initializeNewCtx(const char* pin, bool) {
  if (!token_) return vyrc::kUnsupportedDevice;
  // A token that is already open returns success without cleaning; cleanStorage runs only when
  // this call opened the token.
  if (token_->isOpened()) return 0;
  if (!VyX_PinFitsDevice(pin)) return vyrc::kWrongPin;
  TVyXPinBuffer buffer(pin);
  const unsigned rc = token_->storage()->open(buffer.text);
  if (rc == 0) {
    startSession();
    token_->storage()->cleanStorage();
  }
  return rc;
}

unsigned TVyXP11KeysContext::duplicate(TCBaseUserKeysContext&) {
  // Copies nothing: the target is ignored and only the token's mode changes.
  if (token_) token_->enableMultiThreadMode(true);
  return 0;
}

void TVyXP11KeysContext::startSession() {
  if (token_) token_->beginSession();
}

void TVyXP11KeysContext::endSession() {
  if (token_) token_->endSession(true);
}

EVP_PKEY* TVyXP11KeysContext::velmarGetEVP_Key(TCPrivateEVPKey* key) {
  EVP_PKEY* pkey = TCBaseUserKeysContext::velmarGetEVP_Key(key);
  // Only keys held on the token are bound; a key without the volatile flag is returned just as the
  // base class built it.
  if (pkey != nullptr && key->checkFlags(kRecordVolatile) && token_) token_->bindPrivateKey(pkey);
  return pkey;
}

TCBaseUserKeysContext* TVyXP11KeysContext::newInstance() {
  // Hands out the same context, not a copy. The count starts at 1, so after one newInstance it is
  // 2, and two freeInstanse calls bring it to 0; only then does shouldFree ask the base class.
  ++references_;
  return this;
}

void TVyXP11KeysContext::freeInstanse() {
  if (references_ > 0) --references_;
}

bool TVyXP11KeysContext::shouldFree() const {
  return references_ > 0 ? false : TCBaseUserKeysContext::shouldFree();
}

void TVyXP11KeysContext::getModelInfo(TCString& out) {
  if (token_) out = token_->model();
}

unsigned TVyXP11KeysContext::duplicateFrom(TCBaseUserKeysContext* source) {
  if (source == nullptr) return vyrc::kNotSupported;
  // An active source is refused because its private keys stay on its token and could not travel in
  // the stream.
  if (source->isActiveToken()) {
    VY_HLogFmtText(vyrc::kNotSupported, "Носитель-источник '%s' является активным и копированию не подлежит!",
                   source->fileName());
    return vyrc::kNotSupported;
  }
  if (!token_) return vyrc::kUnsupportedDevice;
  TCMemoryIOStream stream;
  unsigned rc = source->saveToStream(stream, "");
  // Read as a plain container: the keys reach the token below, not from it.
  if (rc == 0) rc = TCBaseUserKeysContext::loadFromStream(stream, "");
  // Each step runs only if the one before succeeded, so a failure with the active keys leaves the
  // new keys unstored.
  if (rc == 0) rc = token_->storeKeys(&activeKeys(), &certificates());
  if (rc == 0) rc = token_->storeKeys(&newKeys(), &certificates());
  // Success marks the container modified because only the keys have been stored so far; the image
  // still has to be written by a save.
  setModified(rc == 0);
  return rc;
}
