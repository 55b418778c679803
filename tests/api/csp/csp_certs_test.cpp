// Certificates, chains and issuing through the CSP: certificates issued from
// requests pass `openssl verify`, CRLs pass `openssl crl -verify` under the
// CSP's certificate, and the container's certificate store answers as the
// flat API expects.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "csp_fixture.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/crl/crl_object.h"
#include "core/requests/x509_req.h"
#include "core/x509/certs_chain.h"
#include "rtl/log.h"
#include "tests/support/file_contents.h"

namespace {

using csptest::Bytes;

// Runs the CSP's certificate work against keys and certificates made by the openssl command line,
// once for each key kind. A parameterized test gets two loaded CSPs from the fixture, ca_ as
// issuer and user_ as its subject. What the CSP produces is written out for openssl to judge, and
// what it stores is compared with openssl's own DER files. Several tests also read the container
// file again, because a right answer in memory does not show what was saved. The log test at the
// end needs no container: it installs a callback that collects lines in a shared list.
class CspCerts : public csptest::CaAndUser {};

TEST_P(CspCerts, CertificatesIssuedFromRequestsPassOpensslVerify) {
  ASSERT_TRUE(pki_->newKey("new", GetParam()));
  ASSERT_TRUE(pki_->ok("openssl req -new -key " + pki_->key("new") + " -subj /CN=Issued\\ Here -out " +
                       pki_->path("new.csr")));
  TVyX509Req req(TCString(pki_->path("new.csr").c_str()));
  ASSERT_FALSE(req.empty());

  const long now = static_cast<long>(time(nullptr));
  // The start lies an hour back, so the certificate is already in force when openssl checks it a
  // moment later; the end is ten days ahead.
  TVyXMKCertPars pars(static_cast<int32_t>(now - 3600), static_cast<int32_t>(now + 10 * 86400), 0);
  TVyX509 cert;
  ASSERT_EQ(ca_.produceCertificate(&req, &cert, &pars), 0u);
  ASSERT_TRUE(cert.write(pki_->pem("issued").c_str(), true));
  std::string why;
  EXPECT_TRUE(pki_->opensslAccepts("issued", {"ca"}, {}, &why)) << why;

  // A CSP without its own certificate issues nothing and leaves the times.
  TVyX509Csp none;
  TVyXMKCertPars kept(12345, 67890, 0);
  TVyX509 other;
  EXPECT_EQ(none.produceCertificate(&req, &other, &kept), vyrc::kKeyMissing);
  EXPECT_EQ(kept.notBefore, 12345);
  EXPECT_EQ(kept.notAfter, 67890);
  EXPECT_EQ(ca_.addIssuersExtensions(&cert), 0u);
}

TEST_P(CspCerts, IssuedCrlPassesOpensslCrlVerify) {
  TVyX509 user(TCString(pki_->pem("user").c_str()));
  TVyXCrl crl;
  // Reason code 1 is keyCompromise in X.509, which openssl prints as the "Key Compromise" looked
  // for below.
  ASSERT_TRUE(crl.addRev(user.makeRev(1, 0, 0, false)));
  const long next = static_cast<long>(time(nullptr)) + 86400;
  ASSERT_EQ(ca_.issueCrl(&crl, 0, next), 0u);
  ASSERT_TRUE(crl.write(pki_->path("crl.pem").c_str(), true));
  int status = -1;
  // openssl crl writes its verdict to stderr, so 2>&1 brings "verify OK" into the captured text
  // beside the -text listing.
  const std::string out = keytest::run(
      "openssl crl -in " + pki_->path("crl.pem") + " -CAfile " + pki_->pem("ca") + " -noout -text 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
  EXPECT_NE(out.find("Key Compromise"), std::string::npos) << out;

  // The user's certificate may not sign CRLs; a second of -1 asks for no next update.
  TVyXCrl refused;
  EXPECT_EQ(user_.issueCrl(&refused, 0, -1), vyrc::kNoIssuingRights);
}

TEST_P(CspCerts, StoredCertificatesAnswerByIdentifier) {
  // The own certificate and the root, byte for byte as openssl made them.
  unsigned len = 0;
  // A null buffer asks only for the size, and a null identifier means the CSP's own certificate.
  // The second call then fills a buffer of exactly that size.
  ASSERT_EQ(user_.getStorageCertificate(nullptr, &len, nullptr), 0u);
  Bytes own(len);
  ASSERT_EQ(user_.getStorageCertificate(own.data(), &len, nullptr), 0u);
  EXPECT_EQ(own, der("user"));
  len = 0;
  ASSERT_EQ(user_.getDefRootCertificate(nullptr, &len), 0u);
  Bytes root(len);
  ASSERT_EQ(user_.getDefRootCertificate(root.data(), &len), 0u);
  EXPECT_EQ(root, der("ca"));
  // Too short on purpose: the call must refuse and still put the full size into len, so a caller
  // can allocate and try again.
  len = 4;
  EXPECT_EQ(user_.getDefRootCertificate(root.data(), &len), vyrc::kBufferTooSmall);
  EXPECT_EQ(len, root.size());

  // By identifier, then deleted and gone.
  TVyX509 ca(TCString(pki_->pem("ca").c_str()));
  const TCASN1OctetString keyId = ca.getKeyID();
  __VyX_CDSTUBigNum id{};
  const ASN1_STRING* raw = keyId.peek();
  ASSERT_NE(raw, nullptr);
  // The flat identifier is a one-byte length with the bare octets, so the ASN.1 string's content
  // is copied without its header.
  id.length = static_cast<uint8_t>(ASN1_STRING_length(raw));
  memcpy(id.data, ASN1_STRING_get0_data(raw), id.length);
  len = 0;
  ASSERT_EQ(user_.getStorageCertificate(nullptr, &len, &id), 0u);
  EXPECT_EQ(len, der("ca").size());
  TVyX509 copy;
  ASSERT_EQ(user_.getCertificate(copy, keyId), 0u);
  EXPECT_STREQ(copy.getCName().c_str(), "CSP Test CA");
  TVyX509 looked;
  ASSERT_EQ(getCspCertificateDefFunc(&looked, &user_, keyId), 0u);  // the same as a look-up callback
  EXPECT_EQ(X509_cmp(looked.getCert(), copy.getCert()), 0);
  ASSERT_EQ(user_.deleteStorageCertificate(&id), 0u);
  EXPECT_EQ(user_.getStorageCertificate(nullptr, &len, &id), vyrc::kCertificateNotFound);
  EXPECT_EQ(user_.getCertificate(copy, keyId), vyrc::kCertificateNotFound);
  EXPECT_EQ(getCspCertificateDefFunc(&looked, &user_, keyId), vyrc::kCertificateNotFound);
  // A repeated delete answers kKeyMissing, unlike the look-ups above, which answer
  // kCertificateNotFound for the same identifier.
  EXPECT_EQ(user_.deleteStorageCertificate(&id), vyrc::kKeyMissing);
  // The deletion was saved.
  TVyX509Csp reloaded;
  ASSERT_EQ(reloaded.load(userFile_.c_str(), "pw"), 0u);
  // The deleted certificate was the root, so a CSP freshly loaded from the file must no longer
  // find one.
  EXPECT_EQ(reloaded.getDefRootCertificate(nullptr, &len), vyrc::kCertificateNotFound);

  TVyX509Csp empty;
  EXPECT_EQ(empty.getStorageCertificate(nullptr, &len, nullptr), vyrc::kCertificateNotFound);
  EXPECT_EQ(empty.enumStorageCerts(nullptr, nullptr), 0u);
}

TEST_P(CspCerts, ChainsAreBuiltAndStoredOnce) {
  TCXCertsChain chain;
  ASSERT_EQ(user_.loadChain(chain), 0u);
  // The user's certificate comes first and its issuer second.
  ASSERT_EQ(chain.getCount(), 2);
  EXPECT_STREQ(chain.at(0)->getCName().c_str(), "CSP Test User");
  TVyX509Csp empty;
  TCXCertsChain none;
  EXPECT_EQ(empty.loadChain(none), vyrc::kCertificateNotFound);

  // A chain whose certificates are already stored: all count, nothing is saved.
  const Bytes before = vytest::FileBytes(userFile_);
  EXPECT_EQ(user_.saveCrtChain(&chain, false), 2);
  EXPECT_EQ(vytest::FileBytes(userFile_), before);

  // The CA's container takes the user's chain: the root is there already.
  EXPECT_EQ(ca_.saveCrtChain(&chain, false), 2);
  // The result of 2 counts chain certificates that are present, not those newly added, so a
  // look-up by key identifier has to prove that the user's certificate went in.
  TVyX509 user(TCString(pki_->pem("user").c_str()));
  TVyX509 found;
  EXPECT_EQ(ca_.getCertificate(found, user.getKeyID()), 0u);
}

TEST_P(CspCerts, FailedAddLeavesTheContainerUnchanged) {
  const Bytes before = vytest::FileBytes(userFile_);
  const unsigned char garbage[] = {0x30, 0x03, 0x02, 0x01, 0x01};
  EXPECT_GE(user_.putStorageCertificate(garbage, sizeof garbage), vyrc::kErrorBase);
  // A failed add must close its update bracket and drop its modified mark. A depth left above 0
  // would make later changes look nested and keep them from being saved.
  EXPECT_FALSE(user_.container()->modified());
  EXPECT_EQ(user_.container()->updateDepth(), 0);
  EXPECT_EQ(vytest::FileBytes(userFile_), before);

  TVyX509 cert(TCString(pki_->pem("ca").c_str()));
  EXPECT_TRUE(user_.addCertificate(&cert, false));  // present already: nothing written
  EXPECT_EQ(vytest::FileBytes(userFile_), before);
}

TEST_P(CspCerts, VerifiesCryptoLibraryObjectsAgainstAnIssuer) {
  // loadFile hands over plain OpenSSL objects that are freed by hand below; EXPECT checks let the
  // test reach those calls even after a mismatch.
  X509* user = pkitest::TestPki::loadFile(pki_->pem("user"));
  X509* ca = pkitest::TestPki::loadFile(pki_->pem("ca"));
  EXPECT_EQ(user_.verifyOSSL_X509(user, ca), 0u);
  // With the roles swapped the check must fail, since the user did not issue the CA's certificate.
  EXPECT_NE(user_.verifyOSSL_X509(ca, user), 0u);
  X509_free(user);
  X509_free(ca);
  TVyX509 own(TCString(pki_->pem("user").c_str()));
  // No issuer is passed here: the user's CSP has to find the CA certificate in its own container.
  EXPECT_EQ(user_.verifyVyX509Base(&own), 0u);
  EXPECT_EQ(ca_.verifyVyX509Base(&own), 0u);  // the CA's own certificate is the issuer
  TVyX509Csp empty;
  EXPECT_EQ(empty.verifyVyX509Base(&own), vyrc::kIssuerNotFound);
}

INSTANTIATE_TEST_SUITE_P(Keys, CspCerts, ::testing::Values("rsa", "ec", pkitest::kDstuKind));

// Log lines of the CSP: one per error, "<text>. <code text>"; none for success.
std::vector<std::pair<uint32_t, std::string>>& logged() {
  // The callback gets only a code and a text, with no pointer to a context, so the lines are kept
  // in a static that the test clears before use.
  static std::vector<std::pair<uint32_t, std::string>> lines;
  return lines;
}
int captureLine(uint32_t code, const char* text) {
  logged().emplace_back(code, text);
  return 0;
}

TEST(CspLog, OnlyErrorsAreLoggedAndFormatsAreNotTakenFromText) {
  TVyX509Csp csp;
  logged().clear();
  // Only EXPECT checks stand between here and the restore; a failing ASSERT would leave the test
  // with captureLine still installed.
  const TVY_HLogOutFunc previous = csSetVY_HLogOutFunc(captureLine);
  // Codes with just one of the two top bits, such as 0x40800001 and 0x80800001, are not errors and
  // log nothing. 0xC0800019 has both bits and is logged. iLogError returns the code itself,
  // logError whether it was no error.
  EXPECT_EQ(csp.iLogError(0x40800001u, "fine %d", 1), 0x40800001u);
  EXPECT_EQ(csp.iLogError(0u, "fine"), 0u);
  EXPECT_TRUE(csp.logError("fine", 0x80800001u));
  EXPECT_TRUE(logged().empty());
  EXPECT_EQ(csp.iLogError(0xC0800019u, "key %s", "K1"), 0xC0800019u);
  // logError takes its text as it stands, while iLogError formats. Read as a format, this text
  // would make %s and %n reach for arguments that were never passed.
  EXPECT_FALSE(csp.logError("100% %s %n", 0xC080002Au));
  csSetVY_HLogOutFunc(previous);
  ASSERT_EQ(logged().size(), 2u);
  EXPECT_EQ(logged()[0].first, 0xC0800019u);
  EXPECT_EQ(logged()[0].second, "key K1. Требуемый ключ отсутсвует в контейнере");
  EXPECT_EQ(logged()[1].second, "100% %s %n. Сертификат не найден");
}

}  // namespace
