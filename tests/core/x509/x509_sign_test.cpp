// Signing, issuing and verifying certificates: what is issued here is
// accepted by `openssl verify` and read by `openssl x509 -text`; the rights
// of issuers, clipped validity and self-issued certificates.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

#include "core/common/result_codes.h"
#include "core/keys/private_evp_key.h"
#include "core/support/key_csp.h"
#include "core/oid/national_objects.h"
#include "core/support/openssl_pki.h"
#include "core/x509/x509_cert.h"
#include "tests/support/oracle.h"

using pkitest::caDate;
using pkitest::CertPtr;
using pkitest::CertSpec;

namespace {

// Ties a certificate to its key by name: the string given to f_.make or request also finds the PEM
// and the key file later. An issuer signs through a KeyCsp built on that key, so a test loads both
// under one name.
class CertSigning : public pkitest::CertTest {
 protected:

  CertPtr loadMade(const std::string& name) { return CertPtr(new TVyX509(TCString(f_.path(name + ".pem")))); }
  EVP_PKEY* key(const std::string& name) { return pkitest::loadKeyFile(f_.key(name)); }
  // An unsigned certificate for a new EC key, with subject and extensions.
  CertPtr request(const std::string& name, const std::string& cn, const char* exts) {
    // EXPECT is used in this helper because ASSERT macros need a function that returns void.
    EXPECT_TRUE(f_.newKey(name, "ec"));
    auto cert = std::make_unique<TVyX509>();
    EVP_PKEY* k = key(name);
    cert->setPubKey(k);
    X509_NAME* subject = X509_NAME_new();
    // The length -1 makes OpenSSL measure the string itself. Location -1 with set 0 appends the
    // entry as a new name component of its own.
    X509_NAME_add_entry_by_NID(subject, NID_commonName, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    cert->setSubject(subject);
    X509_NAME_free(subject);
    TCASN1Integer serial(static_cast<uint64_t>(0x1234567));
    cert->setSerial(serial);
    X509V3_CTX ctx;
    // The context names the new certificate as subject and has no issuer. The value
    // subjectKeyIdentifier=hash is computed from the subject's public key, so setPubKey has to
    // come before the extensions are built.
    X509V3_set_ctx(&ctx, nullptr, cert->getCert(), nullptr, nullptr, 0);
    TCStringList lines(exts, '\n');
    // One extension per line, split at the equals sign: "basicConstraints=CA:FALSE" gives the name
    // basicConstraints and the value CA:FALSE.
    for (int i = 0; i < lines.count(); ++i) {
      const TCString line(lines.textAt(i));
      X509_EXTENSION* ext = X509V3_EXT_conf(nullptr, &ctx, line.before('=').c_str(), line.after('=').c_str());
      EXPECT_NE(ext, nullptr) << line.c_str();
      X509_add_ext(cert->getCert(), ext, -1);
      // X509_add_ext stores a duplicate, so the local extension is still owned here and has to be
      // freed.
      X509_EXTENSION_free(ext);
    }
    return cert;
  }
  // The exit status of openssl decides the result. It starts at -1, so a run that never sets it
  // counts as refused. The CA file serves as the trust anchor, and -x509_strict adds the stricter
  // conformance checks.
  bool opensslVerifies(const std::string& caFile, const std::string& certFile, std::string* out = nullptr) {
    int status = -1;
    const std::string text =
        keytest::run("openssl verify -x509_strict -CAfile " + caFile + " " + certFile, &status);
    if (out != nullptr) *out = text;
    return status == 0;
  }
};

// Newlines separate the entries because request splits its argument on them.
const char* kNewLeaf = "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nsubjectKeyIdentifier=hash";

}  // namespace

TEST_F(CertSigning, IssuedUnderACaIsAcceptedByOpenSsl) {
  for (const char* alg : {"rsa", "ec"}) {
    SCOPED_TRACE(alg);
    // The CA carries a subjectAltName so that there is something to copy: the e-mail address must
    // come back as the issuer alternative name of the issued certificate.
    f_.make({std::string("ca_") + alg, "/CN=Issuing CA", alg,
             std::string(pkitest::kCaExts) + "\nsubjectAltName=email:ca@example.org"});
    CertPtr ca = loadMade(std::string("ca_") + alg);
    TCPrivateEVPKey caKey(key(std::string("ca_") + alg), false);
    KeyCsp csp(&caKey);
    ca->setCSP(&csp);
    // The common name mixes Cyrillic with markup characters, so the subject has to survive signing
    // as UTF-8.
    CertPtr leaf = request(std::string("leaf_") + alg, "Леся Українка <&\">", kNewLeaf);
    // The two numbers are days counted from now, here from today to ten days ahead. The rest of
    // the loop reads the signed result, hence ASSERT.
    ASSERT_EQ(ca->produseCertificate(leaf.get(), 0, 10), 0u);
    EXPECT_FALSE(leaf->empty());
    // The core's own check comes first, then openssl is asked about the same certificate from the
    // written file.
    EXPECT_EQ(leaf->x509verify(ca.get()), 0u);
    ASSERT_TRUE(leaf->write(f_.path("issued.pem").c_str(), true));
    std::string out;
    EXPECT_TRUE(opensslVerifies(f_.path(std::string("ca_") + alg + ".pem"), f_.path("issued.pem"), &out)) << out;
    const std::string text = f_.text(f_.path("issued.pem"));
    EXPECT_NE(text.find("X509v3 Authority Key Identifier"), std::string::npos) << text;
    EXPECT_NE(text.find("X509v3 Issuer Alternative Name"), std::string::npos) << text;
    EXPECT_NE(text.find("email:ca@example.org"), std::string::npos) << text;
    EXPECT_NE(text.find("serialNumber = "), std::string::npos) << "the user serial joins the subject\n" << text;
    EXPECT_FALSE(leaf->getUserID().empty());
    // The issuer key identifier in the leaf must equal the CA's own key identifier, which links
    // the two even where names repeat.
    EXPECT_EQ(leaf->getIssuerKeyID().toHex(false).str(), ca->getKeyID().toHex(false).str());
  }
}

TEST_F(CertSigning, IssuerRights) {
  // The usages are national ones, so they go into the extension text as OIDs taken from the object
  // table.
  const std::string issueStart = vyObjDef(VyObj::EkuIssueStartCerts).oid;
  const std::string start = vyObjDef(VyObj::EkuStartCertificate).oid;
  f_.make({"root", "/CN=Root", "ec", pkitest::kCaExts});
  f_.make({"ee", "/CN=End Entity", "ec", pkitest::kLeafExts, "root"});
  f_.make({"ra", "/CN=Registrar", "ec",
           "basicConstraints=CA:FALSE\nsubjectKeyIdentifier=hash\nextendedKeyUsage=" + issueStart, "root"});
  f_.make({"startCa", "/CN=Start CA", "ec", std::string(pkitest::kCaExts) + "\nextendedKeyUsage=" + start, "root"});
  // The field newIsStart is compared only when code is 0, since a refused request yields no
  // certificate to classify.
  struct Row {
    const char* issuer;
    unsigned code;
    bool newIsStart;
  } rows[] = {
      {"root", 0, false},
      {"ee", vyrc::kNoIssuingRights, false},
      {"ra", 0, true},  // cannot sign certificates, but issues start certificates
      {"startCa", vyrc::kNoIssuingRights, false},  // a start certificate never issues
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.issuer);
    CertPtr issuer = loadMade(r.issuer);
    TCPrivateEVPKey issuerKey(key(r.issuer), false);
    KeyCsp csp(&issuerKey);
    issuer->setCSP(&csp);
    CertPtr cert = request(std::string("new_") + r.issuer, "New Owner", kNewLeaf);
    EXPECT_EQ(issuer->produseCertificate(cert.get(), 0, 5), r.code);
    // A refused request must leave the certificate empty, so a caller can't mistake it for an
    // issued one.
    EXPECT_EQ(cert->empty(), r.code != 0);
    if (r.code == 0) {
      EXPECT_EQ(cert->isStart(), r.newIsStart);
    }
  }
  // A CSP without key cannot sign.
  CertPtr root = loadMade("root");
  // The root has the right to issue, as the table above shows, so the missing key is the sole
  // reason for refusal. The code is the same through produseCertificate and through sign called
  // directly.
  KeyCsp noKey(nullptr);
  root->setCSP(&noKey);
  CertPtr cert = request("nokey", "No Key", kNewLeaf);
  EXPECT_EQ(root->produseCertificate(cert.get(), 0, 5), vyrc::kPrivateKeyMissing);
  EXPECT_EQ(cert->sign(&noKey), vyrc::kPrivateKeyMissing);
}

TEST_F(CertSigning, ValidityIsClippedToTheIssuers) {
  // The root is valid from two days ago to twenty days ahead, and the rows below are chosen around
  // these limits.
  f_.make({"root", "/CN=Root", "ec", pkitest::kCaExts, "", caDate(-2), caDate(20)});
  CertPtr root = loadMade("root");
  TCPrivateEVPKey rootKey(key("root"), false);
  KeyCsp csp(&rootKey);
  root->setCSP(&csp);
  // The field clipped is the result of resetTimes: 0 for no change, 1 when the end was moved, 2
  // when the start was moved. Day 40 lies past 20 and gives 1, day -5 lies before -2 and gives 2.
  // With both outside, as in -5 to 40, the result is 2 as well, so 2 does not say that the end was
  // kept.
  struct Row {
    int from, to, clipped;
  } rows[] = {{0, 10, 0}, {0, 40, 1}, {-5, 10, 2}, {-5, 40, 2}};
  for (const Row& r : rows) {
    // Gives each row its own number in the trace, for example -5 * 100 + 10 = -490.
    SCOPED_TRACE(r.from * 100 + r.to);
    CertPtr cert = request("c", "Clipped", kNewLeaf);
    TCASN1Time nb, na;
    // Days become seconds: 86400 is one day.
    nb.now(r.from * 86400);
    na.now(r.to * 86400);
    cert->setNotBefore(nb);
    cert->setNotAfter(na);
    EXPECT_EQ(cert->resetTimes(root.get()), r.clipped);
    EXPECT_LE(cert->getNotAfter_time(false), root->getNotAfter_time(false));
    EXPECT_GE(cert->getNotBefore_time(false), root->getNotBefore_time(false));
    // The second route to the same rule: produseCertificate receives the unclipped days and must
    // itself keep the result within the root's validity.
    CertPtr issued = request("i", "Issued", kNewLeaf);
    ASSERT_EQ(root->produseCertificate(issued.get(), r.from, r.to), 0u);
    EXPECT_LE(issued->getNotAfter_time(false), root->getNotAfter_time(false));
    EXPECT_GE(issued->getNotBefore_time(false), root->getNotBefore_time(false));
    ASSERT_TRUE(issued->write(f_.path("i.pem").c_str(), true));
    EXPECT_TRUE(opensslVerifies(f_.path("root.pem"), f_.path("i.pem")));
  }
  // Without an issuer the answer is -1, apart from the three clipping results.
  EXPECT_EQ(root->resetTimes(nullptr), -1);
}

TEST_F(CertSigning, VerificationAgainstIssuers) {
  f_.make({"root", "/CN=Root", "ec", pkitest::kCaExts});
  f_.make({"twin", "/CN=Root", "ec", pkitest::kCaExts});  // same name, another key
  f_.make({"other", "/CN=Other", "ec", pkitest::kCaExts});
  // A CA by basicConstraints whose keyUsage lacks keyCertSign. The table shows that this bars it
  // from start certificates but not from ordinary ones.
  f_.make({"noCertSign", "/CN=No Cert Sign", "ec",
           "basicConstraints=CA:TRUE\nkeyUsage=digitalSignature\nsubjectKeyIdentifier=hash"});
  f_.make({"leaf", "/CN=Leaf", "ec", pkitest::kLeafExts, "root"});
  f_.make({"leafOfNoCertSign", "/CN=Leaf 2", "ec", "subjectKeyIdentifier=hash", "noCertSign"});
  f_.make({"startOfNoCertSign", "/CN=Start", "ec",
           "extendedKeyUsage=" + std::string(vyObjDef(VyObj::EkuStartCertificate).oid), "noCertSign"});
  // The codes show the order of checks: a foreign issuer name is refused as kNoIssuingRights
  // before the signature matters, while a matching name with a wrong key gets as far as
  // kSignatureInvalid.
  struct Row {
    const char* cert;
    const char* issuer;
    unsigned code;
  } rows[] = {
      {"leaf", "root", 0},
      {"leaf", "twin", vyrc::kSignatureInvalid},  // the names match, the signature does not
      {"leaf", "other", vyrc::kNoIssuingRights},
      {"leafOfNoCertSign", "noCertSign", 0},  // ordinary certificates go on to the signature
      {"startOfNoCertSign", "noCertSign", vyrc::kNoIssuingRights},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.cert) + " by " + r.issuer);
    CertPtr cert = loadMade(r.cert);
    CertPtr issuer = loadMade(r.issuer);
    EXPECT_EQ(cert->x509verify(issuer.get()), r.code);
  }
  CertPtr leaf = loadMade("leaf");
  EXPECT_EQ(leaf->verify(nullptr), vyrc::kKeyMissing);
  // Checking against a bare key compares no names, so the same pair that gave kNoIssuingRights
  // above now gives kSignatureInvalid. The temporary certificate lives to the end of the
  // statement, which keeps its key usable during the call.
  EXPECT_EQ(leaf->verify(loadMade("other")->getPubKey()), vyrc::kSignatureInvalid);
  EXPECT_EQ(leaf->verify(loadMade("root")->getPubKey()), 0u);
}

TEST_F(CertSigning, SelfIssued) {
  CertPtr cert = request("self", "Self Issued", "basicConstraints=critical,CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n"
                                                "subjectKeyIdentifier=hash");
  // This is the key whose public half request placed in the certificate, so the signature made
  // here can be checked with the certificate itself.
  TCPrivateEVPKey selfKey(key("self"), false);
  KeyCsp csp(&selfKey);
  // The time is taken once, so the dates below can be compared exactly instead of within a
  // tolerance.
  const long now = static_cast<long>(time(nullptr));
  ASSERT_EQ(cert->mkSelfIssued(&csp, now, now + 86400 * 3), 0u);
  EXPECT_TRUE(cert->isSelfIssued());
  ASSERT_TRUE(cert->write(f_.path("self.pem").c_str(), true));
  EXPECT_TRUE(cert->isSelfSigned()) << f_.text(f_.path("self.pem"));
  EXPECT_TRUE(cert->isRootCA());
  EXPECT_FALSE(cert->getUserID().empty());
  EXPECT_EQ(cert->getNotAfter_time(false), now + 86400 * 3);
  std::string out;
  EXPECT_TRUE(opensslVerifies(f_.path("self.pem"), f_.path("self.pem"), &out)) << out;
  EXPECT_EQ(f_.text(f_.path("self.pem")).find("Issuer Alternative Name"), std::string::npos)
      << "no empty issuerAltName for an owner without subjectAltName";

  // The API library's date adjustment decides the start.
  setVyXCertDateAdjuster([](long t) { return t + 60; });
  // The same certificate is issued a second time, now with the adjuster in force.
  const unsigned code = cert->mkSelfIssued(&csp, now, now + 86400);
  // The adjuster is global, so it is removed before the ASSERT. A failure there leaves the test at
  // once and would otherwise carry the shifted dates into later tests.
  setVyXCertDateAdjuster(nullptr);
  ASSERT_EQ(code, 0u);
  EXPECT_EQ(cert->getNotBefore_time(false), now + 60);
  // The certificate starts a minute ahead and is still accepted, so x509verify does not refuse on
  // a start date in the future.
  EXPECT_EQ(cert->x509verify(cert.get()), 0u);
  KeyCsp noKey(nullptr);
  EXPECT_EQ(cert->mkSelfIssued(&noKey, now, now + 86400), vyrc::kPrivateKeyMissing);
}
