// Issuing a CRL under a CA's CSP: the header is prepared (times, number,
// issuer, key identifiers, delta indicator, delta distribution points), the
// CRL signed with the CSP's key and the signature checked with the CA's
// certificate (or, for a CSP without one, with the key's public half); and
// the verification of a CRL against its issuer.
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <new>

#include "core/common/core_log.h"
#include "core/common/result_codes.h"
#include "core/crl/crl_object.h"
#include "core/csp_contract/csp_contract.h"
#include "core/keys/private_evp_key.h"
#include "core/routines/shared_routines.h"
#include "core/velmar_engine/nid_predicates.h"
#include "core/x509/x509_cert.h"
#include "rtl/log.h"

namespace {

// Turns a CRL with its entries into one signed by a CA, and checks a received CRL against its
// issuer. issue() is the main path: it tests the CSP's certificate, then holds the CRL's lock
// while createCrl() completes the header and sign() signs and verifies the result. The header has
// to be complete before sign(), because the signature covers it. x509Sign() leads into issue()
// with default times, and x509verify() tests issuer name and key usage before verify() tests the
// signature. Those that return a code give 0 for success.
constexpr uint64_t kCrlSignTraceMask = 128;
// The flag word's bit for keys that may sign CRLs.
constexpr unsigned kFlagCrlSign = 0x4000;

}  // namespace

// Writes the header fields but does not sign. Times are in seconds; a lastUpdate of 0 means the
// current time, and a nextUpdate of 0 removes that field.
void TVyXCrl::createCrl(TVyX509* issuer, long lastUpdate, long nextUpdate) {
  if (lastUpdate != 0) {
    setLastUpdate(TCASN1Time(static_cast<time_t>(lastUpdate), true));
  } else {
    TCASN1Time now;
    now.now(0);
    setLastUpdate(now);
  }
  if (nextUpdate != 0)
    setNextUpdate(TCASN1Time(static_cast<time_t>(nextUpdate), true));
  else
    clearNextUpdate();
  revoked(true);

  long n = getPrevCrlNumber();
  // The new number is one above the previous one, or 1 if there was none. It must also exceed the
  // base number of a delta: previous 7 gives 8, but with base number 8 the CRL gets 9.
  n = n >= 1 ? n + 1 : 1;
  if (baseCrlNumber() >= n) n = baseCrlNumber() + 1;
  setCrlNumber(n);

  TVyXCrlLocker hold(*this, true);
  if (crl_ == nullptr) return;
  // Issuer name and key identifiers are written only when the issuer differs from the one
  // remembered in issuerCrt_. A renewal under the same certificate object keeps them and changes
  // just times, numbers and distribution points.
  if (issuer != nullptr && issuer != issuerCrt_) {
    // The encoded version counts from 0, so 1 means a v2 CRL, the version that may carry
    // extensions.
    X509_CRL_set_version(crl_, 1);
    X509_CRL_set_issuer_name(crl_, issuer->getSubjectName());
    setAuthorityKeyID(issuer->getSubjectKeyID());
    if (akid_ != nullptr) {
      AUTHORITY_KEYID* akid = AUTHORITY_KEYID_new();
      if (akid != nullptr) {
        // AUTHORITY_KEYID_free() also frees keyid, so it gets a duplicate; akid_ itself stays
        // owned by this object.
        akid->keyid = ASN1_OCTET_STRING_dup(akid_);
        X509_CRL_add1_ext_i2d(crl_, NID_authority_key_identifier, akid, 0, X509V3_ADD_REPLACE);
        AUTHORITY_KEYID_free(akid);
      }
    }
    const ASN1_OCTET_STRING* ski = issuer->getSubjectKeyID();
    if (ski != nullptr)
      X509_CRL_add1_ext_i2d(crl_, NID_subject_key_identifier, const_cast<ASN1_OCTET_STRING*>(ski), 0,
                            X509V3_ADD_REPLACE);
  }
  if (crlNumber_ != nullptr) X509_CRL_add1_ext_i2d(crl_, NID_crl_number, crlNumber_, 0, X509V3_ADD_REPLACE);
  // Unlike the CRL number, the delta indicator is marked critical (the 1), so that software which
  // does not know it rejects the delta instead of reading it as a full CRL.
  if (baseCrlNumber_ != nullptr) X509_CRL_add1_ext_i2d(crl_, NID_delta_crl, baseCrlNumber_, 1, X509V3_ADD_REPLACE);
  if (!isDelta()) prepareFreshestCRL();
  markCrlChanged(crl_);
  modified_ = true;
}

unsigned TVyXCrl::issue(TVyXCspInterface* csp, long nextUpdate, long lastUpdate) {
  if (csp == nullptr) return vyrc::kNotInitialised;
  TVyX509* cert = csp->getSelfCrt();
  if (cert == nullptr) return vyrc::kIssuerNotFound;
  if (cert->getDefStatus() == kXStatusExpired) return vyrc::kIssuerNotUsable;
  if ((cert->getFlags() & kFlagCrlSign) == 0) return vyrc::kNoIssuingRights;

  issuing_ = true;
  csOutDbgText(kCrlSignTraceMask, "Begin issuing %s", tCapt().c_str());
  unsigned result = 0;
  {
    // Held over both preparation and signing, so that other lock holders cannot change the CRL
    // between the two. The lock is recursive, which lets createCrl() and sign() take it again.
    TVyXCrlLocker hold(*this, false);
    try {
      // Mind the order of the times: issue() receives nextUpdate first, createCrl() takes
      // lastUpdate first.
      createCrl(cert, lastUpdate, nextUpdate);
    } catch (const std::bad_alloc&) {
      vyxLog(vyrc::kSignFailed,
             "Ошибка при работе с памятью в процессе подготовки СОС к изданию, метод: 'TVyXCrl::issue()'");
      result = vyrc::kSignFailed;
    }
    if (result == 0) {
      csOutDbgText(kCrlSignTraceMask, "Begin signig %s", tCapt().c_str());
      result = sign(csp);
      csOutDbgText(kCrlSignTraceMask, "END signig %s", tCapt().c_str());
    }
    // Must come after createCrl(), which compares the new issuer with the old value and would
    // otherwise skip the issuer name and key identifiers.
    issuerCrt_ = cert;
  }
  issuing_ = false;
  csOutDbgText(kCrlSignTraceMask, "END issuing %s", tCapt().c_str());
  return result;
}

// A signature that the CA's own certificate does not verify is reported:
// the CSP's key and certificate do not belong together.
unsigned TVyXCrl::sign(TVyXCspInterface* csp) {
  TCPrivateEVPKey* key = csp == nullptr ? nullptr : csp->signPrivateKey();
  if (key == nullptr || key->get() == nullptr) return vyrc::kPrivateKeyMissing;
  int r = 0;
  {
    TVyXCrlLocker hold(*this, true);
    const EVP_MD* md = key->sign_md();
    logSignDigest("TVyXCrl::sign", md);
    r = crl_ == nullptr ? 0 : X509_CRL_sign(crl_, key->get(), md);
  }
  // X509_CRL_sign() returns the signature's size, so anything above 0 is success; a missing CRL
  // was given 0 and fails here too.
  if (r <= 0) {
    logLastSSLErrors();
    ERR_clear_error();
    modified_ = true;
    return vyrc::kSignFailed;
  }
  TVyX509* self = csp->getSelfCrt();
  EVP_PKEY* certKey = self == nullptr ? nullptr : self->getPubKey();
  if (certKey != nullptr) {
    // Only 1 means a valid signature: 0 is a mismatch and a negative value an error, so the result
    // must not be used as a plain truth value.
    if (X509_CRL_verify(crl_, certKey) == 1) return 0;
    ERR_clear_error();
    vyxLog(vyrc::kSignatureInvalid, "Подпись СОС не проверяется сертификатом \"%s\".", self->commonName().c_str());
    return vyrc::kSignatureInvalid;
  }
  // Without a certificate of its own the CSP's key still answers for the
  // signature: it is checked with the public half of that key.
  X509_PUBKEY* encoded = key->getPubKey();
  EVP_PKEY* pub = X509_PUBKEY_decode(encoded);
  X509_PUBKEY_free(encoded);
  const bool verified = pub != nullptr && X509_CRL_verify(crl_, pub) == 1;
  EVP_PKEY_free(pub);
  if (verified) return 0;
  ERR_clear_error();
  vyxLog(vyrc::kSignatureInvalid, "Подпись СОС не проверяется открытым ключом подписи.");
  return vyrc::kSignatureInvalid;
}

unsigned TVyXCrl::x509Sign(TVyX509Base* signer) {
  // With both times 0 the CRL is stamped with the current time and has no nextUpdate. A null
  // signer ends as kNotInitialised.
  return issue(signer == nullptr ? nullptr : signer->getCSP(), 0, 0);
}

unsigned TVyXCrl::verify(EVP_PKEY* key) {
  if (key == nullptr) return vyrc::kKeyMissing;
  // An object without a CRL is reported as an invalid signature, not as a missing key.
  const bool ok = crl_ != nullptr && X509_CRL_verify(crl_, key) == 1;
  ERR_clear_error();
  return ok ? 0 : vyrc::kSignatureInvalid;
}

unsigned TVyXCrl::x509verify(TVyX509Base* issuerObject) {
  auto* issuer = dynamic_cast<TVyX509*>(issuerObject);
  if (issuer == nullptr) return TVyX509Base::x509verify(issuerObject);
  TVyXCrlLocker hold(*this, true);
  X509_NAME* crlIssuer = crl_ == nullptr ? nullptr : X509_CRL_get_issuer(crl_);
  // Names that differ in encoding may still match through isEquivalent(), which is tried when the
  // exact comparison fails.
  const bool sameName = crlIssuer != nullptr && (X509_NAME_cmp(issuer->getSubjectName(), crlIssuer) == 0 ||
                                                 issuer->getSubject().isEquivalent(TVyX509Name(crlIssuer)));
  if (!sameName) {
    vyxLog(vyrc::kNoIssuingRights, "СОС не был издан \"%s\".", issuer->commonName().c_str());
    return vyrc::kNoIssuingRights;
  }
  if ((issuer->getOSSLKeyUsage() & KU_CRL_SIGN) == 0) {
    vyxLog(vyrc::kNoIssuingRights, "Сертификат \"%s\" не обладает полномочиями подписи СОС.",
           issuer->commonName().c_str());
    return vyrc::kNoIssuingRights;
  }
  return verify(issuer->getPubKey());
}
