// A registration office through the flat C interface: an administrator,
// whose rights are extended key usages the openssl command line put into its
// certificate, confirms users' requests (countersigns them, or issues the
// certificate, which `openssl verify` accepts), files lock, unlock and
// revocation requests into a real SQLite database, and each missing right,
// missing database or foreign issuer answers its code.
#include <gtest/gtest.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/csp/x509_csp.h"
#include "api/flatapi/VyX509API.h"
#include "api/reqparams/default_profile.h"
#include "api/reqparams/req_param_maker.h"
#include "core/profiles/profile_list.h"
#include "core/support/openssl_pki.h"
#include "core/support/template_algs.h"
#include "tests/api/csp/csp_fixture.h"
#include "tests/support/oracle.h"
#include "tests/support/shell.h"

namespace {

// Purposes of the system's own arc that carry the administrator's rights.
constexpr const char* kCertifyRequests = "1.3.6.1.4.1.32473.9.2.2";
constexpr const char* kCertifyRevocations = "1.3.6.1.4.1.32473.9.2.7";
constexpr const char* kIssueStartCerts = "1.3.6.1.4.1.32473.9.2.11";

std::string adminExts(const std::string& purposes) {
  return std::string(pkitest::kCaExts) + "extendedKeyUsage=" + purposes + "\n";
}

std::string sqlite(const std::string& db, const std::string& sql) {
  return vytest::ShellOutput("sqlite3 " + vytest::ShellQuote(db) + " " + vytest::ShellQuote(sql));
}

int collectRecord(void* data, const TVyXObjectRec* rec) {
  static_cast<std::vector<TVyXObjectRec>*>(data)->push_back(*rec);
  return 0;
}

class Registration : public pkitest::CertTest {
 protected:
  void SetUp() override {
    pkitest::CertTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    VY_NEED_ORACLE(vytest::Oracle::kSqlite3);
    vyBindNationalObjects();
    ASSERT_TRUE(initDefaultProfile());
    X509_ALGOR* alg = tmpltest::ecAlg(NID_X9_62_prime256v1);
    ASSERT_EQ(template_.addParameters(alg, 0, nullptr), 0u);
    X509_ALGOR_free(alg);
    ASSERT_NE(template_.addProfile(5, "Без узгодження", "0", ""), nullptr);

    f_.root("root", "/CN=Registration Root");
    f_.issue("admin", "root", "/CN=Registrar",
             adminExts(std::string(kCertifyRequests) + "," + kIssueStartCerts + "," + kCertifyRevocations));
    f_.issue("clerk", "root", "/CN=Clerk", adminExts(kCertifyRequests));       // countersigns only
    f_.issue("nobody", "root", "/CN=Nobody", adminExts("clientAuth"));         // no right at all
    f_.root("otherroot", "/CN=Other Root");
    f_.issue("stranger", "otherroot", "/CN=Stranger",
             adminExts(std::string(kCertifyRequests) + "," + kIssueStartCerts + "," + kCertifyRevocations));
    // Users the CA issued certificates to, held in the database.
    f_.issue("Erin", "root", "/CN=Erin", pkitest::kLeafExts);
    f_.issue("Frank", "root", "/CN=Frank", pkitest::kLeafExts);
    db_ = f_.path("registry.sqlite");
    HVyXDB db = 0;
    ASSERT_EQ(VyXDB_Open(&db, db_.c_str(), ""), 0u);
    for (const char* name : {"Erin", "Frank"}) {
      const std::vector<unsigned char> der = ctxtest::readBytes(f_.der(name));
      ASSERT_EQ(VyXDB_PutX509Object(db, 2, der.data(), static_cast<uint32_t>(der.size()), 0), 0u);
    }
    ASSERT_EQ(VyXDB_Close(db), 0u);
    admin_ = context("admin", "root", true);
  }

  TVyXObjectRec recordOf(const std::string& commonName) {
    const std::vector<TVyXObjectRec> found = rows(2, commonName);
    EXPECT_EQ(found.size(), 1u) << commonName;
    return found.empty() ? TVyXObjectRec{} : found[0];
  }
  void TearDown() override {
    for (HVyXCnt h : handles_) VyX_DestroyCtx(h);
    getDefPFList()->clear();
  }

  // A context over the administrator container of `name`, with its database when asked.
  HVyXCnt context(const std::string& name, const std::string& root, bool withDatabase) {
    HVyXCnt h = 0;
    EXPECT_EQ(VyX_CreateCtx(&h), 0u);
    handles_.push_back(h);
    EXPECT_EQ(VyX_LoadCtx(h, csptest::exportP12(f_, name, {root}).c_str(), "pw") & 0xC0000000u, 0u) << name;
    if (withDatabase) {
      EXPECT_EQ(VyX_OpenDataBase(h, db_.c_str(), "", nullptr, nullptr), 0u);
    }
    return h;
  }

  // A new user's container with a key and its request, made from the parameters.
  HVyXCnt user(const std::string& commonName) {
    const std::string path = f_.path(commonName + ".pfx");
    {
      TVyX509Csp csp;
      TCBaseRequestParamMaker maker;
      EXPECT_EQ(maker.createNewCSP_ex(&template_, 5, ("COMMON_NAME=" + commonName + ";").c_str(), path.c_str(),
                                      "pw", &csp, 0),
                0u);
    }
    HVyXCnt h = 0;
    EXPECT_EQ(VyX_CreateCtx(&h), 0u);
    handles_.push_back(h);
    EXPECT_EQ(VyX_LoadCtx(h, path.c_str(), "pw") & 0xC0000000u, 0u);
    return h;
  }

  // The database rows of a class whose common name is that.
  std::vector<TVyXObjectRec> rows(int objectClass, const std::string& commonName) {
    TVyXObjectRec filter;
    VyXRec_Clear(&filter);
    filter.ObjectClass = objectClass;
    VyXRec_setSubjectCommonName(&filter, commonName.c_str());
    std::vector<TVyXObjectRec> out;
    EXPECT_EQ(VyX_EnumDBX509Objects(admin_, &filter, collectRecord, &out), 0u);
    return out;
  }

  // The issued certificate of the user as a PEM file; empty when there is none.
  std::string issuedPem(const std::string& commonName, TVyXObjectRec* rec) {
    const std::vector<TVyXObjectRec> found = rows(2, commonName);
    if (found.size() != 1) return {};
    *rec = found[0];
    uint32_t size = 0;
    EXPECT_EQ(VyX_GetDBX509Object(admin_, 2, nullptr, &size, rec->SubjectKeyID), 0xC0800006u);
    std::vector<unsigned char> der(size);
    EXPECT_EQ(VyX_GetDBX509Object(admin_, 2, der.data(), &size, rec->SubjectKeyID), 0u);
    ctxtest::writeBytes(f_.path(commonName + ".der"), der);
    f_.ok("openssl x509 -inform DER -in " + f_.path(commonName + ".der") + " -out " + f_.pem(commonName));
    return f_.pem(commonName);
  }

  TVyXP12Template template_;
  std::string db_;
  HVyXCnt admin_ = 0;
  std::vector<HVyXCnt> handles_;
};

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
  const std::vector<unsigned char> aliceDer = ctxtest::readBytes(f_.path("Alice.der"));
  const std::vector<unsigned char> carolDer = ctxtest::readBytes(f_.path("Carol.der"));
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

}  // namespace
