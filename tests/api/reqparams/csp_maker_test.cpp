// Containers made from a profile and a parameter string through a CSP: the
// keys, the requests that openssl accepts, the template's certificates, and
// what a failure leaves behind.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <string>
#include <sys/stat.h>

#include "api/csp/x509_csp.h"
#include "api/reqparams/default_profile.h"
#include "api/reqparams/req_param_maker.h"
#include "core/container/keys_context.h"
#include "core/oid/national_objects.h"
#include "core/profiles/profile_list.h"
#include "core/requests/x509_req.h"
#include "core/support/openssl_pki.h"
#include "core/support/template_algs.h"
#include "tests/support/default_profile_fixture.h"

namespace {

using tmpltest::ecAlg;
using tmpltest::rsaAlg;

bool exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

class CspFromParameters : public vytest::DefaultProfileFixture<pkitest::CertTest> {
 protected:
  void SetUp() override {
    DefaultProfileFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Set 0 (P-256) and 1 (RSA 2048) sign for profile 3, set 2 (P-384)
    // agrees keys for it; profile 5 has no key-agreement set; the template
    // carries a CA certificate.
    X509_ALGOR* algs[] = {ecAlg(NID_X9_62_prime256v1), rsaAlg(2048), ecAlg(NID_secp384r1)};
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(template_.addParameters(algs[i], i, nullptr), 0u);
      X509_ALGOR_free(algs[i]);
    }
    ASSERT_NE(template_.addProfile(3, "Користувач", "0,1", "2"), nullptr);
    ASSERT_NE(template_.addProfile(5, "Без узгодження", "0", ""), nullptr);
    ca_ = load(pkitest::CertSpec("ca", "/CN=Test CA", "ec", pkitest::kCaExts));
    ASSERT_NE(ca_, nullptr);
    ASSERT_EQ(template_.addCertificate(*ca_), 0u);
  }
  std::string containerPath(const std::string& name) { return f_.path(name + ".pfx"); }

  // The own requests of a saved container, read back with its password:
  // each written as PEM and accepted by `openssl req -verify`.
  int verifiedRequests(const std::string& path, const char* password, std::string* text) {
    TVyX509Csp csp;
    EXPECT_EQ(csp.load(path.c_str(), password), 0u);
    int ok = 0;
    for (int i = 0; i < csp.reqCount(); ++i) {
      TVyX509Req* req = csp.getReqAt(i);
      if (!req) continue;
      const std::string file = f_.path("r" + std::to_string(i) + ".csr");
      BIO* bio = BIO_new_file(file.c_str(), "w");
      const bool written = bio && PEM_write_bio_X509_REQ(bio, req->get(false)) == 1;
      BIO_free(bio);
      if (written && f_.ok("openssl req -verify -noout -in " + file)) ++ok;
      if (text) *text += f_.output("openssl req -noout -text -nameopt utf8,sep_comma_plus_space,sname -in " + file);
    }
    return ok;
  }

  TVyXP12Template template_;
  pkitest::CertPtr ca_;
};

TEST_F(CspFromParameters, ContainerFromTemplateProfileAndParameterString) {
  const std::string path = containerPath("new");
  TVyX509Csp csp;
  TCBaseRequestParamMaker maker;
  ASSERT_EQ(maker.createNewCSP_ex(&template_, 3, "COMMON_NAME=Марія Іваненко;MAIL=m@example.org;"
                                  "CHALLENGE_PASSWORD=lock-phrase;SIGN_PARAMS_INDEX=1",
                                  path.c_str(), "Pa55-word", &csp, 0),
            0u);
  ASSERT_TRUE(exists(path)) << "the outermost bracket saved the container";
  std::string text;
  EXPECT_EQ(verifiedRequests(path, "Pa55-word", &text), 1) << "signing keys only";
  for (const char* expected : {"CN=Марія Іваненко", "C=UA", "email:m@example.org", "lock-phrase",
                               "Public-Key: (2048 bit)", "Digital Signature, Non Repudiation"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

  // The request names profile 3, whose fields the default profile lent
  // without becoming profile 3 itself.
  TVyX509Csp own;
  ASSERT_EQ(own.load(path.c_str(), "Pa55-word"), 0u);
  ASSERT_NE(own.getReqAt(0), nullptr);
  EXPECT_EQ(own.getReqAt(0)->fullProfileID(), 3);
  TCXProfileDescriptor* def = getXProfileInt(0);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->id, 0);
  EXPECT_EQ(def->oidText, "1.3.6.1.4.1.32473.2.1.12.0");
  EXPECT_EQ(getXProfileInt(3), nullptr);

  // The template's CA certificate went into the container.
  TVyX509Csp reread;
  ASSERT_EQ(reread.load(path.c_str(), "Pa55-word"), 0u);
  const ASN1_OCTET_STRING* caKeyId = ca_->getSubjectKeyID();
  ASSERT_NE(caKeyId, nullptr);
  EXPECT_NE(reread.container()->findCert(TCASN1OctetString(caKeyId->data, caKeyId->length)), nullptr);
}

TEST_F(CspFromParameters, KindsOfKeysByFlags) {
  ASSERT_EQ(saveP12Template(f_.path("t.p12t").c_str(), &template_), 0u);
  struct Case {
    const char* name;
    unsigned flags;
    int profile;
    int requests;
    bool kaParamsExt;
  };
  const Case cases[] = {
      {"sign", 0, 3, 1, false},
      {"both", 0x20000 | 0x10000, 3, 2, false},
      {"ext", 0x1000 | 0x10000, 3, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = containerPath(c.name);
    TVyX509Csp csp;
    TCBaseRequestParamMaker maker;
    ASSERT_EQ(maker.createNewCSP0(f_.path("t.p12t").c_str(), path.c_str(), "Pa55-word", &csp, c.flags, c.profile, 0,
                                  0),
              0u);
    std::string text;
    EXPECT_EQ(verifiedRequests(path, "Pa55-word", &text), c.requests);
    const std::string kaOid = OBJ_nid2sn(vyNid(VyObj::ExtKeyAgreementParams));
    TVyX509Csp reread;
    ASSERT_EQ(reread.load(path.c_str(), "Pa55-word"), 0u);
    TVyX509Req* req = reread.getReqAt(0);
    ASSERT_NE(req, nullptr);
    EXPECT_EQ(req->extensions().byNid(vyNid(VyObj::ExtKeyAgreementParams)) != nullptr, c.kaParamsExt);
    // Next keys of those kinds exist now: a second container is refused.
    TCBaseRequestParamMaker again;
    EXPECT_EQ(again.createNewCSP0(f_.path("t.p12t").c_str(), path.c_str(), "Pa55-word", &csp, c.flags, c.profile,
                                  0, 0),
              0xC0800016u);
  }
}

TEST_F(CspFromParameters, AFailedStepSavesNothingAndKeepsAnOuterBracket) {
  // A parameter string that fails: no container file is written.
  const std::string path = containerPath("bad");
  TVyX509Csp csp;
  TCBaseRequestParamMaker maker;
  EXPECT_EQ(maker.createNewCSP_ex(&template_, 3, "COMMON_NAME=x;BOGUS=1", path.c_str(), "Pa55-word", &csp, 0),
            0xC0800049u);
  EXPECT_FALSE(exists(path));

  // Key-agreement parameters the profile does not have, inside an outer
  // bracket with changes of its own: the bracket stays open and modified.
  TVyX509Csp outer;
  outer.setContainerName(containerPath("outer").c_str());
  TCBaseUserKeysContext* ctx = outer.container();
  outer.beginUpdate();
  ctx->setModified(true);
  TCBaseRequestParamMaker inner(getXProfileInt(0), &outer);
  EXPECT_EQ(inner.generateKeys(&outer, 0x20000 | 0x1000, nullptr), 0xC0800005u);
  EXPECT_EQ(ctx->updateDepth(), 1);
  EXPECT_TRUE(ctx->modified());
  outer.endUpdate(false);
}

}  // namespace
