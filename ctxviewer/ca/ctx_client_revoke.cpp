// The revocation request of a certificate: made from its CRL entry, signed
// with the container's own certificate (or with the revoked certificate's
// own key when the own certificate may not sign revocations), and sent to
// the CA.
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include "api/csp/x509_csp.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/common/result_codes.h"
#include "core/common/shared_texts.h"
#include "core/container/keys_context.h"
#include "core/crl/x509_rev.h"
#include "core/requests/rev_req.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/ca/VyX509jCMP_CtxClient.h"
#include "rtl/log.h"
#include "rtl/translate.h"

namespace {

// The own certificate's flag that lets it sign revocation requests.
constexpr unsigned kSignsRevocations = 0x80;
constexpr uint32_t kRevocationSigned = vyrc::kRevocationSigned;

}  // namespace

uint32_t TVyXCspJCMPClient::revokeCertificate(TVyXRevReq* out, TVyX509& certificate, int reason, time_t revocationTime,
                                              time_t invalidityTime) {
  if (!containerReady()) return vyrc::kContainerEmpty;
  TVyX509* signer = csp_->getSelfCrt();
  TCASN1OctetString revokedKeyID = certificate.getKeyID();
  const bool hasKeyID = revokedKeyID.getLength() > 0;
  if ((signer == nullptr || (signer->getFlags() & kSignsRevocations) == 0) && hasKeyID &&
      csp_->container()->findPrivateKey(revokedKeyID) != nullptr) {
    signer = &certificate;
    signer->setCSP(csp_);
  }
  if (signer == nullptr) {
    VY_HLogFmtText(vyrc::kKeyMissing,
                   vlmTranslateString("В контейнере ключей владельца \"%s\" отсутствуют необходимые ключи для "
                                      "выполнения данной операции!"),
                   ownerName().c_str());
    return vyrc::kKeyMissing;
  }
  const TVyX509Rev entry =
      certificate.makeRev(reason, static_cast<long>(revocationTime), static_cast<long>(invalidityTime), true);
  TVyXRevReq request(&entry);
  // The revoked certificate names the issuer that lets its owner sign the request.
  request.revokedCert(true)->setCert(X509_dup(certificate.getCert()));
  const TCString name = certificate.getCName();
  request.assignCommonName(name.c_str());
  const TCString serial = certificate.getSerial().toHex();
  const unsigned signedCode = request.x509Sign(signer);
  if (vyIsError(signedCode)) {
    VY_HLogFmtText(signedCode, vlmTranslateString("Удостоверение запроса на отмену сертификата ключей владельца \"%s\", SN:%s"),
                   name.c_str(), serial.c_str());
    return signedCode;
  }
  VY_HLogFmtText(kRevocationSigned,
                 vlmTranslateString("Удостоверен запрос на отмену сертификата ключей владельца \"%s\", SN:%s, код "
                                    "причины - %s"),
                 name.c_str(), serial.c_str(), getRevokedReason(reason));
  if (out != nullptr) {
    out->set(request.TVyXNPkcs7::get(false));
    out->assignCommonName(name.c_str());
  }
  if (mode_ != kCmpMode) return registerObject(request, 0);
  unsigned size = 0;
  void* der = request.i2d(size, nullptr);
  if (der == nullptr) return setResult(vyrc::kAsn1EncodeFailed, "");
  const uint32_t result = sendObjectEnvelope(der, size, kRevocation, hasKeyID ? revokedKeyID.getData() : nullptr,
                                             hasKeyID ? static_cast<size_t>(revokedKeyID.getLength()) : 0);
  OPENSSL_free(der);
  return result;
}
