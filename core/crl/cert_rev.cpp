// The CRL entries a certificate makes of itself: from the revocation data it
// carries, or for a new revocation.
#include <openssl/x509v3.h>

#include "core/crl/x509_rev.h"
#include "core/x509/x509_cert.h"

namespace {

// A CA certificate's entry carries its basicConstraints, critical.
void addCABasicConstraints(const TVyX509* cert, TVyX509Rev& rev) {
  if (!cert->isCA()) return;
  auto* bc = static_cast<BASIC_CONSTRAINTS*>(X509_get_ext_d2i(cert->getCert(), NID_basic_constraints, nullptr, nullptr));
  if (bc == nullptr) return;
  X509_REVOKED_add1_ext_i2d(rev.get(false), NID_basic_constraints, bc, 1, X509V3_ADD_REPLACE);
  BASIC_CONSTRAINTS_free(bc);
}

}  // namespace

TVyX509Rev TVyX509::getRev() const {
  TVyX509Rev rev(getSerial(), getRevokedDate());
  rev.setReason(revokeReason());
  rev.setSubjectKeyID(getSubjectKeyID());
  rev.commonName() = commonName();
  addCABasicConstraints(this, rev);
  return rev;
}

TVyX509Rev TVyX509::makeRev(int reason, long revTime, long invalidityTime, bool local) const {
  TVyX509Rev rev(this, static_cast<unsigned>(reason), revTime, invalidityTime, local);
  addCABasicConstraints(this, rev);
  return rev;
}
