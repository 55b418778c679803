// Certificate requests made here are checked by `openssl req -verify`, and
// requests made by `openssl req` are loaded, turned into certificates that
// `openssl verify` accepts and re-issued from those certificates.
#include "core/requests/x509_req.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/common/result_codes.h"
#include "core/objects/class_table.h"
#include "core/requests/req_fixture.h"
#include "core/requests/signed_req.h"
#include "core/support/openssl_pki.h"
#include "core/x509/x509_cert.h"
#include "tests/support/file_contents.h"

using pkitest::CertSpec;

namespace {

class Requests : public reqtest::ReqTest, public ::testing::WithParamInterface<const char*> {
 protected:
  // The subject key identifier `openssl req -x509` computes for the key (subjectKeyIdentifier=hash).
  std::string opensslKeyId(const std::string& keyFile) {
    const std::string pem = f_.path("ski.pem");
    if (!f_.ok("openssl req -x509 -new -key " + keyFile + " -subj /CN=ski -addext subjectKeyIdentifier=hash -out " +
               pem))
      return {};
    return TVyX509(TCString(pem)).getKeyID().toHex(false).str();
  }
  std::string text(const std::string& file) { return keytest::run("openssl req -noout -text -in " + file); }
  // Writes the request as PEM, has `openssl req -verify` check it and answers its text form.
  std::string verifiedText(TVyX509Req& req, const std::string& file) {
    EXPECT_TRUE(req.write(f_.path(file).c_str(), true));
    f_.ok("openssl req -verify -noout -in " + f_.path(file));
    return text(f_.path(file));
  }
};

TVyX509Name subjectOf(const char* cn) {
  TVyX509Name name;
  name.addEntryByNid(NID_organizationName, "Velmar Test");
  name.addEntryByNid(NID_commonName, cn);
  return name;
}

TEST_P(Requests, MadeHereVerifiedByOpenssl) {
  auto key = newKey(GetParam(), "owner");
  ASSERT_TRUE(key);
  TVyX509Req req;
  EXPECT_TRUE(req.empty());  // unsigned
  req.assignChallengePassword("s3cret-pw");
  ASSERT_EQ(req.create(key.get(), subjectOf("Req Owner"), nullptr), 0u);
  EXPECT_FALSE(req.empty());
  const std::string out = verifiedText(req, "made.p10");
  const std::string file = f_.path("made.p10");
  EXPECT_NE(out.find("CN = Req Owner"), std::string::npos) << out;
  EXPECT_NE(out.find("challengePassword"), std::string::npos) << out;
  EXPECT_NE(out.find("s3cret-pw"), std::string::npos) << out;
  EXPECT_NE(out.find("X509v3 Subject Key Identifier"), std::string::npos) << out;

  // The key identifier is the one openssl computes for the key; reading the request back gives it again.
  EXPECT_EQ(req.getKeyID().toHex(false).str(), opensslKeyId(f_.path("owner.key")));
  TVyX509Req back{TCString(file)};
  EXPECT_EQ(back.getKeyID().toHex(false).str(), req.getKeyID().toHex(false).str());
  EXPECT_STREQ(back.getChallengePassword().c_str(), "s3cret-pw");
  EXPECT_STREQ(back.getLockPassword().c_str(), "s3cret-pw");
  EXPECT_EQ(back.verify(nullptr), 0u);

  // A changed byte breaks the signature here and for openssl.
  std::vector<unsigned char> der = pkitest::derOf(req);
  der[der.size() / 3] ^= 0x01;
  TVyX509Req broken(der.data(), static_cast<unsigned>(der.size()));
  if (!broken.empty()) {
    EXPECT_EQ(broken.verify(nullptr), vyrc::kSignatureInvalid);
  }
}

TEST_P(Requests, OpensslRequestLoadsConvertsAndReissues) {
  ASSERT_NE(make(CertSpec("ca", "/CN=Req CA", GetParam(), pkitest::kCaExts)), nullptr);
  ASSERT_TRUE(newKey(GetParam(), "outside"));
  f_.write("outside.cnf",
           "[req]\nprompt=no\ndistinguished_name=dn\nattributes=attrs\nreq_extensions=ext\n"
           "[dn]\nO=Outside Org\nCN=Outside Owner\n[attrs]\nchallengePassword=outside-pw\n"
           "[ext]\nkeyUsage=critical,digitalSignature\nsubjectAltName=email:owner@example.org\n");
  const std::string csr = f_.path("outside.csr");
  ASSERT_TRUE(f_.ok("openssl req -new -config " + f_.path("outside.cnf") + " -key " + f_.path("outside.key") +
                    " -out " + csr));

  TVyX509Req req{TCString(csr)};
  ASSERT_FALSE(req.empty());
  EXPECT_EQ(req.verify(nullptr), 0u);
  EXPECT_EQ(req.commonName().str(), "Outside Owner");
  EXPECT_STREQ(req.getChallengePassword().c_str(), "outside-pw");
  EXPECT_NE(req.extensions().byNid(NID_key_usage), nullptr);
  EXPECT_EQ(req.getEmail(0).str(), "owner@example.org");
  // Without a requested identifier it is computed from the key, as openssl does.
  EXPECT_EQ(req.getKeyID().toHex(false).str(), opensslKeyId(f_.path("outside.key")));

  // Converted to a certificate and issued by the CA: openssl accepts the chain.
  TVyX509 issued;
  ASSERT_TRUE(issued.fromRequest(&req));
  ASSERT_EQ(cert("ca")->produseCertificate(&issued, 0, 30), 0u);
  const std::string pem = f_.path("issued.pem");
  ASSERT_TRUE(issued.write(pem.c_str(), true));
  f_.ok("openssl verify -CAfile " + f_.path("ca.pem") + " " + pem);
  const std::string certText = f_.text(pem);
  EXPECT_NE(certText.find("CN = Outside Owner"), std::string::npos) << certText;
  EXPECT_NE(certText.find("Digital Signature"), std::string::npos) << certText;
  EXPECT_EQ(issued.getKeyID().toHex(false).str(), req.getKeyID().toHex(false).str());
  EXPECT_STREQ(issued.getLockPassword().c_str(), "outside-pw");

  // Re-issued from that certificate with its key: keyUsage dropped by name, the
  // issuer's extensions never carried over, the key identifier kept.
  TVyX509 reloaded{TCString(pem)};
  auto outsideKey = std::make_unique<TCPrivateEVPKey>(pkitest::loadKeyFile(f_.path("outside.key")), false);
  KeyCsp csp(outsideKey.get());
  reloaded.setCSP(&csp);
  TVyX509Req again;
  ASSERT_EQ(again.fromExistX509(&reloaded, "keyUsage;noSuchName", nullptr), 0u);
  const std::string out = verifiedText(again, "reissued.p10");
  EXPECT_NE(out.find("CN = Outside Owner"), std::string::npos) << out;
  EXPECT_EQ(out.find("Key Usage"), std::string::npos) << out;
  EXPECT_EQ(out.find("Authority Key Identifier"), std::string::npos) << out;
  EXPECT_NE(out.find("X509v3 Subject Key Identifier"), std::string::npos) << out;
  EXPECT_EQ(again.getKeyID().toHex(false).str(), reloaded.getKeyID().toHex(false).str());
  EXPECT_TRUE(again.isOwnCertificate(&reloaded));
  EXPECT_FALSE(again.isOwnCertificate(cert("ca")));

  // Without a key for the certificate nothing is re-issued.
  TVyX509Req none;
  reloaded.setCSP(nullptr);
  EXPECT_EQ(none.fromExistX509(&reloaded, "", nullptr), vyrc::kParameterMissing);
}

INSTANTIATE_TEST_SUITE_P(Keys, Requests, ::testing::Values("rsa", "ec"));

class RequestEdges : public reqtest::ReqTest {};

// A signature that cannot be made leaves a dump in a private per-user folder,
// without the challenge password.
TEST_F(RequestEdges, FailedSignatureDumpKeepsNoPassword) {
  ASSERT_NE(make(CertSpec("pubonly", "/CN=Public Only")), nullptr);
  setenv("XDG_DATA_HOME", f_.path("data").c_str(), 1);
  EVP_PKEY* pub = cert("pubonly")->getPubKey();
  TCPrivateEVPKey publicOnly(pub, true);
  TVyX509Req req;
  req.assignChallengePassword("dump-secret");
  EXPECT_EQ(req.create(&publicOnly, subjectOf("Dumped"), nullptr), vyrc::kSignFailed);

  const std::string folder = failedRequestsFolder().str();
  EXPECT_EQ(folder, f_.path("data") + "/Velmar/failed-requests");
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  int dumps = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++dumps;
    EXPECT_EQ(entry.path().filename().string().rfind("mksBadReq", 0), 0u) << entry.path();
    const std::vector<unsigned char> bytes = vytest::FileBytes(entry.path().string());
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("dump-secret"), std::string::npos);
    const std::string out = keytest::run("openssl req -inform DER -noout -text -in " + entry.path().string());
    EXPECT_NE(out.find("CN = Dumped"), std::string::npos) << out;
    EXPECT_EQ(out.find("challengePassword"), std::string::npos) << out;
  }
  EXPECT_EQ(dumps, 1);
  unsetenv("XDG_DATA_HOME");
}

// Without a usable HOME the folder of failed requests is below the home
// folder of the user's passwd entry, never below the file-system root.
TEST_F(RequestEdges, FailedRequestsFolderWithoutHomeIsThePasswdEntrysHome) {
  const char* savedHome = getenv("HOME");
  const std::string home = savedHome != nullptr ? savedHome : "";
  const char* savedData = getenv("XDG_DATA_HOME");
  const std::string data = savedData != nullptr ? savedData : "";
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(entry, nullptr);
  ASSERT_EQ(entry->pw_dir[0], '/');
  const std::string expected = std::string(entry->pw_dir) + "/.local/share/Velmar/failed-requests";
  unsetenv("XDG_DATA_HOME");
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home"}) {
    if (value == nullptr) {
      unsetenv("HOME");
    } else {
      setenv("HOME", value, 1);
    }
    EXPECT_EQ(failedRequestsFolder().str(), expected) << (value != nullptr ? value : "(unset)");
  }
  setenv("HOME", f_.path("home").c_str(), 1);
  EXPECT_EQ(failedRequestsFolder().str(), f_.path("home") + "/.local/share/Velmar/failed-requests");
  if (savedHome != nullptr) {
    setenv("HOME", home.c_str(), 1);
  } else {
    unsetenv("HOME");
  }
  if (savedData != nullptr) setenv("XDG_DATA_HOME", data.c_str(), 1);
}

TEST_F(RequestEdges, ChallengePasswordAndUserIdentifier) {
  // Two values in the attribute: no password. No password at all: no attribute.
  auto key = newKey("ec", "k");
  ASSERT_TRUE(key);
  TVyX509Req plain;
  ASSERT_EQ(plain.create(key.get(), subjectOf("No Password"), nullptr), 0u);
  EXPECT_LT(X509_REQ_get_attr_by_NID(plain.get(false), NID_pkcs9_challengePassword, -1), 0);
  X509_REQ* raw = plain.get(true);
  X509_ATTRIBUTE* attr = X509_ATTRIBUTE_create_by_NID(nullptr, NID_pkcs9_challengePassword, MBSTRING_UTF8,
                                                      reinterpret_cast<const unsigned char*>("one"), -1);
  ASSERT_EQ(X509_ATTRIBUTE_set1_data(attr, MBSTRING_UTF8, "two", -1), 1);
  ASSERT_EQ(X509_REQ_add1_attr(raw, attr), 1);
  X509_ATTRIBUTE_free(attr);
  TVyX509Req twoValues(raw);
  X509_REQ_free(raw);
  EXPECT_TRUE(twoValues.getChallengePassword().empty());

  struct Case {
    const char* serial;
    const char* expectHex;  // null: not taken from the serial
  };
  for (const Case& c : {Case{"0A1B2C3D", "0A1B2C3D"}, Case{"TINUA-0A1B2C3D", nullptr}, Case{"not hex", nullptr}}) {
    TVyX509Req req(plain);
    req.assignNewSubjectSerial(c.serial);
    EXPECT_EQ(req.getSubjectSerialNumber().str(), c.serial);
    const std::string id = req.getUserID().toHex(false).str();
    if (c.expectHex != nullptr)
      EXPECT_EQ(id, c.expectHex) << c.serial;
    else
      EXPECT_EQ(id.find("0A1B2C3D"), std::string::npos) << c.serial;
  }

  std::unique_ptr<TVyX509Base> made(buildVyXBase(kVyXClassRequest));
  EXPECT_NE(dynamic_cast<TVyX509Req*>(made.get()), nullptr);
  EXPECT_EQ(made->getClass(), kVyXClassRequest);
}

}  // namespace

namespace {

// Copies of a request (from its handle, by copy, inside a signed request)
// keep its subject, key and signature for every key kind, DSTU 4145 keys of
// the engine's key method included.
class RequestCopies : public ::testing::TestWithParam<const char*> {};

TEST_P(RequestCopies, KeepSubjectKeyAndSignature) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  PKITEST_NEED_KEY_KIND(GetParam());
  pkitest::TestPki pki(GetParam());
  ASSERT_TRUE(pki.newKey("owner", GetParam()));
  TCPrivateEVPKey key(pkitest::loadKeyFile(pki.key("owner")), false);
  TVyX509Req req;
  ASSERT_EQ(req.create(&key, subjectOf("Copied Owner"), nullptr), 0u);
  TVyX509Req fromHandle(req.get(false));
  TVyX509Req copied(req);
  TVyXSignedReq wrapped(&req);
  for (TVyX509Req* copy : {&fromHandle, &copied, &wrapped.getReq()}) {
    ASSERT_FALSE(copy->empty());
    EXPECT_EQ(copy->commonName().str(), "Copied Owner");
    EXPECT_EQ(copy->getKeyID().toHex(false).str(), req.getKeyID().toHex(false).str());
    EXPECT_EQ(copy->verify(nullptr), 0u);
  }
  X509_REQ* duplicate = req.get(true);
  EXPECT_NE(duplicate, nullptr);
  X509_REQ_free(duplicate);
}

INSTANTIATE_TEST_SUITE_P(Keys, RequestCopies, ::testing::Values("rsa", "ec", pkitest::kDstuKind));

}  // namespace
