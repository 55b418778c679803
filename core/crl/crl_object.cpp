/*
 * Wraps one OpenSSL X509_CRL together with its file data, its lock and a link to a delta CRL.
 * Content arrives through _do_d2i(), pem_read() or set(), which drop the earlier CRL by free().
 * The key identifier and the numbers are decoded from the extensions on first request and kept
 * until the next free(); values given to the setters live in the same fields and so take
 * precedence over the extensions. Methods nest their locks, so the critical section must admit the
 * same thread again, and a base is locked before its delta.
 */
#include "core/crl/crl_object.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>



#include "core/common/core_log.h"
#include "core/common/result_codes.h"
#include "core/crl/crl_cache.h"
#include "core/csp_contract/csp_contract.h"
#include "core/ext/x509v3_ext.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/class_table.h"
#include "core/routines/shared_routines.h"
#include "core/x509/x509_cert.h"
#include "rtl/files.h"
#include "rtl/log.h"

namespace {

constexpr uint64_t kCrlTraceMask = 128;

TVyX509Base* makeCrl(int type) { return new TVyXCrl(type); }

// The constructor of this static object registers one maker for both CRL classes, so no explicit
// start-up call is needed.
struct CrlMakerRegistration {
  CrlMakerRegistration() {
    registerVyXObjectMaker(kVyXClassCrl, makeCrl);
    registerVyXObjectMaker(kVyXClassArchivalCrl, makeCrl);
  }
} g_crlMaker;

// The pointers come by reference and end null, which is what makes the getters decode anew after a
// CRL is replaced.
void freeDecoded(ASN1_OCTET_STRING*& akid, ASN1_INTEGER*& number, ASN1_INTEGER*& base) {
  ASN1_OCTET_STRING_free(akid);
  ASN1_INTEGER_free(number);
  ASN1_INTEGER_free(base);
  akid = nullptr;
  number = nullptr;
  base = nullptr;
}

// Creates `value` when missing and sets it to n.
void setInteger(ASN1_INTEGER*& value, long n) {
  if (value == nullptr) value = ASN1_INTEGER_new();
  if (value != nullptr) ASN1_INTEGER_set(value, n);
}

}  // namespace

TVyXCrlLocker::TVyXCrlLocker(const TVyXCrl& crl, bool withLink) {
  const TVyXCrl* next = &crl;
  while (next != nullptr && count_ < kMaxDepth) {
    next->enter();
    locked_[count_++] = next;
    next = withLink ? next->delta_ : nullptr;
  }
}

// Releases from the recorded list, last entered first. Following delta_ again would miss a delta
// that set() unlinked while the lock was held.
TVyXCrlLocker::~TVyXCrlLocker() {
  while (count_ > 0) locked_[--count_]->leave();
}

TVyXCrl::TVyXCrl(int classType) {
  TVyXCrl::init(classType);
  crl_ = X509_CRL_new();
}

TVyXCrl::TVyXCrl(const char* file) {
  TVyXCrl::init(kVyXClassCrl);
  read(file);
  if (crl_ == nullptr) crl_ = X509_CRL_new();
}

TVyXCrl::TVyXCrl(const TVyXCrl& other) : TVyX509Base() {
  TVyXCrl::init(kVyXClassCrl);
  *this = other;
}

TVyXCrl& TVyXCrl::operator=(const TVyXCrl& other) {
  if (this == &other) return *this;
  set(other.get(true));
  issuerCrt_ = other.getIssuerCrt();
  fileSize_ = other.fileSize_;
  fileTime_ = other.fileTime_;
  fileName_ = other.fileName_;
  modified_ = other.modified_;
  return *this;
}

TVyXCrl::~TVyXCrl() {
  free();
  freeDecoded(akid_, crlNumber_, baseCrlNumber_);
  // Comes last, because free() still enters this critical section. The linked delta and cache
  // buffer are not owned and are not released here.
  freeCrSect(lock_);
}

// Meant for an object that holds no CRL: crl_ becomes null without being freed. The critical
// section is made once and survives a repeated call.
void TVyXCrl::init(int classType) {
  TVyX509Base::init(classType);
  issuerCrt_ = nullptr;
  crl_ = nullptr;
  modified_ = false;
  blob_ = nullptr;
  delta_ = nullptr;
  issuing_ = false;
  fileSize_ = 0;
  fileTime_ = 0;
  sequenceBase_ = 0;
  if (lock_ == nullptr) lock_ = createCrSect();
}

void TVyXCrl::lock(bool withLink) const {
  enter();
  if (withLink && delta_ != nullptr) delta_->lock(true);
}

void TVyXCrl::unlock(bool withLink) const {
  if (withLink && delta_ != nullptr) delta_->unlock(true);
  leave();
}

int TVyXCrl::_do_i2d(unsigned char* out) {
  TVyXCrlLocker hold(*this, true);
  if (crl_ == nullptr) return 0;
  // i2d_X509_CRL() advances the pointer it is given, so it gets a copy; with out null only the
  // length is computed.
  unsigned char* p = out;
  const int n = i2d_X509_CRL(crl_, out == nullptr ? nullptr : &p);
  return n < 0 ? 0 : n;
}

const unsigned char* TVyXCrl::_do_d2i(const unsigned char* p, int size) {
  TVyXCrlLocker hold(*this, true);
  // The old CRL goes first, so a failed decode leaves the object without one. pem_read() differs:
  // it decodes before it changes anything.
  free();
  clearCaches();
  fileName_.clear();
  crl_ = d2i_X509_CRL(nullptr, &p, size);
  initSequence(0);
  modified_ = false;
  // p now points past the decoded CRL, so the caller can go on with the bytes that follow.
  return crl_ != nullptr ? p : nullptr;
}

int TVyXCrl::derSize() const {
  TVyXCrlLocker hold(*this, true);
  const int n = crl_ == nullptr ? 0 : i2d_X509_CRL(crl_, nullptr);
  if (n <= 0)
    vyxLog(vyrc::kAsn1EncodeFailed, "получения размера DER-кодированного СОС №%ld. Функция i2d_X509_CRL вернула %d",
           crlNumber(), n);
  return n < 0 ? 0 : n;
}

bool TVyXCrl::pem_write(BIO* bio) const { return crl_ != nullptr && PEM_write_bio_X509_CRL(bio, crl_) == 1; }

bool TVyXCrl::pem_read(BIO* bio) {
  X509_CRL* c = PEM_read_bio_X509_CRL(bio, nullptr, nullptr, nullptr);
  if (c == nullptr) return false;
  set(c);
  initSequence(0);
  return true;
}

// A CRL without extensions counts as empty even when it lists entries; one fresh from
// X509_CRL_new() has none.
bool TVyXCrl::empty() const { return crl_ == nullptr || X509_CRL_get0_extensions(crl_) == nullptr; }

void TVyXCrl::free() {
  {
    TVyXCrlLocker hold(*this, false);
    if (crl_ != nullptr) {
      X509_CRL_free(crl_);
      clearCaches();
      crl_ = nullptr;
    }
    // Done even when crl_ is null, as the setters can fill these fields without a CRL.
    freeDecoded(akid_, crlNumber_, baseCrlNumber_);
    index_.reset();
  }
  fileSize_ = 0;
  fileTime_ = 0;
}

void TVyXCrl::clean() {
  TVyX509Base::clean();
  fileName_.clear();
  traceCaption_.clear();
  crlCaption_.clear();
  free();
  crl_ = X509_CRL_new();
  // Version 1 is the encoded value of a v2 CRL, the version that may carry extensions.
  if (crl_ != nullptr) X509_CRL_set_version(crl_, 1);
  modified_ = false;
  sequenceBase_ = 0;
}

// The caller owns the new object, which has its own X509_CRL; delta, issuer certificate and cache
// buffer are not carried over.
TVyX509Base* TVyXCrl::duplicate() const {
  auto* copy = new TVyXCrl(kVyXClassCrl);
  copy->set(get(true));
  copy->fileSize_ = fileSize_;
  copy->fileTime_ = fileTime_;
  copy->fileName_ = fileName_;
  copy->modified_ = modified_;
  return copy;
}

// Takes ownership of c. free() has cleared the kept key identifier, so getAuthorityKeyID() below
// reads it from the new CRL; on a mismatch the delta is unlinked, not deleted.
void TVyXCrl::set(X509_CRL* c) {
  TVyXCrlLocker hold(*this, true);
  free();
  crl_ = c;
  if (delta_ != nullptr) {
    const ASN1_OCTET_STRING* mine = getAuthorityKeyID();
    const ASN1_OCTET_STRING* theirs = delta_->getAuthorityKeyID();
    // Without both identifiers the pair cannot be shown to share an issuer.
    if (mine == nullptr || theirs == nullptr || ASN1_OCTET_STRING_cmp(mine, theirs) != 0) delta_ = nullptr;
  }
}

X509_CRL* TVyXCrl::get(bool copy) const {
  // Without copy the pointer still belongs to this object and must not be used after its next
  // free(); a copy is the caller's to free.
  if (!copy) return crl_;
  TVyXCrlLocker hold(*this, true);
  return crl_ == nullptr ? nullptr : X509_CRL_dup(crl_);
}

X509_CRL* TVyXCrl::take_ref() {
  if (crl_ == nullptr) return nullptr;
  // The caller gets a counted reference to the same structure, not a copy: it must be released
  // with X509_CRL_free(), and changes made through this object show there too.
  X509_CRL_up_ref(crl_);
  csOutDbgText(kCrlTraceMask, "X509_CRL_up_ref()");
  return crl_;
}

bool TVyXCrl::haseCachedBLOB() { return blob_ != nullptr && blob_->isActual(this); }

bool TVyXCrl::read(const char* file) {
  free();
  clearCaches();
  const bool ok = TVyX509Base::read(file);
  if (crl_ == nullptr) return false;
  // Comes after decoding, since _do_d2i() clears fileName_.
  updateFStat(file);
  modified_ = false;
  return ok;
}

bool TVyXCrl::write(const char* file, bool pem) {
  if (crl_ == nullptr) return false;
  // The cache buffer's mutex is taken before, never inside, this CRL's lock.
  if (!pem && haseCachedBLOB() && blob_->lock() == 0) {
    const unsigned r = blob_->save(file);
    blob_->unlock();
    if (r == 0) {
      updateFStat(file);
      modified_ = false;
      return true;
    }
  }
  TVyXCrlLocker hold(*this, true);
  const bool ok = TVyX509Base::write(file, pem);
  if (ok) {
    updateFStat(file);
    modified_ = false;
  }
  return ok;
}

bool TVyXCrl::fileModified() const {
  struct stat st {};
  // A file that cannot be examined, a deleted one included, counts as unmodified.
  if (fileName_.empty() || stat(fileName_.c_str(), &st) != 0) return false;
  return static_cast<uint32_t>(st.st_size) != fileSize_ || static_cast<int32_t>(st.st_mtime) != fileTime_;
}

bool TVyXCrl::updateFStat(const TCString& file) {
  fileName_ = file;
  struct stat st {};
  if (stat(file.c_str(), &st) != 0) return false;
  fileSize_ = static_cast<uint32_t>(st.st_size);
  fileTime_ = static_cast<int32_t>(st.st_mtime);
  return true;
}

bool TVyXCrl::fileUpdate(int (*callback)(TVyX509Base*, void*), void* user) {
  if (!fileModified()) return false;
  const TCString name = fileName_;
  return x509Load(name, callback, user) < vyrc::kErrorBase;
}

const TCString& TVyXCrl::autoFileName(const TCString& dir) {
  const TCString name = getIssuerKeyID().toHex(false) + ".f_crl";
  fileName_ = dir.empty() ? name : makePathName(dir.c_str(), name.c_str());
  return fileName_;
}

X509_NAME* TVyXCrl::getSubjectName() const {
  if (issuerCrt_ != nullptr) return issuerCrt_->getSubjectName();
  return crl_ == nullptr ? nullptr : X509_CRL_get_issuer(crl_);
}

TCASN1OctetString TVyXCrl::getKeyID() const {
  const ASN1_OCTET_STRING* id = getAuthorityKeyID();
  return id == nullptr ? TCASN1OctetString() : TCASN1OctetString(const_cast<ASN1_OCTET_STRING*>(id), true);
}

int TVyXCrl::signID_nid() const {
  if (crl_ == nullptr) return 0;
  const X509_ALGOR* alg = nullptr;
  X509_CRL_get0_signature(crl_, nullptr, &alg);
  return alg == nullptr ? 0 : OBJ_obj2nid(alg->algorithm);
}

TCASN1Integer TVyXCrl::getVersion() const {
  TVyXCrlLocker hold(*this, true);
  return TCASN1Integer(crl_ == nullptr ? 0L : X509_CRL_get_version(crl_));
}

// Times are written in the form RFC 5280 asks: from 2050 on GeneralizedTime.
void TVyXCrl::setLastUpdate(const TCASN1Time& t) {
  TVyXCrlLocker hold(*this, true);
  ASN1_TIME* value = t.toRfc5280Time();
  // The set1 call copies the value, so the temporary is freed below whether or not it was used.
  if (crl_ != nullptr && value != nullptr) X509_CRL_set1_lastUpdate(crl_, value);
  ASN1_TIME_free(value);
  modified_ = true;
}

void TVyXCrl::setNextUpdate(const TCASN1Time& t) {
  TVyXCrlLocker hold(*this, true);
  ASN1_TIME* value = t.toRfc5280Time();
  if (crl_ != nullptr && value != nullptr) X509_CRL_set1_nextUpdate(crl_, value);
  ASN1_TIME_free(value);
  modified_ = true;
}

void TVyXCrl::clearNextUpdate() {
  if (crl_ == nullptr) return;
  TVyXCrlLocker hold(*this, true);
  X509_CRL_set1_nextUpdate(crl_, nullptr);
}

TCASN1Time TVyXCrl::getLastUpdate() const {
  TVyXCrlLocker hold(*this, true);
  const ASN1_TIME* t = crl_ == nullptr ? nullptr : X509_CRL_get0_lastUpdate(crl_);
  return TCASN1Time(t);
}

TCASN1Time TVyXCrl::getNextUpdate() const {
  TVyXCrlLocker hold(*this, true);
  const ASN1_TIME* t = crl_ == nullptr ? nullptr : X509_CRL_get0_nextUpdate(crl_);
  return TCASN1Time(t);
}

time_t TVyXCrl::getNextUpdateTime(bool local) const {
  TVyXCrlLocker hold(*this, false);
  const ASN1_TIME* t = crl_ == nullptr ? nullptr : X509_CRL_get0_nextUpdate(crl_);
  return t == nullptr ? 0 : getTime_t(t, local);
}

// nextUpdate is optional; isActual() accepts a CRL without it at any time.
bool TVyXCrl::isOrdered() const { return crl_ != nullptr && X509_CRL_get0_nextUpdate(crl_) != nullptr; }

bool TVyXCrl::isSoonOrExpired(int seconds) const {
  const time_t next = getNextUpdateTime(true);
  // Both sides are local time. With seconds 3600 and nextUpdate at 10:00 the answer turns true at
  // 09:00; without nextUpdate it is false.
  return next != 0 && seconds + u_time(true) >= next;
}

// A number set here counts before the CRL carries it as an extension.
const ASN1_INTEGER* TVyXCrl::crl_number() const {
  if (crl_ == nullptr) return nullptr;
  TVyXCrlLocker hold(*this, true);
  if (crlNumber_ == nullptr && !empty())
    crlNumber_ = static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(crl_, NID_crl_number, nullptr, nullptr));
  return crlNumber_;
}

long TVyXCrl::crlNumber() const {
  TVyXCrlLocker hold(*this, true);
  const ASN1_INTEGER* n = crl_number();
  // No number reads as 0; ASN1_INTEGER_get() gives -1 for one that does not fit a long.
  return n == nullptr ? 0 : ASN1_INTEGER_get(n);
}

void TVyXCrl::setCrlNumber(long n) {
  {
    TVyXCrlLocker hold(*this, true);
    setInteger(crlNumber_, n);
  }
  // Keeps the delta's base number in step with this CRL, as assignDeltaCrl() set it when linking.
  if (delta_ != nullptr) delta_->setBaseCrlNumber(n);
}

const ASN1_INTEGER* TVyXCrl::base_crl_number() const {
  if (crl_ == nullptr) return nullptr;
  TVyXCrlLocker hold(*this, true);
  // NID_delta_crl is the delta CRL indicator, whose value is the number of the base CRL.
  if (baseCrlNumber_ == nullptr && X509_CRL_get0_extensions(crl_) != nullptr)
    baseCrlNumber_ = static_cast<ASN1_INTEGER*>(X509_CRL_get_ext_d2i(crl_, NID_delta_crl, nullptr, nullptr));
  return baseCrlNumber_;
}

long TVyXCrl::baseCrlNumber() const {
  const ASN1_INTEGER* n = base_crl_number();
  return n == nullptr ? 0 : ASN1_INTEGER_get(n);
}

void TVyXCrl::setBaseCrlNumber(long n) {
  TVyXCrlLocker hold(*this, true);
  setInteger(baseCrlNumber_, n);
}

const ASN1_OCTET_STRING* TVyXCrl::getAuthorityKeyID() const {
  TVyXCrlLocker hold(*this, true);
  if (crl_ == nullptr) return akid_;
  if (akid_ == nullptr) {
    auto* akid = static_cast<AUTHORITY_KEYID*>(X509_CRL_get_ext_d2i(crl_, NID_authority_key_identifier, nullptr, nullptr));
    // Duplicated because AUTHORITY_KEYID_free() releases keyid with the rest.
    if (akid != nullptr && akid->keyid != nullptr) akid_ = ASN1_OCTET_STRING_dup(akid->keyid);
    AUTHORITY_KEYID_free(akid);
  }
  // With no authority key identifier, or one that lacks the keyid part, the subject key identifier
  // extension is tried.
  if (akid_ == nullptr) {
    akid_ = static_cast<ASN1_OCTET_STRING*>(X509_CRL_get_ext_d2i(crl_, NID_subject_key_identifier, nullptr, nullptr));
  }
  return akid_;
}

void TVyXCrl::setAuthorityKeyID(const ASN1_OCTET_STRING* id) {
  TVyXCrlLocker hold(*this, true);
  if (id == nullptr) return;
  if (akid_ == nullptr) akid_ = ASN1_OCTET_STRING_new();
  if (akid_ != nullptr) ASN1_OCTET_STRING_set(akid_, ASN1_STRING_get0_data(id), ASN1_STRING_length(id));
}

const STACK_OF(X509_EXTENSION) * TVyXCrl::extensions() const {
  return crl_ == nullptr ? nullptr : X509_CRL_get0_extensions(crl_);
}

void TVyXCrl::addV3ext(const x509v3ext& e) {
  TVyXCrlLocker hold(*this, true);
  X509_EXTENSION* ext = e.get(false);
  // X509_CRL_add_ext() stores a duplicate, so ext still belongs to e.
  if (crl_ != nullptr && ext != nullptr && X509_CRL_add_ext(crl_, ext, -1) == 1) markCrlChanged(crl_);
  modified_ = true;
}

STACK_OF(X509_REVOKED) * TVyXCrl::revoked(bool create) {
  if (crl_ == nullptr) return nullptr;
  STACK_OF(X509_REVOKED)* list = X509_CRL_get_REVOKED(crl_);
  if (list != nullptr || !create) return list;
  // The crypto library makes the CRL's own list only when an entry is added:
  // add one and take it back.
  X509_REVOKED* probe = X509_REVOKED_new();
  if (probe == nullptr || X509_CRL_add0_revoked(crl_, probe) != 1) {
    X509_REVOKED_free(probe);
    return nullptr;
  }
  list = X509_CRL_get_REVOKED(crl_);
  // After the add the list owns probe; it has to be popped before the free, or the list would keep
  // a dangling entry.
  sk_X509_REVOKED_pop(list);
  X509_REVOKED_free(probe);
  // List order is sequence order: no compare function may re-sort it.
  sk_X509_REVOKED_set_cmp_func(list, nullptr);
  return list;
}

int TVyXCrl::numRev() const {
  TVyXCrlLocker hold(*this, true);
  STACK_OF(X509_REVOKED)* list = crl_ == nullptr ? nullptr : X509_CRL_get_REVOKED(crl_);
  return list == nullptr ? 0 : sk_X509_REVOKED_num(list);
}

// Takes no lock and looks at this CRL only, not its delta; an index outside the list gives null.
X509_REVOKED* TVyXCrl::revoked_at(int i) const {
  STACK_OF(X509_REVOKED)* list = crl_ == nullptr ? nullptr : X509_CRL_get_REVOKED(crl_);
  return list == nullptr ? nullptr : sk_X509_REVOKED_value(list, i);
}

bool TVyXCrl::addRev(const TVyX509Rev& r) {
  TVyXCrlLocker hold(*this, true);
  modified_ = true;
  X509_REVOKED* copy = r.get(true);
  if (crl_ == nullptr || copy == nullptr) {
    X509_REVOKED_free(copy);
    return false;
  }
  // Appended at the end, so that its sequence number is the next one.
  if (revoked(true) == nullptr || X509_CRL_add0_revoked(crl_, copy) != 1) {
    // The copy belongs to this method until X509_CRL_add0_revoked() succeeds; from then on the CRL
    // frees it.
    X509_REVOKED_free(copy);
    return false;
  }
  return true;
}

// Assigns the issuer name the CRL already has, so its content stays the same; what counts is the
// setter call. It serves changes made directly in the library's structures, such as the entries
// copyDeltaElements() shifts out of the delta's list.
void markCrlChanged(X509_CRL* crl) {
  if (crl != nullptr) X509_CRL_set_issuer_name(crl, X509_CRL_get_issuer(crl));
}
