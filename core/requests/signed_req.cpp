/*
 * Holds a PKCS#10 request both decoded and inside an envelope, and classifies the certificates
 * that signed it. Setting a request builds a new envelope, while setting or importing an envelope
 * decodes the request out of it; each route resets mode_. getConfirmedMode() then derives the mode
 * from the signers and raises the expiry and early-change flags on the way. Whether a signer is
 * the applicant is decided by isSelfRequest(), on which the rights check, the mode and the search
 * for the previous certificate rely.
 */
#include "core/requests/signed_req.h"

#include <memory>

#include "core/common/core_translate.h"
#include "core/ext/x509v3_ext.h"
#include "core/objects/class_table.h"
#include "core/pkcs7/pkcs7_message.h"
#include "core/profiles/profile_descriptor.h"
#include "core/x509/x509_cert.h"
#include "rtl/timeutil.h"

namespace {

const TVyXMakerRegistration<TVyXSignedReq> g_signedRequestMaker(kVyXClassSignedRequest);

constexpr int kDefaultChangeWarnDays = 31;

// Two empty identifiers do not match; otherwise two unrelated objects that both lack one would
// pass as the same.
bool sameNonEmpty(const TCASN1OctetString& a, const TCASN1OctetString& b) {
  return !a.empty() && !b.empty() && a.compare(b.peek()) == 0;
}

}  // namespace

TVyXSignedReq::TVyXSignedReq() { init(kVyXClassSignedRequest); }

TVyXSignedReq::TVyXSignedReq(const NSKZ_PKCS7* p7) {
  init(kVyXClassSignedRequest);
  TVyXSignedReq::set(p7);
}

TVyXSignedReq::TVyXSignedReq(const TVyXSignedReq& other) : TVyXNPkcs7() {
  init(kVyXClassSignedRequest);
  TVyXSignedReq::set(other.p7_);
  setLockPassword(other.getLockPassword().c_str());
}

TVyXSignedReq::TVyXSignedReq(const TVyX509Req* req) {
  init(kVyXClassSignedRequest);
  setReq(req);
  if (req != nullptr) setLockPassword(req->getLockPassword().c_str());
}

TVyXSignedReq::TVyXSignedReq(const char* fileName) {
  init(kVyXClassSignedRequest);
  TVyXSignedReq::read(fileName);
}

TVyXSignedReq::~TVyXSignedReq() { TVyXSignedReq::free(); }

TVyX509Base* TVyXSignedReq::duplicate() const {
  auto* copy = new TVyXSignedReq();
  copy->set(p7_);
  return copy;
}

bool TVyXSignedReq::setReq(const TVyX509Req* req) { return req != nullptr && set(req->get(false)); }

bool TVyXSignedReq::set(X509_REQ* req) {
  if (req == nullptr) return false;
  // req_ gets a copy, so the caller keeps its own request.
  req_.set(copyX509Req(req));
  TVyXNPkcs7::free();
  p7_ = newNSKZRequest(req);
  mode_ = 0;
  return p7_ != nullptr;
}

void TVyXSignedReq::decodeRequest() {
  X509_REQ* req = getNSKZRequest(p7_);
  if (req != nullptr)
    req_.set(req);
  else
    req_.clean();
}

void TVyXSignedReq::set(const NSKZ_PKCS7* p7) {
  TVyXNPkcs7::set(p7);
  mode_ = 0;
  decodeRequest();
}

bool TVyXSignedReq::read(const char* fileName) { return TVyXNPkcs7::read(fileName) && !req_.empty(); }

unsigned TVyXSignedReq::importP7(TVyXPkcs7& p7, bool addCert) {
  const unsigned r = TVyXNPkcs7::importP7(p7, addCert);
  if (r != 0) return r;
  mode_ = 0;
  decodeRequest();
  return req_.empty() ? vyrc::kWrongStructure : 0;
}

// An envelope without a decoded request also counts as empty.
bool TVyXSignedReq::empty() const { return TVyXNPkcs7::empty() || req_.empty(); }

void TVyXSignedReq::free() {
  TVyXNPkcs7::free();
  req_.free();
  mode_ = 0;
}

void TVyXSignedReq::clean() {
  TVyXNPkcs7::clean();
  req_.clean();
  mode_ = 0;
  init(kVyXClassSignedRequest);
}

// The embedded request's password takes precedence; the envelope object's own is the fallback.
const TCSecret& TVyXSignedReq::getLockPassword() const {
  const TCSecret& own = req_.getLockPassword();
  return own.empty() ? lockPassword_ : own;
}

bool TVyXSignedReq::x509verifyRightsInt(TVyX509Base* object) {
  auto* cert = dynamic_cast<TVyX509*>(object);
  return cert != nullptr && (cert->canSignRequests() || isSelfRequest(cert) || cert->isCA());
}

// A differing or missing subject serialNumber does not settle the matter: equal user identifiers
// are still enough.
bool TVyXSignedReq::isSelfRequest(TVyX509Base* cert) {
  if (cert == nullptr) return false;
  const TCString mine = req_.getSubjectSerialNumber();
  if (!mine.empty() && mine == cert->getSubjectSerialNumber()) return true;
  return sameNonEmpty(req_.getUserID(), cert->getUserID());
}

bool TVyXSignedReq::isSameRequest(TVyX509Base* cert) {
  return cert != nullptr && sameNonEmpty(cert->getKeyID(), req_.getKeyID());
}

bool TVyXSignedReq::isChangeRequest(TVyX509* cert) {
  if (cert == nullptr || !isSelfRequest(cert) || cert->algID_nid() != req_.algID_nid()) return false;
  // One matching usage is enough. A certificate for both signing and key agreement matches a
  // request for signing only, whereas a signing-only certificate does not match a request for key
  // agreement only.
  return cert->isForSign() == req_.isForSign() || cert->isForKeyAgreement() == req_.isForKeyAgreement();
}

unsigned TVyXSignedReq::getConfirmedMode() {
  // A non-zero mode is final until the request or envelope is replaced; a zero mode is computed
  // again on each call.
  if (mode_ != 0 || issuers().getCount() == 0) return mode_;
  TCXProfileDescriptor* pf = profile();
  const long days = pf != nullptr ? pf->changeWarnDays : kDefaultChangeWarnDays;
  const time_t now = time(nullptr);
  for (TVyX509* cert : issuers()) {
    // With the default of 31 days, a certificate that ends on day 100 marks the request as early
    // before day 69.
    if (isChangeRequest(cert) && now < cert->getNotAfter_time(false) - days * kSecondsPerDay)
      setFlag(kVyXFlagPretermChange, true);
    if (cert->isExpired(0)) setFlag(kVyXFlagExpiredSigner, true);
    // The two flags above are raised even by a signer that does not confirm; only the mode bits
    // below require it. The bits add up, so an owner's certificate that is also a CA gives 2 + 8 =
    // 10.
    if (!isConfirmingSigner(cert)) continue;
    if (isSelfRequest(cert)) mode_ |= kConfirmedBySelf;
    if (cert->isStart()) mode_ |= kConfirmedByStart;
    if (cert->isRA(true)) mode_ |= kConfirmedByRA;
    if (cert->isCA()) mode_ |= kConfirmedByCA;
  }
  return mode_;
}

bool TVyXSignedReq::isPretermChanged() {
  // Called for its side effect: the flag tested below is raised while the mode is computed.
  getConfirmedMode();
  return (flags_ & kVyXFlagPretermChange) != 0;
}

bool TVyXSignedReq::haseExpiredSigners() {
  getConfirmedMode();
  return (flags_ & kVyXFlagExpiredSigner) != 0;
}

bool TVyXSignedReq::isSelfIssued() const {
  // isSelfRequest() is not const, hence the cast.
  auto* self = const_cast<TVyXSignedReq*>(this);
  for (TVyX509* cert : issuers())
    if (self->isSelfRequest(cert)) return true;
  return false;
}

// Fails at the first expired certificate that is not the owner's. On success index is the position
// of the last expired own certificate, or -1 when nothing has expired: a valid CA followed by an
// expired own certificate gives true and 1.
bool TVyXSignedReq::isExpiredSelfCertOnlyOrNone(int& index) {
  index = -1;
  int i = 0;
  for (TVyX509* cert : issuers()) {
    if (cert->isExpired(0)) {
      if (!isSelfRequest(cert)) return false;
      index = i;
    }
    ++i;
  }
  return true;
}

time_t TVyXSignedReq::getPrevCertNATime(bool local) {
  for (int i = 0; i < issuers().getCount(); ++i) {
    // The object from getCert() is owned here and released at the end of each pass, so only the
    // time value leaves the loop.
    std::unique_ptr<TVyX509> cert(getCert(i));
    if (cert && isSelfRequest(cert.get()) && !cert->isStart()) return cert->getNotAfter_time(local);
  }
  return 0;
}

// An issuer that is already known wins; otherwise the issuer key identifier is looked up among the
// embedded certificates. out is written only on success.
bool TVyXSignedReq::findIssuer(TVyX509& out) {
  if (auto* known = dynamic_cast<TVyX509*>(TVyX509Base::getIssuerCrt()); known != nullptr) {
    out = *known;
    return true;
  }
  const TCASN1OctetString keyID = getIssuerKeyID();
  TVyX509* found = keyID.empty() ? nullptr : issuers().byKeyID(keyID.peek());
  if (found == nullptr) return false;
  out = *found;
  return true;
}

TCString& TVyXSignedReq::getView(TCString& html, bool print, const char* arg) {
  if (empty()) {
    html += vyxTr("<<Запрос отсутствует>>");
    return html;
  }
  TCXProfileDescriptor* pf = profile();
  if (print) {
    if (pf != nullptr && !pf->printHeader.empty()) html += pf->printHeader;
  } else {
    // Raises the flags that the two notices further down test, so it has to run before them.
    checkGenDates();
  }
  TCString reject;
  // The reason is escaped because it goes into markup as text.
  if (isRejected(&reject))
    html.cat_printf("<p align =\"center\"><b><font color=\"maroon\">%s</font></b></p>",
                    htmlEscape(reject.c_str()).c_str());
  // The embedded request has a status of its own, so the envelope's is handed down before the
  // request is rendered.
  req_.setStatus(status());
  req_.getView(html, false, arg);
  if (flags_ & kVyXFlagExpiredSigner)
    html += vyxTr("<p align =\"left\"><font color=\"maroon\"><b>Просрочен сертификат удостоверителя</b></font></p>");
  if (flags_ & kVyXFlagPretermChange)
    html += vyxTr("<p align =\"left\"><font color=\"DarkGreen\"><b>Запрос сгенерирован досрочно</b></font></p>");
  getSignersView(html, print);
  if (print && pf != nullptr && !pf->printFooter.empty()) html += pf->printFooter;
  return html;
}
