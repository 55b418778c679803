// Signed requests: confirmation counts only signers whose signature verifies
// and that chain to the confirming CA, owners never match on empty
// identifiers, the preterm and expiry flags, and the import of a request
// signed by `openssl cms -sign`.
#include "core/requests/signed_req.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/common/result_codes.h"
#include "core/pkcs7/pkcs7_message.h"
#include "core/requests/req_fixture.h"

using pkitest::caDate;
using pkitest::CertSpec;

namespace {

// Signs requests of one owner with different certificates and checks which signatures count as
// confirmation. The fixture makes two CAs and the owner's key; request() builds a request and
// signedBy() signs it without asking for rights, so that even signers with no rights can be
// tested. The confirming CA has to be set before the confirmed mode is first asked for, because
// the mode is computed once and kept. The last test imports messages signed by openssl instead.
class SignedRequests : public reqtest::ReqTest {
 protected:
  void SetUp() override {
    // This override hides the base SetUp, so it is called explicitly, before make and newKey use
    // the fixture.
    ReqTest::SetUp();
    ASSERT_NE(make(CertSpec("ca", "/CN=Request CA", "ec", pkitest::kCaExts)), nullptr);
    ASSERT_NE(make(CertSpec("other", "/CN=Other CA", "ec", pkitest::kCaExts)), nullptr);
    ownerKey_ = newKey("ec", "owner");
    ASSERT_TRUE(ownerKey_);
  }
  // A request of the owner whose subject serialNumber is `serial` (none when empty).
  std::unique_ptr<TVyX509Req> request(const std::string& serial) {
    TVyX509Name name;
    name.addEntryByNid(NID_commonName, "Owner");
    if (!serial.empty()) name.addEntryByNid(NID_serialNumber, serial);
    auto req = std::make_unique<TVyX509Req>();
    // A fatal ASSERT needs a function returning void, so the helpers that return a value use
    // EXPECT.
    EXPECT_EQ(req->create(ownerKey_.get(), name, nullptr), 0u);
    return req;
  }
  // The request signed by `signer` without its rights being asked, with the signer's certificate embedded.
  std::unique_ptr<TVyXSignedReq> signedBy(const TVyX509Req& req, TVyX509* signer, TVyX509* confirmingCA) {
    auto sr = std::make_unique<TVyXSignedReq>(&req);
    EXPECT_EQ(sr->x509SignInt(signer, false), 0u);
    sr->addCert(signer, true);
    sr->setConfirmingCA(confirmingCA);
    return sr;
  }
  std::unique_ptr<TCPrivateEVPKey> ownerKey_;
};

TEST_F(SignedRequests, ConfirmationCountsVerifiedSignersOfTheConfirmingCA) {
  // This certificate and the next have the same subject as the request and differ only in their
  // issuer. The stranger has the right issuer but no serialNumber.
  TVyX509* previous = make(CertSpec("previous", "/CN=Owner/serialNumber=0A1B2C3D", "ec", pkitest::kLeafExts, "ca"));
  TVyX509* forged = make(CertSpec("forged", "/CN=Owner/serialNumber=0A1B2C3D", "ec", pkitest::kLeafExts, "other"));
  TVyX509* stranger = make(CertSpec("stranger", "/CN=Stranger", "ec", pkitest::kLeafExts, "ca"));
  ASSERT_TRUE(previous && forged && stranger);
  const auto req = request("0A1B2C3D");
  const auto plain = request("");

  struct Case {
    const char* what;
    const TVyX509Req* req;
    TVyX509* signer;
    TVyX509* confirmingCA;
    unsigned mode;
  };
  // Each row with mode 0 lacks one condition: a confirming CA, the right issuer, or a serialNumber
  // to match on. Two absent serialNumbers must not count as equal.
  const Case cases[] = {
      {"owner's previous certificate", req.get(), previous, cert("ca"), kConfirmedBySelf},
      {"no confirming CA", req.get(), previous, nullptr, 0},
      {"same owner under another CA", req.get(), forged, cert("ca"), 0},
      {"the CA itself", req.get(), cert("ca"), cert("ca"), kConfirmedByCA},
      {"two empty serialNumbers", plain.get(), stranger, cert("ca"), 0},
  };
  for (const Case& c : cases) {
    auto sr = signedBy(*c.req, c.signer, c.confirmingCA);
    EXPECT_EQ(sr->getConfirmedMode(), c.mode) << c.what;
    EXPECT_EQ(sr->confirmedBySelf(), (c.mode & kConfirmedBySelf) != 0) << c.what;
    EXPECT_FALSE(sr->confirmedByStart()) << c.what;
    // A signature of the CA itself also counts as confirmation by the RA, while the owner's own
    // certificate does not.
    EXPECT_EQ(sr->confirmedByRA(), c.mode == kConfirmedByCA) << c.what;
    EXPECT_EQ(sr->getConfirmInfo() & kConfirmOwnCert, c.mode == kConfirmedBySelf ? kConfirmOwnCert : 0u) << c.what;
  }
  EXPECT_FALSE(signedBy(*plain, stranger, cert("ca"))->isSelfRequest(stranger));
  EXPECT_TRUE(signedBy(*req, previous, cert("ca"))->isSelfIssued());

  // The signature must verify: a changed content counts for nothing.
  auto sr = signedBy(*req, previous, cert("ca"));
  // The message is changed in place, and before the mode is first asked for; a mode already
  // computed would not show the change.
  NSKZ_PKCS7_SIGNED* sign = NSKZ_PKCS7_get_signed(sr->get(false));
  ASN1_STRING* content = NSKZ_PKCS7_get_data(sign);
  // One flipped bit in the content is enough to make the digest differ from the signed one.
  ASN1_STRING_data(content)[10] ^= 0x01;
  EXPECT_EQ(sr->getConfirmedMode(), 0u);

  // Rights: the owner's certificate and the CA may sign; a stranger may not.
  TVyXSignedReq rights(req.get());
  EXPECT_EQ(rights.x509Sign(previous), 0u);
  EXPECT_EQ(rights.x509Sign(cert("ca")), 0u);
  EXPECT_EQ(rights.x509Sign(stranger), vyrc::kNoIssuingRights);
  // The refused signer has left no signature behind, so two remain.
  EXPECT_EQ(rights.numOfSign(), 2);
}

TEST_F(SignedRequests, PretermChangeAndExpiredSigners) {
  struct Case {
    long daysLeft;
    bool preterm;
  };
  const auto req = request("0A1B2C3D");
  // Both certificates are still valid, so neither signer is expired. With 40 days left the change
  // counts as preterm, with 20 it does not.
  for (const Case& c : {Case{40, true}, Case{20, false}}) {
    const std::string name = "prev" + std::to_string(c.daysLeft);
    TVyX509* previous = make(CertSpec(name, "/CN=Owner/serialNumber=0A1B2C3D", "ec", pkitest::kLeafExts, "ca",
                                      caDate(-300), caDate(c.daysLeft)));
    ASSERT_NE(previous, nullptr);
    auto sr = signedBy(*req, previous, cert("ca"));
    EXPECT_EQ(sr->isPretermChanged(), c.preterm) << c.daysLeft;
    EXPECT_FALSE(sr->haseExpiredSigners());
    EXPECT_EQ(sr->getPrevCertNATime(false), previous->getNotAfter_time(false));
    // Starts at 0 so that the -1, meaning no expired certificate was found, must have been written
    // by the call.
    int index = 0;
    EXPECT_TRUE(sr->isExpiredSelfCertOnlyOrNone(index));
    EXPECT_EQ(index, -1);
  }
  // Computed once: a later signer does not change the mode.
  TVyX509* previous = cert("prev40");
  auto sr = signedBy(*req, previous, cert("ca"));
  // This first call fixes the mode. The CA's signature added next would count on its own, so an
  // unchanged result shows that the kept value is used.
  ASSERT_EQ(sr->getConfirmedMode(), kConfirmedBySelf);
  sr->addCert(cert("ca"), true);
  ASSERT_EQ(sr->x509SignInt(cert("ca"), false), 0u);
  EXPECT_EQ(sr->getConfirmedMode(), kConfirmedBySelf);

  // A signed request without signers has mode 0 and no flags.
  TVyXSignedReq unsigned_(req.get());
  EXPECT_EQ(unsigned_.getConfirmedMode(), 0u);
  EXPECT_FALSE(unsigned_.isPretermChanged());
  EXPECT_FALSE(unsigned_.haseExpiredSigners());
}

// Takes the CAs and the owner's key from SignedRequests; the parameter selects only the signer's
// key algorithm, while the owner's key stays EC.
class ImportedRequests : public SignedRequests, public ::testing::WithParamInterface<const char*> {};

TEST_P(ImportedRequests, SignedByOpensslCms) {
  TVyX509* signer = make(CertSpec("cmsSigner", "/CN=Owner/serialNumber=0A1B2C3D", GetParam(), pkitest::kLeafExts,
                                  "ca"));
  ASSERT_NE(signer, nullptr);
  const auto req = request("0A1B2C3D");
  ASSERT_TRUE(req->write(f_.path("req.der").c_str(), false));
  f_.write("other.txt", "not a request");
  // The second file is signed just as correctly but holds no request, so its import has to fail on
  // the content alone.
  for (const char* in : {"req.der", "other.txt"}) {
    // -nodetach keeps the content inside the message, where the import looks for the request.
    // -binary prevents line-ending conversion, which could alter the DER.
    ASSERT_TRUE(f_.ok("openssl cms -sign -nodetach -binary -md sha256 -outform DER -in " + f_.path(in) +
                      " -signer " + f_.path("cmsSigner.pem") + " -inkey " + f_.path("cmsSigner.key") +
                      " -certfile " + f_.path("ca.pem") + " -out " + f_.path("signed.p7")));
    TVyXPkcs7 p7{TCString(f_.path("signed.p7"))};
    ASSERT_FALSE(p7.empty());
    TVyXSignedReq imported;
    const unsigned r = imported.importP7(p7, true);
    if (std::string(in) == "other.txt") {
      EXPECT_EQ(r, vyrc::kWrongStructure);
      continue;
    }
    ASSERT_EQ(r, 0u);
    EXPECT_EQ(imported.getKeyID().toHex(false).str(), req->getKeyID().toHex(false).str());
    // The message carries the signer's certificate and, through -certfile, the CA's; one is kept
    // by the import.
    EXPECT_EQ(imported.numCert(), 1);
    EXPECT_EQ(imported.x509verify(signer), 0u);
    imported.setConfirmingCA(cert("ca"));
    EXPECT_EQ(imported.getConfirmedMode(), kConfirmedBySelf);
    // Stored and read back, the imported signature still verifies; another signer can be added.
    ASSERT_TRUE(imported.write(f_.path("imported.rq7").c_str(), true));
    TVyXSignedReq back(f_.path("imported.rq7").c_str());
    EXPECT_EQ(back.x509verify(signer), 0u);
    // Adding a signature must leave the imported one intact, so both are verified afterwards.
    EXPECT_EQ(back.x509Sign(cert("ca")), 0u);
    EXPECT_EQ(back.x509verify(signer), 0u);
    EXPECT_EQ(back.x509verify(cert("ca")), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, ImportedRequests, ::testing::Values("rsa", "ec"));

}  // namespace
