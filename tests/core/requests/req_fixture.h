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
#include "core/support/key_csp.h"
#include "core/support/openssl_pki.h"

namespace reqtest {

// One made certificate with its key and a CSP over that key.
struct Holder {
  std::unique_ptr<TCPrivateEVPKey> key;
  std::unique_ptr<KeyCsp> csp;
  std::unique_ptr<TVyX509> cert;
};

class ReqTest : public pkitest::CertTest {
 protected:
  // Makes the certificate and binds it to a CSP holding its key.
  TVyX509* make(const pkitest::CertSpec& spec) {
    Holder h;
    h.cert = load(spec);
    if (!h.cert) return nullptr;
    h.key = std::make_unique<TCPrivateEVPKey>(pkitest::loadKeyFile(f_.path(spec.name + ".key")), false);
    h.csp = std::make_unique<KeyCsp>(h.key.get());
    h.cert->setCSP(h.csp.get());
    TVyX509* cert = h.cert.get();
    made_[spec.name] = std::move(h);
    return cert;
  }
  TVyX509* cert(const std::string& name) { return made_.at(name).cert.get(); }
  TCPrivateEVPKey* key(const std::string& name) { return made_.at(name).key.get(); }
  // A key made by `openssl genpkey` ("rsa" or "ec"), loaded into a key record.
  std::unique_ptr<TCPrivateEVPKey> newKey(const std::string& alg, const std::string& name) {
    if (!f_.newKey(name, alg)) return nullptr;
    return std::make_unique<TCPrivateEVPKey>(pkitest::loadKeyFile(f_.key(name)), false);
  }

  std::map<std::string, Holder> made_;
};

}  // namespace reqtest
