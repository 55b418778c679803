// A registration office through the flat C interface: an administrator,
// whose rights are extended key usages the openssl command line put into its
// certificate, confirms users' requests (countersigns them, or issues the
// certificate, which `openssl verify` accepts), files lock, unlock and
// revocation requests into a real SQLite database, and each missing right,
// missing database or foreign issuer answers its code. The administrator's
// own certificate and the users' are checked against CRLs `openssl ca
// -gencrl` made and the database holds: revoked or held ones are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "api/flatapi/VyX509API.h"
#include "tests/api/flatapi/registration_fixture.h"
#include "tests/support/file_contents.h"

namespace {

// The revocation entry (the SEQUENCE embedded at depth 7 of the envelope)
// and the signature (the signer's last OCTET STRING), cut out of the DER at
// the places `openssl asn1parse` reports; `openssl dgst -verify` checks the
// signature with the signer's public key. The signer's digest algorithm is
// the NULL of the national envelope.
void checkRevocationSignature(pkitest::TestPki& f, const std::string& der, const std::string& signerPem) {
  const std::string parsed = f.output("openssl asn1parse -inform DER -in " + der);
  std::istringstream lines(parsed);
  std::string line, signatureHex;
  long entryAt = -1, entryLength = 0;
  bool sawNull = false;
  while (std::getline(lines, line)) {
    long at = 0, depth = 0, header = 0, length = 0;
    if (sscanf(line.c_str(), "%ld:d=%ld hl=%ld l=%ld", &at, &depth, &header, &length) != 4) continue;
    if (depth == 7 && entryAt < 0 && line.find("SEQUENCE") != std::string::npos) {
      entryAt = at;
      entryLength = header + length;
    }
    if (depth == 5 && line.find("NULL") != std::string::npos) sawNull = true;
    const size_t dump = line.find("[HEX DUMP]:");
    if (depth == 5 && line.find("OCTET STRING") != std::string::npos && dump != std::string::npos)
      signatureHex = line.substr(dump + 11);
  }
  EXPECT_TRUE(sawNull) << parsed;
  ASSERT_GE(entryAt, 0) << parsed;
  ASSERT_FALSE(signatureHex.empty()) << parsed;
  const std::vector<unsigned char> bytes = vytest::FileBytes(der);
  ASSERT_LE(static_cast<size_t>(entryAt + entryLength), bytes.size());
  ctxtest::writeBytes(der + ".entry", std::vector<unsigned char>(bytes.begin() + entryAt,
                                                                 bytes.begin() + entryAt + entryLength));
  std::vector<unsigned char> signature;
  for (size_t i = 0; i + 1 < signatureHex.size(); i += 2)
    signature.push_back(static_cast<unsigned char>(std::stoi(signatureHex.substr(i, 2), nullptr, 16)));
  ctxtest::writeBytes(der + ".sig", signature);
  f.ok("openssl x509 -pubkey -noout -in " + signerPem + " -out " + der + ".pub");
  EXPECT_EQ(f.output("openssl dgst -sha256 -verify " + der + ".pub -signature " + der + ".sig " + der + ".entry"),
            "Verified OK\n");
}

TEST_F(Registration, IssueCountersignLockAndRevoke) {
  // Issue: the certificate chains to the root, lives lifetime + 1 days and reaches the user.
  const HVyXCnt alice = user("Alice");
  ASSERT_EQ(VyX_ConfirmUserRequest(admin_, alice, 2, 9, nullptr), 0u);
  TVyXObjectRec aliceRec;
  const std::string alicePem = issuedPem("Alice", &aliceRec);
  ASSERT_FALSE(alicePem.empty());
  std::string why;
  EXPECT_TRUE(f_.opensslAccepts("Alice", {"root"}, {"admin"}, &why)) << why;
  const std::string dates = f_.output("openssl x509 -noout -startdate -enddate -dateopt iso_8601 -in " + alicePem);
  X509* x = pkitest::TestPki::loadFile(alicePem);
  ASSERT_NE(x, nullptr);
  int days = 0, seconds = 0;
  ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(x), X509_get0_notAfter(x)), 1);
  X509_free(x);
  EXPECT_NEAR(days + seconds / 86400.0, 10, 0.01) << dates;  // lifetime + 1 days
  uint32_t count = 0;
  EXPECT_EQ(VyX_GetStorageCertsCount(alice, &count), 0u);
  EXPECT_GE(count, 2u);  // the certificate and its chain
  EXPECT_EQ(aliceRec.Status, 0x2002);

  // Countersign: the signed request is stored with its status and the user keeps it.
  const HVyXCnt bob = user("Bob");
  ASSERT_EQ(VyX_ConfirmUserRequest(admin_, bob, 1, 0, "bob-lock"), 0u);
  EXPECT_EQ(sqlite(db_, "SELECT ObjectClass, Status FROM Objects WHERE SubjectCommonName = 'Bob'"), "8|4097\n");
  EXPECT_EQ(sqlite(db_, "SELECT count(*) FROM Objects WHERE LockPassword = 'bob-lock'"), "1\n");

  // Lock: a revocation request naming Erin's certificate (the CA issued it) lands in the database, once.
  TVyXObjectRec erinRec = recordOf("Erin");
  ASSERT_EQ(erinRec.Status, 0x2002);
  ASSERT_EQ(VyX_ProduseLockRequest(admin_, 1, &erinRec), 0u);
  const std::string erinKey = erinRec.SubjectKeyID;
  EXPECT_EQ(sqlite(db_, "SELECT ObjectClass, RevokeReason, Status FROM Objects WHERE ExternalUserID = '" + erinKey +
                            "'"),
            "9|6|4100\n");
  EXPECT_EQ(VyX_ProduseLockRequest(admin_, 1, &erinRec), 0xC080004Cu);  // a second request
  EXPECT_EQ(VyX_ProduseLockRequest(admin_, 2, &erinRec), 0xC080004Bu);  // unlocking an unlocked record
  EXPECT_EQ(VyX_ProduseLockRequest(admin_, 3, &erinRec), 0xC080004Bu);  // no such kind
  TVyXObjectRec heldErin = erinRec;
  heldErin.Status |= 0x100;
  EXPECT_EQ(VyX_ProduseLockRequest(admin_, 1, &heldErin), 0xC080004Bu);  // locking a locked record

  // Revocation of Frank's certificate for key compromise (reason 1), in CA mode.
  EXPECT_EQ(VyX_SetCAMode(1), 1);
  TVyXObjectRec frankRec = recordOf("Frank");
  const uint32_t revoked = VyX_ProduseRevokeRequest(admin_, 1, 0, 0, &frankRec);
  VyX_SetCAMode(0);
  ASSERT_EQ(revoked, 0u);
  EXPECT_EQ(sqlite(db_, "SELECT ObjectClass, RevokeReason, Status FROM Objects WHERE ExternalUserID = '" +
                            std::string(frankRec.SubjectKeyID) + "'"),
            "9|1|4099\n");

  const HVyXCnt carol = user("Carol");
  ASSERT_EQ(VyX_ConfirmUserRequest(admin_, carol, 2, 9, nullptr), 0u);
  TVyXObjectRec carolRec;
  ASSERT_FALSE(issuedPem("Carol", &carolRec).empty());

  // A record whose flags say so is locked and unlocked by its status alone.
  TVyXObjectRec recordOnly = carolRec;
  recordOnly.Flags |= 0x8;
  std::memcpy(recordOnly.SubjectKeyID, "00AA", 5);
  ASSERT_EQ(VyX_ProduseLockRequest(admin_, 1, &recordOnly), 0u);
  EXPECT_EQ(sqlite(db_, "SELECT Status FROM Objects WHERE SubjectKeyID = '00AA'"), std::to_string(0x2102) + "\n");
  recordOnly.Status |= 0x100;
  ASSERT_EQ(VyX_ProduseLockRequest(admin_, 2, &recordOnly), 0u);
  EXPECT_EQ(sqlite(db_, "SELECT Status FROM Objects WHERE SubjectKeyID = '00AA'"), std::to_string(0x2002) + "\n");
  EXPECT_EQ(VyX_ProduseRevokeRequest(admin_, 1, 0, 0, &recordOnly), 0xC080004Bu);

  // Without the database: the user, with the certificate in force after a
  // reload, revokes it; another's certificate needs the right.
  ASSERT_LT(VyX_LoadCtx(alice, f_.path("Alice.pfx").c_str(), "pw"), 0xC0000000u);
  uint32_t size = 0;
  const std::vector<unsigned char> aliceDer = vytest::FileBytes(f_.path("Alice.der"));
  const std::vector<unsigned char> carolDer = vytest::FileBytes(f_.path("Carol.der"));
  EXPECT_EQ(VyX_ProduseRevokeRequestCertNoDB(alice, 1, 0, 0, aliceDer.data(), aliceDer.size(), nullptr, &size), 0u);
  std::vector<unsigned char> request(size + 16);  // each signature may differ in length a little
  size = static_cast<uint32_t>(request.size());
  EXPECT_EQ(VyX_ProduseRevokeRequestCertNoDB(alice, 1, 0, 0, aliceDer.data(), aliceDer.size(), request.data(),
                                             &size),
            0u);
  request.resize(size);
  // The signed request names Alice's serial number as openssl prints it.
  ctxtest::writeBytes(f_.path("alice-revoke.der"), request);
  std::string serial = f_.output("openssl x509 -noout -serial -in " + alicePem);
  serial = serial.substr(serial.find('=') + 1, serial.find_last_not_of("\n") - serial.find('='));
  const std::string parsed = vytest::ShellOutput("openssl asn1parse -inform DER -in " + f_.path("alice-revoke.der"));
  EXPECT_NE(parsed.find("pkcs7-signedData"), std::string::npos) << parsed;
  EXPECT_NE(parsed.find(":" + serial + "\n"), std::string::npos) << serial << "\n" << parsed;
  // The whole request parses; its signer names the key by identifier, its
  // digest algorithm is the NULL of the national envelope, and the signature
  // over the embedded revocation entry verifies with Alice's public key.
  EXPECT_TRUE(f_.ok("openssl asn1parse -inform DER -in " + f_.path("alice-revoke.der") + " > /dev/null"));
  checkRevocationSignature(f_, f_.path("alice-revoke.der"), alicePem);
  EXPECT_EQ(VyX_ProduseRevokeRequestCertNoDB(alice, 1, 0, 0, carolDer.data(), carolDer.size(), nullptr, &size),
            0xC0800023u);

  // The administrator deletes what it issued.
  TVyXObjectRec carolAgain = carolRec;
  ASSERT_EQ(VyX_DeleteIssuedObject(admin_, &carolAgain), 0u);
  EXPECT_EQ(sqlite(db_, "SELECT count(*) FROM Objects WHERE SubjectKeyID = '" + std::string(carolRec.SubjectKeyID) +
                            "'"),
            "0\n");
  EXPECT_EQ(sqlite(db_, "PRAGMA integrity_check"), "ok\n");
}

TEST_F(Registration, MissingRightsDatabaseAndForeignIssuerAnswerTheirCodes) {
  const HVyXCnt alice = user("Alice");
  ASSERT_EQ(VyX_ConfirmUserRequest(admin_, alice, 2, 9, nullptr), 0u);
  TVyXObjectRec aliceRec = recordOf("Erin");

  const HVyXCnt clerk = context("clerk", "root", true);
  const HVyXCnt nobody = context("nobody", "root", true);
  const HVyXCnt stranger = context("stranger", "otherroot", true);
  const HVyXCnt noDatabase = context("admin", "root", false);
  const HVyXCnt dave = user("Dave");
  const struct {
    const char* what;
    uint32_t rc;
    uint32_t expected;
  } cases[] = {
      {"checking right 0x4 without it", VyX_CheckAdminCtx(clerk, 4), 0xC0800023u},
      {"checking right 0x1 with it", VyX_CheckAdminCtx(clerk, 1), 0u},
      {"issuing without right 0x2", VyX_ConfirmUserRequest(clerk, dave, 2, 30, nullptr), 0xC0800023u},
      {"countersigning without right 0x1", VyX_ConfirmUserRequest(nobody, dave, 1, 0, nullptr), 0xC0800023u},
      {"countersigning without right 0x1, second form", VyX_ConfirmUserRequestA(nobody, dave), 0xC0800023u},
      {"locking without right 0x4", VyX_ProduseLockRequest(clerk, 1, &aliceRec), 0xC0800023u},
      {"revoking without right 0x4", VyX_ProduseRevokeRequest(clerk, 1, 0, 0, &aliceRec), 0xC0800023u},
      {"deleting without right", VyX_DeleteIssuedObject(nobody, &aliceRec), 0xC0800023u},
      {"locking another CA's certificate", VyX_ProduseLockRequest(stranger, 1, &aliceRec), 0xC080002Eu},
      {"locking without a database", VyX_ProduseLockRequest(noDatabase, 1, &aliceRec), 0xC0800025u},
      {"reading without a database", VyX_GetDBX509Record(noDatabase, 2, aliceRec.SubjectKeyID, &aliceRec),
       0xC0800025u},
      {"a stale handle", VyX_ProduseLockRequest(0x1234u, 1, &aliceRec), 0xC080001Du},
  };
  for (const auto& c : cases) EXPECT_EQ(c.rc, c.expected) << c.what;
  EXPECT_TRUE(rows(9, "*").empty());  // nothing was filed

  // A record too small for its kind is refused before anything else.
  TVyXObjectRec small = aliceRec;
  small.RecordSize = 2408;
  EXPECT_EQ(VyX_ProduseLockRequest(admin_, 1, &small), 0xC080004Bu);
  EXPECT_EQ(VyX_DeleteIssuedObject(admin_, &small), 0xC080004Bu);
  // A user's container that already holds its certificate has nothing to confirm.
  EXPECT_EQ(VyX_ConfirmUserRequest(admin_, alice, 2, 9, nullptr), 0xC0800016u);
}

// The administrator's own certificate and a user's are looked up in the
// CRLs of the database: revoked or held administrators are refused, as is
// a user whose certificate the administrator's CRL lists.
TEST_F(Registration, RevokedOrHeldCertificatesAreRefused) {
  const std::string all = std::string(kCertifyRequests) + "," + kIssueStartCerts + "," + kCertifyRevocations;
  f_.issue("fired", "root", "/CN=Fired Registrar", adminExts(all));
  f_.issue("suspended", "root", "/CN=Suspended Registrar", adminExts(all));
  putFile(2, f_.der("fired"));
  putFile(2, f_.der("suspended"));
  ASSERT_TRUE(f_.revoke("fired", "root", "-crl_reason keyCompromise"));
  ASSERT_TRUE(f_.revoke("suspended", "root", "-crl_hold holdInstructionReject"));
  const std::string rootCrl = putCrl("root", "index.txt");

  // The statuses the context answers are those `openssl crl -text` lists.
  const std::string listing = f_.output("openssl crl -noout -text -in " + rootCrl);
  const struct {
    const char* name;
    const char* listed;
    int32_t reason;
  } statuses[] = {{"fired", "Key Compromise", 1}, {"suspended", "Certificate Hold", 6}};
  for (const auto& c : statuses) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(listing.find(c.listed), std::string::npos) << listing;
    TVyX509 cert(TCString(f_.pem(c.name).c_str()));
    VyXCrlStatus st{};
    EXPECT_EQ(VyX_CheckCertCRLStatusEx(admin_, cert.getKeyIDStr().c_str(), &st), 0xC080002Cu);
    EXPECT_EQ(st.Reason, c.reason);
  }

  const HVyXCnt fired = context("fired", "root", true);
  const HVyXCnt suspended = context("suspended", "root", true);
  const HVyXCnt dave = user("Dave");
  TVyXObjectRec erinRec = recordOf("Erin");
  const struct {
    const char* what;
    uint32_t rc;
  } refused[] = {
      {"issuing by a revoked administrator", VyX_ConfirmUserRequest(fired, dave, 2, 9, nullptr)},
      {"countersigning by a revoked administrator", VyX_ConfirmUserRequest(fired, dave, 1, 0, nullptr)},
      {"countersigning, second form", VyX_ConfirmUserRequestA(fired, dave)},
      {"locking by a revoked administrator", VyX_ProduseLockRequest(fired, 1, &erinRec)},
      {"revoking by a revoked administrator", VyX_ProduseRevokeRequest(fired, 1, 0, 0, &erinRec)},
      {"issuing by a held administrator", VyX_ConfirmUserRequest(suspended, dave, 2, 9, nullptr)},
      {"locking by a held administrator", VyX_ProduseLockRequest(suspended, 1, &erinRec)},
  };
  for (const auto& c : refused) EXPECT_EQ(c.rc, 0xC080002Cu) << c.what;
  EXPECT_TRUE(rows(9, "*").empty());  // nothing was filed
  EXPECT_TRUE(rows(2, "Dave").empty());
  EXPECT_TRUE(rows(8, "Dave").empty());

  // A user the administrator issued to, then revoked: the administrator's
  // own CRL lists the user, whose key change through the database is refused.
  const HVyXCnt alice = user("Alice");
  ASSERT_EQ(VyX_ConfirmUserRequest(admin_, alice, 2, 9, nullptr), 0u);
  TVyXObjectRec aliceRec;
  ASSERT_FALSE(issuedPem("Alice", &aliceRec).empty());
  f_.write("admin.index", "");
  f_.write("admin-ca.conf", "[ca]\ndefault_ca = d\n[d]\ndatabase = " + f_.path("admin.index") +
                                "\ndefault_md = sha256\n");
  ASSERT_TRUE(f_.ok("openssl ca -batch -config " + f_.path("admin-ca.conf") + " -cert " + f_.pem("admin") +
                    " -keyfile " + f_.key("admin") + " -revoke " + f_.pem("Alice") + " -crl_reason superseded"));
  const std::string adminCrl = putCrl("admin", "admin.index");
  EXPECT_NE(f_.output("openssl crl -noout -text -in " + adminCrl).find("Superseded"), std::string::npos);
  VyXCrlStatus st{};
  EXPECT_EQ(VyX_CheckCertCRLStatusEx(admin_, aliceRec.SubjectKeyID, &st), 0xC080002Cu);
  EXPECT_EQ(st.Reason, 4);
  ASSERT_LT(VyX_LoadCtx(alice, f_.path("Alice.pfx").c_str(), "pw"), 0xC0000000u);
  ASSERT_EQ(VyX_OpenDataBase(alice, db_.c_str(), "", nullptr, nullptr), 0u);
  EXPECT_EQ(VyX_ChangeCtxKeysDB(alice), 0xC080002Cu);
  uint32_t keys = 0;
  EXPECT_EQ(VyX_GetPrivateKeysCount(alice, &keys, 1), 0u);
  EXPECT_EQ(keys, 0u);  // no next key was made

  // The administrator in good standing still works.
  EXPECT_EQ(VyX_ConfirmUserRequest(admin_, dave, 2, 9, nullptr), 0u);
}

// A confirmation that fails half way (the database refuses the issued
// certificate after the key-agreement key was folded into the signing
// request) leaves the user's container as it was last saved, in memory and
// on disk; a forced save afterwards writes nothing of the failed step.
TEST_F(Registration, FailedConfirmationLeavesTheUsersContainerAsLastSaved) {
  const HVyXCnt alice = user("Alice", 0x30000);
  const std::string path = f_.path("Alice.pfx");
  const std::string saved = f_.output("sha256sum < " + path);
  auto counts = [&](HVyXCnt h) {
    uint32_t requests = 0, keys = 0, certs = 0;
    EXPECT_EQ(VyX_GetStorageRequestsCount(h, &requests), 0u);
    EXPECT_EQ(VyX_GetPrivateKeysCount(h, &keys, 1), 0u);
    EXPECT_EQ(VyX_GetStorageCertsCount(h, &certs), 0u);
    return std::to_string(requests) + " requests, " + std::to_string(keys) + " new keys, " + std::to_string(certs) +
           " certificates";
  };
  const std::string before = counts(alice);
  ASSERT_EQ(before, "2 requests, 2 new keys, 0 certificates");

  sqlite(db_, "CREATE TRIGGER refuse_rows BEFORE INSERT ON Objects BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  EXPECT_GE(VyX_ConfirmUserRequest(admin_, alice, 2 | 0x2, 9, nullptr), 0xC0000000u);
  EXPECT_EQ(counts(alice), before);
  EXPECT_EQ(f_.output("sha256sum < " + path), saved);
  ASSERT_LT(_VyX_EndUpdate(alice, 0), 0xC0000000u);
  HVyXCnt again = 0;
  ASSERT_EQ(VyX_CreateCtx(&again), 0u);
  handles_.push_back(again);
  ASSERT_LT(VyX_LoadCtx(again, path.c_str(), "pw"), 0xC0000000u);
  EXPECT_EQ(counts(again), before);

  // With the database writable again the same confirmation goes through:
  // one certificate carries both purposes, the key-agreement request is gone.
  sqlite(db_, "DROP TRIGGER refuse_rows");
  ASSERT_EQ(VyX_ConfirmUserRequest(admin_, alice, 2 | 0x2, 9, nullptr), 0u);
  TVyXObjectRec rec;
  EXPECT_FALSE(issuedPem("Alice", &rec).empty());
  uint32_t requests = 9;
  EXPECT_EQ(VyX_GetStorageRequestsCount(alice, &requests), 0u);
  EXPECT_EQ(requests, 0u);
}

int collectSubject(void* user, void* der, int length, __VyX_CDSTUBigNum*) {
  TVyX509 cert(static_cast<const unsigned char*>(der), length);
  static_cast<std::vector<std::string>*>(user)->push_back(cert.getCName().c_str());
  return 0;
}

// Countersigning in the second form hands the user the chains of the CAs
// the CRL cache holds whose subject serial number begins with the
// organisation prefix of the administrator's issuer (UA-123 of UA-123-1):
// the organisation's root and its sub-CA, not another organisation's root.
TEST_F(Registration, CountersigningGivesTheUserTheOrganisationsCaChains) {
  const std::string all = std::string(kCertifyRequests) + "," + kIssueStartCerts + "," + kCertifyRevocations;
  f_.root("orgroot", "/CN=Org Root/serialNumber=UA-123-1");
  f_.issue("orgsub", "orgroot", "/CN=Org Sub CA/serialNumber=UA-123-2", pkitest::kCaExts);
  f_.issue("orgadmin", "orgroot", "/CN=Org Registrar", adminExts(all));
  f_.issue("orgclient", "orgsub", "/CN=Org Client", pkitest::kLeafExts);
  for (const char* name : {"orgroot", "orgsub", "orgadmin", "orgclient"}) putFile(2, f_.der(name));
  f_.write("orgroot.index", "");
  f_.write("orgsub.index", "");
  putCrl("orgroot", "orgroot.index");
  putCrl("orgsub", "orgsub.index");

  const HVyXCnt orgAdmin = context("orgadmin", "orgroot", true);
  // Status queries put the sub-CA and the fixture's root into the cache.
  TVyX509 client(TCString(f_.pem("orgclient").c_str()));
  EXPECT_EQ(VyX_CheckCertCRLStatusEx(orgAdmin, client.getKeyIDStr().c_str(), nullptr), 0u);
  EXPECT_EQ(VyX_CheckAdminCtx(admin_, 1), 0u);
  EXPECT_EQ(VyX_ConfirmUserRequest(admin_, user("Zoya"), 1, 0, nullptr), 0u);

  const HVyXCnt eve = user("Eve");
  ASSERT_EQ(VyX_ConfirmUserRequestA(orgAdmin, eve), 0u);
  std::vector<std::string> subjects;
  ASSERT_EQ(VyX_EnumStorageCerts(eve, collectSubject, &subjects), 0u);
  std::sort(subjects.begin(), subjects.end());
  EXPECT_EQ(subjects, (std::vector<std::string>{"Org Root", "Org Sub CA"}));
  // The countersigned request went to the database under the registration office's kind.
  EXPECT_EQ(sqlite(db_, "SELECT ObjectClass, Status FROM Objects WHERE SubjectCommonName = 'Eve'"), "8|4100\n");
}

}  // namespace
