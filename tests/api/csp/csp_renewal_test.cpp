// The renewal cycle of a user's signing key as a scenario (warning, next
// key with a signed request, the CA's certificate for it, activation, sweep),
// with openssl judging the request and the certificates; activation waits
// for a certificate's validity; update brackets survive an inner failure; a
// start certificate asks for new keys of its kinds.
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <ctime>
#include <string>
#include <vector>

#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/oid/national_objects.h"
#include "core/records/sign_record.h"
#include "core/requests/signed_req.h"
#include "core/requests/x509_req.h"
#include "csp_fixture.h"
#include "rtl/files.h"
#include "tests/support/file_contents.h"

namespace {

using csptest::Bytes;

constexpr unsigned kSign = 0x20000;
constexpr unsigned kAgreement = 0x10000;
constexpr unsigned kOnlyActive = 0x8000;

class Renewal : public csptest::CaAndUser {
 protected:
  // Asks for a next signing key; the signed request made for it.
  Bytes changeSigningKey() {
    Bytes out(32768);
    unsigned len = static_cast<unsigned>(out.size());
    unsigned kaLen = 99;
    EXPECT_EQ(user_.VyX_ChangeDefaultKeysEx(kSign | kAgreement | kOnlyActive, out.data(), &len, nullptr, &kaLen), 0u);
    EXPECT_EQ(kaLen, 0u);  // the container has no key-agreement key
    out.resize(len);
    return out;
  }
  // The CA's certificate for the request inside a signed request, valid from `from`.
  Bytes issueFor(const Bytes& signedRequest, long from, const std::string& name) {
    TVyXSignedReq signedReq;
    EXPECT_NE(signedReq.d2i(signedRequest.data(), static_cast<int>(signedRequest.size())), nullptr);
    TVyX509Req inner(signedReq.getReq());
    TVyXMKCertPars pars(static_cast<int32_t>(from), static_cast<int32_t>(from + 20 * 86400), 0);
    TVyX509 cert;
    EXPECT_EQ(ca_.produceCertificate(&inner, &cert, &pars), 0u);
    EXPECT_TRUE(cert.write(pki_->pem(name).c_str(), true));
    EXPECT_TRUE(cert.write(pki_->der(name).c_str(), false));
    return der(name);
  }
};

TEST_P(Renewal, WarningNextKeyRequestActivationAndSweep) {
  // Warning: the certificate (30 days) ends within 60 days, not within 1.
  TVyNDefKeysChkInfo info;
  EXPECT_EQ(user_.VyX_NeedChangeDefaultKeys(60, &info), vyrc::kCertificateExpiresSoon);
  EXPECT_EQ(info.flags, kSign);
  EXPECT_EQ(info.signStatus, vyrc::kCertificateExpiresSoon);
  EXPECT_EQ(user_.VyX_NeedChangeDefaultKeys(1, nullptr), 0u);

  // Next key and its request, signed with the current certificate.
  const TCString oldKeyId = user_.keyIDStr();
  const Bytes request = changeSigningKey();
  ASSERT_FALSE(request.empty());
  TCBaseUserKeysContext* ctx = user_.container();
  ASSERT_NE(ctx->newSignKey(), nullptr);
  EXPECT_EQ(user_.reqCount(), 1);
  __VyX_CDSTUBigNum wanted{};
  EXPECT_EQ(user_.VyX_NeedSearchNewKeysCertificate(&wanted), vyrc::kKeyMissing);
  EXPECT_EQ(TCIdentifier(wanted.data, wanted.length), ctx->newSignKey()->keyID());
  EXPECT_EQ(user_.VyX_NeedChangeDefaultKeys(60, nullptr), 0u);  // renewal under way
  EXPECT_EQ(user_.VyX_ActivateDefaultNewKeys(false), 0u);       // no certificate yet

  TVyXSignedReq signedReq;
  ASSERT_NE(signedReq.d2i(request.data(), static_cast<int>(request.size())), nullptr);
  EXPECT_EQ(signedReq.numOfSign(), 1);
  EXPECT_STREQ(signedReq.getSignerKeyIDStr(0).c_str(), oldKeyId.c_str());
  TVyX509Req inner(signedReq.getReq());
  ASSERT_TRUE(inner.write(pki_->path("next.p10").c_str(), true));
  EXPECT_TRUE(pki_->ok("openssl req -verify -noout -in " + pki_->path("next.p10")));
  EXPECT_NE(pki_->output("openssl req -noout -subject -in " + pki_->path("next.p10")).find("CSP Test User"),
            std::string::npos);

  // The CA's certificate, valid from now, puts the next key into force at once.
  const Bytes issued = issueFor(request, static_cast<long>(time(nullptr)), "next");
  std::string why;
  EXPECT_TRUE(pki_->opensslAccepts("next", {"ca"}, {}, &why)) << why;
  EXPECT_EQ(user_.putStorageCertificate(issued.data(), static_cast<unsigned>(issued.size())),
            vyrc::kNextKeysActivated);
  EXPECT_EQ(ctx->newSignKey(), nullptr);
  EXPECT_EQ(user_.VyX_NeedSearchNewKeysCertificate(&wanted), 0u);
  unsigned len = 0;
  ASSERT_EQ(user_.getStorageCertificate(nullptr, &len, nullptr), 0u);
  Bytes own(len);
  ASSERT_EQ(user_.getStorageCertificate(own.data(), &len, nullptr), 0u);
  EXPECT_EQ(own, issued);

  // The saved container signs with the new key under the new certificate.
  TVyX509Csp reloaded;
  ASSERT_EQ(reloaded.load(userFile_.c_str(), "pw"), 0u);
  EXPECT_NE(reloaded.keyIDStr(), oldKeyId);
  TVyXSign sign;
  ASSERT_EQ(reloaded.signData("renewed", 7, sign), 0u);
  TVyX509 next(TCString(pki_->pem("next").c_str()));
  EXPECT_EQ(reloaded.verifyData("renewed", 7, sign, &next), 0u);

  // Sweep: an expired certificate stored in the container goes.
  ASSERT_FALSE(pki_->make({"old", "/CN=Old", GetParam(), pkitest::kLeafExts, "ca", pkitest::caDate(-20),
                           pkitest::caDate(-10)})
                   .empty());
  pki_->ok("openssl x509 -in " + pki_->pem("old") + " -outform DER -out " + pki_->der("old"));
  const Bytes old = der("old");
  ASSERT_LT(reloaded.putStorageCertificate(old.data(), static_cast<unsigned>(old.size())), vyrc::kErrorBase);
  const int certs = reloaded.container()->certificates().getCount();
  EXPECT_EQ(reloaded.sweep(), 1);
  EXPECT_EQ(reloaded.container()->certificates().getCount(), certs - 1);
  EXPECT_EQ(reloaded.sweep(), 0);
}

TEST_P(Renewal, ActivationWaitsForTheCertificatesValidity) {
  const Bytes request = changeSigningKey();
  const Bytes issued = issueFor(request, static_cast<long>(time(nullptr)) + 2 * 86400, "later");
  EXPECT_EQ(user_.putStorageCertificate(issued.data(), static_cast<unsigned>(issued.size())), 0u);
  TCPrivateEVPKey* next = user_.container()->newSignKey();
  ASSERT_NE(next, nullptr);
  TCString owner;
  EXPECT_FALSE(user_.needActivateKey(next, owner));
  EXPECT_STREQ(owner.c_str(), "CSP Test User");
  EXPECT_EQ(user_.VyX_NeedSearchNewKeysCertificate(nullptr), 0u);
  EXPECT_EQ(user_.VyX_ActivateDefaultNewKeys(true), 0u);
  EXPECT_EQ(user_.container()->newSignKey(), next);
  // Cancelling the request removes the next key with its request and certificate.
  TVyXSignedReq signedReq;
  ASSERT_NE(signedReq.d2i(request.data(), static_cast<int>(request.size())), nullptr);
  EXPECT_EQ(user_.cancelReqGeneration(signedReq.getReq()), 0u);
  EXPECT_EQ(user_.container()->newSignKey(), nullptr);
  EXPECT_EQ(user_.reqCount(), 0);
}

TEST_P(Renewal, EdgeCasesOfTheChange) {
  unsigned signLen = 77, kaLen = 77;
  EXPECT_EQ(user_.VyX_ChangeDefaultKeysEx(0, nullptr, &signLen, nullptr, &kaLen), vyrc::kParameterMissing);
  EXPECT_EQ(signLen, 0u);
  EXPECT_EQ(kaLen, 0u);
  EXPECT_EQ(user_.VyX_ActivateDefaultNewKeys(true), 0u);  // no next keys

  // Too small a buffer: the size is answered, and the container keeps
  // nothing of the change: no request, no new key, the file as it was.
  const ctxtest::Bytes before = vytest::FileBytes(userFile_);
  unsigned char small[10];
  signLen = sizeof small;
  EXPECT_EQ(user_.VyX_ChangeDefaultKeysEx(kSign, small, &signLen, nullptr, &kaLen), vyrc::kBufferTooSmall);
  EXPECT_GT(signLen, sizeof small);
  EXPECT_EQ(user_.reqCount(), 0);
  EXPECT_EQ(user_.container()->newKeys().getCount(), 0);
  EXPECT_EQ(user_.container()->newSignKey(), nullptr);
  EXPECT_FALSE(user_.container()->modified());
  EXPECT_EQ(vytest::FileBytes(userFile_), before);

  TVyX509Csp empty;
  EXPECT_EQ(empty.VyX_ChangeDefaultKeysEx(kSign, nullptr, &signLen, nullptr, &kaLen), vyrc::kContainerEmpty);
  EXPECT_EQ(empty.VyX_ActivateDefaultNewKeys(true), vyrc::kContainerEmpty);
  EXPECT_EQ(empty.VyX_NeedChangeDefaultKeys(0, nullptr), vyrc::kContainerEmpty);
  EXPECT_EQ(empty.VyX_GetDefKeysRequest(nullptr, &signLen, 0), vyrc::kContainerEmpty);
  EXPECT_EQ(empty.VyX_NeedSearchNewKeysCertificate(nullptr), vyrc::kContainerEmpty);
  EXPECT_EQ(empty.addEncodeKeys(nullptr, nullptr, nullptr), vyrc::kKeyMissing);
}

// An inner step that fails inside an outer bracket leaves the outer
// bracket open with its changes; only the outermost close saves.
TEST_P(Renewal, NestedBracketsSurviveAnInnerFailure) {
  TCBaseUserKeysContext* ctx = user_.container();
  ASSERT_EQ(remove(userFile_.c_str()), 0);
  user_.beginUpdate();
  ctx->setModified(true);  // the outer bracket's change

  const unsigned char garbage[] = {0x30, 0x03, 0x02, 0x01, 0x01};
  EXPECT_GE(user_.putStorageCertificate(garbage, sizeof garbage), vyrc::kErrorBase);
  EXPECT_EQ(ctx->updateDepth(), 1);
  EXPECT_TRUE(ctx->modified());

  TVyX509GenParams unusable;  // names no algorithm: generation fails
  EXPECT_GE(user_.generateNewEncodeKeys(nullptr, &unusable), vyrc::kErrorBase);
  EXPECT_EQ(ctx->updateDepth(), 1);
  EXPECT_TRUE(ctx->modified());
  EXPECT_FALSE(fileExists(userFile_.c_str()));

  EXPECT_EQ(user_.endUpdate(false), 0u);
  EXPECT_EQ(ctx->updateDepth(), 0);
  EXPECT_TRUE(fileExists(userFile_.c_str()));

  // Without an outer bracket a failed step leaves depth 0 and nothing
  // pending; the next change is saved by updateCtx.
  EXPECT_GE(user_.generateNewEncodeKeys(nullptr, &unusable), vyrc::kErrorBase);
  EXPECT_EQ(ctx->updateDepth(), 0);
  EXPECT_FALSE(ctx->modified());
  ASSERT_EQ(remove(userFile_.c_str()), 0);
  ctx->setModified(true);
  EXPECT_EQ(user_.updateCtx(), 0u);
  EXPECT_TRUE(fileExists(userFile_.c_str()));
}

// A start certificate asks for a new signing key; one that also carries the
// key-agreement parameters (certificate flag 0x40000) asks for a new
// key-agreement key as well. The parameters alone, on an ordinary
// certificate far from its end, ask for nothing.
TEST(RenewalOfStartKeys, StartCertificateAsksForTheKindsItCarries) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  PKITEST_NEED_KEY_KIND("ec");
  pkitest::TestPki pki("ec");
  pki.root("ca", "/CN=Start CA");
  const std::string start = std::string("extendedKeyUsage=") + vyObjDef(VyObj::EkuStartCertificate).oid + "\n";
  const std::string kaParams = std::string(vyObjDef(VyObj::ExtKeyAgreementParams).oid) + "=DER:05:00\n";
  struct Case {
    const char* name;
    std::string exts;
    bool flagged;  // certificate flag 0x40000
    unsigned result, kinds, signStatus, kaStatus;
  };
  const Case cases[] = {
      {"start", pkitest::kLeafExts + start, false, vyrc::kStartCertificateWarning, kSign,
       vyrc::kStartCertificateWarning, 0},
      {"startka", pkitest::kLeafExts + start + kaParams, true, vyrc::kStartCertificateWarning, kSign | kAgreement,
       vyrc::kStartCertificateWarning, vyrc::kStartCertificateWarning},
      {"ordinaryka", pkitest::kLeafExts + kaParams, true, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pki.issue(c.name, "ca", "/CN=Start User", c.exts);
    TVyX509Csp user;
    ASSERT_EQ(user.load(csptest::exportP12(pki, c.name, {"ca"}).c_str(), "pw"), 0u);
    TVyX509* own = user.getSelfCrt();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ((own->getFlags() & 0x40000) != 0, c.flagged);
    TVyNDefKeysChkInfo info;
    EXPECT_EQ(user.VyX_NeedChangeDefaultKeys(1, &info), c.result);
    EXPECT_EQ(info.flags, c.kinds);
    EXPECT_EQ(info.signStatus, c.signStatus);
    EXPECT_EQ(info.kaStatus, c.kaStatus);
  }
}

// The key-agreement request copies the signing certificate's extensions but
// never asks to be a CA: basic constraints with CA:TRUE and the usages of
// signing certificates and CRLs leave it; an end entity's constraints stay.
// openssl reads the request made.
TEST(KeyAgreementRequest, LeavesOutTheCasOwnExtensions) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  PKITEST_NEED_KEY_KIND("ec");
  pkitest::TestPki pki("ec");
  pki.root("ca", "/CN=Agreement CA");
  const std::string ids = "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n";
  struct Case {
    const char* name;
    std::string exts;
    const char* constraints;  // what openssl prints of them, "" for none
  };
  const Case cases[] = {
      {"subca", "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,digitalSignature,keyCertSign,cRLSign\n" + ids, ""},
      {"leaf", pkitest::kLeafExts, "CA:FALSE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pki.issue(c.name, "ca", std::string("/CN=Agreement ") + c.name, c.exts);
    TVyX509Csp user;
    ASSERT_EQ(user.load(csptest::exportP12(pki, c.name, {"ca"}).c_str(), "pw"), 0u);
    Bytes out(32768);
    unsigned len = static_cast<unsigned>(out.size());
    ASSERT_LT(user.addEncodeKeys(out.data(), &len, nullptr), vyrc::kErrorBase);
    TVyXSignedReq signedReq;
    ASSERT_NE(signedReq.d2i(out.data(), static_cast<int>(len)), nullptr);
    const TVyX509Req& inner = signedReq.getReq();
    const std::string file = pki.path(std::string(c.name) + "-ka.csr");
    BIO* bio = BIO_new_file(file.c_str(), "w");
    ASSERT_NE(bio, nullptr);
    EXPECT_TRUE(inner.pem_write(bio));
    BIO_free(bio);
    const std::string text = pki.output("openssl req -noout -text -in " + file);
    EXPECT_NE(text.find("Key Agreement"), std::string::npos) << text;
    EXPECT_EQ(text.find("Certificate Sign"), std::string::npos) << text;
    EXPECT_EQ(text.find("CRL Sign"), std::string::npos) << text;
    EXPECT_EQ(text.find("Digital Signature"), std::string::npos) << text;
    EXPECT_EQ(text.find("CA:TRUE"), std::string::npos) << text;
    const bool hasConstraints = text.find("Basic Constraints") != std::string::npos;
    EXPECT_EQ(hasConstraints, *c.constraints != '\0') << text;
    if (*c.constraints != '\0') EXPECT_NE(text.find(c.constraints), std::string::npos) << text;
  }
}

// A DSTU 4145 container that openssl made is written back under the
// system's own protection when key-agreement keys are added; the stock
// command line reads it through the engine, and a wrong password fails.
TEST(KeyAgreementRequest, NationalContainerReadsWithTheStockCommand) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  PKITEST_NEED_KEY_KIND(pkitest::kDstuKind);
  pkitest::TestPki pki(pkitest::kDstuKind);
  pki.root("ca", "/CN=National CA");
  pki.issue("user", "ca", "/CN=National User", pkitest::kLeafExts);
  const std::string file = csptest::exportP12(pki, "user", {"ca"});
  TVyX509Csp user;
  ASSERT_EQ(user.load(file.c_str(), "pw"), 0u);
  Bytes out(32768);
  unsigned len = static_cast<unsigned>(out.size());
  ASSERT_LT(user.addEncodeKeys(out.data(), &len, nullptr), vyrc::kErrorBase);
  const std::string info = "openssl pkcs12 -engine velmar_engine -info -noout -in " + file + " -passin pass:";
  int status = -1;
  const std::string text = keytest::run(info + "pw", &status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("Shrouded Keybag: PBE with GOST 34.311 and GOST 28147"), std::string::npos) << text;
  EXPECT_NE(text.find("MAC: DSTU Gost 34311-95"), std::string::npos) << text;
  EXPECT_EQ(text.find("unknown pbe"), std::string::npos) << text;
  keytest::run(info + "wrong", &status);
  EXPECT_NE(status, 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, Renewal, ::testing::Values("rsa", "ec", pkitest::kDstuKind));

}  // namespace
