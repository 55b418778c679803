// The JSON CA-service client against the loopback test CA: the failure rows
// of every answer form, the bytes it sends, and a full register / status /
// load / issue round with certificates issued by `openssl x509 -req`.
#include <openssl/evp.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include "core/common/result_codes.h"
#include "core/x509/certs_chain.h"
#include "ctxviewer/ca/VyX509jCMPClient.h"
#include "ctxviewer/ca/jcmp_texts.h"
#include "ctxviewer/ca/ca_trust_roots.h"
#include "ctxviewer/program_setting.h"
#include "test_ca.h"
#include "tests/support/file_contents.h"
#include "tests/support/hex.h"
#include "tests/support/peak_memory.h"
#include "tests/support/process_temp_dir.h"

namespace {


// Base64 by the crypto library, the oracle of the bodies sent.
std::string opensslBase64(const std::vector<unsigned char>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// The subject key identifier of a DER request, upper-case hexadecimal, read by the crypto library.
std::string requestKeyID(const std::vector<unsigned char>& der) {
  const unsigned char* p = der.data();
  X509_REQ* req = d2i_X509_REQ(nullptr, &p, static_cast<long>(der.size()));
  if (req == nullptr) return {};
  STACK_OF(X509_EXTENSION)* exts = X509_REQ_get_extensions(req);
  auto* ski = static_cast<ASN1_OCTET_STRING*>(X509V3_get_d2i(exts, NID_subject_key_identifier, nullptr, nullptr));
  const std::string hex = ski != nullptr ? vytest::ToHex(ski->data, static_cast<size_t>(ski->length)) : std::string();
  ASN1_OCTET_STRING_free(ski);
  sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
  X509_REQ_free(req);
  return hex;
}

// A JSON string literal of a text (quotes and backslashes escaped).
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// CTest runs the tests of this program side by side, each in a process of its
// own, and they would share one settings file: a test that removes its roots
// setting at its end took it from another's feet. Each process keeps its
// settings in a folder of its own, from its start.
const bool kJcmpOwnSettingsFolder = [] {
  setenv("XDG_CONFIG_HOME", (vytest::ProcessTempDir() + "config").c_str(), 1);
  return true;
}();

class JcmpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CATEST_NEED_CA();
    ca_ = std::make_unique<catest::TestCa>();
    ASSERT_TRUE(ca_->running());
    client_.setBaseURL(ca_->url("/ca").c_str());
    client_.setTrustFile(ca_->rootPem().c_str());
    // The client's own limits (a minute without progress): the test CA of a
    // loaded machine answers within them; the stall case sets its own.
    client_.setTimeouts(TCjCMPClient::kDefaultStallSeconds, TCjCMPClient::kDefaultStallSeconds);
    // Loaded chains verify against the CA's root, named in the settings.
    roots_ = std::make_unique<guitest::ScopedProgramSetting>(kCaRootsSetting, ca_->rootPem());
  }

  // A PKCS#10 request with a subject key identifier, made by `openssl req`.
  std::vector<unsigned char> makeRequest(const std::string& name) {
    auto& pki = ca_->pki();
    EXPECT_TRUE(pki.newKey(name, "ec"));
    EXPECT_TRUE(pki.ok("openssl req -new -key " + pki.key(name) + " -subj /CN=" + name +
                       " -addext subjectKeyIdentifier=hash -outform DER -out " + pki.der(name)));
    return vytest::FileBytes(pki.der(name));
  }


  std::unique_ptr<catest::TestCa> ca_;
  std::unique_ptr<guitest::ScopedProgramSetting> roots_;
  TCjCMPClient client_;
};

struct AnswerRow {
  const char* what;
  int status;
  std::string body;
  uint32_t code;
  const char* message;  // null: not checked
};

TEST_F(JcmpClientTest, CommonResultOfEveryAnswerForm) {
  const std::string codeAnswer = R"({"result":{"code":"%s","message":"m"}})";
  auto withCode = [&](const std::string& code) {
    std::string body = codeAnswer;
    return body.replace(body.find("%s"), 2, code);
  };
  const AnswerRow rows[] = {
      {"404 without body", 404, "", 0xC0C00194, "Cервер вернул пустую строку"},
      {"code 0 without message", 200, R"({"result":{"code":"0"}})", 0, "В отклике отсутствует текст сообщения"},
      {"code as a JSON number", 200, R"({"result":{"code":0,"message":"ok"}})", 0, "ok"},
      {"code not a number", 200, withCode("abc"), jcmp::kParseError,
       "Ошибка преобразования кода операции в отклике сервера"},
      {"code beyond 32 bits", 200, withCode("99999999999"), jcmp::kParseError,
       "Ошибка преобразования кода операции в отклике сервера"},
      {"code as unsigned text", 200, withCode("3233808788"), 0xC0C00194, "m"},
      {"code as signed text", 200, withCode("-1061158508"), 0xC0C00194, "m"},
      {"code as hexadecimal text", 200, withCode("0xC0C00194"), 0xC0C00194, "m"},
      {"success code with status 500", 500, R"({"result":{"code":"0","message":"ok"}})", 0xC0C001F4, "ok"},
      {"no JSON with status 200", 200, "<html>busy</html>", jcmp::kParseError,
       "Ошибка разбора JSON-объекта в отклике сервера"},
      {"no JSON with status 502", 502, "<html>busy</html>", 0xC0C001F6, "Плохой шлюз"},
      {"empty object", 200, "{}", jcmp::kParseError, "Ошибка разбора JSON-объекта в отклике сервера"},
      {"array", 200, "[1,2]", jcmp::kParseError, "Ошибка разбора JSON-объекта в отклике сервера"},
      {"no result", 200, R"({"x":1})", jcmp::kParseError, "В отклике отсутсвует результат операции"},
      {"result not an object", 200, R"({"result":"0"})", jcmp::kParseError, "В отклике отсутсвует результат операции"},
      {"no code", 200, R"({"result":{"message":"m"}})", jcmp::kParseError, "В отклике отсутсвует код операции"},
      {"error code of the service", 200, withCode("0xC0C0032E"), 0xC0C0032E, "m"},
  };
  const std::vector<unsigned char> payload = {0x30, 0x03, 0x02, 0x01, 0x05};
  for (const AnswerRow& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(ca_->script("[{\"path\":\"/ca/register\",\"status\":" + std::to_string(row.status) +
                            ",\"body\":" + quoted(row.body) + "}]"));
    catest::LogCapture log;
    EXPECT_EQ(client_.registerRequest(payload.data(), payload.size(), 3, 0), row.code);
    EXPECT_EQ(client_.lastResult(), row.code);
    EXPECT_EQ(std::string(client_.lastMessage()), row.message);
    // Failures are logged with the request's description; a success code that
    // an HTTP error status overrides, and successes, are not.
    if (vyIsError(row.code) && row.message != std::string("ok")) {
      EXPECT_TRUE(log.has(row.code, std::string("Ошибка выполнения запроса 'Зарегистрировать запрос': ") + row.message))
          << log.all();
    } else {
      EXPECT_TRUE(log.lines().empty()) << log.all();
    }
  }
}

TEST_F(JcmpClientTest, TransportFailuresTakeSocketNumbers) {
  // A port that nothing listens on.
  TCjCMPClient refused;
  refused.setBaseURL(("http://127.0.0.1:" + std::to_string(vytest::FreeLoopbackPort()) + "/ca").c_str());
  const std::vector<unsigned char> payload = {1, 2, 3};
  {
    catest::LogCapture log;
    EXPECT_EQ(refused.registerRequest(payload.data(), payload.size(), 3, 0), 0xC0C0274Du);
    // The code's own text, which the boxes show, leads with the same sentence.
    EXPECT_EQ(std::string(TCjCMPClient::errorText(0xC0C0274D).c_str()),
              std::string("Сервер отказал в соединении. ") + jcmp::socketText(10061));
    ASSERT_EQ(log.lines().size(), 1u) << log.all();
    EXPECT_EQ(log.lines()[0].code, 0xC0C0274Du);
    EXPECT_EQ(log.lines()[0].text.rfind("Ошибка выполнения запроса 'Зарегистрировать запрос': ", 0), 0u);
    // libcurl's English follows a sentence in the program's language.
    const std::string told = refused.lastMessage().c_str();
    EXPECT_EQ(told.rfind("Сервер отказал в соединении. ", 0), 0u) << told;
    EXPECT_GT(told.size(), std::string("Сервер отказал в соединении. ").size()) << told;
  }
  // A CA that accepts and then says nothing: the stall limit ends the exchange.
  client_.setTimeouts(5, 1);
  ASSERT_TRUE(ca_->script(R"([{"path":"/ca/status","silence":true,"silence_seconds":20}])"));
  int value = 0;
  EXPECT_EQ(client_.getStatus(8, "00", value, nullptr), 0xC0C0274Cu);
  // The cases below must not trip the one-second stall limit on a loaded machine.
  client_.setTimeouts(TCjCMPClient::kDefaultStallSeconds, TCjCMPClient::kDefaultStallSeconds);
  // A CA that closes the connection without an answer.
  ASSERT_TRUE(ca_->script(R"([{"path":"/ca/register","close":true}])"));
  EXPECT_EQ(client_.registerRequest(payload.data(), payload.size(), 3, 0), 0xC0C02746u);
  // An answer beyond the client's limit.
  ASSERT_TRUE(ca_->script(R"([{"path":"/ca/register","fill":16777300}])"));
  EXPECT_EQ(client_.registerRequest(payload.data(), payload.size(), 3, 0), jcmp::kTransportError);
  EXPECT_EQ(std::string(client_.lastMessage()), "Ответ сервера длиннее 16777216 байт");
  // A host that cannot be resolved.
  TCjCMPClient nowhere("http://no-such-host.invalid/ca/");
  EXPECT_EQ(nowhere.registerRequest(payload.data(), payload.size(), 3, 0), 0xC0C02AF9u);
}

// Answers as long as the client accepts are parsed within a budget tied to
// their size: one of 16 MiB made of short values, whose tree took 2.4 GB,
// is refused before a tree is built; one of a long value is read. The bound
// on this process's growth is far above the budget (ten times the answer).
TEST_F(JcmpClientTest, LongAnswersAreParsedWithinTheirBudget) {
  const std::string head = R"({"result":{"code":"0","message":"ok"},)";
  const size_t room = TCjCMPClient::kMaxAnswerBytes - head.size() - 16;
  std::string list = head + R"("list":[0)";
  while (list.size() < room) list += ",0";
  list += "]}";
  const std::string value = head + R"("data":")" + std::string(room, 'A') + "\"}";
  const AnswerRow rows[] = {
      {"a list of short values", 200, list, jcmp::kParseError, "В отклике сервера слишком много значений для его размера"},
      {"one long value", 200, value, 0, "ok"},
  };
  constexpr size_t kBound = size_t{1} << 30;
  const std::vector<unsigned char> payload = {0x30, 0x03, 0x02, 0x01, 0x05};
  for (const AnswerRow& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_LE(row.body.size(), TCjCMPClient::kMaxAnswerBytes);
    ASSERT_TRUE(ca_->script("[{\"path\":\"/ca/register\",\"body\":" + quoted(row.body) + "}]"));
    const vytest::PeakMemoryWatch watch;
    ASSERT_TRUE(watch.started()) << "the kernel does not reset the peak of resident memory";
    EXPECT_EQ(client_.registerRequest(payload.data(), payload.size(), 3, 0), row.code);
    EXPECT_EQ(std::string(client_.lastMessage()), row.message);
    EXPECT_LT(watch.growth(), kBound);
  }
}

TEST_F(JcmpClientTest, RequestBodiesAndHeadersAreSentAsWritten) {
  const std::vector<unsigned char> payload = makeRequest("body");
  const std::string base64 = opensslBase64(payload);
  ASSERT_TRUE(ca_->script(R"([{"path":"/ca/register","body":"{\"result\":{\"code\":\"0\"}}","repeat":3}])"));
  const struct {
    uint32_t options;
    std::string tail;
  } cases[] = {
      {0, ""},
      {12, R"(,"options":{"ignoreSimilar":"true","sendImmediately":"true"})"},
      {8, R"(,"options":{"sendImmediately":"true"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(client_.registerRequest(payload.data(), payload.size(), 3, c.options), 0u);
  int value = 0;
  ASSERT_TRUE(ca_->script(R"([{"path":"/ca/status","body":"{}"}])"));
  client_.getStatus(8, "0A0B", value, nullptr);

  const auto posts = ca_->recordsOf("/ca/register");
  ASSERT_EQ(posts.size(), 3u);
  for (size_t i = 0; i < posts.size(); ++i) {
    bool ok = false;
    const std::vector<uint8_t> body = TCString(posts[i]->getStringValue("body_b64", "")).fromBase64(&ok);
    EXPECT_EQ(std::string(body.begin(), body.end()),
              R"({"x509object":{"type":"3", "base64object" :")" + base64 + "\" }" + cases[i].tail + "}");
    EXPECT_EQ(posts[i]->getStringValue("headers/Content-Type", ""), "application/json; charset=utf-8");
    EXPECT_EQ(posts[i]->byPath("headers/Expect"), nullptr);
  }
  // The issuing options, in their order, as strings.
  ASSERT_TRUE(ca_->script(R"([{"path":"/ca/issue","body":"{}","repeat":3}])"));
  std::vector<uint8_t> out(16);
  size_t size = out.size();
  int type = 0;
  TCjCMPIssuePars days;
  days.flags = 1 | 2 | 4 | 0x100;
  days.notAfterOrDays = 365;
  TCjCMPIssuePars dates;
  dates.notBefore = 1767225600;  // 2026-01-01
  dates.notAfterOrDays = 1798761600;  // 2027-01-01
  TCjCMPIssuePars none;
  for (const TCjCMPIssuePars* p : {&days, &dates, &none}) client_.issueCertificate(8, "A", 1, type, out.data(), size, p);
  const auto issues = ca_->recordsOf("/ca/issue");
  ASSERT_EQ(issues.size(), 3u);
  const std::string expected[] = {
      R"(,"options":{"fullChain":"true","includeServiceCerts":"true","ignoreSimilar":"true","lifeDays":"365"}})",
      R"(,"options":{"notBefore":"2026-01-01T00:00:00Z","notAfter":"2027-01-01T00:00:00Z"}})",
      R"(,"options":{}})",
  };
  for (size_t i = 0; i < issues.size(); ++i) {
    bool ok = false;
    const std::vector<uint8_t> body = TCString(issues[i]->getStringValue("body_b64", "")).fromBase64(&ok);
    const std::string text(body.begin(), body.end());
    EXPECT_EQ(text.substr(text.find(" }") + 2), expected[i]);
  }

  const auto gets = ca_->recordsOf("/ca/status/8/0A0B");
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0]->getStringValue("method", ""), "GET");
  EXPECT_EQ(gets[0]->getStringValue("headers/Content-Type", ""), "application/json; charset=utf-8");

  // Option 1 logs successes too; option 2 dumps the exchange into a dated file.
  const std::string dumps = ca_->pki().path("dumps");
  ASSERT_TRUE(ca_->pki().ok("mkdir -p " + dumps));
  client_.setOptions(TCjCMPClient::kLogSuccess | TCjCMPClient::kDumpExchanges);
  client_.setDumpFolder(dumps.c_str());
  ASSERT_TRUE(ca_->script(R"([{"path":"/ca/register","body":"{\"result\":{\"code\":\"0\",\"message\":\"ok\"}}"}])"));
  catest::LogCapture log;
  EXPECT_EQ(client_.registerRequest(payload.data(), payload.size(), 3, 0), 0u);
  EXPECT_TRUE(log.has(0, "Результат выполнения запроса 'POST register': ok")) << log.all();
  const std::string dump = ca_->pki().output("cat " + dumps + "/cwsDump*.txt");
  for (const std::string& part :
       {"** URL:" + ca_->url("/ca/register") + "\n", std::string("** Request:\nPOST register\n"),
        std::string("Content-Type: application/json; charset=utf-8\n"), std::string("\n** Response:\n"),
        std::string("{\"result\":{\"code\":\"0\",\"message\":\"ok\"}}\n"),
        std::string("HTTP/1.1 200 OK\n=================================End=================================\n \n")})
    EXPECT_NE(dump.find(part), std::string::npos) << part << "\nin\n" << dump;
}

TEST_F(JcmpClientTest, OperationMembersThatAreMissingOrWrong) {
  std::vector<uint8_t> buffer(64, 0xEE);
  size_t size = 0;
  int type = 0;
  const std::string ok = R"("result":{"code":"0","message":"ok"})";
  const std::string prefix = "Обработка отклика издания сертификатата, id запроса:";
  // Issue without a type, then without the object.
  ASSERT_TRUE(ca_->script("[{\"path\":\"/ca/issue\",\"body\":" + quoted("{" + ok + "}") + "}]"));
  size = buffer.size();
  EXPECT_EQ(client_.issueCertificate(8, "x", 1, type, buffer.data(), size, nullptr), jcmp::kMissingValue);
  EXPECT_EQ(std::string(client_.lastMessage()),
            prefix + ". Ошибка получения значения поля 'x509object.type'!!");
  ASSERT_TRUE(ca_->script("[{\"path\":\"/ca/issue\",\"body\":" + quoted("{" + ok + R"(,"x509object":{"type":"2"}})") +
                          "}]"));
  EXPECT_EQ(client_.issueCertificate(8, "x", 1, type, buffer.data(), size, nullptr), jcmp::kMissingValue);
  // Base64 as JSON null decodes to nothing.
  ASSERT_TRUE(ca_->script("[{\"path\":\"/ca/load\",\"body\":" +
                          quoted("{" + ok + R"(,"x509object":{"type":"2","base64object":null}})") + "}]"));
  size = buffer.size();
  EXPECT_EQ(client_.loadData(2, "AA", buffer.data(), size), jcmp::kParseError);
  // Too small a buffer: the needed size comes back, the buffer is untouched.
  ASSERT_TRUE(ca_->script("[{\"path\":\"/ca/load\",\"body\":" +
                          quoted("{" + ok + R"(,"x509object":{"type":"2","base64object":"AAECAwQFBgcICQ=="}})") +
                          "}]"));
  size = 4;
  EXPECT_EQ(client_.loadData(2, "AA", buffer.data(), size), jcmp::kBufferTooSmall);
  EXPECT_EQ(size, 10u);
  EXPECT_EQ(buffer[0], 0xEE);
  // Status without its value.
  ASSERT_TRUE(ca_->script("[{\"path\":\"/ca/status\",\"body\":" + quoted("{" + ok + "}") + "}]"));
  int value = 0;
  EXPECT_EQ(client_.getStatus(8, "AA", value, nullptr), jcmp::kMissingValue);
  EXPECT_EQ(std::string(client_.lastMessage()), "Ошибка получения значения поля 'objInfo.status.value'!");
}

TEST_F(JcmpClientTest, IssuingRestrictionsReadTheirFourFlags) {
  const struct {
    const char* answer;
    int status;
    uint32_t before;
    uint32_t after;
    uint32_t code;
  } cases[] = {
      {R"({"enabled":"TRUE","acceptSelfConfirmed":true})", 200, 16 | 64, 128 | 32, 0},
      {R"({"enabled":"false","acceptStartConfirmed":"true","acceptPretermChanged":"True"})", 200, 128, 16 | 64, 0},
      {R"({"enabled":"true"})", 503, 32, 32, 0xC0C001F7},
      {"", 200, 32, 32, 0xC0C000C8},
      {"no json", 200, 32, 32, jcmp::kParseError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(ca_->script("[{\"path\":\"/ca/issuingRestrictions\",\"status\":" + std::to_string(c.status) +
                            ",\"body\":" + quoted(c.answer) + "}]"));
    uint32_t flags = c.before;
    EXPECT_EQ(client_.getIssuingRestrictions(flags), c.code);
    EXPECT_EQ(flags, c.after);
  }
}

// Register, status, load and issue against the CA, over HTTP and HTTPS.
TEST_F(JcmpClientTest, RequestsAreRegisteredIssuedAndLoadedOverHttpAndHttps) {
  for (const char* tls : {static_cast<const char*>(nullptr), catest::kTrusted}) {
    SCOPED_TRACE(tls ? "https" : "http");
    client_.setBaseURL(ca_->url("/ca/", tls).c_str());
    const std::string name = tls ? "https_client" : "http_client";
    const std::vector<unsigned char> request = makeRequest(name);
    const std::string id = requestKeyID(request);
    ASSERT_EQ(id.size(), 40u);

    ASSERT_EQ(client_.registerRequest(request.data(), request.size(), 3, 0), 0u) << client_.lastMessage().c_str();
    int value = 0;
    TCString description;
    EXPECT_EQ(client_.getStatus(3, id.c_str(), value, &description), 0u);
    EXPECT_EQ(value, 4104);
    EXPECT_EQ(std::string(description), "Опубликован");

    TCXCertsChain chain;
    ASSERT_EQ(client_.loadChain(chain, id.c_str()), 0u) << client_.lastMessage().c_str();
    ASSERT_EQ(chain.getCount(), 2);
    ASSERT_NE(chain.byKeyIDStr(id.c_str()), nullptr);

    // Immediate issue of a second request: a certificate, then a chain.
    const std::vector<unsigned char> second = makeRequest(name + "_now");
    std::vector<uint8_t> out(16);
    size_t size = out.size();
    int type = 0;
    EXPECT_EQ(client_.issueCertificate(3, second.data(), second.size(), type, out.data(), size, nullptr),
              jcmp::kBufferTooSmall);
    out.resize(size);
    ASSERT_EQ(client_.issueCertificate(3, second.data(), second.size(), type, out.data(), size, nullptr), 0u);
    EXPECT_EQ(type, 2);
    const unsigned char* p = out.data();
    X509* cert = d2i_X509(nullptr, &p, static_cast<long>(size));
    ASSERT_NE(cert, nullptr);
    X509_free(cert);
    TCjCMPIssuePars full;
    full.flags = 1;
    out.assign(65536, 0);
    size = out.size();
    ASSERT_EQ(client_.issueCertificate(3, second.data(), second.size(), type, out.data(), size, &full), 0u);
    EXPECT_EQ(type, 20);
  }
  // The HTTPS exchanges really went through TLS.
  const auto posts = ca_->recordsOf("/ca/register");
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0]->getStringValue("tls", ""), "false");
  EXPECT_EQ(posts[1]->getStringValue("tls", ""), "true");
}

// A DSTU 4145 request: the CA verifies and issues it with the national engine.
TEST(JcmpClientDstu, DstuRequestIsRegisteredAndItsChainLoaded) {
  CATEST_NEED_CA();
  PKITEST_NEED_KEY_KIND(pkitest::kDstuKind);
  catest::TestCaOptions options;
  options.nationalEngine = true;
  catest::TestCa ca(options);
  ASSERT_TRUE(ca.running());
  auto& pki = ca.pki();
  ASSERT_TRUE(pki.newKey("dstu", pkitest::kDstuKind));
  ASSERT_TRUE(pki.ok("openssl req -new -engine velmar_engine -key " + pki.key("dstu") +
                     " -subj /CN=dstu -addext subjectKeyIdentifier=hash -outform DER -out " + pki.der("dstu")));
  const std::vector<unsigned char> request = vytest::FileBytes(pki.der("dstu"));
  const std::string id = requestKeyID(request);
  TCjCMPClient client(ca.url("/ca/").c_str());
  ASSERT_EQ(client.registerRequest(request.data(), request.size(), 3, 0), 0u) << client.lastMessage().c_str();
  TCXCertsChain chain;
  guitest::ScopedProgramSetting roots(kCaRootsSetting, ca.rootPem());
  ASSERT_EQ(client.loadChain(chain, id.c_str()), 0u) << client.lastMessage().c_str();
  EXPECT_NE(chain.byKeyIDStr(id.c_str()), nullptr);
}

// A loaded chain counts only when it ends in a configured root: with none
// configured the client says so, under another root it is refused.
TEST_F(JcmpClientTest, LoadedChainMustEndInAConfiguredRoot) {
  const std::vector<unsigned char> request = makeRequest("anchored");
  const std::string id = requestKeyID(request);
  ASSERT_EQ(client_.registerRequest(request.data(), request.size(), 3, 0), 0u) << client_.lastMessage().c_str();
  auto& pki = ca_->pki();
  pki.root("elsewhere", "/CN=Elsewhere Root");
  const struct {
    const char* what;
    std::string roots;
    uint32_t code;
  } rows[] = {
      {"none configured", "", vyrc::kIssuerNotFound},
      {"another root", pki.pem("elsewhere"), vyrc::kChainBroken},
      {"the CA's root", ca_->rootPem(), 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    roots_->set(row.roots);
    TCXCertsChain chain;
    EXPECT_EQ(client_.loadChain(chain, id.c_str()), row.code) << client_.lastMessage().c_str();
    if (row.code == vyrc::kIssuerNotFound) {
      EXPECT_NE(std::string(client_.lastMessage().c_str()).find("ЦС:"), std::string::npos)
          << client_.lastMessage().c_str();
    }
  }
}

}  // namespace
