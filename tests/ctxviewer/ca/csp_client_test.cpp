// The container-level CA client against the loopback test CA, on containers
// made at test time (RSA, P-256 and DSTU 4145 keys): requests sent in both
// protocols over HTTP and HTTPS, immediate issue as the service's
// restrictions allow, certificates imported only when their chain ends in a
// root the container holds and their key is the request's, signed CMP
// answers, and revocation requests that the CA verifies with openssl.
#include <openssl/x509.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "api/csp/csp_fixture.h"
#include "core/common/cfg_macros.h"
#include "core/container/keys_context.h"
#include "core/keys/private_evp_key.h"
#include "core/oid/oid_table.h"
#include "core/common/shared_texts.h"
#include "core/requests/rev_req.h"
#include "core/requests/x509_req.h"
#include "rtl/textutil.h"
#include "core/x509/x509_cert.h"
#include "rtl/TCStringList.h"
#include "ctxviewer/ca/VyX509jCMP_CtxClient.h"
#include "ctxviewer/ca/jcmp_texts.h"
#include "ctxviewer/config/ca_config.h"
#include "tests/support/file_contents.h"
#include "tests/support/process_temp_dir.h"
#include "test_ca.h"

namespace {

using Client = TVyXCspJCMPClient;

constexpr unsigned kSignChange = 0x20000 | 0x10000 | 0x8000;
constexpr uint32_t kNoRequest = 0xC0800007;
constexpr uint32_t kChainLacksCertificate = 0xC080002A;
constexpr uint32_t kWrongKey = 0xC0800053;
constexpr uint32_t kBadSignature = 0xC0800021;
// An extended key usage that the test registers as marking CMP-service certificates.
constexpr const char* kCmpServiceOid = "1.3.6.1.4.1.32473.99.22";

std::string configString(const std::string& text) { return "\"" + text + "\""; }

class CspClientTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    CATEST_NEED_CA();
    PKITEST_NEED_KEY_KIND(GetParam());
    catest::TestCaOptions options;
    options.nationalEngine = dstu();
    ca_ = std::make_unique<catest::TestCa>(options);
    ASSERT_TRUE(ca_->running());
    // The user's own PKI: a root of the key kind that the CA issues with.
    pki_ = std::make_unique<pkitest::TestPki>(GetParam());
    pki_->made("client-user", [this] {
      pki_->root("root", "/CN=CA Client Test Root");
      pki_->issue("user", "root", "/CN=CA Client User/O=Velmar Test/serialNumber=UA-1234567890", pkitest::kLeafExts);
    });
    ASSERT_TRUE(ca_->config(R"({"root":)" + configString(pki_->path("root")) + R"(,"issue_md":)" +
                            configString(dstu() ? "dstu34311" : "sha256") + "}"));
    ASSERT_EQ(csp_.load(csptest::exportP12(*pki_, "user", {"root"}).c_str(), "pw"), 0u);
  }

  bool dstu() const { return std::string(GetParam()) == pkitest::kDstuKind; }

  std::unique_ptr<Client> makeClient(uint32_t mode, const char* tls) {
    auto client = std::make_unique<Client>(&csp_);
    client->setMode(mode);
    client->setBaseURL(ca_->url(mode == Client::kCmpMode ? "/cmp/" : "/ca/", tls).c_str());
    client->setTrustFile(ca_->rootPem().c_str());
    return client;
  }

  // A next signing key with its signed request in the container; the key identifier (hex).
  std::string changeSigningKey() {
    std::vector<unsigned char> out(32768);
    unsigned len = static_cast<unsigned>(out.size());
    unsigned kaLen = 0;
    EXPECT_EQ(csp_.VyX_ChangeDefaultKeysEx(kSignChange, out.data(), &len, nullptr, &kaLen), 0u);
    TCPrivateEVPKey* next = csp_.container()->newSignKey();
    return next != nullptr ? std::string(next->keyID().asHex().c_str()) : std::string();
  }

  // The certificate the container holds for the key, or null.
  TVyX509* certificateOf(const std::string& keyID) {
    TCASN1OctetString id;
    id.fromHex(keyID.c_str());
    return csp_.container()->findCert(id);
  }

  int certificateCount() { return csp_.container()->certificates().getCount(); }

  // openssl's verdict on a stored certificate against the user's root.
  bool opensslVerifies(TVyX509& cert) {
    const std::string file = pki_->path("stored.pem");
    if (!cert.write(file.c_str(), true)) return false;
    return pki_->output("openssl verify -CAfile " + pki_->pem("root") + " " + file).find(": OK") != std::string::npos;
  }


  std::unique_ptr<catest::TestCa> ca_;
  std::unique_ptr<pkitest::TestPki> pki_;
  TVyX509Csp csp_;
};

// The cases that one key kind covers.
class CspClientEdges : public CspClientTest {
 protected:
  // A PKCS#10 request of a new P-256 key with its subject key identifier, stored in the container and
  // registered with the CA; its key identifier.
  std::string storeAndRegisterRequest(const std::string& name) {
    EXPECT_TRUE(pki_->newKey(name, "ec"));
    EXPECT_TRUE(pki_->ok("openssl req -new -key " + pki_->key(name) + " -subj /CN=" + name +
                         " -addext subjectKeyIdentifier=hash -outform DER -out " + pki_->der(name)));
    const std::vector<unsigned char> der = vytest::FileBytes(pki_->der(name));
    EXPECT_LT(csp_.putStorageRequest(der.data(), static_cast<unsigned>(der.size()), 3), 0xC0000000u);
    TCjCMPClient plain(ca_->url("/ca/").c_str());
    EXPECT_EQ(plain.registerRequest(der.data(), der.size(), 3, 0), 0u) << plain.lastMessage().c_str();
    TVyX509Req req;
    EXPECT_NE(req.d2i(der.data(), static_cast<int>(der.size())), nullptr);
    return req.getKeyIDStr().c_str();
  }
};

// Over both protocols and both transports a key change's request goes to
// the CA and the certificate the CA issued for it comes back into the
// container, where openssl verifies it against the user's root.
TEST_P(CspClientTest, RequestsAreSentAndTheirCertificatesImported) {
  const struct {
    uint32_t mode;
    const char* tls;
  } rows[] = {{Client::kJsonMode, nullptr},
              {Client::kJsonMode, catest::kTrusted},
              {Client::kCmpMode, nullptr},
              {Client::kCmpMode, catest::kTrusted}};
  size_t sentBefore = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.mode == Client::kCmpMode ? "cmp" : "json") + (row.tls ? " https" : " http"));
    const std::string keyID = changeSigningKey();
    ASSERT_EQ(keyID.size(), dstu() ? 64u : 40u);
    auto client = makeClient(row.mode, row.tls);
    EXPECT_EQ(client->availableRequests(), Client::kSignRequest);
    catest::LogCapture log;
    ASSERT_EQ(client->sendRequests(0), 0u) << client->lastMessage().c_str() << log.all();
    EXPECT_NE(log.all().find("владелец \"CA Client User\", успешно отправлен"), std::string::npos) << log.all();

    const auto all = ca_->recordsOf("/");
    ASSERT_GT(all.size(), sentBefore);
    const TCJSNode* last = all.back();
    EXPECT_EQ(last->getStringValue("tls", ""), row.tls ? "true" : "false");
    if (row.mode == Client::kCmpMode) {
      EXPECT_EQ(last->getIntValue("cmp/kind", 0), 201);
      EXPECT_EQ(last->getIntValue("cmp/count_or_type", 0), 8);
      EXPECT_EQ(last->getStringValue("cmp/key1", "").substr(0, keyID.size()), keyID);
    } else {
      EXPECT_EQ(last->getStringValue("path", ""), "/ca/register");
    }
    sentBefore = all.size();

    Client::TImportCounters counters;
    ASSERT_EQ(client->importCertificates(&counters, Client::kCheckStatusFirst), 0u)
        << client->lastMessage().c_str() << log.all();
    EXPECT_EQ(counters.considered, 1u);
    EXPECT_EQ(counters.stored, 1u);
    TVyX509* stored = certificateOf(keyID);
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(opensslVerifies(*stored));
    if (row.mode == Client::kCmpMode) {
      const TCJSNode* search = ca_->recordsOf("/cmp/").back();
      EXPECT_EQ(search->getIntValue("cmp/kind", 0), 13);
      EXPECT_EQ(search->getStringValue("cmp/key1", "").substr(0, keyID.size()), keyID);
    }
    sentBefore = ca_->recordsOf("/").size();
  }
}

// Immediate issue is asked only in JSON mode, with the immediate-issue bit,
// when the service's restrictions are enabled and accept the request's
// confirmation (a key change signs with the owner's own certificate).
TEST_P(CspClientEdges, ImmediateIssuePerRestrictionsAndConfirmationMode) {
  const std::string keyID = changeSigningKey();
  ASSERT_FALSE(keyID.empty());
  const struct {
    const char* what;
    uint32_t mode;
    uint32_t bits;
    const char* restrictions;
    bool issued;
  } rows[] = {
      {"not enabled", Client::kJsonMode, Client::kImmediateIssue,
       R"({"enabled":"false","acceptStartConfirmed":"true","acceptSelfConfirmed":"true","acceptPretermChanged":"true"})",
       false},
      {"self-confirmed not accepted", Client::kJsonMode, Client::kImmediateIssue,
       R"({"enabled":"true","acceptStartConfirmed":"true","acceptSelfConfirmed":"false","acceptPretermChanged":"true"})",
       false},
      {"not asked", Client::kJsonMode, 0,
       R"({"enabled":"true","acceptStartConfirmed":"true","acceptSelfConfirmed":"true","acceptPretermChanged":"true"})",
       false},
      {"CMP mode", Client::kCmpMode, Client::kImmediateIssue,
       R"({"enabled":"true","acceptStartConfirmed":"true","acceptSelfConfirmed":"true","acceptPretermChanged":"true"})",
       false},
      {"accepted", Client::kJsonMode, Client::kImmediateIssue,
       R"({"enabled":"true","acceptStartConfirmed":"false","acceptSelfConfirmed":"true","acceptPretermChanged":"true"})",
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(ca_->config(std::string(R"({"restrictions":)") + row.restrictions + "}"));
    const size_t issuesBefore = ca_->recordsOf("/ca/issue").size();
    auto client = makeClient(row.mode, nullptr);
    const uint32_t result = client->sendRequest(Client::kSignRequest | row.bits);
    EXPECT_LT(result, 0xC0000000u) << client->lastMessage().c_str();
    EXPECT_EQ(ca_->recordsOf("/ca/issue").size() - issuesBefore, row.issued ? 1u : 0u);
    EXPECT_EQ(certificateOf(keyID) != nullptr, row.issued);
    if (row.mode == Client::kCmpMode) {
      uint32_t flags = 0;
      const size_t before = ca_->recordsOf("/").size();
      EXPECT_EQ(client->getIssuingRestrictions(flags), 0u);
      EXPECT_EQ(flags, 48u);
      EXPECT_EQ(ca_->recordsOf("/").size(), before);  // no exchange
    }
  }
  TVyX509* stored = certificateOf(keyID);
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(opensslVerifies(*stored));
}

// An immediate issue whose answer is larger than the client's first room
// (a certificate of 40 KiB) is read whole from the one answer: the CA gets
// one issue request and issues one certificate, which the container stores.
TEST_P(CspClientEdges, LargeImmediateIssueAnswerIsReadWithoutAskingAgain) {
  const std::string keyID = changeSigningKey();
  ASSERT_FALSE(keyID.empty());
  ASSERT_TRUE(ca_->config(R"({"issue_padding":40960})"));
  const size_t issuesBefore = ca_->recordsOf("/ca/issue").size();
  auto client = makeClient(Client::kJsonMode, nullptr);
  const uint32_t result = client->sendRequest(Client::kSignRequest | Client::kImmediateIssue);
  ASSERT_TRUE(ca_->config(R"({"issue_padding":0})"));
  EXPECT_LT(result, 0xC0000000u) << client->lastMessage().c_str();
  EXPECT_EQ(ca_->recordsOf("/ca/issue").size() - issuesBefore, 1u);
  TVyX509* stored = certificateOf(keyID);
  ASSERT_NE(stored, nullptr);
  EXPECT_GT(i2d_X509(stored->getCert(), nullptr), 40960);
  EXPECT_TRUE(opensslVerifies(*stored));
}

// A chain without the request's certificate, a certificate under a root the
// container does not hold, and one for another key: nothing is stored, by
// import in both protocols and by immediate issue.
TEST_P(CspClientTest, CertificatesThatFailTheChecksAreNotStored) {
  pki_->root("stranger", "/CN=Stranger Root");
  ASSERT_TRUE(pki_->newKey("other", GetParam()));
  ASSERT_TRUE(pki_->ok("openssl pkey " + std::string(dstu() ? "-engine velmar_engine " : "") + "-in " +
                       pki_->key("other") + " -pubout -out " + pki_->path("other.pub")));
  const std::string keyID = changeSigningKey();
  ASSERT_FALSE(keyID.empty());
  const struct {
    const char* what;
    std::string config;
    std::string reset;
    uint32_t code;
  } rows[] = {
      {"chain lacks the certificate", R"({"chain_without_cert":true})", R"({"chain_without_cert":false})",
       kChainLacksCertificate},
      {"foreign root", R"({"issue_with_root":)" + configString(pki_->path("stranger")) + "}", R"({"issue_with_root":""})", 0},
      {"wrong key", R"({"issue_pubkey":)" + configString(pki_->path("other.pub")) + "}", R"({"issue_pubkey":""})", kWrongKey},
  };
  const int certsBefore = certificateCount();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(ca_->config(row.config));
    for (uint32_t mode : {Client::kJsonMode, Client::kCmpMode}) {
      SCOPED_TRACE(mode == Client::kCmpMode ? "cmp" : "json");
      auto client = makeClient(mode, catest::kTrusted);
      catest::LogCapture log;
      ASSERT_EQ(client->sendRequest(Client::kSignRequest), 0u) << client->lastMessage().c_str();
      Client::TImportCounters counters;
      const uint32_t result = client->importCertificates(&counters, 0);
      EXPECT_EQ(counters.stored, 0u);
      if (row.code == kChainLacksCertificate) {
        EXPECT_EQ(result, 0u);  // reported, the operation goes on
        EXPECT_NE(log.all().find("В полученной цепочке отсутсвует требуемый сертификат с ID:" + keyID + "."),
                  std::string::npos)
            << log.all();
      } else if (row.code != 0) {
        EXPECT_EQ(result, row.code) << log.all();
      } else {
        EXPECT_GE(result, 0xC0000000u) << log.all();
      }
      EXPECT_EQ(certificateCount(), certsBefore);
      EXPECT_EQ(certificateOf(keyID), nullptr);
    }
    // Immediate issue of the same request.
    auto client = makeClient(Client::kJsonMode, nullptr);
    EXPECT_GE(client->sendRequest(Client::kSignRequest | Client::kImmediateIssue), 0xC0000000u);
    EXPECT_EQ(ca_->recordsOf("/ca/issue").empty(), false);
    EXPECT_EQ(certificateCount(), certsBefore);
    ASSERT_TRUE(ca_->config(row.reset));
  }
}

// A certificate the CA issued under a root nobody configured is not stored,
// and the user is told so in words: issued, not stored, the chain's root by
// name and the three places trusted roots come from; the success of the
// issue is not logged before it.
TEST_P(CspClientEdges, UnanchoredChainIsToldAsIssuedButNotStored) {
  pki_->root("stranger", "/CN=Stranger Root");
  const std::string keyID = changeSigningKey();
  ASSERT_FALSE(keyID.empty());
  ASSERT_TRUE(ca_->config(R"({"issue_with_root":)" + configString(pki_->path("stranger")) +
                          R"(,"restrictions":{"enabled":"true","acceptStartConfirmed":"true",)"
                          R"("acceptSelfConfirmed":"true","acceptPretermChanged":"true"}})"));
  const auto expectTold = [&](const std::string& message, const std::string& logged) {
    for (const char* part : {"выдала сертификат владельцу \"CA Client User\"", "не сохранён в контейнере",
                             "не заканчивается доверенным корневым сертификатом", "\"Stranger Root\"",
                             "caRootsFile", "core\\caRoots.val", ".ini"})
      EXPECT_NE(message.find(part), std::string::npos) << part << "\n" << message;
    EXPECT_EQ(message.find("self-signed"), std::string::npos) << message;
    EXPECT_EQ(logged.find("успешно удовлетворен"), std::string::npos) << logged;
  };
  {
    SCOPED_TRACE("immediate issue");
    auto client = makeClient(Client::kJsonMode, nullptr);
    catest::LogCapture log;
    EXPECT_EQ(client->sendRequest(Client::kSignRequest | Client::kImmediateIssue), 0xC0800031u);
    expectTold(client->lastMessage().c_str(), log.all());
  }
  {
    SCOPED_TRACE("import");
    auto client = makeClient(Client::kCmpMode, nullptr);
    ASSERT_EQ(client->sendRequest(Client::kSignRequest), 0u) << client->lastMessage().c_str();
    catest::LogCapture log;
    Client::TImportCounters counters;
    EXPECT_GE(client->importCertificates(&counters, 0), 0xC0000000u);
    EXPECT_EQ(counters.stored, 0u);
    expectTold(client->lastMessage().c_str(), log.all());
  }
  EXPECT_EQ(certificateOf(keyID), nullptr);
  ASSERT_TRUE(ca_->config(R"({"issue_with_root":""})"));
}

// A signed CMP answer counts only when a CMP-service certificate of a chain
// to the container's root signed it.
TEST_P(CspClientEdges, SignedCmpAnswersNeedACmpServiceSigner) {
  ASSERT_GT(VyXOidTable().addOID("velmarTestCmpService", "CMP service", kCmpServiceOid, 0x400000), 0);
  const std::string leaf = std::string(pkitest::kLeafExts);
  pki_->issue("cmp", "root", "/CN=CMP Service", leaf + "extendedKeyUsage=" + kCmpServiceOid + "\n");
  pki_->issue("plain", "root", "/CN=Plain Signer", leaf);
  const std::string md = dstu() ? "dstu34311" : "sha256";
  const std::string keyID = changeSigningKey();
  auto client = makeClient(Client::kCmpMode, nullptr);
  ASSERT_EQ(client->sendRequest(Client::kSignRequest), 0u);
  for (const char* signer : {"plain", "cmp"}) {
    SCOPED_TRACE(signer);
    ASSERT_TRUE(ca_->config(R"({"cmp_signer":{"cert":)" + configString(pki_->pem(signer)) + R"(,"key":)" +
                            configString(pki_->key(signer)) + R"(,"md":")" + md + "\"}}"));
    Client::TImportCounters counters;
    const uint32_t result = client->importCertificates(&counters, 0);
    const bool accepted = std::string(signer) == "cmp";
    EXPECT_EQ(result, accepted ? 0u : kBadSignature) << client->lastMessage().c_str();
    EXPECT_EQ(counters.stored, accepted ? 1u : 0u);
    EXPECT_EQ(certificateOf(keyID) != nullptr, accepted);
  }
}

// A revocation request signed in the container reaches the CA in both
// protocols, where `openssl cms -verify` accepts its signature.
TEST_P(CspClientTest, RevocationRequestsReachTheServer) {
  for (uint32_t mode : {Client::kJsonMode, Client::kCmpMode}) {
    SCOPED_TRACE(mode == Client::kCmpMode ? "cmp" : "json");
    auto client = makeClient(mode, catest::kTrusted);
    TVyX509 own(X509_dup(csp_.getSelfCrt()->getCert()));
    catest::LogCapture log;
    TVyXRevReq copy;
    ASSERT_EQ(client->revokeCertificate(&copy, own, 1, 0, 0), 0u) << client->lastMessage().c_str() << log.all();
    const std::string serial = own.getSerial().toHex().c_str();
    EXPECT_TRUE(log.has(0x40800014, "Удостоверен запрос на отмену сертификата ключей владельца \"CA Client User\", SN:" +
                                          serial + ", код причины - " + getRevokedReason(1)))
        << log.all();
    EXPECT_FALSE(copy.empty());
    const TCJSNode* record = ca_->recordsOf(mode == Client::kCmpMode ? "/cmp/" : "/ca/register").back();
    if (mode == Client::kCmpMode) {
      EXPECT_EQ(record->getIntValue("cmp/count_or_type", 0), 9);
    }
    EXPECT_EQ(record->getStringValue("revocation/verified", ""), "true");
    // Signed with the certificate's own key: the envelope names its key identifier.
    const TCJSNode* signers = record->byPath("envelope_signers");
    ASSERT_TRUE(signers != nullptr && signers->count() == 1);
    EXPECT_EQ(std::string(signers->at(0)->value().c_str()), std::string(own.getKeyIDStr().c_str()));
    // The CRL entry the CA received names the certificate's serial number.
    std::vector<uint8_t> entry;
    ASSERT_TRUE(base64Decode(record->getStringValue("revocation/entry_b64", "").c_str(),
                             record->getStringValue("revocation/entry_b64", "").size(), entry));
    const unsigned char* p = entry.data();
    X509_REVOKED* revoked = d2i_X509_REVOKED(nullptr, &p, static_cast<long>(entry.size()));
    ASSERT_NE(revoked, nullptr);
    EXPECT_EQ(ASN1_INTEGER_cmp(X509_REVOKED_get0_serialNumber(revoked), X509_get0_serialNumber(own.getCert())), 0);
    X509_REVOKED_free(revoked);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, CspClientTest, ::testing::Values("rsa", "ec", pkitest::kDstuKind));


TEST_P(CspClientEdges, MissingContainerOrRequest) {
  TVyX509Csp empty;
  Client none(&empty);
  none.setBaseURL(ca_->url("/ca/").c_str());
  EXPECT_EQ(none.typeTag(), Client::kTypeTag);
  EXPECT_EQ(none.availableRequests(), 0u);
  EXPECT_EQ(none.sendRequests(0), kNoRequest);
  EXPECT_EQ(none.importCertificates(nullptr, 0), kNoRequest);
  TVyX509 own(X509_dup(csp_.getSelfCrt()->getCert()));
  EXPECT_EQ(none.revokeCertificate(own, 1, 0), kNoRequest);

  auto client = makeClient(Client::kJsonMode, nullptr);
  catest::LogCapture log;
  EXPECT_EQ(client->availableRequests(), 0u);
  EXPECT_EQ(client->sendRequests(Client::kSignRequest | Client::kLogMissing), kNoRequest);
  EXPECT_TRUE(log.has(kNoRequest, "В текущем контейнере отсутствует требуемый запрос на сертификат ключей ЭП!"))
      << log.all();
  TCASN1OctetString unknown;
  unknown.fromHex("0102030405");
  EXPECT_EQ(client->sendRequestByKeyID(unknown, true), kNoRequest);
  EXPECT_TRUE(log.has(kNoRequest, "В текущем контейнере отсутствует требуемый запрос на сертификат c ID ключа:0102030405!"))
      << log.all();
  EXPECT_TRUE(ca_->recordsOf("/ca/").empty());
}

// A signing request kept only in PKCS#10 form: kinds 1 and 4, sent as type 3
// without a question about immediate issue; asked for its signed form, the
// load fails and is logged.
TEST_P(CspClientEdges, RequestOnlyInPkcs10Form) {
  const std::string keyID = changeSigningKey();
  std::vector<unsigned char> p10(32768);
  unsigned len = static_cast<unsigned>(p10.size());
  ASSERT_EQ(csp_.VyX_GetX509Object(p10.data(), &len, 1), 0u);
  ASSERT_LT(csp_.container()->addRequest(p10.data(), len, 3, true), 0xC0000000u);
  auto client = makeClient(Client::kJsonMode, nullptr);
  ASSERT_EQ(client->availableRequests(), 5u);
  ASSERT_EQ(client->sendRequests(Client::kImmediateIssue), 0u) << client->lastMessage().c_str();
  const auto posts = ca_->recordsOf("/ca/register");
  ASSERT_EQ(posts.size(), 1u);
  std::vector<uint8_t> body;
  const std::string b64 = posts[0]->getStringValue("body_b64", "");
  ASSERT_TRUE(base64Decode(b64.c_str(), b64.size(), body));
  EXPECT_NE(std::string(body.begin(), body.end()).find("{\"x509object\":{\"type\":\"3\""), std::string::npos);
  EXPECT_TRUE(ca_->recordsOf("/ca/issuingRestrictions").empty());

  catest::LogCapture log;
  EXPECT_GE(client->sendRequests(Client::kSignRequest), 0xC0000000u);
  EXPECT_NE(log.all().find("Загрузка запроса на сертификат ключей ЭП, владелец \"CA Client User\". "), std::string::npos)
      << log.all();
}

// Every request's identifier is searched, three per CMP search; an import
// that finds one request published and another with a different status
// loads the one and says the other is skipped.
TEST_P(CspClientEdges, ImportCoversEveryRequest) {
  std::vector<std::string> ids = {changeSigningKey()};
  TCStringList listed;
  ASSERT_EQ(csp_.getReqsIDList(listed), 1);
  EXPECT_EQ(std::string(listed.at(0)->c_str()), ids[0]);
  auto json = makeClient(Client::kJsonMode, nullptr);
  ASSERT_EQ(json->sendRequests(0), 0u);
  for (int i = 0; i < 4; ++i) ids.push_back(storeAndRegisterRequest("extra" + std::to_string(i)));

  // A CMP import whose answers lack the certificates: every identifier is searched, none is stored.
  ASSERT_TRUE(ca_->config(R"({"chain_without_cert":true})"));
  auto cmp = makeClient(Client::kCmpMode, nullptr);
  const size_t before = ca_->recordsOf("/cmp/").size();
  Client::TImportCounters counters;
  catest::LogCapture cmpLog;
  ASSERT_EQ(cmp->importCertificates(&counters, 0), 0u) << cmp->lastMessage().c_str();
  EXPECT_EQ(counters.stored, 0u);
  const auto searches = ca_->recordsOf("/cmp/");
  ASSERT_EQ(searches.size() - before, 2u);
  std::vector<std::string> searched;
  for (size_t i = before; i < searches.size(); ++i) {
    EXPECT_EQ(searches[i]->getIntValue("cmp/kind", 0), 13);
    for (const char* key : {"cmp/key1", "cmp/key2", "cmp/key3"}) {
      const std::string hex = searches[i]->getStringValue(key, "");
      if (hex.find_first_not_of('0') != std::string::npos) searched.push_back(hex.substr(0, 40));
    }
  }
  EXPECT_EQ(searches[before]->getIntValue("cmp/count_or_type", 0), 3);
  EXPECT_EQ(searches[before + 1]->getIntValue("cmp/count_or_type", 0), 2);
  std::sort(searched.begin(), searched.end());
  std::vector<std::string> wanted = ids;
  std::sort(wanted.begin(), wanted.end());
  EXPECT_EQ(searched, wanted);
  for (const std::string& id : ids)
    EXPECT_NE(cmpLog.all().find("отсутсвует требуемый сертификат с ID:" + id + "."), std::string::npos) << id;
  ASSERT_TRUE(ca_->config(R"({"chain_without_cert":false})"));

  // A JSON import where one request has another status.
  ASSERT_TRUE(ca_->script(R"([{"path":"/ca/status/8/)" + ids[1] +
                          R"(","body":"{\"result\":{\"code\":\"0\",\"message\":\"\"},\"objInfo\":{\"status\":{\"value\":\"4097\",\"description\":\"Принят\"}}}"}])"));
  catest::LogCapture log;
  ASSERT_EQ(json->importCertificates(&counters, Client::kCheckStatusFirst), 0u) << json->lastMessage().c_str();
  EXPECT_EQ(counters.considered, 5u);
  EXPECT_EQ(counters.stored, 4u);
  EXPECT_NE(log.all().find("владелец \"extra0\", имеет статус \"Принят\". Загрузка сертификата будет пропущена."),
            std::string::npos)
      << log.all();
  EXPECT_EQ(ca_->recordsOf("/ca/load/").size(), 4u);
}

// The client's view of its transport limits.
class LimitsProbe : public TVyXCspJCMPClient {
 public:
  using TVyXCspJCMPClient::TVyXCspJCMPClient;
  long connectLimit() const { return http_.connectTimeout; }
  long stallLimit() const { return http_.stallTimeout; }
  const std::string& trustFile() const { return http_.trustFile; }
};

// The connect limit and the extra trusted roots are the CA-service settings
// the CA settings read; the stall limit keeps the client's default.
TEST(CspClientSettings, LimitsComeFromTheCaSettings) {
  const struct {
    const char* what;
    const char* lines;  // null: no settings read
    long connect;
    const char* trustFile;
  } rows[] = {
      {"time-out set", "jCMP_timeout=7\n", 7, ""},
      {"time-out absent", "", 1, ""},
      {"trusted roots named", "jCMP_trustFile=/etc/velmar/ca-roots.pem\n", 1, "/etc/velmar/ca-roots.pem"},
      {"no settings", nullptr, TCjCMPClient::kDefaultStallSeconds, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    registerGlobalIntValue("HTTP_TIMEOUT", 0);
    registerCFGMacro("jCMP_TRUST_FILE", "");
    if (row.lines != nullptr) {
      const std::string path = vytest::ProcessTempDir() + "ca_limits.ini";
      std::ofstream(path) << "[Config]\n" << row.lines;
      TVyxCaConfig config;
      TCIniFile store(path.c_str(), "Config");
      config.readValues(store);
    }
    LimitsProbe client(nullptr);
    EXPECT_EQ(client.connectLimit(), row.connect);
    EXPECT_EQ(client.stallLimit(), TCjCMPClient::kDefaultStallSeconds);
    EXPECT_EQ(client.trustFile(), row.trustFile);
  }
  registerGlobalIntValue("HTTP_TIMEOUT", 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, CspClientEdges, ::testing::Values("ec"));

}  // namespace
