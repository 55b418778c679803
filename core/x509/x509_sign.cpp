// Signing a certificate with a container key, verifying it against its
// issuer, and issuing certificates under this one or as self-issued.
#include <openssl/err.h>

#include <atomic>

#include "core/common/core_log.h"
#include "core/common/result_codes.h"
#include "core/csp_contract/csp_contract.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/object_routines.h"
#include "core/routines/shared_routines.h"
#include "core/x509/signer_container.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_key_finder.h"
#include "rtl/timeutil.h"

namespace {

// Both hooks are atomic, so they may be installed while other threads sign. Null means that none
// is installed.
std::atomic<TVyXPrivateKeyFinder> g_keyFinder{nullptr};
std::atomic<TVyXContainerCertAdder> g_containerCertAdder{nullptr};


}  // namespace

void setVyXPrivateKeyFinder(TVyXPrivateKeyFinder finder) { g_keyFinder = finder; }

void setVyXContainerCertAdder(TVyXContainerCertAdder adder) { g_containerCertAdder = adder; }

// Without a container look-up the CSP's signing key stands for every key identifier.
TCPrivateEVPKey* findVyXPrivateKey(TVyXCspInterface* csp, const ASN1_OCTET_STRING* keyID) {
  if (csp == nullptr) return nullptr;
  // Read once into a local, so that the check and the call use the same pointer even if the hook
  // is replaced in between.
  TVyXPrivateKeyFinder finder = g_keyFinder;
  if (finder != nullptr) return finder(csp, keyID);
  return csp->signPrivateKey();
}

// The crypto library keeps what it read from the extensions before signing;
// the signed certificate is decoded anew so that its caches see the new ones.
bool TVyX509::signWith(EVP_PKEY* key, const EVP_MD* md, const char* tag) {
  logSignDigest(tag, md);
  // X509_sign returns the size of the signature, and 0 on failure.
  bool ok = x_ != nullptr && X509_sign(x_, key, md) > 0;
  if (ok) {
    // x_ is replaced only when the copy exists. Pointers taken from getCert before signing are
    // invalid afterwards; TVyX509List compares them to notice this.
    X509* fresh = X509_dup(x_);
    ok = fresh != nullptr;
    if (ok) {
      X509_free(x_);
      x_ = fresh;
      // Called for its side effect: it makes the library read the extensions of the fresh
      // certificate into its cache.
      X509_check_ca(x_);
    }
  }
  if (!ok) logLastSSLErrors();
  ERR_clear_error();
  // Runs on failure too, so nothing read before the attempt is kept.
  exts_.clear();
  flags_ = 0;
  return ok;
}

// Uses the CSP's own signing key and its digest, without the look-up by key identifier that
// sign_ex makes.
unsigned TVyX509::sign(TVyXCspInterface* csp) {
  TCPrivateEVPKey* key = csp == nullptr ? nullptr : csp->signPrivateKey();
  if (key == nullptr || key->get() == nullptr) return vyrc::kPrivateKeyMissing;
  return signWith(key->get(), key->sign_md(), "TVyX509::sign") ? 0 : vyrc::kSignFailed;
}

unsigned TVyX509::sign_ex(TVyXCspInterface* csp, const ASN1_OCTET_STRING* keyID) {
  TCPrivateEVPKey* key = findVyXPrivateKey(csp, keyID);
  if (key == nullptr || key->get() == nullptr) return vyrc::kPrivateKeyMissing;
  // The digest follows from the key and the object: the pattern if one is set, otherwise this
  // certificate.
  const EVP_MD* md = key->defMDForThisObject(getPattern() != nullptr ? getPattern() : this);
  return signWith(key->get(), md, "TVyX509::sign_ex") ? 0 : vyrc::kSignFailed;
}

unsigned TVyX509::verify(EVP_PKEY* key) {
  if (key == nullptr) return vyrc::kKeyMissing;
  // X509_verify answers 1 for a match, 0 for a mismatch and a negative number for an error, so
  // only 1 counts. Dates and rights are not looked at here.
  const bool ok = x_ != nullptr && X509_verify(x_, key) == 1;
  ERR_clear_error();
  return ok ? 0 : vyrc::kSignatureInvalid;
}

// Checks the issuer's rights first, then whether it is the issuer at all, and the signature last.
// An object that is no TVyX509, or one without a certificate, is left to the base class.
unsigned TVyX509::x509verify(TVyX509Base* issuerObject) {
  auto* issuer = dynamic_cast<TVyX509*>(issuerObject);
  if (issuer == nullptr || issuer->x_ == nullptr) return TVyX509Base::x509verify(issuerObject);
  // All three conditions must hold for a refusal: no keyCertSign usage, a start certificate here,
  // and an issuer that may not issue start certificates.
  if ((issuer->getOSSLKeyUsage() & KU_KEY_CERT_SIGN) == 0 && isStart() && !issuer->issueStartCerts()) {
    vyxLog(vyrc::kNoIssuingRights, "Ключ владельца \"%s\" не обладает полномочиями выдачи сертификатов.",
           issuer->getCName().c_str());
    return vyrc::kNoIssuingRights;
  }
  if (x_ == nullptr ||
      (X509_check_issued(issuer->x_, x_) != X509_V_OK && !issuer->getSubject().isEquivalent(getIssuer()))) {
    vyxLog(vyrc::kNoIssuingRights, "Cертификат \"%s\" не был издан \"%s\".", getCName().c_str(),
           issuer->getCName().c_str());
    return vyrc::kNoIssuingRights;
  }
  return verify(issuer->getPubKey());
}

// Days are offsets from the present moment, so 0 and 365 mean from now for 365 days. The seconds
// must fit an int, which at 86400 a day allows up to 24855 days.
unsigned TVyX509::produseCertificate(TVyX509* cert, int fromDays, int toDays) {
  TCASN1Time notBefore, notAfter;
  notBefore.now(static_cast<int>(fromDays * kSecondsPerDay));
  notAfter.now(static_cast<int>(toDays * kSecondsPerDay));
  return produseCertificateTM(cert, notBefore, notAfter);
}

// This object is the issuer; `cert` is changed and signed.
unsigned TVyX509::produseCertificateTM(TVyX509* cert, const TCASN1Time& notBefore, const TCASN1Time& notAfter) {
  if (cert == nullptr || cert->x_ == nullptr) return vyrc::kParameterMissing;
  bool allowed = false;
  // A start certificate issues nothing. One that can sign issues normally, and one that may only
  // issue start certificates marks the result as temporary.
  if (!isStart()) {
    if (canSign(true)) {
      allowed = true;
    } else if (issueStartCerts()) {
      cert->setTemporary();
      allowed = true;
    }
  }
  if (!allowed) {
    vyxLog(vyrc::kNoIssuingRights, "Ключ владельца \"%s\" не имеет полномочий для выработки сертификата \"%s\"",
           getCName().c_str(), cert->getCName().c_str());
    return vyrc::kNoIssuingRights;
  }
  cert->setNotBefore(notBefore);
  cert->setNotAfter(notAfter);
  cert->setupUserSerial();
  cert->setIssuerName(getSubjectName());
  // Needs the dates set above, as it cuts them to the issuer's own validity. Signing must stay
  // last, because everything before it changes the signed content. If signing fails, those changes
  // remain in `cert`.
  cert->resetTimes(this);
  cert->addV3ext(thisAuthKeyIdent(), true);
  cert->addV3ext(thisIssAltName(), true);
  return cert->sign_ex(getCSP(), getSubjectKeyID());
}

unsigned TVyX509::mkSelfIssued(TVyXCspInterface* csp, long notBefore, long notAfter) {
  if (x_ == nullptr) return vyrc::kParameterMissing;
  // A number is generated only where the user has none, so an existing one survives.
  if (getUserID().empty()) {
    const TCASN1OctetString id = makeUserSerial(this);
    if (!id.empty()) setUserSerial(id);
  }
  setNotBefore(TCASN1Time(static_cast<time_t>(ajustCertNBDate(notBefore)), false));
  setNotAfter(TCASN1Time(static_cast<time_t>(notAfter), false));
  // The certificate's own subject becomes its issuer, and the two extensions below are likewise
  // built from the certificate itself.
  setIssuerName(getSubjectName());
  addV3ext(thisAuthKeyIdent(), true);
  addV3ext(thisIssAltName(), true);
  const unsigned rc = sign_ex(csp, getSubjectKeyID());
  if (rc >= vyrc::kErrorBase) return rc;
  // The signed certificate joins the container of the key that signed it.
  TCBaseUserKeysContext* container = csp == nullptr ? nullptr : csp->container();
  const TVyXContainerCertAdder addToContainer = g_containerCertAdder;
  // The result of the container step becomes the result of the call, so an error from it does not
  // undo the signature.
  return container == nullptr || addToContainer == nullptr ? rc : addToContainer(container, this);
}

// Keeps the validity within the issuer's, and must run before signing. With an issuer valid from
// day 10 to day 100, a certificate for days 5 to 120 ends up with 10 to 100. The result is 0 for
// no change, 1 for a cut end and 2 for a cut start, which also stands for both; -1 means a
// certificate is missing.
int TVyX509::resetTimes(TVyX509* issuer) {
  if (issuer == nullptr || issuer->x_ == nullptr || x_ == nullptr) return -1;
  int result = 0;
  if (getNotAfter_time(false) > issuer->getNotAfter_time(false)) {
    X509_set1_notAfter(x_, X509_get0_notAfter(issuer->x_));
    result = 1;
    // Logged after the change, so the date shown is the one now in force.
    vyxLog(vyrc::kValidityClipped,
           "Значение даты окончания действия сертификата ключей владельца \"%s\" ограничено датой окончания "
           "действия сертификата издателя %s.",
           getCName().c_str(), dateStr(getNotAfter_time(true)).c_str());
  }
  if (getNotBefore_time(false) < issuer->getNotBefore_time(false)) {
    X509_set1_notBefore(x_, X509_get0_notBefore(issuer->x_));
    result = 2;
    vyxLog(vyrc::kValidityClipped,
           "Значение даты начала действия сертификата ключей владельца \"%s\" ограничено датой начала действия "
           "сертификата издателя %s.",
           getCName().c_str(), dateStr(getNotBefore_time(true)).c_str());
  }
  return result;
}

// This certificate is given to the library as the issuer, so the extension describes it and is
// meant for the certificate it issues. Without a subject key identifier the result is an empty
// extension.
x509v3ext TVyX509::issuerExt(int nid, const char* conf) const {
  if (getSubjectKeyID() == nullptr) return x509v3ext();
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, x_, nullptr, nullptr, nullptr, 0);
  x509v3ext ext(nid, TCString(conf), &ctx);
  ERR_clear_error();
  return ext;
}

x509v3ext TVyX509::thisAuthKeyIdent() const { return issuerExt(NID_authority_key_identifier, "keyid:always"); }

// "issuer:copy" of an issuer without subjectAltName would give an empty
// issuerAltName, which RFC 5280 does not allow: none is made then.
x509v3ext TVyX509::thisIssAltName() const {
  // A found extension has an index from 0 up, so only a negative result means that there is none.
  if (x_ == nullptr || X509_get_ext_by_NID(x_, NID_subject_alt_name, -1) < 0) return x509v3ext();
  return issuerExt(NID_issuer_alt_name, "issuer:copy");
}
