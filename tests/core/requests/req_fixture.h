// Keys and certificates of the request and envelope tests, made by the
// openssl command line, with the private key of each loaded into the core's
// key record and a CSP that signs with it.
#pragma once

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <map>
#include <memory>
#include <string>

#include "core/keys/private_evp_key.h"
#include "core/objects/test_csp.h"
#include "core/x509/cert_factory.h"

namespace reqtest {

// One made certificate with its key and a CSP over that key.
struct Holder {
  std::unique_ptr<TCPrivateEVPKey> key;
  std::unique_ptr<TestCsp> csp;
  std::unique_ptr<TVyX509> cert;
};

inline EVP_PKEY* readKey(const std::string& file) {
  BIO* bio = BIO_new_file(file.c_str(), "r");
  EVP_PKEY* key = bio == nullptr ? nullptr : PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return key;
}

class ReqTest : public certtest::CertTest {
 protected:
  // Makes the certificate and binds it to a CSP holding its key.
  TVyX509* make(const certtest::CertSpec& spec) {
    Holder h;
    h.cert = load(spec);
    if (!h.cert) return nullptr;
    h.key = std::make_unique<TCPrivateEVPKey>(readKey(f_.path(spec.name + ".key")), false);
    h.csp = std::make_unique<TestCsp>(h.key.get());
    h.cert->setCSP(h.csp.get());
    TVyX509* cert = h.cert.get();
    made_[spec.name] = std::move(h);
    return cert;
  }
  TVyX509* cert(const std::string& name) { return made_.at(name).cert.get(); }
  TCPrivateEVPKey* key(const std::string& name) { return made_.at(name).key.get(); }
  // A key made by `openssl genpkey` ("rsa" or "ec"), loaded into a key record.
  std::unique_ptr<TCPrivateEVPKey> newKey(const std::string& alg, const std::string& name) {
    const std::string file = f_.path(name + ".key");
    const std::string args = alg == "rsa" ? "-algorithm RSA -pkeyopt rsa_keygen_bits:2048"
                                          : "-algorithm EC -pkeyopt ec_paramgen_curve:P-256";
    if (!f_.ok("openssl genpkey " + args + " -out " + file)) return nullptr;
    return std::make_unique<TCPrivateEVPKey>(readKey(file), false);
  }

  std::map<std::string, Holder> made_;
};

}  // namespace reqtest
