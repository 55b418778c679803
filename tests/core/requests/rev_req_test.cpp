// Revocation requests: round trip through the envelope and the container's
// record stream, owner rights only for the same serial number and issuer,
// and the key identifier of an entry without one.
#include "core/requests/rev_req.h"

#include <gtest/gtest.h>

#include <string>

#include "core/common/result_codes.h"
#include "core/objects/class_table.h"
#include "core/requests/req_fixture.h"
#include "rtl/streams.h"

using pkitest::CertSpec;

namespace {

class RevocationRequests : public reqtest::ReqTest {};

TEST_F(RevocationRequests, RoundTripAndRights) {
  ASSERT_NE(make(CertSpec("ca", "/CN=Revocation CA", "ec", pkitest::kCaExts)), nullptr);
  ASSERT_NE(make(CertSpec("other", "/CN=Other CA", "ec", pkitest::kCaExts)), nullptr);
  TVyX509* target = make(CertSpec("target", "/CN=Revoked Owner", "ec", pkitest::kLeafExts, "ca"));
  ASSERT_NE(target, nullptr);
  // A certificate of another CA under the same serial number and key.
  const std::string serial = target->getSerial().toHex().str();
  f_.write("twin.ext", std::string("[ext]\n") + pkitest::kLeafExts + "\n");
  ASSERT_TRUE(f_.ok("openssl x509 -req -in " + f_.path("target.csr") + " -CA " + f_.path("other.pem") + " -CAkey " +
                    f_.path("other.key") + " -set_serial 0x" + serial + " -days 30 -extfile " +
                    f_.path("twin.ext") + " -extensions ext -out " + f_.path("twin.pem")));
  TVyX509 twin{TCString(f_.path("twin.pem"))};
  ASSERT_EQ(twin.getSerial().toHex().str(), serial);
  twin.setCSP(target->getCSP());

  TVyX509Rev entry = target->makeRev(kCrlReasonKeyCompromise, 0, 0, false);
  ASSERT_TRUE(entry.setSubjectKeyID(target->getSubjectKeyID()));
  EXPECT_EQ(entry.commonName().str(), "Revoked Owner");
  TVyXRevReq request(&entry);
  EXPECT_EQ(request.revokedCert(false), nullptr);
  TVyX509* attached = request.revokedCert(true);
  EXPECT_EQ(request.revokedCert(true), attached);
  *attached = *target;

  // The owner signs for its own certificate; the twin of another CA may not.
  EXPECT_EQ(request.x509Sign(&twin), vyrc::kNoIssuingRights);
  ASSERT_EQ(request.x509Sign(target), 0u);
  EXPECT_EQ(request.x509verify(target), 0u);
  EXPECT_EQ(request.x509verify(&twin), vyrc::kNoIssuingRights);
  EXPECT_EQ(request.getKeyID().toHex(false).str(), target->getKeyID().toHex(false).str());
  EXPECT_EQ(request.commonName().str(), "Revoked Owner");

  // Read back, the entry is the same; without the revoked certificate the owner has no rights.
  ASSERT_TRUE(request.write(f_.path("request.rv7").c_str(), false));
  TVyXRevReq back;
  ASSERT_TRUE(back.read(f_.path("request.rv7").c_str()));
  EXPECT_EQ(back.getClass(), kVyXClassRevocationRequest);
  EXPECT_EQ(back.getSerial().toHex().str(), serial);
  EXPECT_EQ(back.getRevokeReason(), kCrlReasonKeyCompromise);
  EXPECT_EQ(back.getKeyID().toHex(false).str(), target->getKeyID().toHex(false).str());
  EXPECT_EQ(back.x509verify(target), vyrc::kNoIssuingRights);
  *back.revokedCert(true) = *target;
  EXPECT_EQ(back.x509verify(target), 0u);
  EXPECT_EQ(back.x509verify(cert("ca")), vyrc::kParameterMissing);  // may sign, but did not
  EXPECT_EQ(back.getRevokeIDStr().str(), request.getRevokeIDStr().str());

  // The common name survives the container's record stream.
  TCMemoryIOStream stream;
  ASSERT_EQ(request.writeAdditionalData(&stream), 0);
  stream.seek(0);
  TVyXRevReq reloaded;
  ASSERT_EQ(reloaded.readAdditionalData(&stream), 0);
  EXPECT_EQ(reloaded.commonName().str(), "Revoked Owner");
  TCMemoryIOStream truncated;
  ASSERT_EQ(reloaded.TVyX509Base::writeAdditionalData(&truncated), 0);
  truncated.seek(0);
  EXPECT_EQ(static_cast<unsigned>(reloaded.readAdditionalData(&truncated)), vyrc::kObjectNotLoaded);
}

TEST_F(RevocationRequests, EntryWithoutKeyIdentifier) {
  const TCASN1Integer serial(static_cast<long>(0x1234));
  TVyX509Rev entry(serial, TCASN1Time(time(nullptr), false));
  TVyXRevReq request(&entry);
  EXPECT_EQ(request.getSerial().toHex().str(), "1234");
  EXPECT_EQ(request.getKeyID().toHex(false).str(), "1234");
  EXPECT_FALSE(request.empty());
  EXPECT_FALSE(request.set(static_cast<const X509_REVOKED*>(nullptr)));
}

}  // namespace
