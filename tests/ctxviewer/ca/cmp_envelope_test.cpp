// The binary CMP envelope: the records the test CA reads back with Python's
// struct and `openssl asn1parse`, the status table of the answers, and the
// content of PKCS#7 answers made by `openssl cms`.
#include <openssl/pkcs7.h>

#include <memory>
#include <string>

#include "core/x509/x509_list.h"
#include "ctxviewer/ca/VyX509jCMPClient.h"
#include "ctxviewer/ca/iit_cmp_lib.h"
#include "ctxviewer/ca/jcmp_texts.h"
#include "rtl/TCStringList.h"
#include "test_ca.h"
#include "tests/support/file_contents.h"

namespace {


// Shifting the value out byte by byte puts the low byte first on a host of either byte order:
// le32(201) gives C9 00 00 00. The scripted answers are two such words, the echoed kind and then
// the status.
std::string le32(uint32_t v) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return out;
}

// A body under 128 bytes gets a one-byte length; a longer one gets 0x82 and two length bytes, high
// byte first, so 1000 becomes 82 03 E8. Two bytes hold at most 65535, which is the limit for a
// body.
std::string derItem(unsigned char tag, const std::string& body) {
  std::string out(1, static_cast<char>(tag));
  if (body.size() < 0x80) {
    out += static_cast<char>(body.size());
  } else {
    out += static_cast<char>(0x82);
    out += static_cast<char>(body.size() >> 8);
    out += static_cast<char>(body.size() & 0xFF);
  }
  return out + body;
}

// A PKCS#7 data object (DER, written out by hand) holding the octets.
std::string pkcs7Data(const std::string& octets) {
  const std::string oid = derItem(0x06, std::string("\x2a\x86\x48\x86\xf7\x0d\x01\x07\x01", 9));
  // The octets sit in an OCTET STRING inside the explicit [0] wrapper, after the type identifier.
  // For an eight-byte answer the wrapper takes 12 bytes and the identifier 11, so the outer
  // SEQUENCE starts 30 17.
  return derItem(0x30, oid + derItem(0xA0, derItem(0x04, octets)));
}

// The length is passed along with the pointer because the envelopes are full of zero bytes, which
// would end a plain C string early.
std::string base64Of(const std::string& bytes) {
  TCString text;
  text.toBase64(bytes.data(), static_cast<int>(bytes.size()));
  return text.str();
}

// The digits must come out in upper case: the tests compare them with the CA's key fields, which
// are also compared with upper-case literals.
std::string hexOf(const std::string& bytes) {
  TCString text;
  text.assignBuffer(bytes.data(), static_cast<int>(bytes.size()));
  return text.str();
}

// Each test starts its own CA and client, so the record counts asserted below begin at zero and a
// scripted answer cannot leak into another test.
class CmpEnvelopeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CATEST_NEED_CA();
    ca_ = std::make_unique<catest::TestCa>();
    // A fatal failure here makes gtest skip the test body, so no test runs against a CA that did
    // not start.
    ASSERT_TRUE(ca_->running());
    // The address is kept because the expected log messages quote it in full.
    address_ = ca_->url("/cmp/");
    client_.setBaseURL(address_.c_str());
    client_.setTrustFile(ca_->rootPem().c_str());
  }

  // The CMP fields (as test_ca.py read them) of every envelope received.
  std::vector<const TCJSNode*> envelopes() {
    // The returned pointers lead into the tree that records_ owns. A second call replaces that
    // tree, so nodes from an earlier call must not be used after it.
    records_ = ca_->records();
    std::vector<const TCJSNode*> out;
    for (int i = 0; i < records_->root().count(); ++i)
      if (records_->root().at(i)->getStringValue("path", "") == "/cmp/") out.push_back(records_->root().at(i));
    return out;
  }

  // The body is binary and travels inside a JSON script, hence the base64. The status is the HTTP
  // one; the CMP status is part of the content. Call it before the request it is meant for, and
  // assert its result, or the CA's real answer would be tested instead.
  bool answerOnce(const std::string& content, int status = 200) {
    return ca_->script("[{\"path\":\"/cmp/\",\"status\":" + std::to_string(status) + ",\"body_b64\":\"" +
                       base64Of(content) + "\",\"content_type\":\"application/cmp-response\"}]");
  }

  // Members are destroyed in reverse order, so the client goes away before the CA it talks to.
  std::unique_ptr<catest::TestCa> ca_;
  std::unique_ptr<TCJSParser> records_;
  std::string address_;
  TCjCMPClient client_;
};

TEST_F(CmpEnvelopeTest, ObjectRequestCarriesHeaderAndPayload) {
  std::string payload(1000, '\0');
  // The factor 7 is odd, so the low byte runs through all 256 values, zero included, before
  // repeating. A payload cut at a zero byte or altered by text handling would not match.
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7);
  std::string keyID;
  // The bytes 01 to 14 (hex) contain no zero, so the identifier can be told from the zero padding
  // after it.
  for (int i = 1; i <= 20; ++i) keyID += static_cast<char>(i);
  catest::LogCapture log;
  // The CA cannot find a key identifier in these bytes and answers status 2.
  EXPECT_EQ(client_.sendObjectEnvelope(payload.data(), payload.size(), 3, keyID.data(), keyID.size()),
            jcmp::kParseError);
  const auto records = envelopes();
  ASSERT_EQ(records.size(), 1u);
  const TCJSNode* cmp = records[0]->byPath("cmp");
  ASSERT_NE(cmp, nullptr) << records[0]->getStringValue("asn1parse", "");
  EXPECT_NE(records[0]->getStringValue("asn1parse", "").find("pkcs7-data"), std::string::npos);
  EXPECT_EQ(records[0]->getStringValue("headers/Content-Type", ""), "application/cmp-request");
  // The record is a 48-byte header and the 1000 payload bytes. The identifier field ends at byte
  // 43, which leaves four header bytes before the payload.
  EXPECT_EQ(cmp->getIntValue("length", 0), 1048);
  EXPECT_EQ(cmp->getIntValue("kind", 0), 201);
  // The default is -1 so that a missing field fails the check instead of passing as zero.
  EXPECT_EQ(cmp->getIntValue("zero", -1), 0);
  EXPECT_EQ(cmp->getIntValue("count_or_type", 0), 3);
  EXPECT_EQ(cmp->getIntValue("payload_length", 0), 1000);
  // A 20-byte identifier fills bytes 12-31; bytes 32-43 stay zero.
  EXPECT_EQ(cmp->getStringValue("key1", ""), hexOf(keyID) + std::string(24, '0'));
  EXPECT_EQ(cmp->getStringValue("payload", ""), base64Of(payload));
  EXPECT_TRUE(log.has(jcmp::kParseError, "Отправка запроса на сертификат, ID:'" + hexOf(keyID) + "', на CMP-сервер '" +
                                             address_ + "'. Ошибка разбора данных!"))
      << log.all();
}

TEST_F(CmpEnvelopeTest, SearchRecordCarriesUpToThreeIdentifiers) {
  // The lengths differ on purpose: two full 20-byte identifiers, then short ones that show the
  // padding. The last two lie beyond the limit of three and must not be sent.
  const std::string ids[] = {"0102030405060708090A0B0C0D0E0F1011121314", "A1A2A3A4A5A6A7A8A9AAABACADAEAFB0B1B2B3B4",
                             "C1C2", "D1D2D3", "E1E2"};
  struct Case {
    int count;
    int expectedCount;
  } cases[] = {{2, 2}, {5, 3}};
  // Two identifiers go out as two, and five are cut to the first three without an error.
  catest::LogCapture log;
  for (const Case& c : cases) {
    TCStringList list;
    for (int i = 0; i < c.count; ++i) list.add(ids[i].c_str());
    TVyX509List found;
    EXPECT_EQ(client_.findCertificatesByIDs(list, found), jcmp::kNotFound);  // the CA has issued nothing
    EXPECT_EQ(found.getCount(), 0);
  }
  const auto records = envelopes();
  ASSERT_EQ(records.size(), 2u);
  for (size_t i = 0; i < records.size(); ++i) {
    const TCJSNode* cmp = records[i]->byPath("cmp");
    ASSERT_NE(cmp, nullptr);
    // The length is the same for two and for three identifiers, because unused slots are sent as
    // zeros.
    EXPECT_EQ(cmp->getIntValue("length", 0), 224);
    EXPECT_EQ(cmp->getIntValue("kind", 0), 13);
    EXPECT_EQ(cmp->getIntValue("count_or_type", 0), cases[i].expectedCount);
    EXPECT_EQ(cmp->getStringValue("key1", ""), ids[0] + std::string(24, '0'));
    EXPECT_EQ(cmp->getStringValue("key2", ""), ids[1] + std::string(24, '0'));
    // A slot is 32 bytes, or 64 hex digits. C1C2 takes four digits and leaves 60 zeros; with two
    // identifiers the whole third slot is zero.
    const std::string third = cases[i].expectedCount == 3 ? ids[2] + std::string(60, '0') : std::string(64, '0');
    EXPECT_EQ(cmp->getStringValue("key3", ""), third);
    const TCJSNode* options = cmp->byPath("options");
    ASSERT_NE(options, nullptr);
    ASSERT_EQ(options->count(), 3);
    EXPECT_EQ(options->at(0)->name(), "1");
    EXPECT_EQ(options->at(1)->name(), "0");
    EXPECT_EQ(options->at(2)->name(), "0");
    EXPECT_EQ(cmp->getStringValue("tail_zero", ""), "true");
  }
  // The message names just the first identifier, even though the search carried two or three.
  EXPECT_TRUE(log.has(jcmp::kNotFound, "Поиск сертификата, ID:'" + ids[0] + "', на CMP-сервере '" + address_ +
                                           "'. Сертфикат не найден!"))
      << log.all();
  // An empty list is refused as a bad parameter, not reported as a search that found nothing.
  TCStringList none;
  TVyX509List found;
  EXPECT_EQ(client_.findCertificatesByIDs(none, found), jcmp::kBadParameter);
  // The message is the client's own text of its code, not the registry's text of facility 0x0C0.
  EXPECT_EQ(std::string(client_.lastMessage()), "Параметр задан неверно");
}

TEST_F(CmpEnvelopeTest, AnswerStatusTable) {
  const struct {
    const char* what;
    std::string body;  // the HTTP body
    int http;
    uint32_t search;   // result of a search (kind 13)
  } cases[] = {
      {"status 2", pkcs7Data(le32(13) + le32(2)), 200, 0xC0C00321},
      {"status 7", pkcs7Data(le32(13) + le32(7)), 200, 0xC0C001F4},
      {"status 8", pkcs7Data(le32(13) + le32(8)), 200, 0xC0C0032E},
      {"status 9", pkcs7Data(le32(13) + le32(9)), 200, 0xC0C0032F},
      {"status 22", pkcs7Data(le32(13) + le32(22)), 200, 0xC0C00330},
      {"status 0", pkcs7Data(le32(13) + le32(0)), 200, 0},
      {"status 5", pkcs7Data(le32(13) + le32(5)), 200, 0},
      {"echo of another kind", pkcs7Data(le32(201) + le32(0)), 200, 0xC0C00330},
      {"content shorter than a header", pkcs7Data(le32(13)), 200, 0xC0C00330},
      {"no PKCS#7", "not der", 200, 0xC0C00330},
      {"empty answer", "", 200, 0xC0C00330},
      {"HTTP error without answer", "", 500, 0xC0C001F4},
      {"HTTP error with an echo", pkcs7Data(le32(13) + le32(9)), 500, 0xC0C0032F},
  };
  // The rows show the order of the decisions. A readable answer decides even under HTTP 500:
  // status 9 gives the same code as under 200. Without one, HTTP 500 gives 0xC0C001F4, while an
  // empty or unreadable body under 200 gives 0xC0C00330. An echoed kind other than 13 is rejected
  // although its status is 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(answerOnce(c.body, c.http));
    TVyX509List found;
    EXPECT_EQ(client_.findCertificates(found, {std::string(20, '\x11')}, false), c.search);
  }
  // The object request reads the same table with its own kind.
  ASSERT_TRUE(answerOnce(pkcs7Data(le32(201) + le32(9))));
  EXPECT_EQ(client_.sendObjectEnvelope("x", 1, 3, "k", 1), 0xC0C0032Fu);
  ASSERT_TRUE(answerOnce(pkcs7Data(le32(13) + le32(0))));
  // This mirrors the table's row with the wrong echo: kind 13 answers a search, so an object
  // request, which expects 201, rejects it despite status 0.
  EXPECT_EQ(client_.sendObjectEnvelope("x", 1, 3, "k", 1), 0xC0C00330u);
  // An unreadable object without a given key identifier.
  EXPECT_EQ(client_.sendObjectEnvelope("x", 1, 3, nullptr, 0), 0xC0800011u);
}

// A request travels in the envelope, the CA issues it, the search brings the certificate back.
TEST_F(CmpEnvelopeTest, RequestIsSentAndItsCertificateFoundOverHttpAndHttps) {
  auto& pki = ca_->pki();
  // The cast gives both list elements one type; a bare nullptr beside a const char* would not
  // compile here. The null entry stands for plain HTTP.
  for (const char* tls : {static_cast<const char*>(nullptr), catest::kTrusted}) {
    SCOPED_TRACE(tls ? "https" : "http");
    client_.setBaseURL(ca_->url("/cmp/", tls).c_str());
    // Each pass has its own name, and so its own key and files, which keeps the HTTPS search from
    // being satisfied by the certificate issued over HTTP.
    const std::string name = tls ? "cmp_tls" : "cmp_plain";
    ASSERT_TRUE(pki.newKey(name, "ec"));
    // The extension writes the key identifier into the request. It is needed because the send
    // below passes no identifier of its own.
    ASSERT_TRUE(pki.ok("openssl req -new -key " + pki.key(name) + " -subj /CN=" + name +
                       " -addext subjectKeyIdentifier=hash -outform DER -out " + pki.der(name)));
    const std::vector<unsigned char> request = vytest::FileBytes(pki.der(name));
    // The key identifier comes from the request itself.
    ASSERT_EQ(client_.sendObjectEnvelope(request.data(), request.size(), 3, nullptr, 0), 0u)
        << client_.lastMessage().c_str();
    // openssl reads the identifier independently of the client: grep takes the line after the
    // extension's heading, and tr drops spaces, colons and the line end. Twenty bytes leave 40
    // digits, so the size check stops an empty result from being used as a search key.
    const std::string id = pki.output("openssl req -inform DER -in " + pki.der(name) +
                                      " -noout -text | grep -A1 'Subject Key Identifier' | tail -1 | tr -d ' :\\n'");
    ASSERT_EQ(id.size(), 40u);
    TCStringList ids;
    ids.add(id.c_str());
    TVyX509List found;
    ASSERT_EQ(client_.findCertificatesByIDs(ids, found), 0u);
    EXPECT_NE(found.byKeyIDStr(id.c_str()), nullptr);
  }
}

// The content octets of PKCS#7 answers of each type, made by `openssl cms`.
TEST(CmpAnswerContent, ContentOfEachPkcs7Type) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  pkitest::TestPki pki("rsa");  // an RSA recipient: PKCS#7 knows key transport only
  pki.root("signer", "/CN=Answer Signer");
  // The text after the eight header bytes shows that the content comes back whole, 16 bytes in
  // all, and that the header decoder accepts data behind the header.
  const std::string content = le32(13) + le32(0) + "trailing";
  pki.write("content.bin", content);
  const std::string in = pki.path("content.bin");
  // The same certificate signs the signed rows and is the recipient of the enveloped one.
  const std::string signer = " -signer " + pki.pem("signer") + " -inkey " + pki.key("signer");
  const struct {
    const char* what;
    std::string command;
    bool hasContent;
    int certificates;
  } cases[] = {
      {"data", "openssl cms -data_create -binary -outform DER -in " + in, true, 0},
      {"signed", "openssl cms -sign -nodetach -binary -outform DER -in " + in + signer, true, 1},
      {"signed, detached", "openssl cms -sign -binary -outform DER -in " + in + signer, false, 1},
      {"digested", "openssl cms -digest_create -binary -outform DER -in " + in, true, 0},
      {"enveloped", "openssl cms -encrypt -aes128 -binary -outform DER -in " + in + " -recip " + pki.pem("signer"), true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = pki.path("answer.der");
    ASSERT_TRUE(pki.ok(c.command + " -out " + out));
    const std::vector<unsigned char> der = vytest::FileBytes(out);
    ngx_pkcs7_t answer;
    ASSERT_NE(answer.from_der(der.data(), der.size()), nullptr);
    const ASN1_OCTET_STRING* octets = answer.content();
    EXPECT_EQ(answer.certificate_count(), c.certificates);
    // A detached signature carries its certificate but no content, so null is the right result and
    // there is nothing more to compare.
    if (!c.hasContent) {
      EXPECT_EQ(octets, nullptr);
      continue;
    }
    ASSERT_NE(octets, nullptr);
    if (answer.is_type(NID_pkcs7_enveloped)) {
      // The ciphertext cannot be compared with the plain text, so just its length is checked:
      // block padding turns the 16 bytes into 32.
      EXPECT_GE(octets->length, static_cast<int>(content.size()));  // the ciphertext
    } else {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(octets->data), static_cast<size_t>(octets->length)),
                content);
      uint8_t header[CMP_ANSWER_HEADER_SIZE];
      // The decoder must find the header in the data, signed and digested forms alike. The echoed
      // kind then matches the search and status 0 gives result 0.
      EXPECT_EQ(cmp_decode(der.data(), der.size(), header, nullptr), CMP_OK);
      EXPECT_EQ(cmp_result_code(header, CMP_KIND_SEARCH, 0), 0u);
    }
  }
}

}  // namespace
