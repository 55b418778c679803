/*
 * Keeps a CRL entry in two forms, decoded in entry_ and encoded in the envelope. Building from an
 * entry encodes it into a new envelope, while setting, reading or importing an envelope goes the
 * other way through decodeEntry(). Serial number and issuer together decide whether a certificate
 * is the one being revoked, which in turn feeds the check of signing rights. The common name is
 * handled beside the entry and is saved with the additional data.
 */
#include "core/requests/rev_req.h"

#include <openssl/x509v3.h>

#include "core/common/core_translate.h"
#include "core/objects/class_table.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_html.h"
#include "rtl/streams.h"

namespace {

const TVyXMakerRegistration<TVyXRevReq> g_revReqRegistration(kVyXClassRevocationRequest);

}  // namespace

TVyXRevReq::TVyXRevReq() { TVyXRevReq::init(kVyXClassRevocationRequest); }

TVyXRevReq::TVyXRevReq(const X509_REVOKED* entry) {
  TVyXRevReq::init(kVyXClassRevocationRequest);
  set(entry);
}

TVyXRevReq::TVyXRevReq(const TVyX509Rev* entry) {
  TVyXRevReq::init(kVyXClassRevocationRequest);
  setRevoked(entry);
}

TVyXRevReq::TVyXRevReq(const NSKZ_PKCS7* p7) {
  TVyXRevReq::init(kVyXClassRevocationRequest);
  TVyXRevReq::set(p7);
}

TVyXRevReq::TVyXRevReq(const TVyXRevReq& other) : TVyXNPkcs7() {
  TVyXRevReq::init(kVyXClassRevocationRequest);
  TVyXRevReq::set(other.p7_);
  // Setting the envelope restores only what can be decoded from it, so the name and the attached
  // certificate are copied separately. The certificate is cloned because each request owns its
  // own.
  entry_.commonName() = other.entry_.commonName();
  if (other.revokedCert_) revokedCert_ = std::make_unique<TVyX509>(*other.revokedCert_);
}

TVyXRevReq::~TVyXRevReq() { X509_NAME_free(entryIssuer_); }

void TVyXRevReq::init(int classType) { TVyXNPkcs7::init(classType); }

TVyX509Base* TVyXRevReq::duplicate() const {
  auto* copy = new TVyXRevReq();
  copy->set(p7_);
  return copy;
}

bool TVyXRevReq::set(const X509_REVOKED* entry) {
  if (entry == nullptr) return false;
  // The name is set aside and put back, so replacing the entry keeps the name already assigned.
  const TCString owner = entry_.commonName();
  entry_.set(entry, true);
  entry_.commonName() = owner;
  // The old envelope has to go before p7_ is overwritten, or the pointer to it would be lost.
  TVyXNPkcs7::free();
  p7_ = newNSKZRevoked(entry_.get(false));
  return p7_ != nullptr;
}

bool TVyXRevReq::setRevoked(const TVyX509Rev* entry) {
  if (entry == nullptr || !set(entry->get(false))) return false;
  // set() has just restored the previous name, so the name that belongs to this entry is assigned
  // afterwards.
  entry_.commonName() = entry->commonName();
  return true;
}

// The cached issuer was derived from the previous entry and is dropped first. An envelope that
// yields no entry leaves a blank one, so old values do not linger.
void TVyXRevReq::decodeEntry() {
  X509_NAME_free(entryIssuer_);
  entryIssuer_ = nullptr;
  X509_REVOKED* entry = getNSKZRevoked(p7_);
  if (entry != nullptr)
    entry_.set(entry, false);
  else
    entry_ = TVyX509Rev();
}

void TVyXRevReq::set(const NSKZ_PKCS7* p7) {
  TVyXNPkcs7::set(p7);
  decodeEntry();
}

bool TVyXRevReq::read(const char* fileName) {
  if (!TVyXNPkcs7::read(fileName)) return false;
  decodeEntry();
  return true;
}

unsigned TVyXRevReq::importP7(TVyXPkcs7& p7, bool addCert) {
  const unsigned r = TVyXNPkcs7::importP7(p7, addCert);
  if (r != 0) return r;
  decodeEntry();
  // An import can succeed for an envelope that holds no CRL entry; that case is reported here.
  return entry_.get(false) == nullptr ? vyrc::kWrongStructure : 0;
}

TVyX509* TVyXRevReq::revokedCert(bool create) {
  if (!revokedCert_ && create) revokedCert_ = std::make_unique<TVyX509>();
  return revokedCert_.get();
}

TCASN1Integer TVyXRevReq::getSerial() const {
  const ASN1_INTEGER* serial = entry_.getSerialNum();
  return serial == nullptr ? TCASN1Integer() : TCASN1Integer(const_cast<ASN1_INTEGER*>(serial), true);
}

TCASN1OctetString TVyXRevReq::getSubjectKeyID() const {
  if (ASN1_OCTET_STRING* ski = entry_.getSubjectKeyID(nullptr); ski != nullptr) return TCASN1OctetString(ski, false);
  return TCASN1OctetString(getSerial());
}

TCString TVyXRevReq::getRevokeIDStr() { return entry_.getRevokeIDStr(); }

long TVyXRevReq::getRevokeTime(bool local) const {
  return entry_.get(false) == nullptr ? 0 : static_cast<long>(entry_.getDate().toTime_t(local));
}

// An attached certificate takes precedence over the extension. Otherwise the first directory name
// in the extension is found once and cached in entryIssuer_. The caller must not free the result
// in either case.
X509_NAME* TVyXRevReq::revokedIssuer() const {
  if (revokedCert_ && revokedCert_->getCert() != nullptr) return revokedCert_->getIssuerName();
  if (entryIssuer_ == nullptr && entry_.get(false) != nullptr) {
    auto* names = static_cast<GENERAL_NAMES*>(
        X509_REVOKED_get_ext_d2i(entry_.get(false), NID_certificate_issuer, nullptr, nullptr));
    // A missing extension gives a null list, whose count is -1, so the loop is skipped and the
    // free below accepts the null.
    for (int i = 0; i < sk_GENERAL_NAME_num(names) && entryIssuer_ == nullptr; ++i) {
      const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
      // Duplicated because the list that owns the name is freed right after the loop.
      if (name->type == GEN_DIRNAME) entryIssuer_ = X509_NAME_dup(name->d.directoryName);
    }
    GENERAL_NAMES_free(names);
  }
  return entryIssuer_;
}

bool TVyXRevReq::isSameRequest(TVyX509Base* object) {
  auto* cert = dynamic_cast<TVyX509*>(object);
  const ASN1_INTEGER* serial = entry_.getSerialNum();
  X509_NAME* issuer = revokedIssuer();
  // The null checks must precede the comparisons. Both values are needed because serial numbers
  // are unique only within one issuer: number 5 from one CA is not number 5 from another.
  return cert != nullptr && cert->getCert() != nullptr && serial != nullptr && issuer != nullptr &&
         ASN1_INTEGER_cmp(serial, cert->serialNumber()) == 0 &&
         X509_NAME_cmp(issuer, X509_get_issuer_name(cert->getCert())) == 0;
}

bool TVyXRevReq::x509verifyRightsInt(TVyX509Base* object) {
  auto* cert = dynamic_cast<TVyX509*>(object);
  return cert != nullptr && (isSameRequest(cert) || cert->canSignRevRequests() || cert->isCA());
}

int TVyXRevReq::writeAdditionalData(TCBaseIOStream* s) {
  const int r = TVyXNPkcs7::writeAdditionalData(s);
  if (r != 0) return r;
  return s->writeString(entry_.commonName()) ? 0 : static_cast<int>(vyrc::kObjectNotSaved);
}

int TVyXRevReq::readAdditionalData(TCBaseIOStream* s) {
  const int r = TVyXNPkcs7::readAdditionalData(s);
  if (r != 0) return r;
  TCString name;
  // Read after the base data, mirroring the order in writeAdditionalData(); changing one side
  // alone would misread stored objects.
  if (!s->readString(name)) return static_cast<int>(vyrc::kObjectNotLoaded);
  entry_.commonName() = name;
  return 0;
}

TCString& TVyXRevReq::getView(TCString& html, bool print, const char* arg) {
  if (empty()) {
    html += vyxTr("<<Запрос отсутствует>>");
    return html;
  }
  entry_.getView(html, false, arg);
  html += "<p><table>";
  htmlStatusRow(html, this, print, 0);
  html += "</table></p>";
  return getSignersView(html, print);
}
