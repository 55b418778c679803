/*
 * Keeps the container's records in one collection class, whose type byte decides which record
 * class is built and which typed accessor answers. Records are owned by the list: adding hands
 * them over, remove gives them back, and deleteBuff removes and deletes. Look-ups compare
 * identifiers one by one and take the first match. Certificate lists can also act as the issuer
 * source for building a chain, which is how the root record for a given certificate is found.
 */
#include "core/container/keys_list.h"

#include "core/common/result_codes.h"
#include "core/keys/private_evp_key.h"
#include "core/records/private_key_record.h"
#include "core/records/sblock.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"

TCSBaseKeysList::TCSBaseKeysList(unsigned char type) : TCNSCollection(4, 4), type_(type) {}

TCSBaseKeysList::~TCSBaseKeysList() { freeAll(); }

// Deletion goes through the base class, so TCSBaseBuff needs a virtual destructor for the derived
// records to be destroyed fully.
void TCSBaseKeysList::freeItem(void* item) { delete static_cast<TCSBaseBuff*>(item); }

// The caller owns the new record. Types not listed here go to the creator_ callback, and without
// one the result is null, which callers must expect.
TCSBaseBuff* TCSBaseKeysList::buildBaseBuff() {
  switch (getType()) {
    case kListNewKeys:
    case kListActiveKeys:
    case kListPrevKeys:
      return new TCPrivateEVPKey(0);
    case kListRequests:
      return new TCX509ReqBuffer();
    case kListCertificates:
      return new TCX509CertBuffer();
    case kListSBlocks:
      return new TCSBlock();
    case kListStorageKeys:
      return new TCPrivateKey();
    default:
      return creator_ == nullptr ? nullptr : creator_(getType(), creatorUser_);
  }
}

// Takes ownership of the record in every case: an empty one, or a duplicate that may not replace,
// is deleted here. Returns the index of the record now standing for that identifier, or -1 for an
// empty one.
int TCSBaseKeysList::addObjectRecord(TCX509ObjBuffer* record, bool replace) {
  if (record->empty()) {
    delete record;
    return -1;
  }
  const int present = indexById(record->getID());
  if (present < 0) return insert(record);
  if (!replace) {
    delete record;
    return present;
  }
  // The new record takes the old one's position, so the index found above remains the right
  // answer.
  atPut(present, record);
  return present;
}

// Never replaces, so pointers to an already stored certificate record stay valid when the same
// certificate is added again.
int TCSBaseKeysList::addCertificate(const void* der, int length) {
  return addObjectRecord(new TCX509CertBuffer(der, length), false);
}

int TCSBaseKeysList::addRequest(const void* der, int length, bool replace) {
  return addObjectRecord(new TCX509ReqBuffer(der, length), replace);
}

// The record is deleted only if it really was in this list; null or a record of another list is
// left alone.
void TCSBaseKeysList::deleteBuff(TCSBaseBuff* record) {
  if (record != nullptr && remove(record)) delete record;
}

// Takes over the source's type but keeps records already present, adding the copies to them.
void TCSBaseKeysList::copy(const TCSBaseKeysList& source) {
  type_ = source.type_;
  for (int i = 0; i < source.getCount(); ++i) {
    // Built by the source, so that its type and its creator_ callback decide the record class.
    // Types that cannot be built are skipped.
    TCSBaseBuff* record = const_cast<TCSBaseKeysList&>(source).buildBaseBuff();
    if (record == nullptr) continue;
    record->copy(*source.at(i));
    insert(record);
  }
}

// The type check is what makes the static cast valid; a list of another kind gives null.
TCPrivateEVPKey* TCSBaseKeysList::asPrivateKey(int i) const {
  const unsigned char t = getType();
  if (t != kListNewKeys && t != kListActiveKeys && t != kListPrevKeys) return nullptr;
  return static_cast<TCPrivateEVPKey*>(atGet(i));
}

TCPrivateKey* TCSBaseKeysList::asGOSTKey(int i) const {
  return getType() == kListStorageKeys ? static_cast<TCPrivateKey*>(atGet(i)) : nullptr;
}

TCSBlock* TCSBaseKeysList::asSblock(int i) const {
  return getType() == kListSBlocks ? static_cast<TCSBlock*>(atGet(i)) : nullptr;
}

TVyX509* TCSBaseKeysList::asX509(int i) const {
  if (getType() != kListCertificates) return nullptr;
  auto* record = dynamic_cast<TCX509ObjBuffer*>(atGet(i));
  return record == nullptr ? nullptr : record->asX509();
}

TVyX509Req* TCSBaseKeysList::asTVyX509Req(int i) const {
  if (getType() != kListRequests) return nullptr;
  auto* record = dynamic_cast<TCX509ObjBuffer*>(atGet(i));
  return record == nullptr ? nullptr : record->asReq();
}

// Records without an identifier are passed over, and a null argument gives -1.
int TCSBaseKeysList::indexById(const TCIdentifier* id) const {
  if (id == nullptr) return -1;
  for (int i = 0; i < getCount(); ++i) {
    TCIdentifier* own = at(i)->getID();
    if (own != nullptr && *own == *id) return i;
  }
  return -1;
}

// A miss passes -1 to atGet, so this relies on atGet returning null for that index.
TCSBaseBuff* TCSBaseKeysList::findById(const TCIdentifier* id) const { return atGet(indexById(id)); }

TCSBaseBuff* TCSBaseKeysList::byKeyID(const ASN1_STRING* keyId) const {
  if (keyId == nullptr) return nullptr;
  for (int i = 0; i < getCount(); ++i) {
    TCIdentifier* own = at(i)->getID();
    if (own != nullptr && own->equal(keyId)) return at(i);
  }
  return nullptr;
}

// Stops at the first non-zero answer from the callback and returns that index; -1 means the whole
// list was visited.
int TCSBaseKeysList::enumerateGOSTKeys(void* user, int (*fn)(void* user, TCPrivateKey*)) {
  for (int i = 0; i < getCount(); ++i)
    if (fn(user, asGOSTKey(i)) != 0) return i;
  return -1;
}

int TCSBaseKeysList::enumeratePrivateKeys(void* user, int (*fn)(void* user, TCPrivateEVPKey*)) {
  for (int i = 0; i < getCount(); ++i)
    if (fn(user, asPrivateKey(i)) != 0) return i;
  return -1;
}

namespace {
// Callback through which the chain asks for an issuer. The context is the list itself, and the
// certificate found is copied into the output, so the list keeps its own object.
unsigned issuerFromList(TVyX509* out, void* context, const ASN1_OCTET_STRING* keyId, TVyX509*) {
  const auto* list = static_cast<const TCSBaseKeysList*>(context);
  const TCIdentifier wanted(keyId);
  const int i = keyId == nullptr ? -1 : list->indexById(&wanted);
  TVyX509* found = i < 0 ? nullptr : list->asX509(i);
  if (found == nullptr) return vyrc::kCertificateNotFound;
  *out = *found;
  return 0;
}
}  // namespace

unsigned TCSBaseKeysList::loadChain(TCXCertsChain* chain, TVyX509* certificate) {
  if (certificate == nullptr || chain == nullptr) return vyrc::kCertificateNotFound;
  return chain->load(certificate, &issuerFromList, this);
}

TCSBaseBuff* TCSBaseKeysList::findCARootRec(TVyX509* certificate, bool checkDate) {
  if (getType() != kListCertificates) return nullptr;
  if (certificate != nullptr) {
    TCXCertsChain chain;
    if (loadChain(&chain, certificate) == 0 && chain.getRoot() != nullptr) {
      const TCIdentifier rootId(chain.getRoot()->getKeyID());
      // The chain is local, so the list's own record is returned instead of the chain's root. If
      // that root is not stored the result is null, without trying the scan below, which serves
      // only when no certificate is given or no chain can be built.
      return findById(&rootId);
    }
  }
  for (int i = 0; i < getCount(); ++i) {
    TVyX509* x = asX509(i);
    if (x == nullptr || !x->isRootCA()) continue;
    if (checkDate && x->checkDate() <= 0) continue;
    return at(i);
  }
  return nullptr;
}
