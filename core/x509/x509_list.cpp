/*
 * Two owning collections. TVyX509List passes additions through addCert, which asks containsCert
 * for an equal certificate, pushes a new one to the stack mirror and lets atInsert extend the
 * index. Look-ups by key identifier or subject call syncIndex first, so changes made elsewhere
 * cost one rebuild instead of a wrong answer. The PKCS#7 readers turn bytes into a PKCS7 and copy
 * its certificates in through fromP7, while the writers start from toP7. The mirror only borrows
 * the certificates of the items, so they leave it before they are freed. TVyX509AnyList keeps two
 * maps in step, so that insert can replace an object of equal identity.
 */
#include "core/x509/x509_list.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include "core/common/core_log.h"
#include "core/common/core_translate.h"
#include "core/common/result_codes.h"
#include "core/objects/class_table.h"
#include "rtl/files.h"

namespace {

// Certificate files larger than this are refused (see the object base).
constexpr int64_t kMaxListFileSize = int64_t(64) << 20;

// Bounds the walk of fillChain: no real chain is longer.
constexpr int kMaxChainLength = 64;

// The length is passed explicitly because an identifier is raw bytes and may contain zeros. The
// argument must not be null.
std::string skiKey(const ASN1_OCTET_STRING* ski) {
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(ski)),
                     static_cast<size_t>(ASN1_STRING_length(ski)));
}

// The hash of the RFC 5280 canonical form that X509_NAME_cmp compares.
unsigned long subjectHash(const X509_NAME* name) {
  // A name that cannot be hashed gets 0, so such names share a bucket with each other. That does
  // no harm, as bySubject compares the names themselves within a bucket.
  int ok = 0;
  const unsigned long h = X509_NAME_hash_ex(name, nullptr, nullptr, &ok);
  ERR_clear_error();
  return ok ? h : 0;
}

const char* chainName() { return vyxTr("цепочки сертификатов"); }

// The bytes of a file, PEM or DER; empty when it cannot be read.
std::string readWhole(const char* fileName) {
  int64_t len = 0;
  // The limit is passed to the reader, so an oversized file ends as a null buffer. An empty file
  // also gives an empty string, which readP7 reports as a read error.
  uint8_t* buffer = readFileBuff(fileName, &len, nullptr, kMaxListFileSize);
  if (buffer == nullptr) return {};
  std::string out(reinterpret_cast<const char*>(buffer), static_cast<size_t>(len));
  freeFileBuff(buffer);
  return out;
}

// Tries DER first, then PEM. The caller owns the result and frees it with PKCS7_free.
PKCS7* p7FromBytes(const std::string& bytes) {
  // d2i_PKCS7 moves the pointer it is given, so it gets this separate one and the PEM attempt
  // still starts at the first byte.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  PKCS7* p7 = d2i_PKCS7(nullptr, &p, static_cast<long>(bytes.size()));
  if (p7 == nullptr) {
    BIO* bio = BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size()));
    p7 = bio == nullptr ? nullptr : PEM_read_bio_PKCS7(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
  }
  // A PEM file leaves the errors of the failed DER attempt in the queue even though it was read in
  // the end.
  ERR_clear_error();
  return p7;
}

// The stack still belongs to p7 and must not be used after p7 is freed. A null result needs no
// check in a loop, since sk_X509_num answers -1 for null.
const STACK_OF(X509) * certsOf(const PKCS7* p7) {
  if (p7 == nullptr) return nullptr;
  const int type = OBJ_obj2nid(p7->type);
  // The content is a union, so the type decides which member may be read.
  if (type == NID_pkcs7_signed && p7->d.sign != nullptr) return p7->d.sign->cert;
  if (type == NID_pkcs7_signedAndEnveloped && p7->d.signed_and_enveloped != nullptr)
    return p7->d.signed_and_enveloped->cert;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TVyX509List

// The mirror is emptied first: freeing the certificates then removes nothing
// from it one by one.
TVyX509List::~TVyX509List() {
  if (stack_ != nullptr) sk_X509_zero(stack_);
  // Must run in this destructor: once it has ended, virtual calls no longer reach this class's
  // freeItem.
  freeAll();
  // Frees the stack alone; the certificates in it belonged to the items.
  sk_X509_free(stack_);
}

void TVyX509List::dropIndex() const {
  bySki_.clear();
  byKeyText_.clear();
  bySubject_.clear();
  indexed_.clear();
  indexValid_ = false;
}

// emplace keeps the entry of an earlier certificate with the same key.
void TVyX509List::appendToIndex(TVyX509* cert) const {
  if (const ASN1_OCTET_STRING* ski = cert->getSubjectKeyID()) bySki_.emplace(skiKey(ski), cert);
  const TCString& keyText = cert->getKeyIDStr();
  if (!keyText.isEmpty()) byKeyText_.emplace(keyText.str(), cert);
  // Appending keeps each bucket in list order, which bySubject relies on to answer the first
  // match.
  if (cert->getSubjectName() != nullptr) bySubject_[subjectHash(cert->getSubjectName())].push_back(cert);
  // Recorded even for an item without identifier or subject, so that position i here is position i
  // in the list.
  indexed_.emplace_back(cert, cert->getCert());
}

// Checking the items' certificates is a pointer comparison each: far less
// than reading the key identifiers again.
bool TVyX509List::indexIsCurrent() const {
  // Equal counts are checked first, so the loop below can use each index position as a list
  // position. A re-signed certificate shows up there: signWith puts another X509 into the same
  // item, so the second pointer differs and the index is rebuilt.
  if (!indexValid_ || indexed_.size() != static_cast<size_t>(getCount())) return false;
  for (size_t i = 0; i < indexed_.size(); ++i) {
    const TVyX509* cert = at(static_cast<int>(i));
    if (indexed_[i].first != cert || indexed_[i].second != cert->getCert()) return false;
  }
  return true;
}

// When nothing has changed, this costs one pass of pointer comparisons. The flag is set last,
// after each item has been entered.
void TVyX509List::syncIndex() const {
  if (indexIsCurrent()) return;
  dropIndex();
  for (TVyX509* cert : *this) appendToIndex(cert);
  indexValid_ = true;
}

int TVyX509List::insert(TVyX509* item) { return atInsert(getCount(), item); }

int TVyX509List::atInsert(int i, void* item) {
  if (item == nullptr) return -1;
  // Must be worked out before the base call changes the count. With three items, position 3
  // extends a valid index, whereas position 1 invalidates it, because the new certificate may now
  // be the first one with its key. In addCert the look-up has just synchronised the index, so a
  // run of additions extends it without rebuilding.
  const bool atEnd = i >= getCount() && indexValid_ && indexed_.size() == static_cast<size_t>(getCount());
  const int at = TCCollection<TVyX509>::atInsert(i, item);
  if (atEnd) {
    appendToIndex(static_cast<TVyX509*>(item));
  } else {
    indexValid_ = false;
  }
  return at;
}

void* TVyX509List::atRemoveItem(int i) {
  void* cert = TCCollection<TVyX509>::atRemoveItem(i);
  // The maps still point to the removed item until the next look-up rebuilds them. The mirror is
  // left alone here; getStack notices the difference and refills it.
  if (cert != nullptr) indexValid_ = false;
  return cert;
}

void TVyX509List::freeItem(void* item) {
  auto* cert = static_cast<TVyX509*>(item);
  if (cert == nullptr) return;
  indexValid_ = false;
  // Has to come before the delete, because the certificate pointer to look for is read from the
  // item.
  sk_remove(cert);
  delete cert;
}

// A subject key identifier decides alone: if no listed certificate has it, the answer is null even
// when the subject matches. The subject is compared only for a certificate without that
// identifier. Two certificates with one key identifier therefore count as equal, whatever their
// serial numbers or dates.
TVyX509* TVyX509List::containsCert(TVyX509* cert) const {
  if (cert == nullptr) return nullptr;
  syncIndex();
  const ASN1_OCTET_STRING* ski = cert->getSubjectKeyID();
  if (ski != nullptr) {
    auto it = bySki_.find(skiKey(ski));
    return it == bySki_.end() ? nullptr : it->second;
  }
  return bySubject(cert->getSubjectName());
}

int TVyX509List::addCert(TVyX509* cert, bool copy) {
  if (cert == nullptr) return -1;
  if (TVyX509* present = containsCert(cert)) {
    // The object may be the listed one itself, which must survive. Otherwise it is freed here, so
    // without copy the caller must not use its pointer after the call.
    if (!copy && present != cert) delete cert;
    return indexOf(present);
  }
  TVyX509* item = cert;
  if (copy) {
    item = static_cast<TVyX509*>(newItem());
    *item = *cert;
  }
  // The mirror exists only after certsStack or getStack was called. It takes the pointer without
  // adding a reference, so the item stays the owner.
  if (stack_ != nullptr && item->getCert() != nullptr) sk_X509_push(stack_, item->getCert());
  return insert(item);
}

int TVyX509List::addCert(X509* x, bool dup) {
  if (x == nullptr) return -1;
  // With dup the caller keeps x; without it x goes to the new wrapper. The wrapper is passed on
  // without copy, so it is freed if an equal certificate is listed.
  return addCert(new TVyX509(dup ? X509_dup(x) : x), false);
}

int TVyX509List::addCertBuff(const void* der, int len) {
  auto* cert = new TVyX509(der, len);
  // A wrapper without a certificate means that the bytes did not decode, and such an item is not
  // listed.
  if (cert->getCert() == nullptr) {
    delete cert;
    return -1;
  }
  return addCert(cert, false);
}

void TVyX509List::clean() {
  // The mirror is emptied before the items go, so it never holds a pointer to a freed certificate.
  if (stack_ != nullptr) sk_X509_zero(stack_);
  shutDown();
  dropIndex();
}

TVyX509* TVyX509List::byKeyID(const ASN1_OCTET_STRING* keyID) const {
  // findSigner relies on this null check, since a certificate need not name its issuer's key.
  if (keyID == nullptr) return nullptr;
  syncIndex();
  auto it = bySki_.find(skiKey(keyID));
  return it == bySki_.end() ? nullptr : it->second;
}

TVyX509* TVyX509List::byKeyIDStr(const TCString& keyID) const {
  if (keyID.isEmpty()) {
    // No text indexes an empty one: a certificate without any identifier.
    for (TVyX509* cert : *this)
      if (cert->getKeyIDStr().isEmpty()) return cert;
    return nullptr;
  }
  syncIndex();
  auto it = byKeyText_.find(keyID.str());
  return it == byKeyText_.end() ? nullptr : it->second;
}

// Names of one hash are listed in list order: the first equal one is the
// list's first.
TVyX509* TVyX509List::bySubject(const X509_NAME* name) const {
  if (name == nullptr) return nullptr;
  syncIndex();
  auto it = bySubject_.find(subjectHash(name));
  if (it == bySubject_.end()) return nullptr;
  for (TVyX509* cert : it->second)
    if (X509_NAME_cmp(cert->getSubjectName(), name) == 0) return cert;
  return nullptr;
}

// Scans from position `from`, a negative one meaning the start. To go on after a match, pass the
// position behind it. The index does not help here, as it holds neither issuers nor serial
// numbers.
TVyX509* TVyX509List::byIssuerAnSerial(const PKCS7_ISSUER_AND_SERIAL* ias, int from) const {
  if (ias == nullptr) return nullptr;
  for (int i = from < 0 ? 0 : from; i < getCount(); ++i) {
    TVyX509* cert = at(i);
    if (cert->getCert() == nullptr) continue;
    if (ASN1_INTEGER_cmp(cert->serialNumber(), ias->serial) == 0 &&
        X509_NAME_cmp(cert->getIssuerName(), ias->issuer) == 0)
      return cert;
  }
  return nullptr;
}

TVyX509* TVyX509List::byIssuer(const X509_NAME* name, int from) const {
  if (name == nullptr) return nullptr;
  for (int i = from < 0 ? 0 : from; i < getCount(); ++i) {
    TVyX509* cert = at(i);
    if (cert->getIssuerName() != nullptr && X509_NAME_cmp(cert->getIssuerName(), name) == 0) return cert;
  }
  return nullptr;
}

TVyX509* TVyX509List::containsStartCertificate() const {
  for (TVyX509* cert : *this)
    if (cert->isStart()) return cert;
  return nullptr;
}

// A self-issued certificate is its own signer, whether listed or not. Otherwise the issuer's key
// identifier is tried, and the issuer name only if that finds nothing. Identifiers and names are
// matched here; the signature is checked by x509verify.
TVyX509* TVyX509List::findSigner(TVyX509* cert) const {
  if (cert == nullptr) return nullptr;
  if (cert->isSelfIssued()) return cert;
  TVyX509* signer = byKeyID(cert->getIssuerSubjectKeyID());
  return signer != nullptr ? signer : bySubject(cert->getIssuerName());
}

// For a chain holding one end certificate and a list holding its intermediate and the self-issued
// root, the first step appends the intermediate, the second finds the root and stops, and the
// result is 2.
int TVyX509List::fillChain(TVyX509List& chain) const {
  TVyX509* current = chain.first();
  for (int steps = 0; current != nullptr && steps < kMaxChainLength; ++steps) {
    TVyX509* signer = findSigner(current);
    if (signer == nullptr || signer->isSelfIssued()) break;
    const int before = chain.getCount();
    // The chain gets its own copy, so both lists can be freed independently. addCert also answers
    // an index for a certificate already present, so only the count tells whether the chain grew.
    const int at = chain.addCert(signer, true);
    if (chain.getCount() == before) break;  // already in the chain: a cycle
    current = chain.at(at);
  }
  return chain.getCount();
}

int TVyX509List::merge(const TVyX509List* other) {
  if (other == nullptr) return 0;
  for (TVyX509* cert : *other) addCert(cert, true);
  // This is the size of the other list, not the number added: merging three certificates of which
  // two are present answers 3 and adds one. appendP7 compares counts for that reason.
  return other->getCount();
}

int TVyX509List::fromStack(const STACK_OF(X509) * stack) {
  // The argument must not be this list's own mirror, because clean empties that. A null stack just
  // leaves the list empty, and equal certificates in the stack are taken once.
  clean();
  for (int i = 0; i < sk_X509_num(stack); ++i) addCert(sk_X509_value(stack, i), true);
  return getCount();
}

// Adds to what the stack already holds, and the result counts those entries too. The pushed
// certificates are duplicates that the owner of the stack has to free.
int TVyX509List::toStack(STACK_OF(X509) * stack) const {
  if (stack == nullptr) return 0;
  for (TVyX509* cert : *this)
    if (cert->getCert() != nullptr) sk_X509_push(stack, X509_dup(cert->getCert()));
  return sk_X509_num(stack);
}

// Creates the mirror empty and does not fill it; getStack does. The stack stays the list's
// property.
STACK_OF(X509) * TVyX509List::certsStack() {
  if (stack_ == nullptr) stack_ = sk_X509_new_null();
  return stack_;
}

// Refilled also when a certificate was replaced in place (re-signed), so
// that the mirror never hands out a pointer its certificate no longer holds.
STACK_OF(X509) * TVyX509List::getStack() {
  certsStack();
  if (stack_ == nullptr) return nullptr;
  // Order matters as well as content. An item without a certificate makes the counts differ, so
  // the mirror is then refilled at each call.
  bool same = sk_X509_num(stack_) == getCount();
  for (int i = 0; same && i < getCount(); ++i) same = sk_X509_value(stack_, i) == at(i)->getCert();
  if (!same) {
    sk_X509_zero(stack_);
    for (TVyX509* cert : *this)
      if (cert->getCert() != nullptr) sk_X509_push(stack_, cert->getCert());
  }
  return stack_;
}

void TVyX509List::sk_remove(TVyX509* cert) {
  // Matches by pointer, not by content, and takes the entry out of the mirror only; the item stays
  // listed.
  if (stack_ != nullptr && cert != nullptr && cert->getCert() != nullptr) sk_X509_delete_ptr(stack_, cert->getCert());
}

// ---- PKCS#7 forms

PKCS7* TVyX509List::toP7() const {
  if (getCount() == 0) return nullptr;
  PKCS7* p7 = PKCS7_new();
  bool ok = p7 != nullptr && PKCS7_set_type(p7, NID_pkcs7_signed) == 1 &&
            PKCS7_content_new(p7, NID_pkcs7_data) == 1;
  // PKCS7_add_certificate takes its own reference, so freeing the PKCS7 later leaves the list's
  // certificates intact.
  for (int i = 0; ok && i < getCount(); ++i)
    if (at(i)->getCert() != nullptr) ok = PKCS7_add_certificate(p7, at(i)->getCert()) == 1;
  if (!ok) {
    PKCS7_free(p7);
    p7 = nullptr;
  }
  ERR_clear_error();
  return p7;
}

// The certificates are duplicated, so p7 stays the caller's and may be freed right away. The old
// content is gone even when p7 has none.
bool TVyX509List::fromP7(const PKCS7* p7) {
  clean();
  const STACK_OF(X509)* certs = certsOf(p7);
  for (int i = 0; i < sk_X509_num(certs); ++i) addCert(sk_X509_value(certs, i), true);
  return getCount() > 0;
}

bool TVyX509List::readP7(const TCString& fileName) {
  const std::string bytes = readWhole(fileName.c_str());
  if (bytes.empty()) {
    vyxLog(vyrc::kReadError, "Ошибка чтения данных при загрузке %s из файла '%s'.", chainName(), fileName.c_str());
    return false;
  }
  PKCS7* p7 = p7FromBytes(bytes);
  if (p7 == nullptr) return false;
  // The result is not used: true from readP7 means that the file was a PKCS#7, possibly without
  // certificates. The list keeps its old content if reading or decoding fails.
  fromP7(p7);
  PKCS7_free(p7);
  return true;
}

bool TVyX509List::writeP7(const TCString& fileName, bool pem) const {
  PKCS7* p7 = toP7();
  if (p7 == nullptr) return false;
  // The whole output is built in memory, so an encoding failure does not touch the file.
  BIO* bio = BIO_new(BIO_s_mem());
  bool ok = bio != nullptr && (pem ? PEM_write_bio_PKCS7(bio, p7) : i2d_PKCS7_bio(bio, p7)) == 1;
  char* data = nullptr;
  // The data stays inside the BIO, which therefore may be freed only after writeBuff.
  const long len = ok ? BIO_get_mem_data(bio, &data) : 0;
  ok = ok && len > 0 && writeBuff(fileName.c_str(), data, len) == 0;
  if (!ok) vyxLog(vyrc::kOperationFailed, "Ошибка сохранения %s в файл '%s'.", chainName(), fileName.c_str());
  BIO_free(bio);
  PKCS7_free(p7);
  ERR_clear_error();
  return ok;
}

// Merges into a temporary list and rewrites the file only if that grew. With two certificates in
// the file and three here, one of them shared, four are written. If all are present, the file
// stays as it is, and so does its format, whatever pem says.
bool TVyX509List::appendP7(const TCString& fileName, bool pem) const {
  if (!fileExists(fileName.c_str())) return writeP7(fileName, pem);
  TVyX509List file;
  if (!file.readP7(fileName)) return false;
  const int before = file.getCount();
  file.merge(this);
  return file.getCount() == before ? true : file.writeP7(fileName, pem);
}

unsigned char* TVyX509List::toBin(unsigned int& len) const {
  PKCS7* p7 = toP7();
  if (p7 == nullptr) return nullptr;
  unsigned char* der = nullptr;
  // A null output pointer makes the library allocate the buffer. len is set on success only.
  const int n = i2d_PKCS7(p7, &der);
  PKCS7_free(p7);
  if (n <= 0) return nullptr;
  len = static_cast<unsigned>(n);
  return der;
}

unsigned TVyX509List::fromBin(const unsigned char* der, unsigned int len) {
  const unsigned char* p = der;
  PKCS7* p7 = der == nullptr ? nullptr : d2i_PKCS7(nullptr, &p, static_cast<long>(len));
  ERR_clear_error();
  // Bytes that do not decode leave the list unchanged, while a PKCS#7 without certificates empties
  // it before the error is returned.
  const bool ok = p7 != nullptr && fromP7(p7);
  PKCS7_free(p7);
  return ok ? 0 : vyrc::kAsn1DecodeFailed;
}

// ---- PEM files

bool TVyX509List::read_from_pem(const char* fileName) {
  const char* name = fileName != nullptr ? fileName : "";
  int64_t len = 0;
  uint8_t* buffer = fileName != nullptr ? readFileBuff(fileName, &len, nullptr, kMaxListFileSize) : nullptr;
  if (buffer == nullptr) {
    vyxLog(vyrc::kOperationFailed, "Ошибка открытия файла '%s' при загрузке %s.", name, chainName());
    return false;
  }
  // Runs after the file was read, so a file that cannot be opened leaves the list as it was.
  clean();
  BIO* bio = BIO_new_mem_buf(buffer, static_cast<int>(len));
  try {
    X509* x = nullptr;
    // The loop ends at the first null, be it the end of the data or a block that cannot be read.
    // The error this leaves behind is cleared below. The BIO reads straight from buffer, which
    // must outlive it.
    while (bio != nullptr && (x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) != nullptr) {
      auto* cert = new TVyX509(x);
      // insert is used instead of addCert to keep duplicates, and it does not feed the mirror, so
      // that is done here.
      if (stack_ != nullptr) sk_X509_push(stack_, x);
      insert(cert);
    }
  } catch (...) {
    vyxLog(vyrc::kOperationFailed, "Ошибка GPE при загрузке %s из файла: '%s'.", chainName(), name);
  }
  BIO_free(bio);
  freeFileBuff(buffer);
  ERR_clear_error();
  if (getCount() > 0) return true;
  vyxLog(vyrc::kOperationFailed, "Файл %s '%s' не содержит требуемых данных.", chainName(), name);
  return false;
}

// Written in memory first and saved atomically: a failure leaves the old file.
bool TVyX509List::write_to_pem(const char* fileName) const {
  const char* name = fileName != nullptr ? fileName : "";
  BIO* bio = BIO_new(BIO_s_mem());
  bool ok = bio != nullptr && fileName != nullptr;
  try {
    for (int i = 0; ok && i < getCount(); ++i) {
      if (!at(i)->pem_write(bio)) {
        vyxLog(vyrc::kOperationFailed, "Ошибка записи сертификата ключей владельца '%s' в файл цепочки '%s'.",
               at(i)->commonName().c_str(), name);
        ok = false;
      }
    }
  } catch (...) {
    vyxLog(vyrc::kOperationFailed, "Ошибка GPE при записи %s в файл '%s'.", chainName(), name);
    ok = false;
  }
  char* data = nullptr;
  const long len = ok ? BIO_get_mem_data(bio, &data) : 0;
  // An empty list gets this far with a length of 0, unlike in writeP7, which refuses it.
  if (ok && writeBuff(fileName, data, len) != 0) {
    vyxLog(vyrc::kOperationFailed, "Ошибка открытия файла '%s' при сохранении %s.", name, chainName());
    ok = false;
  }
  BIO_free(bio);
  ERR_clear_error();
  return ok;
}

// ---------------------------------------------------------------- TVyX509AnyList

TVyX509AnyList::~TVyX509AnyList() { freeAll(); }

// The separator keeps pairs apart: class 1 with "23" gives "1:23", class 12 with "3" gives "12:3".
std::string TVyX509AnyList::identityOf(TVyX509Base* obj) {
  return std::to_string(obj->getClass()) + ":" + obj->getDBIDStr().str();
}

void TVyX509AnyList::syncIndex() {
  // Only the counts are compared. identities_ has one entry per object, even where two share an
  // identity and byIdentity_ keeps just the later one.
  if (static_cast<int>(identities_.size()) == getCount()) return;
  byIdentity_.clear();
  identities_.clear();
  for (TVyX509Base* obj : *this) {
    const std::string id = identityOf(obj);
    byIdentity_[id] = obj;
    identities_[obj] = id;
  }
}

// Uses the identity stored at insertion, so the entry is found even if the object's identifier has
// changed since. A second call for the same object does nothing.
void TVyX509AnyList::unindex(const TVyX509Base* obj) {
  auto it = identities_.find(obj);
  if (it == identities_.end()) return;
  auto byId = byIdentity_.find(it->second);
  // The identity may meanwhile belong to another object, whose entry has to stay.
  if (byId != byIdentity_.end() && byId->second == obj) byIdentity_.erase(byId);
  identities_.erase(it);
}

int TVyX509AnyList::insert(TVyX509Base* obj) {
  if (obj == nullptr) return -1;
  syncIndex();
  const std::string id = identityOf(obj);
  auto it = byIdentity_.find(id);
  // The former holder of the identity is freed, so pointers to it become invalid. The test spares
  // the object that is being inserted.
  if (it != byIdentity_.end() && it->second != obj) TCNSCollection::free(it->second);
  const int at = TVyX509BaseList::insert(obj);
  byIdentity_[id] = obj;
  identities_[obj] = id;
  return at;
}

void* TVyX509AnyList::atRemoveItem(int i) {
  auto* obj = static_cast<TVyX509Base*>(TVyX509BaseList::atRemoveItem(i));
  if (obj != nullptr) unindex(obj);
  return obj;
}

void TVyX509AnyList::freeItem(void* item) {
  auto* obj = static_cast<TVyX509Base*>(item);
  if (obj == nullptr) return;
  unindex(obj);
  delete obj;
}

TVyX509Base* TVyX509AnyList::findObject(int classType, const TCASN1Integer& serial) const {
  for (TVyX509Base* obj : *this)
    if (obj->getClass() == classType && obj->getSerial() == serial) return obj;
  return nullptr;
}

TVyX509Base* TVyX509AnyList::findObject(int classType, const TCASN1OctetString& keyID) const {
  for (TVyX509Base* obj : *this)
    if (obj->getClass() == classType && obj->getKeyID() == keyID) return obj;
  return nullptr;
}

// Reads the identifier the object has now, not the one stored in byIdentity_, and needs no
// syncIndex, which is not const.
TVyX509Base* TVyX509AnyList::findObject(int classType, const TCString& dbID) const {
  for (TVyX509Base* obj : *this)
    if (obj->getClass() == classType && obj->getDBIDStr() == dbID) return obj;
  return nullptr;
}

TVyX509Base* TVyX509AnyList::findIssuer(const TCASN1OctetString& keyID) const {
  return findObject(kVyXClassCertificate, keyID);
}

int TVyX509AnyList::selectBySerilal(const TCASN1Integer& serial, TVyX509AnyList& out) const {
  // `out` must be another list, since it is emptied before the scan. It owns duplicates, and those
  // of equal identity replace each other, so the count may be below the number of matches.
  out.freeAll();
  for (TVyX509Base* obj : *this) {
    if (!(obj->getSerial() == serial)) continue;
    TVyX509Base* copy = obj->duplicate();
    if (copy != nullptr) out.insert(copy);
  }
  return out.getCount();
}

int TVyX509AnyList::selectBySerilalStr(const char* hexSerial, TVyX509AnyList& out) const {
  TCASN1Integer serial;
  // Text that is no hex number leaves `out` untouched.
  if (hexSerial == nullptr || !serial.fromHex(hexSerial)) return 0;
  return selectBySerilal(serial, out);
}

void TVyX509AnyList::moveFrom(TVyX509BaseList* other) {
  // Moving a list into itself would never end, as each removed object would come back. Objects
  // arrive in their order, so the last of equal identity remains.
  if (other == nullptr || other == this) return;
  while (other->getCount() > 0) insert(other->atRemove(0));
}
