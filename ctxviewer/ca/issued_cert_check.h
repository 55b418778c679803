// The checks a certificate from the CA passes before the container takes it:
// its chain verifies to a configured CA root (one the container holds or
// one the descriptor or the settings name, ca_trust_roots.h), and its
// public key is the key of the container's request. A signed CMP answer
// must also verify with a CMP-service certificate whose chain passes the
// same test.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>

class TCString;
class TCXCertsChain;
class TVyX509;
class TVyX509Csp;
class TVyX509List;

namespace cacheck {

// The flag of a certificate that may sign the CMP service's answers.
constexpr unsigned kCmpServiceFlag = 0x400000;

// Verifies the chain of `certificate` (issuers from `received`, then from
// the container) to a configured root; the verified chain is left
// in `chain`. 0 or the code of the failure.
uint32_t verifyToContainerRoot(TVyX509Csp& csp, TVyX509& certificate, const TVyX509List* received,
                               TCXCertsChain& chain);

// The certificate of `received` whose subject key identifier is keyID must
// carry requestKey and verify to a configured root. 0 with its chain, the
// code of the failure (vyrc::kCertificateNotFound when there is none).
uint32_t checkIssued(TVyX509Csp& csp, const TVyX509List& received, const TCString& keyID,
                     EVP_PKEY* requestKey, TCXCertsChain& chain);

// The same for one certificate.
uint32_t checkIssuedCertificate(TVyX509Csp& csp, TVyX509& certificate, const TVyX509List* received,
                                EVP_PKEY* requestKey, TCXCertsChain& chain);

// 0 when the answer (the DER of a PKCS#7 object) carries no signature, or
// when every signature verifies with a CMP-service certificate whose chain
// verifies to a configured root; otherwise the code of the failure.
uint32_t checkSignedAnswer(TVyX509Csp& csp, const std::string& answer, const TVyX509List& received);

}  // namespace cacheck
