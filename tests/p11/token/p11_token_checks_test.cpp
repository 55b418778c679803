// Token content checks without login, against SoftHSM2 with pkcs11-tool
// writing what is looked for.
#include <gtest/gtest.h>

#include <string>

#include "core/x509/certs_chain.h"
#include "p11/token/p11_token_checks.h"
#include "tests/p11/support/token_fixture.h"

namespace {

class TokenChecks : public vytest::SoftHsmToken {
 protected:
  std::string TokenName() {
    std::string serial = serial_;
    for (char& c : serial) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return "SHM_" + serial;
  }
  // The checks see what a session without login sees.
  void LogOut() { token_.close(); }
};

TEST_F(TokenChecks, EmptyTokenAndUnknownName) {
  LogOut();
  TCString id("untouched");
  EXPECT_EQ(isTokenEmpty(TokenName().c_str(), &id), 0u);
  EXPECT_STREQ(id.c_str(), "untouched");
  // SoftHSM2 hides private objects until login: "absent" cannot be told from "PIN needed".
  EXPECT_EQ(haseVelmarDataOnToken(TokenName().c_str()), 0xC0800042u);
  TCXCertsChain chain;
  EXPECT_EQ(loadTokenCerts(TokenName().c_str(), &chain), 0xC080002Au);
  for (const char* name : {"SHM_NOSUCHTOKEN", "NONE", ""}) {
    EXPECT_EQ(isTokenEmpty(name, nullptr), 0xC0C00302u) << name;
    EXPECT_EQ(haseVelmarDataOnToken(name), 0xC0C00302u) << name;
  }
}

TEST_F(TokenChecks, PublicKeysCountPrivateOnesDoNot) {
  int status = -1;
  Tool("--keypairgen --key-type EC:prime256v1 --id ab --label pair", &status);
  ASSERT_EQ(status, 0);
  LogOut();
  TCString id;
  EXPECT_EQ(isTokenEmpty(TokenName().c_str(), &id), 0x80C00001u);
  EXPECT_STREQ(id.c_str(), "AB");
  Tool("--delete-object --type pubkey --id ab", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(isTokenEmpty(TokenName().c_str(), nullptr), 0u);
}

TEST_F(TokenChecks, ContainerAndCertificates) {
  const vytest::X509Ptr cert = vytest::MakeCertificate("On the token", true);
  ASSERT_EQ(token_.putCertifcate(cert.get(), nullptr, 0), 0u);
  // A public container object is visible without login; a private one is not.
  TCP11Tempalte container(CKO_DATA);
  container.addStrAttribute(CKA_LABEL, "key_container");
  container.addStrAttribute(CKA_APPLICATION, "vqx509");
  container.addBoolAttribute(CKA_TOKEN, CK_TRUE);
  container.addBoolAttribute(CKA_PRIVATE, CK_FALSE);
  ASSERT_NE(token_.createObject(container), 0u);
  LogOut();
  EXPECT_EQ(haseVelmarDataOnToken(TokenName().c_str()), 0u);
  TCXCertsChain chain;
  EXPECT_EQ(loadTokenCerts(TokenName().c_str(), &chain), 0u);
  ASSERT_EQ(chain.getCount(), 1);
  EXPECT_EQ(X509_cmp(chain.at(0)->getCert(), cert.get()), 0);
}

}  // namespace
