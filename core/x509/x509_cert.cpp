/*
 * Wraps one X509 object of the crypto library and adds the state the library does not hold:
 * revocation, status, role flags and a link to an issued CRL. Decoding, PEM reading and copying
 * all end in setCert, which frees the old certificate, resets the fields and takes ownership of
 * the new one. Names, extensions, the public key and key identifiers are read on demand and
 * cached, so code that edits the certificate has to drop the matching cache. Status is worked out
 * from the validity dates first and then refined by the start flag and the revocation reason. A
 * static object registers the class maker and the validity reader at program start.
 */
#include "core/x509/x509_cert.h"

#include <openssl/err.h>
#include <openssl/pem.h>

#include <cstring>

#include "core/common/core_log.h"
#include "core/common/core_translate.h"
#include "core/common/result_codes.h"
#include "core/common/shared_texts.h"
#include "core/objects/attr_getters.h"
#include "core/objects/class_table.h"
#include "core/objects/object_routines.h"
#include "core/oid/national_objects.h"
#include "core/profiles/profile_list.h"
#include "rtl/timeutil.h"

namespace {


// The part of an issuer's serialNumber attribute that names the CA: upper
// case, "UA-" taken out, up to the first '-'.
TCString caSerialPart(X509_NAME* issuer) {
  TCString serial(TVyX509Name(issuer).getEntryByNid(NID_serialNumber));
  // Upper-casing comes first so that a lower-case prefix is matched too: "ua-12345678-01" becomes
  // "12345678-01" and then "12345678".
  serial.upper();
  serial.replace("UA-", "");
  return serial.before('-');
}

bool hasSerialAttribute(X509_NAME* name) {
  return name != nullptr && X509_NAME_get_index_by_NID(name, NID_serialNumber, -1) >= 0;
}

EXTENDED_KEY_USAGE* ekuOf(X509* x) {
  // The result is a decoded copy that the caller frees, or null when the extension is absent;
  // changing it does not touch the certificate until it is written back.
  return x == nullptr ? nullptr : static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(x, NID_ext_key_usage, nullptr, nullptr));
}

TVyX509Base* makeCertificate(int) { return new TVyX509(); }

// The named values "x509validityNotBefore" and "x509validityNotAfter".
bool readValidity(const TVyX509Base* obj, bool notAfter, TCString& out) {
  const auto* cert = dynamic_cast<const TVyX509*>(obj);
  if (cert == nullptr || cert->getCert() == nullptr) return false;
  out = timeToADFormat(notAfter ? cert->getNotAfter() : cert->getNotBefore());
  return !out.empty();
}

// The constructor runs during static initialisation, so certificates can be made by class number
// without any explicit set-up call.
struct CertificateMakerRegistration {
  CertificateMakerRegistration() {
    registerVyXObjectMaker(kVyXClassCertificate, makeCertificate);
    setValidityReader(readValidity);
  }
} g_certificateMaker;

}  // namespace

TVyX509::TVyX509() {
  setCert(X509_new());
  // The version field counts from zero: 2 means X.509 v3, the version that may carry extensions.
  if (x_ != nullptr) X509_set_version(x_, 2);
}

TVyX509::TVyX509(X509* x) { setCert(x); }

TVyX509::TVyX509(const void* der, int len) {
  TVyX509::init(kVyXClassCertificate);
  d2i(static_cast<const unsigned char*>(der), len);
}

TVyX509::TVyX509(const TCString& fileName) {
  TVyX509::init(kVyXClassCertificate);
  read(fileName.c_str());
}

TVyX509::TVyX509(const TVyX509& other) : TVyX509Base() {
  // setCert has to come first, since it resets the revocation reason and the status that are
  // copied after it.
  setCert(other.get(true));
  revReason_ = other.revReason_;
  csp_ = other.csp_;
  status_ = other.status_;
  lockPassword_ = other.lockPassword_;
}

TVyX509& TVyX509::operator=(const TVyX509& other) {
  // Without this test, setCert would reset the very fields that are then copied from other.
  if (this == &other) return *this;
  setCert(other.get(true));
  flags_ = other.flags_;
  revReason_ = other.revReason_;
  csp_ = other.csp_;
  lockPassword_ = other.lockPassword_;
  status_ = other.status_;
  // The CRL's issuer link moves to this object, because setIssuedCrl points the CRL back at its
  // new holder.
  setIssuedCrl(other.issuedCrl_);
  return *this;
}

TVyX509::~TVyX509() { TVyX509::free(); }

// x_ is overwritten without being freed, so an object that holds a certificate must release it
// first, as setCert does.
void TVyX509::init(int classType) {
  TVyX509Base::init(classType);
  issuedCrl_ = nullptr;
  x_ = nullptr;
  exts_.clear();
  revReason_ = -1;
  revTime_ = 0;
}

// Takes ownership of x, which may be null. It must not be the certificate already held, because
// that one is freed before x is stored.
void TVyX509::setCert(X509* x) {
  free();
  init(kVyXClassCertificate);
  x_ = x;
  if (x_ != nullptr) X509_check_ca(x_);  // has the crypto library cache the extensions
}

// With dup the caller owns the returned copy; without it the pointer still belongs to this object.
X509* TVyX509::get(bool dup) const { return dup && x_ != nullptr ? X509_dup(x_) : x_; }

// A certificate without signature bits counts as empty, so a newly made one stays empty until it
// is signed, and isCA and canSign answer false for it until then.
bool TVyX509::empty() const {
  if (x_ == nullptr) return true;
  const ASN1_BIT_STRING* sig = nullptr;
  X509_get0_signature(&sig, nullptr, x_);
  return sig == nullptr || ASN1_STRING_length(sig) == 0;
}

void TVyX509::free() {
  X509_free(x_);
  x_ = nullptr;
  cleanCache();
}

// Pointers handed out by getSubjectKeyID and getIssuerSubjectKeyID end here; the lock keeps this
// apart from a getter replacing a copy.
void TVyX509::freeKeyIdCopies() const {
  const std::lock_guard<std::mutex> hold(keyIdLock_);
  ASN1_OCTET_STRING_free(ski_);
  ski_ = nullptr;
  ASN1_OCTET_STRING_free(aki_);
  aki_ = nullptr;
}

// Unlike free, this leaves a blank v3 certificate ready to be filled in.
void TVyX509::clean() {
  free();
  x_ = X509_new();
  if (x_ != nullptr) X509_set_version(x_, 2);
}

void TVyX509::cleanCache() {
  TVyX509Base::clean();
  freeKeyIdCopies();
  issuedCrl_ = nullptr;
  exts_.clear();
  revReason_ = -1;
  revTime_ = 0;
  flags_ = 0;
  status_ = 0;
}

// i2d_re_X509_tbs sets the modified mark of the body before encoding it.
void TVyX509::markAsModified() {
  // The mark makes later encodings rebuild the body instead of reusing the bytes kept from
  // decoding; the null output means that nothing is written here.
  if (x_ != nullptr) i2d_re_X509_tbs(x_, nullptr);
}

// The result points into this object's own buffer, so it must not be freed and does not outlive
// the object.
const unsigned char* TVyX509::sha1_hesh() const {
  unsigned len = 0;
  // X509_digest answers SHA-1 from the crypto library's cached hash.
  return x_ != nullptr && X509_digest(x_, EVP_sha1(), sha1_, &len) == 1 ? sha1_ : nullptr;
}

int TVyX509::cmp_hesh(const void* sha1) const {
  const unsigned char* own = sha1_hesh();
  // A missing hash sorts before a present one: two missing hashes give 0, only the own one missing
  // gives -1, only the argument missing gives 1.
  if (own == nullptr || sha1 == nullptr) return own == sha1 ? 0 : (own == nullptr ? -1 : 1);
  return memcmp(own, sha1, SHA_DIGEST_LENGTH);
}

// ---- encoding

int TVyX509::_do_i2d(unsigned char* out) {
  if (x_ == nullptr) return 0;
  // i2d_X509 advances the pointer it is given, so it works on a copy. A null out only asks for the
  // length.
  unsigned char* p = out;
  const int n = i2d_X509(x_, out == nullptr ? nullptr : &p);
  return n < 0 ? 0 : n;
}

int TVyX509::derSize() const {
  if (x_ == nullptr) return 0;
  const int n = i2d_X509(x_, nullptr);
  return n < 0 ? 0 : n;
}

// The old certificate is gone even when decoding fails. On success the result points just past the
// decoded bytes, so a caller can continue reading from there.
const unsigned char* TVyX509::_do_d2i(const unsigned char* p, int size) {
  free();
  if (p == nullptr || size <= 0) return nullptr;
  X509* x = d2i_X509(nullptr, &p, size);
  if (x == nullptr) return nullptr;
  setCert(x);
  return p;
}

bool TVyX509::pem_write(BIO* bio) const { return x_ != nullptr && PEM_write_bio_X509(bio, x_) == 1; }

// Here the old certificate is kept when reading fails, because setCert runs only after a
// successful parse.
bool TVyX509::pem_read(BIO* bio) {
  X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  if (x == nullptr) return false;
  setCert(x);
  return true;
}

// ---- names

X509_NAME* TVyX509::getSubjectName() const { return x_ == nullptr ? nullptr : X509_get_subject_name(x_); }
X509_NAME* TVyX509::getIssuerName() const { return x_ == nullptr ? nullptr : X509_get_issuer_name(x_); }

bool TVyX509::setSubjectName(const X509_NAME* name) {
  return x_ != nullptr && X509_set_subject_name(x_, name) == 1;
}

bool TVyX509::setIssuerName(const X509_NAME* name) {
  if (x_ == nullptr || X509_set_issuer_name(x_, name) != 1) return false;
  // The cached issuer object still describes the old name, so it is dropped.
  delete issuer_;
  issuer_ = nullptr;
  return true;
}

void TVyX509::setSubject(const X509_NAME* name) {
  setSubjectName(name);
  TVyX509Base::setSubject(name);
}

TCString TVyX509::getEmail(int i) const {
  if (x_ == nullptr) return {};
  STACK_OF(OPENSSL_STRING)* emails = X509_get1_email(x_);
  TCString out;
  // X509_get1_email gives null when there is no address; the count is then -1 and the range test
  // fails, as it does for an index out of range.
  if (i >= 0 && i < sk_OPENSSL_STRING_num(emails)) out = sk_OPENSSL_STRING_value(emails, i);
  X509_email_free(emails);
  return out;
}

TCStringList TVyX509::getEmails() const {
  TCStringList out;
  if (x_ == nullptr) return out;
  STACK_OF(OPENSSL_STRING)* emails = X509_get1_email(x_);
  for (int i = 0; i < sk_OPENSSL_STRING_num(emails); ++i) out.add(sk_OPENSSL_STRING_value(emails, i));
  X509_email_free(emails);
  return out;
}

int TVyX509::getCDP(TCStringList& out, unsigned flags) const {
  return x_ == nullptr ? 0 : getCDPList(X509_get0_extensions(x_), out, flags, NID_crl_distribution_points);
}

// The query part is cut first so that a slash inside it cannot be taken for the last one:
// "/CN=CA,O=Org?crl" gives "CN=CA,O=Org".
TCString stripLDP_dn(const TCString& url) { return url.before('?').afterLast('/'); }

// ---- validity

time_t TVyX509::getNotBefore_time(bool local) const {
  return x_ == nullptr ? 0 : getTime_t(X509_get0_notBefore(x_), local);
}

time_t TVyX509::getNotAfter_time(bool local) const {
  return x_ == nullptr ? 0 : getTime_t(X509_get0_notAfter(x_), local);
}

TCASN1Time TVyX509::getNotBefore() const {
  return x_ == nullptr ? TCASN1Time(time_t(0), false) : TCASN1Time(X509_get0_notBefore(x_));
}

TCASN1Time TVyX509::getNotAfter() const {
  return x_ == nullptr ? TCASN1Time(time_t(0), false) : TCASN1Time(X509_get0_notAfter(x_));
}

bool TVyX509::setNotBefore(const TCASN1Time& t) {
  ASN1_TIME* utc = t.toRfc5280Time();
  // X509_set1_notBefore stores a copy, so the converted time is freed here whether or not the call
  // succeeds.
  const bool ok = x_ != nullptr && utc != nullptr && X509_set1_notBefore(x_, utc) == 1;
  ASN1_TIME_free(utc);
  return ok;
}

bool TVyX509::setNotAfter(const TCASN1Time& t) {
  ASN1_TIME* utc = t.toRfc5280Time();
  const bool ok = x_ != nullptr && utc != nullptr && X509_set1_notAfter(x_, utc) == 1;
  ASN1_TIME_free(utc);
  return ok;
}

// Gives 1 before the period, -1 after it and 0 within it, with both end points counted as valid.
// Without a certificate both times are 0, so the answer is -1.
int TVyX509::checkDate() const {
  const time_t now = u_time(false);
  if (now < getNotBefore_time(false)) return 1;
  if (getNotAfter_time(false) < now) return -1;
  return 0;
}

int TVyX509::getDefStatus() const {
  switch (checkDate()) {
    case 1: return kXStatusNotYetValid;
    case -1: return kXStatusExpired;
    default: return kXStatusValid;
  }
}

int certStateByDate(const TVyX509* cert) { return cert == nullptr ? 0 : cert->getDefStatus(); }

int TVyX509::getChangeWarnDays() { return pfGetChangeWarnDays(profileID()); }

bool TVyX509::isExpired(int days) {
  // The value -1 stands for the warning period of the certificate's profile. The end date is then
  // moved forward by that many days: with 30 days, a certificate ending on 31 January is reported
  // once 1 January at the same time has passed.
  if (days == -1) days = getChangeWarnDays();
  return today(false) > getNotAfter_time(false) - static_cast<time_t>(days) * kSecondsPerDay;
}

unsigned TVyX509::isExpired_str(TCString& msg, int days) {
  if (!isExpired(days)) return 0;
  // The days argument selects the wording and the code: 0 reports an expiry that has happened,
  // other values give the advance warning.
  const unsigned code = days == 0 ? vyrc::kCertificateExpired : vyrc::kCertificateExpiresSoon;
  const char* verb = vyxTr(days == 0 ? "окончил" : "окончит");
  msg.printf(vyxTr("Сертификат ключей %s владельца \"%s\", S/N:%s, %s свое действие %s!"),
             TCString(getKindDescirption(false)).trim().c_str(), getCName().c_str(), getSerialStr().c_str(), verb,
             time_t2Str(getNotAfter_time(false), T2S_DATE | T2S_TIME | T2S_SECONDS | T2S_TOLOCAL).c_str());
  return code;
}

bool TVyX509::isExpired_l(int days) {
  TCString msg;
  const unsigned code = isExpired_str(msg, days);
  if (code == 0) return false;
  vyxLog(code, "%s", msg.c_str());
  return true;
}

// ---- status

int TVyX509::getStatus() {
  int status = getDefStatus();
  // The dates win: an expired or not yet valid certificate keeps that status even if it is
  // revoked. Within the period, revocation is tested last and so overrides the start status.
  if (status == kXStatusValid) {
    if (isStart()) status = kXStatusStart;
    if (isRevoked()) status = revReason_ == kCrlReasonCertificateHold ? kXStatusBlocked : kXStatusRevoked;
  }
  // getStatusText and setRevoked read this stored value, so their results depend on the last
  // status computed.
  status_ = status;
  return status;
}

int TVyX509::getDBStatus() {
  const int status = getDefStatus();
  if (!isRevoked()) return status;
  // Unlike getStatus, revocation counts here outside the validity period too. A hold is added to
  // the date status as a mark, so both can be read back; other reasons replace it.
  return revReason_ == kCrlReasonCertificateHold ? status + kXStatusBlockedMark : kXStatusRevoked;
}

TCString TVyX509::getStatusText(bool lower) {
  TCString text(status_ > 0 ? getXStatusText(static_cast<unsigned>(status_)) : vyxTr("Не определенный статус"));
  if (lower) text.lower();
  return text;
}

// Start, blocked and revoked certificates have a status of their own and therefore fail the
// comparison.
bool TVyX509::isActiveEncodeKey() { return getStatus() == kXStatusValid && (getFlags() & kVyXFlagAgreement) != 0; }

void TVyX509::setRevoked(int reason, long time) {
  // A negative reason or removeFromCRL lifts the revocation. The time is kept only if the stored
  // status carries the blocked mark, and is otherwise cleared.
  if (reason < 0 || reason == kCrlReasonRemoveFromCrl) {
    revReason_ = -1;
    revTime_ = (status_ & kXStatusBlockedMark) != 0 ? static_cast<int32_t>(time) : 0;
    return;
  }
  revReason_ = reason;
  // A time of 0 means that none is known, so the current day is used.
  revTime_ = static_cast<int32_t>(time != 0 ? time : today(false));
}

TCASN1Time TVyX509::getRevokedDate() const { return TCASN1Time(static_cast<time_t>(revTime_), true); }

// ---- serial numbers and identifiers

bool TVyX509::setSerial(const TCASN1Integer& serial) {
  const ASN1_STRING* value = serial.peek();
  return x_ != nullptr && value != nullptr && X509_set_serialNumber(x_, const_cast<ASN1_STRING*>(value)) == 1;
}

ASN1_INTEGER* TVyX509::serialNumber() const { return x_ == nullptr ? nullptr : X509_get_serialNumber(x_); }

TCASN1Integer TVyX509::getSerial() const {
  ASN1_INTEGER* serial = serialNumber();
  return serial == nullptr ? TCASN1Integer() : TCASN1Integer(serial, true);
}

TCString TVyX509::getSubjectSerial() {
  if (subjectSerial_.empty()) subjectSerial_ = getSubject().getEntryByNid(NID_serialNumber);
  return subjectSerial_;
}

bool TVyX509::cacheExtensions() const {
  if (x_ == nullptr) return false;
  // Purpose -1 checks nothing; the call only makes the crypto library parse and cache the
  // extensions.
  X509_check_purpose(x_, -1, 0);
  return true;
}

namespace {

// The identifier handed out before stays when the certificate still holds
// the same value, so that callers may keep it as long as the certificate;
// a changed value replaces it.
const ASN1_OCTET_STRING* keepUnlessChanged(ASN1_OCTET_STRING*& kept, ASN1_OCTET_STRING* decoded) {
  // Takes ownership of decoded, which is either freed or becomes the kept copy. A null decoded
  // value replaces the kept one too, so a removed extension is no longer reported.
  if (kept != nullptr && decoded != nullptr && ASN1_OCTET_STRING_cmp(kept, decoded) == 0) {
    ASN1_OCTET_STRING_free(decoded);
    return kept;
  }
  ASN1_OCTET_STRING_free(kept);
  kept = decoded;
  return kept;
}

}  // namespace

// Read from the extensions themselves: the crypto library's own cache is
// filled once and misses what is added to a certificate being made.
const ASN1_OCTET_STRING* TVyX509::getSubjectKeyID() const {
  auto* decoded = x_ == nullptr ? nullptr
                                : static_cast<ASN1_OCTET_STRING*>(
                                      X509_get_ext_d2i(x_, NID_subject_key_identifier, nullptr, nullptr));
  // Decoding needs no lock; only the exchange of the shared copy is guarded.
  const std::lock_guard<std::mutex> hold(keyIdLock_);
  return keepUnlessChanged(ski_, decoded);
}

const ASN1_OCTET_STRING* TVyX509::getIssuerSubjectKeyID() const {
  ASN1_OCTET_STRING* decoded = nullptr;
  auto* akid = x_ == nullptr ? nullptr
                             : static_cast<AUTHORITY_KEYID*>(X509_get_ext_d2i(x_, NID_authority_key_identifier, nullptr, nullptr));
  if (akid != nullptr) {
    decoded = akid->keyid;
    // The key identifier is detached before the structure is freed, otherwise decoded would point
    // to freed memory.
    akid->keyid = nullptr;
    AUTHORITY_KEYID_free(akid);
  }
  const std::lock_guard<std::mutex> hold(keyIdLock_);
  return keepUnlessChanged(aki_, decoded);
}

// Falls back to the serial number when the certificate has no subject key identifier, so the
// result is not necessarily a key identifier.
TCASN1OctetString TVyX509::getKeyID() const {
  const ASN1_OCTET_STRING* ski = getSubjectKeyID();
  if (ski != nullptr) return TCASN1OctetString(const_cast<ASN1_OCTET_STRING*>(ski), true);
  ASN1_INTEGER* serial = serialNumber();
  return serial == nullptr ? TCASN1OctetString() : TCASN1OctetString(TCASN1Integer(serial, true));
}

TCASN1OctetString TVyX509::getIssuerKeyID() const {
  const ASN1_OCTET_STRING* aki = getIssuerSubjectKeyID();
  return aki == nullptr ? TCASN1OctetString() : TCASN1OctetString(const_cast<ASN1_OCTET_STRING*>(aki), true);
}

TCASN1OctetString TVyX509::getUserID() {
  if (x_ == nullptr) return {};
  const x509v3ext* ext = extensions().byNid(vyNid(VyObj::ExtUserSerial));
  if (ext != nullptr) {
    const TCString bytes = ext->valueBytes();
    if (!bytes.empty()) return TCASN1OctetString(bytes.c_str(), bytes.length());
  }
  return TVyX509Base::getUserID();
}

bool TVyX509::setUserSerial(const TCASN1OctetString& serial) {
  const int nid = vyNid(VyObj::ExtUserSerial);
  if (nid == 0 || serial.empty()) return false;
  return addV3ext(x509v3ext(nid, serial.toHex(false), nullptr), true);
}

bool TVyX509::setupUserSerial() {
  TCASN1OctetString id = getUserID();
  // An identifier already present is kept; a new one is made only when none is found. If none can
  // be made, the subject below is left unchanged.
  if (id.empty()) {
    id = makeUserSerial(this);
    if (!id.empty()) setUserSerial(id);
  }
  X509_NAME* subject = getSubjectName();
  if (subject != nullptr && !hasSerialAttribute(subject) && !id.empty()) {
    const TCString hex = id.toHex(false);
    X509_NAME_add_entry_by_NID(subject, NID_serialNumber, V_ASN1_IA5STRING,
                               reinterpret_cast<const unsigned char*>(hex.c_str()), hex.length(), -1, 0);
    // The subject was edited in place, so cached name objects would still show it without the
    // serial number.
    freeNames();
  }
  return true;
}

bool TVyX509::cmpIssuerAndSerial(const TVyX509* other) const {
  // True means different, as with a comparison function, and a missing certificate on either side
  // counts as different.
  if (x_ == nullptr || other == nullptr || other->x_ == nullptr) return true;
  return X509_issuer_and_serial_cmp(x_, other->x_) != 0;
}

// Same CA: equal authority key identifiers; else, when both issuers carry a
// serialNumber, the CA part of those; an issuer without one is matched by
// its name as RFC 5280 compares names (two names without serialNumber are
// not proof of one CA).
bool TVyX509::issuedBySameCA(TVyX509* other) {
  if (other == nullptr || x_ == nullptr || other->x_ == nullptr) return false;
  const ASN1_OCTET_STRING* aki = getIssuerSubjectKeyID();
  const ASN1_OCTET_STRING* otherAki = other->getIssuerSubjectKeyID();
  if (aki != nullptr && otherAki != nullptr) {
    // Unequal key identifiers do not settle the matter yet, since one CA may use several keys; the
    // serial parts are compared first, and the inequality decides only when they are not
    // available.
    if (ASN1_OCTET_STRING_cmp(aki, otherAki) == 0) return true;
  }
  X509_NAME* issuer = getIssuerName();
  X509_NAME* otherIssuer = other->getIssuerName();
  if (hasSerialAttribute(issuer) && hasSerialAttribute(otherIssuer))
    return caSerialPart(issuer) == caSerialPart(otherIssuer);
  if (aki != nullptr && otherAki != nullptr) return false;
  return X509_NAME_cmp(issuer, otherIssuer) == 0;
}

// ---- extensions

TX509v3ExtList& TVyX509::extensions() const {
  // Filled on first use. A list that is already filled is not read again, which is why
  // refreshExtensions clears it after a change.
  if (exts_.getCount() == 0 && x_ != nullptr && X509_get_ext_count(x_) > 0) exts_.setStack(X509_get0_extensions(x_));
  return exts_;
}

void TVyX509::refreshExtensions() {
  exts_.clear();
  flags_ = 0;
  extensions();
}

bool TVyX509::replaceExt(X509_EXTENSION* ext) {
  if (x_ == nullptr || ext == nullptr) return false;
  const int nid = OBJ_obj2nid(X509_EXTENSION_get_object(ext));
  // The search restarts from the beginning after each deletion, because the indexes shift, and so
  // removes repeated extensions as well. ext must not be one of the certificate's own, as it would
  // be freed before it is added.
  for (int i = X509_get_ext_by_NID(x_, nid, -1); i >= 0; i = X509_get_ext_by_NID(x_, nid, -1))
    X509_EXTENSION_free(X509_delete_ext(x_, i));
  return X509_add_ext(x_, ext, -1) == 1;
}

bool TVyX509::addV3ext(const x509v3ext& ext, bool replace) {
  if (!ext.isValid() || x_ == nullptr) return false;
  if (replace) return replaceExt(ext.get());
  return X509_add_ext(x_, ext.get(), -1) == 1;
}

void TVyX509::printV3ext(TCString& out) const { extensions().getHtml(out, true); }

bool TVyX509::setKAExtPars(const X509_ALGOR* params) {
  const int nid = vyNid(VyObj::ExtKeyAgreementParams);
  if (params == nullptr || nid == 0) return false;
  return addV3ext(x509v3ext(nid, const_cast<X509_ALGOR*>(params), false), true);
}

bool TVyX509::addEKUFlag(int nid) {
  if (x_ == nullptr || nid == 0) return false;
  EXTENDED_KEY_USAGE* eku = ekuOf(x_);
  // Purposes already present are kept: the new one joins the decoded list and the whole extension
  // is written back.
  if (eku == nullptr) eku = sk_ASN1_OBJECT_new_null();
  bool ok = eku != nullptr && addExtKUFlag(eku, nid) &&
            X509_add1_ext_i2d(x_, NID_ext_key_usage, eku, 0, X509V3_ADD_REPLACE) == 1;
  EXTENDED_KEY_USAGE_free(eku);
  refreshExtensions();
  return ok;
}

bool TVyX509::setTemporary() { return addEKUFlag(vyNid(VyObj::EkuStartCertificate)); }

bool TVyX509::delTemporary() {
  // ekuOf gives null for an object without a certificate, so the block that edits x_ is not
  // entered then.
  EXTENDED_KEY_USAGE* eku = ekuOf(x_);
  bool removed = false;
  if (eku != nullptr && delExtKUFlag(eku, vyNid(VyObj::EkuStartCertificate))) {
    removed = true;
    // An extendedKeyUsage without purposes is invalid DER: it goes instead.
    if (sk_ASN1_OBJECT_num(eku) == 0)
      X509_EXTENSION_free(X509_delete_ext(x_, X509_get_ext_by_NID(x_, NID_ext_key_usage, -1)));
    else
      X509_add1_ext_i2d(x_, NID_ext_key_usage, eku, 0, X509V3_ADD_REPLACE);
  }
  EXTENDED_KEY_USAGE_free(eku);
  refreshExtensions();
  return removed;
}

unsigned TVyX509::getOSSLKeyUsage() const {
  // The library reports all bits set when the extension is absent. The flag test turns that into
  // 0, so that getEKUFlags does not take a missing extension for granted rights.
  if (!cacheExtensions() || (X509_get_extension_flags(x_) & EXFLAG_KUSAGE) == 0) return 0;
  return X509_get_key_usage(x_);
}

unsigned TVyX509::getOSSLExtKeyUsage() const {
  if (!cacheExtensions() || (X509_get_extension_flags(x_) & EXFLAG_XKUSAGE) == 0) return 0;
  return X509_get_extended_key_usage(x_);
}

unsigned TVyX509::getEKUFlags() const {
  if (x_ == nullptr) return 0;
  unsigned flags = TVyX509Base::getEKUFlags();
  // A root differs from another CA by bit 0x400. For a non-root CA with cRLSign, this line and the
  // last test add 0x3000001 and 0x4000, together 0x3004001.
  if (isCA()) flags |= isRootCA() ? 0x3000401u : 0x3000001u;
  const unsigned xku = getOSSLExtKeyUsage();
  if (xku & XKU_TIMESTAMP) flags |= 0x20;
  if (xku & XKU_OCSP_SIGN) flags |= 0x200000;
  if (getOSSLKeyUsage() & KU_CRL_SIGN) flags |= 0x4000;
  return flags;
}

// ---- roles

bool TVyX509::isCA() const { return !empty() && X509_check_ca(x_) == 1; }

bool TVyX509::canSign(bool strict) const {
  if (empty()) return false;
  const int r = X509_check_ca(x_);
  // X509_check_ca gives 1 for basicConstraints with the CA mark and 4 for keyCertSign without
  // basicConstraints. The loose form also accepts its other non-zero answers, such as 3 for a
  // self-signed v1 certificate.
  return strict ? (r == 1 || r == 4) : r != 0;
}

bool TVyX509::isSelfIssued() const {
  return x_ != nullptr && X509_NAME_cmp(X509_get_subject_name(x_), X509_get_issuer_name(x_)) == 0;
}

// Compares the two key identifiers and does not verify the signature; if either one is missing,
// the answer is false.
bool TVyX509::isSelfSigned() const {
  const ASN1_OCTET_STRING* ski = getSubjectKeyID();
  const ASN1_OCTET_STRING* aki = getIssuerSubjectKeyID();
  return ski != nullptr && aki != nullptr && ASN1_OCTET_STRING_cmp(ski, aki) == 0;
}

bool TVyX509::isRootCA() const { return (isSelfIssued() || isSelfSigned()) && isCA(); }

bool TVyX509::isStart() { return (getFlags() & 0x8) != 0; }

bool TVyX509::isStart_l() {
  if (!isStart()) return false;
  vyxLog(vyrc::kStartCertificateWarning, "Сертификат ключей %s владельца \"%s\" является стартовыми должен быть заменен.",
         TCString(getKindDescirption(false)).trim().c_str(), getCName().c_str());
  return true;
}

bool TVyX509::issueStartCerts() { return isCA() || (getFlags() & 0x2000) != 0; }
// Either bit is enough: 0x12 is 0x10 plus 0x02. Bit 0x10 is also part of the 0x90 mask below, so
// it grants both rights.
bool TVyX509::canSignRequests() { return (getFlags() & 0x12) != 0; }
bool TVyX509::canSignRevRequests() { return (getFlags() & 0x90) != 0; }

bool TVyX509::isRA(bool strict) {
  const int id = profileID();
  // These profiles qualify in both modes; with any other profile, only the loose mode goes on to
  // look at the flags.
  if (id == 110 || id == 113 || id == 115) return true;
  return strict ? false : canSignRequests();
}

// ---- keys

EVP_PKEY* TVyX509::getPubKey() const {
  // The base class setter is called by name because this class's own setPubKey would also write
  // the key back into the certificate.
  if (pubKey_ == nullptr && x_ != nullptr) const_cast<TVyX509*>(this)->TVyX509Base::setPubKey(X509_get_pubkey(x_));
  return pubKey_;
}

bool TVyX509::setPubKey(EVP_PKEY* key) {
  // The cached key is replaced even when key is null or there is no certificate to write to; the
  // result tells whether the certificate itself took the key.
  TVyX509Base::setPubKey(key);
  return key != nullptr && x_ != nullptr && X509_set_pubkey(x_, key) == 1;
}

X509_PUBKEY* TVyX509::getX509_PUBKEY() const { return x_ == nullptr ? nullptr : X509_get_X509_PUBKEY(x_); }

int TVyX509::algID_nid() const {
  X509_ALGOR* alg = keyAlgRef(nullptr);
  if (alg == nullptr) return TVyX509Base::algID_nid();
  const ASN1_OBJECT* obj = nullptr;
  X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
  return OBJ_obj2nid(obj);
}

int TVyX509::signID_nid() const { return x_ == nullptr ? 0 : X509_get_signature_nid(x_); }

// ---- issued CRL

void TVyX509::setIssuedCrl(TVyX509Base* crl) {
  if (crl != nullptr) {
    // The previous CRL loses its link to this certificate, so that it does not point to an issuer
    // that has let go of it. The CRLs themselves are not freed here.
    if (issuedCrl_ != nullptr && issuedCrl_ != crl) issuedCrl_->setIssuerCrt(nullptr);
    crl->setIssuerCrt(this);
  }
  issuedCrl_ = crl;
}

// Copies the certificate alone: revocation data, status and the CRL link start afresh. The caller
// owns the new object.
TVyX509Base* TVyX509::duplicate() const { return new TVyX509(get(true)); }

// ---- reference objects

TVyX509Ref::TVyX509Ref(X509* x) : TVyX509(x) {}

// Runs before the base destructor, which calls X509_free on whatever x_ still holds.
TVyX509Ref::~TVyX509Ref() { TVyX509Ref::free(); }

void TVyX509Ref::free() {
  // Takes the place of the X509_free call in TVyX509::free; the caches are this object's own and
  // are cleared in the same way.
  dropCert();
  cleanCache();
}
