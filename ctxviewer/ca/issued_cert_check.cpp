// Checks of certificates received from the CA before the container stores them.
#include "ctxviewer/ca/issued_cert_check.h"

#include <openssl/crypto.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <memory>
#include <vector>

#include "api/csp/x509_csp.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_list.h"
#include "ctxviewer/ca/ca_trust_roots.h"

namespace {

// Where issuers are looked for: the received certificates, then the container's.
struct IssuerSources {
  // May be null; issuerIn() then finds nothing and the search goes on in the container.
  const TVyX509List* received;
  TCBaseUserKeysContext* container;
};

// Takes the first match in list order. X509_check_issued compares names, key identifiers and key
// usage and does not verify the signature, so a match is only a candidate issuer. The pointer is
// borrowed from the list, and the subject's own X509 object is skipped.
X509* issuerIn(const TVyX509List* list, X509* subject) {
  for (int i = 0; list != nullptr && i < list->getCount(); ++i) {
    X509* candidate = list->at(i)->getCert();
    if (candidate != nullptr && candidate != subject && X509_check_issued(candidate, subject) == X509_V_OK)
      return candidate;
  }
  return nullptr;
}

X509* issuerInContainer(TCBaseUserKeysContext* container, X509* subject) {
  TCSBaseKeysList& certs = container->certificates();
  for (int i = 0; i < certs.getCount(); ++i) {
    TVyX509* candidate = certs.asX509(i);
    X509* x = candidate != nullptr ? candidate->getCert() : nullptr;
    if (x != nullptr && x != subject && X509_check_issued(x, subject) == X509_V_OK) return x;
  }
  return nullptr;
}

// The look-up that chain.verify() gets from verifyToContainerRoot(), with its IssuerSources as the
// context. The container is searched only when the received certificates hold no issuer, so a
// received one wins over a stored one.
unsigned lookUpIssuer(TVyX509* out, void* context, const ASN1_OCTET_STRING*, TVyX509* cert) {
  const auto* sources = static_cast<const IssuerSources*>(context);
  X509* subject = cert != nullptr ? cert->getCert() : nullptr;
  if (out == nullptr || subject == nullptr) return vyrc::kParameterMissing;
  X509* issuer = issuerIn(sources->received, subject);
  if (issuer == nullptr) issuer = issuerInContainer(sources->container, subject);
  if (issuer == nullptr) return vyrc::kCertificateNotFound;
  // Hands over a duplicate, so the list or the container keeps its own certificate.
  out->setCert(X509_dup(issuer));
  return 0;
}

// The DER of a public key; empty when it cannot be encoded.
std::vector<unsigned char> publicKeyDer(EVP_PKEY* key) {
  unsigned char* der = nullptr;
  // With der null, i2d_PUBKEY allocates the buffer itself, hence the OPENSSL_free below.
  const int length = key != nullptr ? i2d_PUBKEY(key, &der) : -1;
  if (length <= 0) return {};
  std::vector<unsigned char> out(der, der + length);
  OPENSSL_free(der);
  return out;
}

}  // namespace

namespace cacheck {

uint32_t verifyToContainerRoot(TVyX509Csp& csp, TVyX509& certificate, const TVyX509List* received,
                               TCXCertsChain& chain) {
  // The chain starts over with this one certificate; whatever the caller had in it is dropped.
  chain.clean();
  chain.addCert(&certificate, true);
  chain.setFirst(certificate.getSubjectKeyID());
  // Without an anchor the function ends here and verify() never runs.
  if (!anchorAtConfiguredRoots(&csp, chain)) return vyrc::kIssuerNotFound;
  IssuerSources sources{received, csp.container()};
  int index = 0;
  // A chain that ends outside the trusted roots is told plainly by the
  // caller: the crypto library's reason is logged for the other failures.
  chain.setVerifyFailureLog(false);
  const uint32_t code = chain.verify(&index, &lookUpIssuer, &sources);
  // Switched back on before the next test, so the caller's chain is not left silent.
  chain.setVerifyFailureLog(true);
  if (vyIsError(code) && !endsOutsideTrustedRoots(code, chain)) chain.logVerifyFailure();
  return code;
}

uint32_t checkIssuedCertificate(TVyX509Csp& csp, TVyX509& certificate, const TVyX509List* received,
                                EVP_PKEY* requestKey, TCXCertsChain& chain) {
  const std::vector<unsigned char> wanted = publicKeyDer(requestKey);
  // The test for an empty key comes first: two keys that cannot be encoded would both give an
  // empty vector and compare equal.
  if (wanted.empty() || publicKeyDer(certificate.getPubKey()) != wanted) return vyrc::kPrivateKeyMissing;
  return verifyToContainerRoot(csp, certificate, received, chain);
}

uint32_t checkIssued(TVyX509Csp& csp, const TVyX509List& received, const TCString& keyID,
                     EVP_PKEY* requestKey, TCXCertsChain& chain) {
  TVyX509* certificate = received.byKeyIDStr(keyID);
  if (certificate == nullptr) return vyrc::kCertificateNotFound;
  return checkIssuedCertificate(csp, *certificate, &received, requestKey, chain);
}

uint32_t checkSignedAnswer(TVyX509Csp& csp, const std::string& answer, const TVyX509List& received) {
  const auto* p = reinterpret_cast<const unsigned char*>(answer.data());
  std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(d2i_PKCS7(nullptr, &p, static_cast<long>(answer.size())),
                                                   &PKCS7_free);
  // Content that does not parse as PKCS#7 or is of another type counts as unsigned, so 0 does not
  // tell the caller that a signature was present.
  if (!p7 || !PKCS7_type_is_signed(p7.get())) return 0;
  STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7.get());
  if (sk_PKCS7_SIGNER_INFO_num(signers) <= 0) return 0;
  // Signers are taken from the answer's own certificates and the received ones.
  STACK_OF(X509)* candidates = sk_X509_new_null();
  // The stack only borrows these certificates, so it is released with sk_X509_free, which leaves
  // its elements alone.
  for (int i = 0; i < received.getCount(); ++i) sk_X509_push(candidates, received.at(i)->getCert());
  uint32_t result = 0;
  // PKCS7_NOVERIFY limits this call to the signatures; the signers' chains are checked one by one
  // below, against the configured roots.
  if (PKCS7_verify(p7.get(), candidates, nullptr, nullptr, nullptr, PKCS7_NOVERIFY) != 1) {
    result = vyrc::kSignatureInvalid;
  } else {
    // Uses the same candidates as the verification, so the same signers are found; the returned
    // stack is ours, its certificates are not.
    STACK_OF(X509)* signerCerts = PKCS7_get0_signers(p7.get(), candidates, 0);
    for (int i = 0; result == 0 && i < sk_X509_num(signerCerts); ++i) {
      TVyX509 signer(X509_dup(sk_X509_value(signerCerts, i)));
      if ((signer.getFlags() & kCmpServiceFlag) == 0) {
        result = vyrc::kSignatureInvalid;
        break;
      }
      TCXCertsChain chain;
      result = verifyToContainerRoot(csp, signer, &received, chain);
    }
    // With no signers the loop does not run and result would stay 0, so this case is turned into a
    // failure.
    if (sk_X509_num(signerCerts) <= 0) result = vyrc::kSignatureInvalid;
    sk_X509_free(signerCerts);
  }
  sk_X509_free(candidates);
  return result;
}

}  // namespace cacheck
