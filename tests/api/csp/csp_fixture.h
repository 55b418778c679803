// CSPs over containers that `openssl pkcs12 -export` made of keys and
// certificates the openssl command line issued: a CA and its end entities.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/csp/x509_csp.h"
#include "core/keys_container/container_fixture.h"
#include "core/x509/x509_cert.h"
#include "tests/support/file_contents.h"

namespace csptest {

using ctxtest::Bytes;

// Whether `openssl pkcs12 -info` takes the password: it opens the whole file,
// or, for a national container (its PBE is the system's own object, which
// the command does not know), it verifies the GOST 34.311 MAC with the engine.
inline bool opensslTakesPassword(const std::string& kind, const std::string& file, const std::string& passArg,
                                 std::string* info) {
  if (ctxtest::opensslInfo(file, passArg, info)) return true;
  return kind == pkitest::kDstuKind && info->find("MAC: ") != std::string::npos &&
         info->find("Mac verify error") == std::string::npos;
}

// The PKCS#12 file of `name`'s key and certificate with further
// certificates, under the password "pw"; its path.
inline std::string exportP12(pkitest::TestPki& pki, const std::string& name,
                             const std::vector<std::string>& others = {}) {
  std::string certfile;
  if (!others.empty()) {
    std::string cat = "cat";
    for (const std::string& other : others) cat += " " + pki.pem(other);
    pki.ok(cat + " > " + pki.path(name + "-others.pem"));
    certfile = " -certfile " + pki.path(name + "-others.pem");
  }
  const std::string path = pki.path(name + ".p12");
  pki.ok("openssl pkcs12 -export -in " + pki.pem(name) + " -inkey " + pki.key(name) + certfile +
         " -passout pass:pw -out " + path);
  return path;
}

// A CA "ca" with a CSP over its container, and a user "user" issued by it
// with a CSP over the user's container (which also holds the CA certificate).
class CaAndUser : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    PKITEST_NEED_KEY_KIND(GetParam());
    pki_ = std::make_unique<pkitest::TestPki>(GetParam());
    // Made by openssl once per build tree and day; each test works on a copy.
    pki_->made("ca-and-user", [this] {
      pki_->root("ca", "/CN=CSP Test CA");
      pki_->issue("user", "ca", "/CN=CSP Test User/O=Velmar Test", pkitest::kLeafExts);
      exportP12(*pki_, "ca");
      exportP12(*pki_, "user", {"ca"});
    });
    ASSERT_EQ(ca_.load(pki_->path("ca.p12").c_str(), "pw"), 0u);
    userFile_ = pki_->path("user.p12");
    ASSERT_EQ(user_.load(userFile_.c_str(), "pw"), 0u);
  }
  // The DER of a made certificate.
  Bytes der(const std::string& name) { return vytest::FileBytes(pki_->der(name)); }

  std::unique_ptr<pkitest::TestPki> pki_;
  TVyX509Csp ca_;
  TVyX509Csp user_;
  std::string userFile_;
};

}  // namespace csptest
