// The certificate object over certificates made by the openssl command line:
// status and expiry, roles, identifiers, user serial, EKU edits, same-CA
// tests, DER and PEM round trips.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <string>

#include "core/common/result_codes.h"
#include "core/common/shared_texts.h"
#include "core/objects/class_table.h"
#include "core/oid/national_objects.h"
#include "core/support/openssl_pki.h"
#include "core/x509/x509_cert.h"
#include "rtl/timeutil.h"
#include "tests/support/oracle.h"

using pkitest::caDate;
using pkitest::CertPtr;
using pkitest::CertSpec;

namespace {

// Certificates are loaded as TVyX509 objects and their answers compared with values fixed in the
// tests. The base fixture's f_ keeps the files: make() stores a certificate under the spec's first
// name, and a later spec names its issuer by that name, so a root has to be made before the leaves
// that refer to it. What load() returns is checked with ASSERT_TRUE before use, because the lines
// that follow dereference it. Rows of a table run in one test body, with SCOPED_TRACE naming the
// row that failed.
class CertObject : public pkitest::CertTest {
 protected:
  // The purpose goes to openssl as OID text, which extendedKeyUsage accepts next to named purposes
  // such as clientAuth.
  std::string startOid() const { return vyObjDef(VyObj::EkuStartCertificate).oid; }
};

}  // namespace

// Compares the date check, the full status and the database status of the same certificate. The
// rows fix which cause wins: in getStatus() a date outside the validity period outranks
// revocation, while getDBStatus() reports expiredRevoked as revoked and adds the blocked mark to
// laterHeld.
TEST_F(CertObject, StatusTable) {
  f_.make({"root", "/CN=Root CA", "rsa", pkitest::kCaExts});
  // The start purpose stands beside clientAuth here, so it has to be found in a list and need not
  // be the sole purpose.
  const std::string start = "extendedKeyUsage=clientAuth," + startOid();
  struct Row {
    const char* name;
    std::string exts;
    // caDate() counts days from now. Rows with empty dates expect checkDate 0, so they rely on a
    // default validity period that includes today.
    std::string from, to;
    int reason;  // -1: not revoked
    // checkDate is 0 inside the validity period, 1 before it and -1 after it. dbStatus does not
    // show the start state: the start row expects kXStatusStart from getStatus() but kXStatusValid
    // here.
    int status, dbStatus, checkDate;
  } rows[] = {
      {"valid", pkitest::kLeafExts, "", "", -1, kXStatusValid, kXStatusValid, 0},
      {"later", pkitest::kLeafExts, caDate(1), caDate(30), -1, kXStatusNotYetValid, kXStatusNotYetValid, 1},
      {"expired", pkitest::kLeafExts, caDate(-30), caDate(-1), -1, kXStatusExpired, kXStatusExpired, -1},
      {"start", start, "", "", -1, kXStatusStart, kXStatusValid, 0},
      {"startHeld", start, "", "", 6, kXStatusBlocked, kXStatusValid + kXStatusBlockedMark, 0},
      {"startRevoked", start, "", "", 1, kXStatusRevoked, kXStatusRevoked, 0},
      {"expiredRevoked", pkitest::kLeafExts, caDate(-30), caDate(-1), 1, kXStatusExpired, kXStatusRevoked, -1},
      {"laterHeld", pkitest::kLeafExts, caDate(1), caDate(30), 6, kXStatusNotYetValid,
       kXStatusNotYetValid + kXStatusBlockedMark, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CertPtr cert(load({r.name, std::string("/CN=") + r.name, "ec", r.exts, "root", r.from, r.to}));
    ASSERT_TRUE(cert);
    // Reason 6, certificateHold among the X.509 revocation reasons, leads to the blocked status;
    // reason 1 leads to the revoked one. With -1 in the row the object stays as loaded.
    if (r.reason >= 0) cert->setRevoked(r.reason, 0);
    EXPECT_EQ(cert->checkDate(), r.checkDate);
    EXPECT_EQ(cert->getStatus(), r.status);
    EXPECT_EQ(cert->status(), r.status);
    EXPECT_EQ(cert->getDBStatus(), r.dbStatus);
    // The text follows the full status and not the database one; for startHeld the two differ.
    EXPECT_EQ(cert->getStatusText(false).str(), getXStatusText(static_cast<unsigned>(r.status)));
  }
}

TEST_F(CertObject, RolesTable) {
  f_.make({"root", "/CN=Root CA", "rsa", pkitest::kCaExts});
  struct Row {
    const char* name;
    std::string exts;
    // The three answers get more lenient from left to right. isCA needs the CA constraint and,
    // where keyUsage is present, keyCertSign in it, so caWithoutCertSign fails throughout. The
    // strict form of canSign() accepts keyCertSign without constraints, and the loose one also
    // accepts nsCertType=sslCA.
    bool isCA, strict, loose;
  } rows[] = {
      {"ca", "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign", true, true, true},
      {"kuOnly", "keyUsage=keyCertSign", false, true, true},
      {"nsCA", "nsCertType=sslCA", false, false, true},
      {"endEntity", "basicConstraints=CA:FALSE", false, false, false},
      {"caWithoutCertSign", "basicConstraints=CA:TRUE\nkeyUsage=digitalSignature", false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CertPtr cert(load({r.name, std::string("/CN=") + r.name, "ec", r.exts, "root"}));
    ASSERT_TRUE(cert);
    EXPECT_EQ(cert->isCA(), r.isCA);
    EXPECT_EQ(cert->canSign(true), r.strict);
    EXPECT_EQ(cert->canSign(false), r.loose);
    // No row carries the purpose for issuing start certificates, so here the right comes from
    // being a CA. The ra certificate of the next test gets it from its extendedKeyUsage.
    EXPECT_EQ(cert->issueStartCerts(), r.isCA);
    // Each subject is the row's name and differs from the issuer's "Root CA", so even the ca row
    // is neither self-issued nor a root.
    EXPECT_FALSE(cert->isSelfIssued());
    EXPECT_FALSE(cert->isRootCA());
  }
  CertPtr root(new TVyX509(TCString(f_.path("root.pem"))));
  EXPECT_TRUE(root->isSelfIssued());
  EXPECT_TRUE(root->isSelfSigned());
  EXPECT_TRUE(root->isRootCA());
  // The mask has four bits and is compared with itself, so one missing bit fails the check. The
  // next mask is a single bit, for which a nonzero result is enough.
  EXPECT_EQ(root->getEKUFlags() & 0x3000401u, 0x3000401u);
  EXPECT_NE(root->getEKUFlags() & 0x4000u, 0u) << "cRLSign";
}

TEST_F(CertObject, PurposeFlagsAndStartRights) {
  f_.make({"root", "/CN=Root CA", "ec", pkitest::kCaExts});
  const std::string issueStart = vyObjDef(VyObj::EkuIssueStartCerts).oid;
  const std::string certifyRequests = vyObjDef(VyObj::EkuCertifyRequests).oid;
  CertPtr tsa(load({"tsa", "/CN=TSA", "ec", "extendedKeyUsage=critical,timeStamping", "root"}));
  CertPtr ocsp(load({"ocsp", "/CN=OCSP", "ec", "extendedKeyUsage=OCSPSigning", "root"}));
  CertPtr ra(load({"ra", "/CN=RA", "ec", "extendedKeyUsage=" + issueStart + "," + certifyRequests, "root"}));
  ASSERT_TRUE(tsa && ocsp && ra);
  // The mask also covers bits that must be clear: 0x3200020 is 0x3000000, which the root of the
  // previous test has set, plus 0x200000 for OCSP signing plus 0x20. A result of exactly 0x20
  // rules out the others.
  EXPECT_EQ(tsa->getEKUFlags() & 0x3200020u, 0x20u) << "time stamping, not a CA";
  EXPECT_EQ(ocsp->getEKUFlags() & 0x3200000u, 0x200000u) << "OCSP signing, not a CA";
  EXPECT_TRUE(ra->issueStartCerts());
  EXPECT_TRUE(ra->canSignRequests());
  EXPECT_FALSE(ra->canSignRevRequests());
  // The two purposes of this certificate satisfy isRA(false) but not isRA(true), and they give no
  // right to sign revocation requests.
  EXPECT_TRUE(ra->isRA(false));
  EXPECT_FALSE(ra->isRA(true));
  EXPECT_FALSE(tsa->issueStartCerts());
}

// The argument of isExpired() is a number of days to look ahead. The first certificate ends in 10
// days: 0 and 9 answer false, 11 answers true, and so does the default of 14. At exactly 10 the
// answer would hang on the time that passed since the certificate was made.
TEST_F(CertObject, ExpiryWarnings) {
  f_.make({"root", "/CN=Root CA", "ec", pkitest::kCaExts});
  CertPtr soon(load({"soon", "/CN=Soon Owner", "ec", pkitest::kLeafExts, "root", caDate(-1), caDate(10)}));
  CertPtr past(load({"past", "/CN=Past Owner", "ec", pkitest::kLeafExts, "root", caDate(-9), caDate(-2)}));
  ASSERT_TRUE(soon && past);
  EXPECT_FALSE(soon->isExpired(0));
  EXPECT_FALSE(soon->isExpired(9));
  EXPECT_TRUE(soon->isExpired(11));
  EXPECT_TRUE(soon->isExpired(-1)) << "the profile's default of 14 warning days";
  TCString msg;
  // The result is 0 when there is nothing to report; otherwise the code tells "ends soon" from
  // "has ended" and msg receives the text, with the owner and the serial number in it.
  EXPECT_EQ(soon->isExpired_str(msg, 0), 0u);
  EXPECT_EQ(soon->isExpired_str(msg, 14), vyrc::kCertificateExpiresSoon);
  EXPECT_TRUE(msg.contains("Soon Owner")) << msg.c_str();
  EXPECT_TRUE(msg.contains(soon->getSerialStr().c_str())) << msg.c_str();
  EXPECT_TRUE(msg.contains("окончит")) << msg.c_str();
  EXPECT_EQ(past->isExpired_str(msg, 0), vyrc::kCertificateExpired);
  // The word is in the past tense, where the earlier check looked for the future one; they differ
  // in the last letter. As msg is reused, finding it shows that this call wrote its own text.
  EXPECT_TRUE(msg.contains("окончил")) << msg.c_str();
  EXPECT_TRUE(past->isExpired_l(0));
  EXPECT_FALSE(soon->isExpired_l(0));
}

TEST_F(CertObject, RevocationData) {
  CertPtr cert(load({"self", "/CN=Self", "ec", pkitest::kLeafExts}));
  ASSERT_TRUE(cert);
  EXPECT_FALSE(cert->isRevoked());
  cert->setRevoked(1, 1700000000);
  EXPECT_TRUE(cert->isRevoked());
  EXPECT_EQ(cert->revoked_t(), 1700000000);
  // Both reasons lift the revocation, but what happens to the time depends on the status: with
  // status 0 it becomes 0, with the blocked mark the time passed in the call is stored.
  for (int clearing : {-1, 8}) {
    SCOPED_TRACE(clearing);
    // Revoked anew on each pass, because the previous one ends with the revocation lifted and
    // isRevoked() would be false without the call under test.
    cert->setRevoked(1, 1700000000);
    // Takes away the blocked status left by the previous pass, which would keep the time.
    cert->setStatus(0);
    cert->setRevoked(clearing, 1800000000);
    EXPECT_FALSE(cert->isRevoked());
    EXPECT_EQ(cert->revoked_t(), 0);
    cert->setStatus(kXStatusValid + kXStatusBlockedMark);
    cert->setRevoked(clearing, 1800000000);
    EXPECT_EQ(cert->revoked_t(), 1800000000) << "kept for a blocked database status";
  }
  // Read ahead of the call, so the comparison holds even if the clock moves in between. A time of
  // 0 makes setRevoked() take the current one.
  const time_t before = today(false);
  cert->setRevoked(6, 0);
  EXPECT_GE(cert->revoked_t(), before);
  // Code that needs the time has to read it from the original, since a copy keeps the reason
  // alone.
  TVyX509 copy(*cert);
  EXPECT_EQ(copy.revokeReason(), 6);
  EXPECT_EQ(copy.revoked_t(), 0) << "the revocation time is not copied";
}

TEST_F(CertObject, IdentifiersAndEncodings) {
  f_.make({"root", "/CN=Root CA", "ec", pkitest::kCaExts});
  // Both identifiers are switched off, so the certificate carries neither extension and the
  // fallbacks below come into play.
  CertPtr noSki(load({"noSki", "/CN=No SKI", "ec", "subjectKeyIdentifier=none\nauthorityKeyIdentifier=none", "root"}));
  CertPtr leaf(load({"leaf", "/CN=Leaf/emailAddress=leaf@example.org", "ec", pkitest::kLeafExts, "root"}));
  CertPtr root(new TVyX509(TCString(f_.path("root.pem"))));
  ASSERT_TRUE(noSki && leaf);
  EXPECT_EQ(noSki->getSubjectKeyID(), nullptr);
  EXPECT_EQ(noSki->getKeyID().toHex(false).str(), noSki->getSerial().toHex().str())
      << "the serial number stands for a missing subject key identifier";
  EXPECT_TRUE(noSki->getIssuerKeyID().empty());
  EXPECT_EQ(leaf->getIssuerKeyID().toHex(false).str(), root->getKeyID().toHex(false).str());
  EXPECT_EQ(leaf->getEmail(0).str(), "leaf@example.org");
  EXPECT_TRUE(leaf->getEmail(1).empty());
  EXPECT_EQ(leaf->getEmails().count(), 1);
  // The result reads like that of a compare function: false means equal. The second certificate
  // has the same issuer, so the difference found there lies in the serial number.
  EXPECT_FALSE(leaf->cmpIssuerAndSerial(leaf.get()));
  EXPECT_TRUE(leaf->cmpIssuerAndSerial(noSki.get()));
  EXPECT_EQ(leaf->getClass(), kVyXClassCertificate);

  // DER and PEM files written here are read back by openssl.
  ASSERT_TRUE(leaf->write(f_.path("out.der").c_str(), false));
  ASSERT_TRUE(leaf->write(f_.path("out.pem").c_str(), true));
  EXPECT_NE(f_.text(f_.path("out.der"), "DER").find("CN = Leaf"), std::string::npos);
  // The fingerprint is a digest over the whole DER encoding, so equal fingerprints of the source
  // and the written file show that no byte changed.
  const std::string fp = keytest::run("openssl x509 -noout -fingerprint -sha1 -in " + f_.path("leaf.pem"));
  EXPECT_EQ(keytest::run("openssl x509 -noout -fingerprint -sha1 -in " + f_.path("out.pem")), fp);
  TCString sha1;
  // A SHA-1 digest has 20 bytes. Joined by colons it has the form openssl prints, so it can be
  // searched for in that line.
  sha1.assignBufferEx(leaf->sha1_hesh(), 20, 1, ':');
  EXPECT_NE(fp.find(sha1.str()), std::string::npos) << fp << " " << sha1.c_str();
  EXPECT_EQ(leaf->cmp_hesh(leaf->sha1_hesh()), 0);

  // The duplicate is a separate object that belongs to the caller, hence the delete.
  TVyX509* dup = static_cast<TVyX509*>(leaf->duplicate());
  EXPECT_EQ(X509_cmp(dup->getCert(), leaf->getCert()), 0);
  delete dup;
  // The header announces a SEQUENCE of three bytes but two follow. Decoding fails and the object
  // holds no certificate at all.
  TVyX509 broken("\x30\x03\x02\x01", 4);
  EXPECT_TRUE(broken.empty());
  EXPECT_EQ(broken.getCert(), nullptr);
  TVyX509 fresh;
  EXPECT_TRUE(fresh.empty()) << "never signed";
  // Unlike the broken one, a default object does have an X509 structure. The version field counts
  // from zero, so 2 means X.509 v3.
  EXPECT_EQ(X509_get_version(fresh.getCert()), 2);
}

TEST_F(CertObject, UserSerialAndStartPurposeEdits) {
  CertPtr cert(load({"owner", "/CN=Owner/O=Org", "ec", "extendedKeyUsage=clientAuth"}));
  CertPtr withSerial(load({"ws", "/CN=With Serial/serialNumber=TINUA-1", "ec", pkitest::kLeafExts}));
  ASSERT_TRUE(cert && withSerial);
  const unsigned char raw[] = {0x12, 0x34, 0xAB};
  ASSERT_TRUE(cert->setUserSerial(TCASN1OctetString(raw, 3)));
  EXPECT_EQ(cert->getUserID().toHex(false).str(), "1234AB") << "the extension wins over the base's identifier";
  // Writes the user identifier into the subject as hex text: the bytes 12 34 AB become the
  // serialNumber "1234AB".
  EXPECT_TRUE(cert->setupUserSerial());
  EXPECT_EQ(cert->getSubject().getEntryByNid(NID_serialNumber), "1234AB");
  // The string type is visible on the name entry itself. Starting the search at -1 includes the
  // first entry.
  const int at = X509_NAME_get_index_by_NID(cert->getSubjectName(), NID_serialNumber, -1);
  EXPECT_EQ(ASN1_STRING_type(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(cert->getSubjectName(), at))),
            V_ASN1_IA5STRING);
  // A subject that already has a serialNumber stays as it is, and the call still reports success.
  const std::string before = withSerial->getSubject().oneLine();
  EXPECT_TRUE(withSerial->setupUserSerial());
  EXPECT_EQ(withSerial->getSubject().oneLine(), before);

  EXPECT_FALSE(cert->isStart());
  ASSERT_TRUE(cert->setTemporary());
  EXPECT_TRUE(cert->isStart());
  EXPECT_TRUE(cert->setTemporary()) << "listed once only";
  // X509_get_ext_d2i() returns a freshly decoded list that the caller frees. Two entries,
  // clientAuth and the start purpose, show that the second setTemporary() added nothing.
  auto* eku = static_cast<EXTENDED_KEY_USAGE*>(X509_get_ext_d2i(cert->getCert(), NID_ext_key_usage, nullptr, nullptr));
  EXPECT_EQ(sk_ASN1_OBJECT_num(eku), 2);
  EXTENDED_KEY_USAGE_free(eku);
  ASSERT_TRUE(cert->delTemporary());
  EXPECT_FALSE(cert->isStart());
  // With the purpose already gone there is nothing to remove, which is reported as false.
  EXPECT_FALSE(cert->delTemporary());

  CertPtr onlyStart(load({"os", "/CN=Only Start", "ec", "extendedKeyUsage=" + startOid()}));
  ASSERT_TRUE(onlyStart);
  EXPECT_TRUE(onlyStart->isStart());
  EXPECT_TRUE(onlyStart->isStart_l());
  ASSERT_TRUE(onlyStart->delTemporary());
  // A negative index means the extension is absent. X.509 does not permit an extendedKeyUsage with
  // an empty list, so removing the last purpose has to remove the extension too.
  EXPECT_LT(X509_get_ext_by_NID(onlyStart->getCert(), NID_ext_key_usage, -1), 0)
      << "an extendedKeyUsage left without purposes goes";
}

TEST_F(CertObject, IssuedBySameCA) {
  f_.make({"rootA", "/CN=Root", "ec", pkitest::kCaExts});
  f_.make({"rootB", "/CN=Root", "ec", pkitest::kCaExts});  // same name, another key
  f_.make({"rootC", "/CN=Other Root", "ec", pkitest::kCaExts});
  // The two serial numbers share UA-12345678 and differ in the last part, 2019 and 2020. Common
  // names and keys differ as well, so the serialCaPart row can hold just through the shared part.
  f_.make({"uaA", "/CN=UA CA/serialNumber=UA-12345678-2019", "ec", pkitest::kCaExts});
  f_.make({"uaB", "/CN=UA CA 2/serialNumber=UA-12345678-2020", "ec", pkitest::kCaExts});
  // Without an authority key identifier the leaf does not say which key signed it, so the issuer's
  // name decides: rootA and rootB pass as one CA, rootA and rootC do not.
  const std::string noAki = "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=none";
  struct Row {
    const char* name;
    const char* issuer1;
    const char* issuer2;
    std::string exts;
    bool same;
  } rows[] = {
      {"oneIssuer", "rootA", "rootA", pkitest::kLeafExts, true},
      {"sameNameOtherKey", "rootA", "rootB", pkitest::kLeafExts, false},
      {"sameNameNoAki", "rootA", "rootB", noAki, true},
      {"otherNameNoAki", "rootA", "rootC", noAki, false},
      {"serialCaPart", "uaA", "uaB", pkitest::kLeafExts, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    CertPtr a(load({std::string(r.name) + "1", "/CN=A", "ec", r.exts, r.issuer1}));
    CertPtr b(load({std::string(r.name) + "2", "/CN=B", "ec", r.exts, r.issuer2}));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->issuedBySameCA(b.get()), r.same);
    // The question is asked both ways round, as the answer must not depend on which certificate is
    // the receiver.
    EXPECT_EQ(b->issuedBySameCA(a.get()), r.same);
  }
}

TEST_F(CertObject, ObjectMakerAndReferences) {
  TVyX509Base* made = buildVyXBase(kVyXClassCertificate);
  ASSERT_NE(dynamic_cast<TVyX509*>(made), nullptr);
  ASSERT_TRUE(made->read(f_.make({"m", "/CN=Made", "rsa", pkitest::kLeafExts}).c_str()));
  EXPECT_EQ(made->commonName().str(), "Made");
  X509* x = static_cast<TVyX509*>(made)->getCert();
  {
    // The reference wraps x without owning it. The inner scope ends its life before x is used
    // again; had it freed the certificate, the check after the scope and the delete would touch
    // released memory.
    TVyX509Ref ref(x);
    EXPECT_EQ(ref.getCert(), x);
    EXPECT_EQ(ref.commonName().str(), "Made");
  }
  EXPECT_EQ(X509_get_subject_name(x) != nullptr, true) << "the reference left the certificate alive";
  delete made;
}

TEST_F(CertObject, NationalKeyContextsComeFromTheEngine) {
  // No engine is passed, so OpenSSL has to find the implementation by the algorithm's NID. A null
  // context would mean that none is registered.
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(vyNid(VyObj::Dstu4145le), nullptr);
  ASSERT_NE(ctx, nullptr);
  EVP_PKEY_CTX_free(ctx);
}
