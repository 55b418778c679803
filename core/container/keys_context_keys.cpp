// Keys, certificates and requests of the key container: sorting keys into
// new, active and previous ones, generation, activation, adders, deleters
// and look-ups.
#include <cinttypes>

#include "core/asn1/asn1_octet_string.h"
#include "core/common/core_log.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/csp_contract/csp_contract.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/class_table.h"
#include "core/requests/req_ctx.h"
#include "core/requests/signed_req.h"
#include "core/requests/x509_req.h"
#include "core/x509/x509_cert.h"
#include "rtl/TCStringList.h"
#include "rtl/misc.h"

namespace {

// Previous encryption keys kept to decrypt old data.
constexpr int kMaxPrevKeys = 2;

// An empty identifier matches no key, so an id that failed to load cannot pick out a key that also
// has none.
bool sameId(const TCPrivateEVPKey* key, const TCIdentifier& id) {
  return key != nullptr && !id.empty() && key->keyID() == id;
}

// The key leaves the list without being deleted, so the caller owns it and must insert it
// elsewhere. The cast holds only for lists of private keys.
TCPrivateEVPKey* takeKeyWithId(TCSBaseKeysList& keys, const TCIdentifier& id) {
  const int i = keys.indexById(&id);
  return i < 0 ? nullptr : static_cast<TCPrivateEVPKey*>(keys.atRemove(i));
}

// A key whose bag label is not its certificate's key identifier (other
// writers label with the certificate's fingerprint) is found by its public key.
TCPrivateEVPKey* takeKeyOfCertificate(TCSBaseKeysList& keys, TVyX509* certificate, const TCIdentifier& id) {
  // The identifier is tried first because it is cheap and exact. Public keys are compared only
  // when no label matches.
  if (TCPrivateEVPKey* key = takeKeyWithId(keys, id)) return key;
  EVP_PKEY* pub = certificate == nullptr ? nullptr : certificate->getPubKey();
  if (pub == nullptr) return nullptr;
  for (int i = 0; i < keys.getCount(); ++i) {
    TCPrivateEVPKey* key = keys.asPrivateKey(i);
    EVP_PKEY* own = key->get(false);
    // EVP_PKEY_eq returns 0 for different keys and negative values when the types differ or cannot
    // be compared, so only 1 counts as a match.
    if (own != nullptr && EVP_PKEY_eq(own, pub) == 1) {
      keys.atRemove(i);
      // The key is relabelled with the certificate's identifier, because certRecordOf and the
      // other look-ups pair the two by identifier alone.
      key->keyID() = id;
      return key;
    }
  }
  return nullptr;
}

}  // namespace

// --- sorting and shortcuts

int TCBaseUserKeysContext::findSignEncodeKeys(TCPrivateEVPKey*& sign, TCPrivateEVPKey*& encode,
                                              TCSBaseKeysList& list) {
  // Both results are cleared before the type check, so a list of another type yields two nulls and
  // 0 rather than stale pointers.
  sign = encode = nullptr;
  const unsigned char t = list.getType();
  if (t != kListNewKeys && t != kListActiveKeys && t != kListPrevKeys) return 0;
  for (int i = 0; i < list.getCount(); ++i) {
    TCPrivateEVPKey* key = list.asPrivateKey(i);
    // The signing flag is tested first, so a key that carries both flags counts as a signing key.
    TCPrivateEVPKey** slot = key->checkFlags(kRecordSigningKey)     ? &sign
                             : key->checkFlags(kRecordAgreementKey) ? &encode
                                                                    : nullptr;
    // The latest activation date wins. With dates 100, 300 and 300 the second key is chosen,
    // because an equal date does not displace the one already found.
    if (slot != nullptr && (*slot == nullptr || key->getActDate() > (*slot)->getActDate())) *slot = key;
  }
  // This is the size of the list, not the number of keys found: five keys of neither kind give 5
  // with both results null.
  return list.getCount();
}

// Recomputes the four default key pointers from the lists, so it has to run after the lists are
// filled. The pointers do not own the keys; the lists do.
unsigned TCBaseUserKeysContext::loaded() {
  findSignEncodeKeys(actSign_, actEncode_, activeKeys());
  findSignEncodeKeys(newSign_, newEncode_, newKeys());
  return 0;
}

// Empties the given list into the new, active and previous lists, moving each key exactly once.
// The source must be of one of the three private key types, since asPrivateKey returns null for
// others and the result is used at once.
void TCBaseUserKeysContext::parsePfxPrivateKeys(TCSBaseKeysList& keys) {
  // A key stored without a label takes its own identifier first, the label
  // a save gives it: it is then paired as it will be when read back.
  for (int i = 0; i < keys.getCount(); ++i) keys.asPrivateKey(i)->initID();
  // Requests are matched before certificates, so a key that has both is filed as new and is
  // already gone from the source list when the certificates are tried.
  for (int i = 0; i < requests().getCount() && keys.getCount() > 0; ++i) {
    auto* record = static_cast<TCX509ObjBuffer*>(requests().at(i));
    TCPrivateEVPKey* key = takeKeyWithId(keys, record->id());
    if (key == nullptr) continue;
    key->attach(record->object());
    newKeys().insert(key);
  }
  for (int i = 0; i < certificates().getCount() && keys.getCount() > 0; ++i) {
    auto* record = static_cast<TCX509ObjBuffer*>(certificates().at(i));
    TVyX509* certificate = record->asX509();
    TCPrivateEVPKey* key = takeKeyOfCertificate(keys, certificate, record->id());
    if (key == nullptr) continue;
    key->attach(certificate);
    // The sign of the date picks the list: positive goes to new, negative to previous, zero to
    // active. A record without a readable certificate gives -1, and a context that does not file
    // by dates gives 0, so there every key with a readable certificate becomes active.
    const int date = certificate == nullptr ? -1 : filesKeysByCertificateDates() ? certificate->checkDate() : 0;
    (date > 0 ? newKeys() : date < 0 ? prevKeys() : activeKeys()).insert(key);
  }
  // Whatever matched neither a request nor a certificate is kept as a previous key, so it can
  // still be found by its identifier.
  while (keys.getCount() > 0) {
    auto* key = static_cast<TCPrivateEVPKey*>(keys.atRemove(0));
    key->initID();
    prevKeys().insert(key);
  }
  if (!infersDueNextKeys()) return;
  // Of two keys of one kind whose certificates are both in force, the one
  // whose certificate began later (or, begun together, ends later) is a next
  // key whose time has come: it is filed as such, so that activating it
  // retires the other.
  constexpr uint32_t kKindBits = kRecordSigningKey | kRecordAgreementKey;
  TCSBaseKeysList& active = activeKeys();
  // Walking down from the end keeps the index valid: removing entry i shifts only entries that
  // were already examined.
  for (int i = active.getCount() - 1; i >= 0; --i) {
    TCPrivateEVPKey* key = active.asPrivateKey(i);
    auto* certificate = key == nullptr ? nullptr : dynamic_cast<TVyX509*>(key->attached());
    if (certificate == nullptr) continue;
    for (int j = 0; j < active.getCount(); ++j) {
      TCPrivateEVPKey* other = active.asPrivateKey(j);
      auto* otherCertificate = other == nullptr || j == i ? nullptr : dynamic_cast<TVyX509*>(other->attached());
      if (otherCertificate == nullptr || (other->getFlags() & kKindBits) != (key->getFlags() & kKindBits)) continue;
      const time_t begins = certificate->getNotBefore_time(false);
      const time_t otherBegins = otherCertificate->getNotBefore_time(false);
      // If two signing certificates begin at 100 and 200, the key of the second moves to the new
      // list and the first stays active. When both dates are equal neither moves. With three
      // beginning at 100, 200 and 300, the two later ones move.
      if (begins > otherBegins ||
          (begins == otherBegins && certificate->getNotAfter_time(false) > otherCertificate->getNotAfter_time(false))) {
        active.remove(key);
        newKeys().insert(key);
        // The key has left the active list, so comparing it further would make no sense and could
        // remove it twice.
        break;
      }
    }
  }
}

// Key and certificate are tied by identifier only, which is why a key must have its identifier set
// before this can find anything.
TCX509ObjBuffer* TCBaseUserKeysContext::certRecordOf(const TCPrivateEVPKey* key) const {
  return key == nullptr ? nullptr : static_cast<TCX509ObjBuffer*>(certificates().findById(&key->keyID()));
}

// Fills in only the cached records that are still null, so whatever a registration has set stays.
// The key pointers must be up to date first, as the searches go by their identifiers.
void TCBaseUserKeysContext::setupSelfBuffs() {
  if (selfActRec_ == nullptr) selfActRec_ = certRecordOf(actSign_);
  if (selfNewRec_ == nullptr && newSign_ != nullptr) {
    selfNewRec_ = certRecordOf(newSign_);
    // The request is looked for only while the new certificate record is still unset, since
    // registering a certificate removes the request it answers.
    if (selfReqRec_ == nullptr)
      selfReqRec_ = static_cast<TCX509ObjBuffer*>(requests().findById(&newSign_->keyID()));
  }
  // With no certificate given, this takes the first root CA in the list, whatever its dates.
  if (rootRec_ == nullptr) rootRec_ = static_cast<TCX509ObjBuffer*>(certificates().findCARootRec(nullptr, false));
}

// A failed search is not remembered: while the pointer is null each call searches again, so a root
// added later is found. The three getters below work the same way.
TCX509ObjBuffer* TCBaseUserKeysContext::getRootCrtBuff() {
  if (rootRec_ == nullptr) setupSelfBuffs();
  return rootRec_;
}
TCX509ObjBuffer* TCBaseUserKeysContext::getSelfActCrtBuff() {
  if (selfActRec_ == nullptr) setupSelfBuffs();
  return selfActRec_;
}
TCX509ObjBuffer* TCBaseUserKeysContext::getSelfNewCrtBuff() {
  if (selfNewRec_ == nullptr) setupSelfBuffs();
  return selfNewRec_;
}
TCX509ObjBuffer* TCBaseUserKeysContext::getSelfReqBuff() {
  if (selfReqRec_ == nullptr) setupSelfBuffs();
  return selfReqRec_;
}

// Passes the interface on to the cached records that exist. It is also kept in csp_, from which
// addCertificate and checkSelfCertificateRegistered hand it to records that arrive later.
void TCBaseUserKeysContext::setCSP(TVyXCspInterface* csp) {
  csp_ = csp;
  for (TCX509ObjBuffer* record : {rootRec_, selfActRec_, selfNewRec_, selfReqRec_})
    if (record != nullptr && record->object() != nullptr) record->object()->setCSP(csp);
}

// Zero stands for not yet known. Once a non-zero value is found it is cached and later changes of
// keys do not alter it.
uint64_t TCBaseUserKeysContext::getUID() {
  if (uid_ != 0) return uid_;
  for (TCPrivateEVPKey* key : {actSign_, newSign_, actEncode_, newEncode_}) {
    if (key == nullptr) continue;
    if (key->attached() != nullptr) uid_ = key->attached()->getUserID().asI64();
    // Only the first key present is asked, in the order active before new and signing before
    // agreement. If it has nothing attached the result stays 0 and the next call tries again.
    break;
  }
  return uid_;
}

// --- keys

EVP_PKEY* TCBaseUserKeysContext::velmarGetEVP_Key(TCPrivateEVPKey* key) {
  return key == nullptr ? nullptr : key->get(false);
}
EVP_PKEY* TCBaseUserKeysContext::velmarGetEVP_SignKey(bool next) { return velmarGetEVP_Key(next ? newSign_ : actSign_); }
EVP_PKEY* TCBaseUserKeysContext::velmarGetEVP_EncodeKey(bool next) {
  return velmarGetEVP_Key(next ? newEncode_ : actEncode_);
}

// A null identifier means the active signing key, which may itself be null. Otherwise the active
// list is searched first, then new, then previous.
TCPrivateEVPKey* TCBaseUserKeysContext::findPrivateKey(const ASN1_STRING* keyID) {
  if (keyID == nullptr || (actSign_ != nullptr && actSign_->keyID().equal(keyID))) return actSign_;
  for (TCSBaseKeysList* list : {&activeKeys(), &newKeys(), &prevKeys()})
    if (TCSBaseBuff* record = list->byKeyID(keyID)) return static_cast<TCPrivateEVPKey*>(record);
  return nullptr;
}

EVP_PKEY* TCBaseUserKeysContext::selectPrivateKey(const ASN1_STRING* keyID) {
  return velmarGetEVP_Key(findPrivateKey(keyID));
}

// A null or empty identifier means the active agreement key. Unlike findPrivateKey, the previous
// list is searched before the active and new ones, as old data may have been encrypted for a
// retired key.
TCPrivateEVPKey* TCBaseUserKeysContext::findPrivateEncodeKey(const TCIdentifier* id) {
  if (id == nullptr || id->empty() || sameId(actEncode_, *id)) return actEncode_;
  if (sameId(actSign_, *id)) return actSign_;
  for (TCSBaseKeysList* list : {&prevKeys(), &activeKeys(), &newKeys()})
    if (TCSBaseBuff* record = list->findById(id)) return static_cast<TCPrivateEVPKey*>(record);
  return nullptr;
}

// The mask selects the lists: 1 for new, 2 for active, 4 for previous, so 6 gives active and
// previous keys. Identifiers are added to what the output already holds, and the returned count
// covers the whole output.
int TCBaseUserKeysContext::getPrivatesKeysIDList(TCSortedStringList& out, const TCFlags<unsigned>& which) {
  const std::pair<unsigned, TCSBaseKeysList*> lists[] = {{1, &newKeys()}, {2, &activeKeys()}, {4, &prevKeys()}};
  for (const auto& [bit, list] : lists) {
    if (!which.has(bit)) continue;
    for (int i = 0; i < list->getCount(); ++i) out.add(list->asPrivateKey(i)->keyID().asHex());
  }
  return out.getCount();
}

// A certificate takes precedence; the request is returned only when no certificate record has the
// key's identifier.
TVyX509Base* TCBaseUserKeysContext::findRelatedPKIObject(TCPrivateEVPKey* key) {
  if (key == nullptr) return nullptr;
  if (TCX509ObjBuffer* cert = certRecordOf(key)) return cert->object();
  auto* req = static_cast<TCX509ObjBuffer*>(requests().findById(&key->keyID()));
  return req == nullptr ? nullptr : req->object();
}

// With both kinds requested, one existing key of either kind is enough for true. With neither bit
// set the answer is false.
bool TCBaseUserKeysContext::alreadyGenerated(unsigned flags, bool onlyNew) {
  bool found = false;
  if (flags & kKindSigningKeys) found |= newSign_ != nullptr || (!onlyNew && actSign_ != nullptr);
  if (flags & kKindAgreementKeys) found |= newEncode_ != nullptr || (!onlyNew && actEncode_ != nullptr);
  return found;
}

// The flags are record flags such as kRecordSigningKey, not the kKind bits that alreadyGenerated
// takes. They are set only after generation succeeds.
unsigned TCBaseUserKeysContext::genNewKeys(TVyX509GenParams* params, TCPrivateEVPKey* key, unsigned flags) {
  if (key == nullptr || !key->generate(params)) return vyrc::kKeyGenerationFailed;
  key->setFlags(flags, true);
  return 0;
}

// The slot is one of the context's own key pointers and is overwritten without freeing, so callers
// must check that it is null first. On success the new list owns the key and the slot just points
// at it; on failure the key is deleted and the slot is null again.
unsigned TCBaseUserKeysContext::generateNewKeys(TVyX509GenParams* params, TCPrivateEVPKey*& slot, unsigned flags) {
  if (params == nullptr) return vyrc::kParameterMissing;
  slot = new TCPrivateEVPKey(0);
  const unsigned rc = genNewKeys(params, slot, flags);
  if (rc != 0) {
    delete slot;
    slot = nullptr;
    return rc;
  }
  // The identifier has to be set before the key enters the list, because requests and certificates
  // are later matched to it by that value.
  slot->initID();
  newKeys().insert(slot);
  setModified(true);
  return 0;
}

// The new key takes its kind from the pattern's flags, so the pattern must be of the kind the slot
// is meant for.
unsigned TCBaseUserKeysContext::generateNewKeysFromPattern(TCPrivateEVPKey* pattern, TCPrivateEVPKey*& slot) {
  if (pattern == nullptr) return vyrc::kParameterMissing;
  const unsigned flags = pattern->getFlags() & (kRecordSigningKey | kRecordAgreementKey);
  TVyX509GenParams params;
  if (!params.fromPattern(pattern)) return vyrc::kWrongTemplateFormat;
  return generateNewKeys(&params, slot, flags);
}

// Only one next signing key may exist at a time; it has to be activated or deleted before another
// is generated. Explicit parameters win over the pattern, and with neither given the result is
// kParameterMissing.
unsigned TCBaseUserKeysContext::generateNewSignKeys(TVyX509GenParams* params, TCPrivateEVPKey* pattern) {
  if (newSign_ != nullptr) return vyrc::kNextKeyExists;
  return params != nullptr ? generateNewKeys(params, newSign_, kRecordSigningKey)
                           : generateNewKeysFromPattern(pattern, newSign_);
}

unsigned TCBaseUserKeysContext::generateNewEncodeKeys(TVyX509GenParams* params, TCPrivateEVPKey* pattern) {
  if (newEncode_ != nullptr) return vyrc::kNextKeyExists;
  return params != nullptr ? generateNewKeys(params, newEncode_, kRecordAgreementKey)
                           : generateNewKeysFromPattern(pattern, newEncode_);
}

// Takes the key out of its list without deleting it, so ownership passes to the caller. The
// default key pointers are left as they are; checkPKeyDeletion clears those.
void TCBaseUserKeysContext::detachKey(TCPrivateEVPKey* key) {
  for (TCSBaseKeysList* list : {&newKeys(), &activeKeys(), &prevKeys()})
    if (list->remove(key)) return;
}

// Must be called before a key is deleted, otherwise a default pointer would be left to freed
// memory. Records are compared by address, so other keys with the same identifier are not
// affected.
void TCBaseUserKeysContext::checkPKeyDeletion(TCSBaseBuff* record) {
  for (TCPrivateEVPKey** slot : {&actSign_, &actEncode_, &newSign_, &newEncode_})
    if (*slot == record) *slot = nullptr;
}

// Moves the new keys into the active role, signing and agreement independently. Zero flags mean
// both kinds. kKeyMissing is returned only when there is no new key at all; asking for a kind that
// has none does nothing and returns 0.
unsigned TCBaseUserKeysContext::actualizeDefNewKeys(unsigned flags) {
  if (newSign_ == nullptr && newEncode_ == nullptr) return vyrc::kKeyMissing;
  if (flags == 0) flags = kKindSigningKeys | kKindAgreementKeys;
  // The certificate records are looked up while the pointers still name the old and new keys;
  // after the switch the old key's identifier would be gone.
  setupSelfBuffs();
  if ((flags & kKindSigningKeys) && newSign_ != nullptr) {
    // The old signing key is deleted outright, whereas an old agreement key may move to the
    // previous list because data encrypted for it may still need reading.
    if (actSign_ != nullptr) {
      TCPrivateEVPKey* old = actSign_;
      checkPKeyDeletion(old);
      activeKeys().deleteBuff(old);
    }
    TVyX509* own = selfActRec_ == nullptr ? nullptr : selfActRec_->asX509();
    if (own != nullptr && (own->isStart() || (flags & kKindRetireAll))) {
      const TCIdentifier issuerId(own->getIssuerKeyID());
      auto* issuer = static_cast<TCX509ObjBuffer*>(certificates().findById(&issuerId));
      // The issuing CA certificate goes only when no other certificate refers to it.
      if (issuer != nullptr && issuer != selfActRec_ && !own->isCA()) {
        bool referred = false;
        for (int i = 0; i < certificates().getCount() && !referred; ++i) {
          TVyX509* other = certificates().asX509(i);
          // The own certificate and the issuer are left out of the count: the first is about to be
          // deleted, and an issuer that names itself would otherwise always count as referred to.
          referred = certificates().at(i) != selfActRec_ && certificates().at(i) != issuer && other != nullptr &&
                     TCIdentifier(other->getIssuerKeyID()) == issuerId;
        }
        if (!referred) {
          // The cached root pointer is dropped before the record it points to is deleted.
          if (rootRec_ == issuer) rootRec_ = nullptr;
          certificates().deleteBuff(issuer);
        }
      }
      certificates().deleteBuff(selfActRec_);
    }
    // This may be null if no certificate for the new key is stored; getSelfActCrtBuff then
    // searches by the new active key's identifier.
    selfActRec_ = selfNewRec_;
    selfNewRec_ = nullptr;
    // The same key object changes lists, and remove does not delete it.
    newKeys().remove(newSign_);
    activeKeys().insert(newSign_);
    actSign_ = newSign_;
    newSign_ = nullptr;
    setModified(true);
  }
  if ((flags & kKindAgreementKeys) && newEncode_ != nullptr) {
    if (TCPrivateEVPKey* old = actEncode_) {
      // The old key is kept for decryption unless it is volatile and everything is being retired,
      // or its certificate is removed just below.
      bool keep = !(old->isVolatile() && (flags & kKindRetireAll));
      TVyX509* cert = findCert(old);
      if (cert != nullptr && (cert->isStart() || (flags & kKindRetireAll))) {
        // The certificate goes while the old key still exists, since the identifier is passed by
        // reference and read until the end of the call.
        deleteCertificate(old->keyID());
        keep = false;
      }
      if (keep) {
        pushPrevEncodeKey(old);
      } else {
        checkPKeyDeletion(old);
        activeKeys().deleteBuff(old);
      }
    }
    newKeys().remove(newEncode_);
    activeKeys().insert(newEncode_);
    // checkSelfCertificateRegistered can store the agreement certificate here when no signing one
    // is known. Its key is no longer new, so the pointer is dropped.
    if (selfNewRec_ != nullptr && selfNewRec_->id() == newEncode_->keyID()) selfNewRec_ = nullptr;
    actEncode_ = newEncode_;
    newEncode_ = nullptr;
    setModified(true);
  }
  return 0;
}

// Makes a key the default next key only if it is already in the new list and no other key holds
// that role. A key with both flags takes the signing role.
bool TCBaseUserKeysContext::setNextKeyIfFree(TCPrivateEVPKey* key) {
  if (key == nullptr || newKeys().indexOf(key) < 0) return false;
  TCPrivateEVPKey** slot = key->checkFlags(kRecordSigningKey)     ? &newSign_
                           : key->checkFlags(kRecordAgreementKey) ? &newEncode_
                                                                  : nullptr;
  if (slot == nullptr || *slot != nullptr) return false;
  *slot = key;
  return true;
}

// Moves the key to the front of the previous list, so that list runs from newest to oldest and
// trimming drops the oldest. With B and A present, adding C gives C, B, A, and A is deleted. A
// null key, or one whose identifier is already listed, changes nothing.
unsigned TCBaseUserKeysContext::pushPrevEncodeKey(TCPrivateEVPKey* key) {
  if (key == nullptr || prevKeys().findById(&key->keyID()) != nullptr) return 0;
  activeKeys().remove(key);
  if (actEncode_ == key) actEncode_ = nullptr;
  prevKeys().atInsert(0, key);
  while (prevKeys().getCount() > kMaxPrevKeys) prevKeys().deleteBuffAt(prevKeys().getCount() - 1);
  setModified(true);
  return 0;
}

// The identifier is read again after keys are deleted, so it must not refer to a deleted key's own
// identifier. If no key has it, kKeyMissing is returned and requests and certificates stay
// untouched.
unsigned TCBaseUserKeysContext::deleteAllKeyData(const TCIdentifier& id) {
  for (TCPrivateEVPKey** slot : {&actSign_, &actEncode_, &newSign_, &newEncode_})
    if (sameId(*slot, id)) *slot = nullptr;
  bool found = false;
  for (TCSBaseKeysList* list : {&newKeys(), &activeKeys(), &prevKeys()}) {
    // Two passes remove up to two keys with the same identifier from one list. The search ends
    // with the first list that held any.
    for (int pass = 0; pass < 2; ++pass) {
      TCSBaseBuff* record = list->findById(&id);
      if (record == nullptr) break;
      checkPKeyDeletion(record);
      list->deleteBuff(record);
      found = true;
    }
    if (found) break;
  }
  if (!found) return vyrc::kKeyMissing;
  const unsigned rc = deleteRequest(id, false);
  return rc != 0 ? deleteCertificate(id) : rc;
}

// --- certificates

unsigned TCBaseUserKeysContext::addCertificate(TVyX509* certificate) {
  TVyAsn1DER der;
  if (certificate == nullptr || !certificate->i2der(der)) return vyrc::kAsn1EncodeFailed;
  return addCertificate(der.data, static_cast<unsigned>(der.size));
}

unsigned TCBaseUserKeysContext::addCertificate(const void* der, unsigned length) {
  // An already stored certificate is not added twice: the index of the existing record comes back
  // and the steps below run on that one.
  const int index = certificates().addCertificate(der, static_cast<int>(length));
  auto* record = dynamic_cast<TCX509ObjBuffer*>(certificates().atGet(index));
  TVyX509* certificate = record == nullptr ? nullptr : record->asX509();
  if (certificate == nullptr) {
    // A record that cannot be decoded as a certificate is removed again, so that no unusable entry
    // stays in the list.
    if (record != nullptr) certificates().deleteBuff(record);
    return vyrc::kAsn1DecodeFailed;
  }
  // The first root CA stays the cached root; later ones are stored but do not replace it.
  if (certificate->isRootCA() && rootRec_ == nullptr) {
    rootRec_ = record;
    certificate->setCSP(csp_);
  }
  setModified(true);
  return checkSelfCertificateRegistered(certificate);
}

// Ties a stored certificate to the default key it belongs to, drops the request it answers and
// asks for activation of new keys. A certificate that matches none of the four keys still goes
// through the last two steps.
unsigned TCBaseUserKeysContext::checkSelfCertificateRegistered(TVyX509* certificate) {
  const TCIdentifier id(certificate->getKeyID());
  auto* record = static_cast<TCX509ObjBuffer*>(certificates().findById(&id));
  if (record == nullptr) return 0;
  TCPrivateEVPKey* match = nullptr;
  if (sameId(actSign_, id)) {
    match = actSign_;
    selfActRec_ = record;
  } else if (sameId(newSign_, id)) {
    match = newSign_;
    selfNewRec_ = record;
  } else if (sameId(actEncode_, id)) {
    match = actEncode_;
    // An agreement certificate fills the cached record only if it is empty, while a signing
    // certificate replaces it, so the signing one has priority.
    if (selfActRec_ == nullptr) selfActRec_ = record;
  } else if (sameId(newEncode_, id)) {
    match = newEncode_;
    if (selfNewRec_ == nullptr) selfNewRec_ = record;
  }
  if (match != nullptr && record->object() != nullptr) record->object()->setCSP(csp_);
  if (selfReqRec_ != nullptr && selfReqRec_->id() == id) selfReqRec_ = nullptr;
  // Attaching the certificate must come before deleteRequest, which detaches keys still tied to
  // the request; a key already moved to the certificate keeps its link.
  if (match != nullptr) match->attach(record->object());
  // The result is ignored because having no request for this certificate is normal.
  deleteRequest(id, false);
  const unsigned rc = csp_ == nullptr ? 0 : csp_->VyX_ActivateDefaultNewKeys(true);
  // Having nothing to activate is no failure of the registration, so kContainerEmpty becomes 0.
  return rc == vyrc::kContainerEmpty ? 0 : rc;
}

// The identifier is still used for the log after the record is deleted, so it must not be a
// reference into that record.
unsigned TCBaseUserKeysContext::deleteCertificate(const TCIdentifier& id) {
  auto* record = static_cast<TCX509ObjBuffer*>(certificates().findById(&id));
  if (record == nullptr) return vyrc::kKeyMissing;
  for (TCX509ObjBuffer** slot : {&rootRec_, &selfActRec_, &selfNewRec_})
    if (*slot == record) *slot = nullptr;
  // Keys attached to the certificate's object forget it: it goes with its record.
  if (record->object() != nullptr)
    for (TCSBaseKeysList* list : {&newKeys(), &activeKeys(), &prevKeys()})
      for (int i = 0; i < list->getCount(); ++i)
        if (TCPrivateEVPKey* key = list->asPrivateKey(i); key != nullptr && key->attached() == record->object())
          key->attach(nullptr);
  // The description is copied now because the object it comes from is deleted with the record.
  TCString kind = record->object() == nullptr ? TCString() : record->object()->getKindDescirption(true);
  kind.trim();
  certificates().deleteBuff(record);
  vyxLog(vyrc::kCertificateDeleted, "Сертификат ключей %s, id=%" PRIX64 " успешно удален из контейнера",
         kind.c_str(), id.getIn64());
  setModified(true);
  return 0;
}

TVyX509* TCBaseUserKeysContext::findCert(const TCASN1OctetString& keyID) {
  const TCIdentifier id(keyID);
  auto* record = static_cast<TCX509ObjBuffer*>(certificates().findById(&id));
  return record == nullptr ? nullptr : record->asX509();
}

TVyX509* TCBaseUserKeysContext::findCert(TCPrivateEVPKey* key) {
  TCX509ObjBuffer* record = certRecordOf(key);
  return record == nullptr ? nullptr : record->asX509();
}

// The flag chooses the list to search: requests when true, certificates when false. The object
// stays owned by its record.
TVyX509Base* TCBaseUserKeysContext::findCertReq(const TCASN1OctetString& keyID, bool request) {
  const TCIdentifier id(keyID);
  auto* record = static_cast<TCX509ObjBuffer*>((request ? requests() : certificates()).findById(&id));
  return record == nullptr ? nullptr : record->object();
}

// The issuer is looked up by the issuer key identifier named in the certificate; null means it is
// not in this container.
TCX509ObjBuffer* TCBaseUserKeysContext::findIssuer(TVyX509* certificate) {
  if (certificate == nullptr) return nullptr;
  const TCIdentifier id(certificate->getIssuerKeyID());
  return static_cast<TCX509ObjBuffer*>(certificates().findById(&id));
}

TCX509ObjBuffer* TCBaseUserKeysContext::findEncodeCertBuff(bool next) { return certRecordOf(next ? newEncode_ : actEncode_); }

TCX509ObjBuffer* TCBaseUserKeysContext::findEncodeReqBuff() {
  return newEncode_ == nullptr ? nullptr : static_cast<TCX509ObjBuffer*>(requests().findById(&newEncode_->keyID()));
}

// For the next key the request comes first, as the inner request if it can be had and otherwise
// the stored object. Without a request, or for the active key, the certificate's object is
// returned.
TVyX509Base* TCBaseUserKeysContext::findEncodeKeyX509Object(bool next) {
  if (next) {
    if (TCX509ObjBuffer* req = findEncodeReqBuff()) {
      if (TVyX509Req* inner = req->asReq()) return inner;
      return req->object();
    }
  }
  TCX509ObjBuffer* cert = findEncodeCertBuff(next);
  return cert == nullptr ? nullptr : cert->object();
}

// --- requests

unsigned TCBaseUserKeysContext::addRequest(const TVyX509Base* request, bool replace) {
  if (request == nullptr) return vyrc::kParameterMissing;
  TVyX509ReqCtx container;
  container.assignReq(const_cast<TVyX509Base*>(request));
  TVyAsn1DER der;
  if (!container.i2der(der)) return vyrc::kAsn1EncodeFailed;
  const int index = requests().addRequest(der.data, static_cast<int>(der.size), replace);
  setModified(true);
  checkRequestIsSelf(const_cast<TVyX509Base*>(request), index);
  return update();
}

unsigned TCBaseUserKeysContext::addRequest(const void* der, unsigned length, int type, bool replace) {
  TVyX509ReqCtx container;
  container.assignReq(der, static_cast<int>(length), type);
  TVyAsn1DER containerDer;
  if (!container.i2der(containerDer)) return vyrc::kAsn1EncodeFailed;
  const int index = requests().addRequest(containerDer.data, static_cast<int>(containerDer.size), replace);
  setModified(true);
  // Only these two types are decoded to learn which key they belong to; others are stored without
  // being tied to a key.
  if (type == kVyXClassRequest || type == kVyXClassSignedRequest) {
    TVyX509Base* request = buildVyXBase(type);
    if (request != nullptr && request->d2i(static_cast<const unsigned char*>(der), static_cast<int>(length)) != nullptr)
      checkRequestIsSelf(request, index);
    // The decoded request serves only for matching. Keys are attached to the record's object, so
    // this copy can go.
    delete request;
  }
  return update();
}

// Links a stored request to the new keys that share its identifier. The request argument supplies
// the identifier and log text only; it may be a temporary.
unsigned TCBaseUserKeysContext::checkRequestIsSelf(TVyX509Base* request, int index) {
  if (request == nullptr) return 0;
  const TCIdentifier id(request->getKeyID());
  auto* record = dynamic_cast<TCX509ObjBuffer*>(requests().atGet(index));
  bool changed = false;
  if (sameId(newSign_, id)) {
    selfReqRec_ = record;
    if (record != nullptr && newSign_->attached() != record->object()) {
      newSign_->attach(record->object());
      changed = true;
    }
  }
  if (sameId(newEncode_, id) && record != nullptr && newEncode_->attached() != record->object()) {
    newEncode_->attach(record->object());
    changed = true;
  }
  // Logged only when a key was newly attached, so adding a request that is already linked stays
  // quiet.
  if (changed)
    vyxLog(vyrc::kRequestStored, "Запрос на сертификат ключей %s владельца \"%s\" успешно сохранен в контейнере",
           TCString(request->getKindDescirption(true)).trim().c_str(), request->commonName().c_str());
  return 0;
}

// Like deleteCertificate, this reads the identifier after deleting the record, so it must not
// refer into that record. The silent flag suppresses only the log entry.
unsigned TCBaseUserKeysContext::deleteRequest(const TCIdentifier& id, bool silent) {
  auto* record = static_cast<TCX509ObjBuffer*>(requests().findById(&id));
  if (record == nullptr) return vyrc::kKeyMissing;
  if (selfReqRec_ == record) selfReqRec_ = nullptr;
  // Keys attached to the request's object forget it.
  for (TCSBaseKeysList* list : {&newKeys(), &activeKeys(), &prevKeys()})
    for (int i = 0; i < list->getCount(); ++i)
      if (list->asPrivateKey(i)->attached() == record->object()) list->asPrivateKey(i)->attach(nullptr);
  TCString kind = record->object() == nullptr ? TCString() : record->object()->getKindDescirption(true);
  kind.trim();
  requests().deleteBuff(record);
  setModified(true);
  if (!silent)
    vyxLog(vyrc::kRequestDeleted, "Запрос на сертификат ключей %s, id=%" PRIX64 ", успешно удален из контейнера",
           kind.c_str(), id.getIn64());
  return update();
}

// Text that is not a valid hex identifier gives null, just as an unknown identifier does.
TVyX509Base* TCBaseUserKeysContext::getReq(const TCString& hexID) {
  TCIdentifier id;
  if (id.fromHex(hexID.c_str()) != 0) return nullptr;
  auto* record = static_cast<TCX509ObjBuffer*>(requests().findById(&id));
  return record == nullptr ? nullptr : record->asReq();
}

// Returns -1 for bad hex, an unknown identifier or an object that is not a request container. Any
// non-zero container type counts as a signed request.
int TCBaseUserKeysContext::getRequestClass(const TCString& hexID) {
  TCIdentifier id;
  if (id.fromHex(hexID.c_str()) != 0) return -1;
  auto* record = static_cast<TCX509ObjBuffer*>(requests().findById(&id));
  auto* container = record == nullptr ? nullptr : dynamic_cast<TVyX509ReqCtx*>(record->object());
  if (container == nullptr) return -1;
  return container->getType() != 0 ? kVyXClassSignedRequest : kVyXClassRequest;
}
