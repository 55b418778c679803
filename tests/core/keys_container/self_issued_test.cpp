// A certificate made self-issued with the container's new key joins the
// container as the key's certificate and puts the key into force; `openssl
// verify` accepts it.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include "container_fixture.h"
#include "core/common/result_codes.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/support/key_csp.h"
#include "core/x509/x509_cert.h"

namespace {

TEST(SelfIssued, CertificateJoinsTheContainerOfItsKey) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  vyBindNationalObjects();
  pkitest::TestPki pki("ec");
  TCBaseUserKeysContext ctx;
  TVyX509GenParams params;
  params.setECDSANamedCurve(NID_X9_62_prime256v1);
  ASSERT_EQ(ctx.generateNewSignKeys(&params, nullptr), 0u);
  TCPrivateEVPKey* key = ctx.newSignKey();

  BIO* bio = BIO_new_file(pki.key("self").c_str(), "w");
  PEM_write_bio_PrivateKey(bio, key->get(false), nullptr, nullptr, 0, nullptr, nullptr);
  BIO_free(bio);
  pki.output("openssl req -x509 -new -key " + pki.key("self") + " -subj /CN=Self -days 2 -addext " +
         "basicConstraints=critical,CA:TRUE -addext keyUsage=keyCertSign,cRLSign -addext subjectKeyIdentifier=hash" +
         " -out " + pki.pem("self"));
  TVyX509 cert{TCString(pki.pem("self").c_str())};
  ASSERT_FALSE(cert.empty());

  // A CSP without a key signs nothing and adds nothing.
  TVyX509Csp noKey;
  const long now = static_cast<long>(time(nullptr));
  EXPECT_EQ(cert.mkSelfIssued(&noKey, now, now + 86400), vyrc::kPrivateKeyMissing);
  EXPECT_EQ(ctx.certificates().getCount(), 0);

  // The CSP of the container signs with the key the certificate names; the
  // certificate, valid from now, puts that next key into force at once.
  TVyX509Csp csp;
  csp.setContainer(&ctx);
  ASSERT_EQ(cert.mkSelfIssued(&csp, now, now + 86400), vyrc::kNextKeysActivated);
  ASSERT_EQ(ctx.certificates().getCount(), 1);
  EXPECT_EQ(ctx.newSignKey(), nullptr);
  ASSERT_EQ(ctx.activeSignKey(), key);
  ASSERT_NE(ctx.getSelfActCrtBuff(), nullptr);
  EXPECT_EQ(ctx.getSelfActCrtBuff()->id(), key->keyID());
  EXPECT_EQ(key->attached(), ctx.getSelfActCrtBuff()->object());
  EXPECT_EQ(ctx.getRootCrtBuff(), ctx.certificates().at(0));

  ASSERT_TRUE(ctx.certificates().asX509(0)->write(pki.path("added.pem").c_str(), true));
  pki.output("cp " + pki.path("added.pem") + " " + pki.pem("anchor"));
  EXPECT_TRUE(pki.opensslAccepts("added", {"anchor"}, {}));
}

}  // namespace
