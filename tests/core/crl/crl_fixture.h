// CRLs made at test time by `openssl ca`: a CA, end-entity certificates
// revoked with chosen reasons, and CRLs generated from the CA database.
#pragma once

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string>

#include "core/crl/crl_object.h"
#include "core/support/key_csp.h"
#include "core/support/openssl_pki.h"
#include "core/x509/x509_cert.h"

namespace crltest {

// The X509_CRL of a PEM file; the caller frees it.
inline X509_CRL* loadCrl(const std::string& pem) {
  FILE* f = fopen(pem.c_str(), "r");
  if (f == nullptr) return nullptr;
  X509_CRL* crl = PEM_read_X509_CRL(f, nullptr, nullptr, nullptr);
  fclose(f);
  return crl;
}

// The serial number of a made certificate as the crypto library reads it; the caller frees it.
inline ASN1_INTEGER* serialOfCert(const std::string& pem) {
  X509* x = pkitest::TestPki::loadFile(pem);
  if (x == nullptr) return nullptr;
  ASN1_INTEGER* s = ASN1_INTEGER_dup(X509_get0_serialNumber(x));
  X509_free(x);
  return s;
}

// Signs a CRL made here with a new P-256 key, so that it encodes and decodes.
inline void signWithNewKey(TVyXCrl& crl) {
  TCPrivateEVPKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), false);
  KeyCsp csp(&key);
  ASSERT_EQ(crl.sign(&csp), 0u);
}

// A CA "ca" (EC P-256) and leaves made on demand.
class CrlTest : public pkitest::CertTest {
 protected:
  void SetUp() override {
    pkitest::CertTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_FALSE(f_.make({"ca", "/CN=CRL Test CA", "ec", pkitest::kCaExts}).empty());
  }
  std::string leaf(const std::string& name) {
    return f_.make({name, "/CN=" + name, "ec", pkitest::kLeafExts, "ca"});
  }
};

}  // namespace crltest
