// Issuing with the CSP's own certificate: certificates from requests or
// prepared certificates, and CRLs.
#include "api/csp/x509_csp.h"
#include "core/asn1/asn1_time.h"
#include "core/common/result_codes.h"
#include "core/crl/crl_object.h"
#include "core/x509/x509_cert.h"

// Fills cert from the request, then leaves the issuing to the other overload. A null pars or a
// missing issuer is found there, after cert has already been changed.
unsigned TVyX509Csp::produceCertificate(TVyX509Req* req, TVyX509* cert, TVyXMKCertPars* pars) {
  if (req == nullptr || cert == nullptr) return vyrc::kParameterMissing;
  if (!cert->fromRequest(req)) return vyrc::kWrongStructure;
  return produceCertificate(cert, pars);
}

unsigned TVyX509Csp::produceCertificate(TVyX509* cert, TVyXMKCertPars* pars) {
  TVyX509* issuer = getSelfCrt();
  if (issuer == nullptr) return vyrc::kKeyMissing;
  if (cert == nullptr || pars == nullptr) return vyrc::kParameterMissing;
  // The adjusted start date is written back into pars, so the caller sees the date that was used.
  // notAfter is taken as given and does not move with it.
  pars->notBefore = static_cast<int32_t>(ajustCertNBDate(pars->notBefore));
  const TCASN1Time notBefore(static_cast<time_t>(pars->notBefore), false);
  const TCASN1Time notAfter(static_cast<time_t>(pars->notAfter), false);
  return issuer->produseCertificateTM(cert, notBefore, notAfter);
}

unsigned TVyX509Csp::issueCrl(TVyXCrl* crl, long first, long second) {
  if (crl == nullptr) return vyrc::kParameterMissing;
  // The two numbers change places, and -1 for second stands for "not given": issueCrl(crl, 10, -1)
  // calls issue(this, 0, 10).
  return crl->issue(this, second == -1 ? 0 : second, first);
}

unsigned TVyX509Csp::addIssuersExtensions(TVyX509*) { return 0; }
