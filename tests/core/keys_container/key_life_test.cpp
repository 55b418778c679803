// The key life cycle of a container made by `openssl pkcs12 -export`: a new
// key and its request, the certificate that `openssl x509 -req` issues for
// it, activation, the password change and a failed save; then the sorting
// and activation rules of keys as a table of small cases.
#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <map>
#include <string>

#include "container_fixture.h"
#include "core/common/result_codes.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/class_table.h"
#include "rtl/TCStringList.h"
#include "rtl/files.h"
#include "rtl/misc.h"
#include "tests/support/file_contents.h"

namespace {

using ctxtest::Bytes;

void writeKeyPem(TCPrivateEVPKey* key, const std::string& path) {
  BIO* bio = BIO_new_file(path.c_str(), "w");
  PEM_write_bio_PrivateKey(bio, key->get(false), nullptr, nullptr, 0, nullptr, nullptr);
  BIO_free(bio);
}

TEST(KeyLife, OpensslContainerGetsANewKeyCertifiedActivatedAndRepassworded) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  vyBindNationalObjects();
  ctxtest::OpensslContainer made("rsa");
  const std::string file = made.exportP12("life.p12", "pass:first");
  TCBaseUserKeysContext ctx;
  ASSERT_EQ(ctx.load(file.c_str(), "first"), 0u);
  TCPrivateEVPKey* oldKey = ctx.activeSignKey();
  ASSERT_NE(oldKey, nullptr);
  ASSERT_NE(ctx.getSelfActCrtBuff(), nullptr);
  EXPECT_EQ(ctx.findPrivateKey(nullptr), oldKey);
  EXPECT_EQ(ctx.findRelatedPKIObject(oldKey), ctx.getSelfActCrtBuff()->object());
  EXPECT_EQ(ctx.selectPrivateKey(nullptr), oldKey->get(false));
  TCSortedStringList ids;
  EXPECT_EQ(ctx.getPrivatesKeysIDList(ids, TCFlags<unsigned>(2)), 1);
  EXPECT_STREQ(ids.at(0)->c_str(), oldKey->keyID().asHex().c_str());
  EXPECT_EQ(ctx.getPrivatesKeysIDList(ids, TCFlags<unsigned>(1 | 4)), 1);

  // A new signing key, generated as the active one was.
  ASSERT_EQ(ctx.generateNewSignKeys(nullptr, oldKey), 0u);
  TCPrivateEVPKey* newKey = ctx.newSignKey();
  ASSERT_NE(newKey, nullptr);
  EXPECT_EQ(newKey->getType(), EVP_PKEY_RSA);
  EXPECT_EQ(ctx.generateNewSignKeys(nullptr, oldKey), vyrc::kNextKeyExists);
  EXPECT_TRUE(ctx.alreadyGenerated(kKindSigningKeys, true));

  // Its request, made over the new key, goes into the container (and the file).
  writeKeyPem(newKey, made.pki.path("new.key"));
  made.pki.output("openssl req -new -key " + made.pki.path("new.key") + " -subj /CN=Test\\ User -outform DER -out " +
              made.pki.path("new.csr"));
  const Bytes csr = vytest::FileBytes(made.pki.path("new.csr"));
  ASSERT_EQ(ctx.addRequest(csr.data(), static_cast<unsigned>(csr.size()), kVyXClassRequest, false), 0u);
  EXPECT_EQ(ctx.requests().getCount(), 1);
  EXPECT_EQ(ctx.getSelfReqBuff(), ctx.requests().at(0));
  EXPECT_EQ(ctx.getRequestClass(newKey->keyID().asHex()), kVyXClassRequest);
  EXPECT_EQ(ctx.getRequestClass("00112233"), -1);
  EXPECT_FALSE(ctx.modified());
  {
    TCBaseUserKeysContext saved;
    ASSERT_EQ(saved.load(file.c_str(), "first"), 0u);
    EXPECT_EQ(saved.newKeys().getCount(), 1);
    EXPECT_EQ(saved.requests().getCount(), 1);
  }

  // The CA issues the certificate; it arrives and is matched to the key.
  made.pki.output("openssl x509 -req -in " + made.pki.path("new.csr") + " -inform DER -CA " + made.pki.pem("ca") +
              " -CAkey " + made.pki.key("ca") + " -set_serial 77 -days 30 -extfile " + made.pki.path("user.cnf") +
              " -extensions ext -outform DER -out " + made.pki.path("new.der"));
  const Bytes cert = vytest::FileBytes(made.pki.path("new.der"));
  ASSERT_EQ(ctx.addCertificate(cert.data(), static_cast<unsigned>(cert.size())), 0u);
  EXPECT_EQ(ctx.requests().getCount(), 0);
  ASSERT_NE(ctx.getSelfNewCrtBuff(), nullptr);
  EXPECT_EQ(ctx.getSelfNewCrtBuff()->id(), newKey->keyID());
  EXPECT_EQ(newKey->attached(), ctx.getSelfNewCrtBuff()->object());

  // Activation: the new key is the signing key in use, its certificate the own one.
  ASSERT_EQ(ctx.actualizeDefNewKeys(kKindSigningKeys), 0u);
  EXPECT_EQ(ctx.activeSignKey(), newKey);
  EXPECT_EQ(ctx.newSignKey(), nullptr);
  EXPECT_EQ(ctx.activeKeys().getCount(), 1);
  EXPECT_EQ(ctx.getSelfActCrtBuff()->id(), newKey->keyID());
  EXPECT_EQ(ctx.actualizeDefNewKeys(0), vyrc::kKeyMissing);

  // The password changes; openssl opens the file with the new password only.
  ASSERT_EQ(ctx.changePassword("first", "second", false), 0u);
  std::string info;
  EXPECT_TRUE(ctxtest::opensslInfo(file, "pass:second", &info)) << info;
  EXPECT_FALSE(ctxtest::opensslInfo(file, "pass:first", &info));
  made.pki.output("openssl pkcs12 -in " + file + " -nocerts -nodes -passin pass:second -out " + made.pki.path("k.pem"));
  EXPECT_EQ(made.pki.output("openssl pkey -pubout -in " + made.pki.path("k.pem")),
            made.pki.output("openssl pkey -pubout -in " + made.pki.path("new.key")));

  // A save that fails leaves the file as it was.
  const Bytes before = vytest::FileBytes(file);
  ctx.setModified(true);
  rtlFailNextFileOp(TFileFault::Rename);
  EXPECT_GE(ctx.update(), vyrc::kErrorBase);
  EXPECT_EQ(vytest::FileBytes(file), before);
}

class KeyRules : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    vyBindNationalObjects();
    params_.setECDSANamedCurve(NID_X9_62_prime256v1);
  }
  TVyX509GenParams params_;
};

TEST_F(KeyRules, EncryptionKeysRetireIntoAtMostTwoPreviousKeys) {
  TCBaseUserKeysContext ctx;
  std::vector<TCIdentifier> ids;
  for (int round = 0; round < 4; ++round) {
    ASSERT_EQ(ctx.generateNewEncodeKeys(&params_, nullptr), 0u);
    ids.push_back(ctx.newEncodeKey()->keyID());
    ASSERT_EQ(ctx.actualizeDefNewKeys(0), 0u);
    EXPECT_EQ(ctx.activeSignKey(), nullptr);
  }
  ASSERT_EQ(ctx.prevKeys().getCount(), 2);
  EXPECT_EQ(ctx.prevKeys().asPrivateKey(0)->keyID(), ids[2]);
  EXPECT_EQ(ctx.prevKeys().asPrivateKey(1)->keyID(), ids[1]);
  EXPECT_EQ(ctx.activeEncodeKey()->keyID(), ids[3]);
  EXPECT_EQ(ctx.findPrivateEncodeKey(&ids[1]), ctx.prevKeys().asPrivateKey(1));
  EXPECT_EQ(ctx.deleteAllKeyData(ids[1]), vyrc::kKeyMissing);  // no request, no certificate
  EXPECT_EQ(ctx.prevKeys().getCount(), 1);
  EXPECT_EQ(ctx.deleteAllKeyData(ids[0]), vyrc::kKeyMissing);
}

TEST_F(KeyRules, ActivationTouchesOnlyTheAskedKinds) {
  TCBaseUserKeysContext ctx;
  ASSERT_EQ(ctx.generateNewSignKeys(&params_, nullptr), 0u);
  ASSERT_EQ(ctx.generateNewEncodeKeys(&params_, nullptr), 0u);
  TCPrivateEVPKey* sign = ctx.newSignKey();
  ASSERT_EQ(ctx.actualizeDefNewKeys(kKindAgreementKeys), 0u);
  EXPECT_EQ(ctx.newSignKey(), sign);
  EXPECT_EQ(ctx.activeSignKey(), nullptr);
  EXPECT_NE(ctx.activeEncodeKey(), nullptr);
  EXPECT_EQ(ctx.generateNewKeys(nullptr, sign, 4), vyrc::kParameterMissing);
}

TEST_F(KeyRules, KeysAreSortedByTheirCertificates) {
  pkitest::TestPki pki("ec");
  pki.root("ca", "/CN=Sort CA");
  // Expired yesterday, valid now, valid from tomorrow; and a key with nothing.
  const time_t now = time(nullptr);
  auto stamp = [](time_t t) {
    char buf[32];
    strftime(buf, sizeof buf, "%Y%m%d%H%M%SZ", gmtime(&t));
    return std::string(buf);
  };
  pki.issue("old", "ca", "/CN=Old", pkitest::kLeafEnciphermentExts, stamp(now - 10 * 86400), stamp(now - 86400));
  pki.issue("cur", "ca", "/CN=Cur");
  pki.issue("next", "ca", "/CN=Next", pkitest::kLeafEnciphermentExts, stamp(now + 86400), stamp(now + 10 * 86400));
  pki.issue("lone", "ca", "/CN=Lone");
  pki.output("openssl pkcs12 -export -in " + pki.pem("old") + " -inkey " + pki.key("old") + " -passout pass:p -out " +
         pki.path("old.p12"));
  TCBaseUserKeysContext ctx;
  ASSERT_EQ(ctx.load(pki.path("old.p12").c_str(), "p"), 0u);
  EXPECT_EQ(ctx.prevKeys().getCount(), 1);
  EXPECT_EQ(ctx.activeKeys().getCount(), 0);
  EXPECT_EQ(ctx.activeSignKey(), nullptr);

  struct Case {
    const char* name;
    int newKeys, activeKeys, prevKeys;
  } cases[] = {{"old", 0, 0, 1}, {"cur", 0, 1, 0}, {"next", 1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TCBaseUserKeysContext sorted;
    TCSBaseKeysList keys(kListNewKeys);
    BIO* bio = BIO_new_file(pki.key(c.name).c_str(), "r");
    auto* key = new TCPrivateEVPKey(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr), false);
    BIO_free(bio);
    key->initID();
    keys.insert(key);
    BIO* lone = BIO_new_file(pki.key("lone").c_str(), "r");
    keys.insert(new TCPrivateEVPKey(PEM_read_bio_PrivateKey(lone, nullptr, nullptr, nullptr), false));
    BIO_free(lone);
    const Bytes der = vytest::FileBytes(pki.der(c.name));
    sorted.certificates().addCertificate(der.data(), static_cast<int>(der.size()));
    sorted.parsePfxPrivateKeys(keys);
    EXPECT_EQ(keys.getCount(), 0);
    EXPECT_EQ(sorted.newKeys().getCount(), c.newKeys);
    EXPECT_EQ(sorted.activeKeys().getCount(), c.activeKeys);
    EXPECT_EQ(sorted.prevKeys().getCount(), c.prevKeys + 1);  // the key without certificate
  }
}

TEST_F(KeyRules, EqualActivationDatesKeepTheEarlierRecord) {
  TCSBaseKeysList list(kListActiveKeys);
  for (int i = 0; i < 2; ++i) {
    auto* key = new TCPrivateEVPKey(0);
    ASSERT_TRUE(key->generate(&params_));
    key->setFlags(kRecordSigningKey, true);
    list.insert(key);
  }
  TCBaseUserKeysContext ctx;
  TCPrivateEVPKey* sign = nullptr;
  TCPrivateEVPKey* encode = nullptr;
  EXPECT_EQ(ctx.findSignEncodeKeys(sign, encode, list), 2);
  EXPECT_EQ(sign, list.asPrivateKey(0));
  EXPECT_EQ(encode, nullptr);
  TCSBaseKeysList certs(kListCertificates);
  EXPECT_EQ(ctx.findSignEncodeKeys(sign, encode, certs), 0);
}

}  // namespace

namespace {

// Two keys of one kind whose certificates are both in force: the later one
// is a next key whose time has come (activation then retires the other); a
// key of another kind stays active beside them. Deleting a certificate
// leaves no key attached to it.
TEST_F(KeyRules, LaterOfTwoCertificatesInForceIsFiledAsNextKey) {
  pkitest::TestPki pki("ec");
  pki.root("ca", "/CN=Renew CA");
  const time_t now = time(nullptr);
  auto stamp = [](time_t t) {
    char buf[32];
    strftime(buf, sizeof buf, "%Y%m%d%H%M%SZ", gmtime(&t));
    return std::string(buf);
  };
  pki.issue("cur", "ca", "/CN=Cur", pkitest::kLeafEnciphermentExts, stamp(now - 2 * 86400), stamp(now + 10 * 86400));
  pki.issue("renew", "ca", "/CN=Renew", pkitest::kLeafEnciphermentExts, stamp(now - 86400), stamp(now + 20 * 86400));
  pki.issue("agree", "ca", "/CN=Agree",
            "basicConstraints=CA:FALSE\nkeyUsage=critical,keyAgreement\nsubjectKeyIdentifier=hash\n"
            "authorityKeyIdentifier=keyid:always\n",
            stamp(now - 3600), stamp(now + 86400));
  TCBaseUserKeysContext ctx;
  TCSBaseKeysList keys(kListNewKeys);
  std::map<std::string, TCPrivateEVPKey*> byName;
  for (const char* name : {"renew", "cur", "agree"}) {
    BIO* bio = BIO_new_file(pki.key(name).c_str(), "r");
    auto* key = new TCPrivateEVPKey(PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr), false);
    BIO_free(bio);
    key->initID();
    keys.insert(key);
    byName[name] = key;
    const Bytes der = vytest::FileBytes(pki.der(name));
    ctx.certificates().addCertificate(der.data(), static_cast<int>(der.size()));
  }
  ctx.parsePfxPrivateKeys(keys);
  ASSERT_EQ(ctx.newKeys().getCount(), 1);
  EXPECT_EQ(ctx.newKeys().asPrivateKey(0), byName["renew"]);
  ASSERT_EQ(ctx.activeKeys().getCount(), 2);
  EXPECT_EQ(ctx.prevKeys().getCount(), 0);

  TCPrivateEVPKey* cur = byName["cur"];
  ASSERT_NE(cur->attached(), nullptr);
  const TCIdentifier id = cur->keyID();
  EXPECT_EQ(ctx.deleteCertificate(id), 0u);
  EXPECT_EQ(cur->attached(), nullptr);
  EXPECT_NE(byName["agree"]->attached(), nullptr);
}

}  // namespace

namespace {

// Putting the next key into effect keeps or retires the certificates of the
// key it replaces: the own certificate and the certificate of the CA that
// issued it go when the own certificate is a start certificate or the
// retire-all kind is asked for, the CA's only when no other certificate of
// the container refers to it and the own certificate is not itself a CA's;
// an ordinary change keeps both. A replaced key-agreement key goes to the
// previous keys unless its certificate is a start certificate or retirement
// is forced, and then its certificate goes with it.
TEST_F(KeyRules, ActivationKeepsOrRetiresTheReplacedCertificates) {
  const std::string startPurpose = std::string("extendedKeyUsage=") + vyObjDef(VyObj::EkuStartCertificate).oid + "\n";
  const std::string signing = pkitest::kLeafExts;
  const std::string agreement =
      "basicConstraints=CA:FALSE\nkeyUsage=critical,keyAgreement\nsubjectKeyIdentifier=hash\n"
      "authorityKeyIdentifier=keyid:always\n";
  const std::string subCa =
      "basicConstraints=critical,CA:TRUE\nkeyUsage=critical,digitalSignature,keyCertSign\n"
      "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid:always\n";
  struct Case {
    const char* name;
    std::string ownExts;
    bool agreementKey;    // the own key agrees keys instead of signing
    bool otherOfTheCa;    // the container holds another certificate of the CA
    unsigned flags;
    bool ownKept, caKept;
    int previousKeys;     // key-agreement keys kept as previous keys
  };
  const Case cases[] = {
      {"ordinary signing certificate", signing, false, false, kKindSigningKeys, true, true, 0},
      {"start signing certificate", signing + startPurpose, false, false, kKindSigningKeys, false, false, 0},
      {"ordinary, retire-all kind", signing, false, false, kKindSigningKeys | kKindRetireAll, false, false, 0},
      {"start, both kinds asked by 0", signing + startPurpose, false, false, 0, false, false, 0},
      {"start, the CA certifies another", signing + startPurpose, false, true, kKindSigningKeys, false, true, 0},
      {"own CA certificate, retire-all", subCa, false, false, kKindSigningKeys | kKindRetireAll, false, true, 0},
      {"ordinary agreement certificate", agreement, true, false, kKindAgreementKeys, true, true, 1},
      {"start agreement certificate", agreement + startPurpose, true, false, kKindAgreementKeys, false, true, 0},
      {"agreement, retire-all kind", agreement, true, false, kKindAgreementKeys | kKindRetireAll, false, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pkitest::TestPki pki("ec");
    pki.root("ca", "/CN=Keep CA");
    pki.issue("own", "ca", "/CN=Owner", c.ownExts);
    std::string others = pki.pem("ca");
    if (c.otherOfTheCa) {
      pki.issue("other", "ca", "/CN=Other");
      others += " " + pki.pem("other");
    }
    pki.ok("cat " + others + " > " + pki.path("others.pem"));
    pki.ok("openssl pkcs12 -export -in " + pki.pem("own") + " -inkey " + pki.key("own") + " -certfile " +
           pki.path("others.pem") + " -passout pass:p -out " + pki.path("own.p12"));
    TCBaseUserKeysContext ctx;
    ASSERT_EQ(ctx.load(pki.path("own.p12").c_str(), "p"), 0u);
    TCPrivateEVPKey* old = c.agreementKey ? ctx.activeEncodeKey() : ctx.activeSignKey();
    ASSERT_NE(old, nullptr);
    const TCIdentifier ownId = old->keyID();
    TVyX509* own = ctx.findCert(old);
    ASSERT_NE(own, nullptr);
    const TCIdentifier caId(own->getIssuerKeyID());
    ASSERT_NE(ctx.certificates().findById(&caId), nullptr);
    const int certificates = ctx.certificates().getCount();

    if (c.agreementKey)
      ASSERT_EQ(ctx.generateNewEncodeKeys(&params_, nullptr), 0u);
    else
      ASSERT_EQ(ctx.generateNewSignKeys(&params_, nullptr), 0u);
    ASSERT_EQ(ctx.actualizeDefNewKeys(c.flags), 0u);
    EXPECT_EQ(ctx.certificates().findById(&ownId) != nullptr, c.ownKept);
    EXPECT_EQ(ctx.certificates().findById(&caId) != nullptr, c.caKept);
    EXPECT_EQ(ctx.certificates().getCount(), certificates - !c.ownKept - !c.caKept);
    EXPECT_EQ(ctx.prevKeys().getCount(), c.previousKeys);
    EXPECT_TRUE(ctx.modified());
  }
}

}  // namespace
