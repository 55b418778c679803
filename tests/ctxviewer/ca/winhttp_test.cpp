// The file downloader against the loopback test CA: names, statuses,
// credentials of the server and of a proxy, short and stalled transfers,
// size limits, and write or rename failures injected through the runtime's
// file layer. A failed download never leaves a file behind.
#include <dirent.h>

#include <memory>
#include <string>

#include "ctxviewer/net/TCWinHTTP.h"
#include "rtl/files.h"
#include "test_ca.h"
#include "tests/support/file_contents.h"

namespace {

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

uint32_t negated(int e) { return static_cast<uint32_t>(-e); }

// The downloader's connect and stall limit in the tests, far above what a loaded machine needs.
constexpr int kGenerousDownloadSeconds = 60;

class WinHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CATEST_NEED_CA();
    catest::TestCaOptions options;
    options.proxyUser = "proxy-user";
    options.proxyPassword = "proxy-secret";
    ca_ = std::make_unique<catest::TestCa>(options);
    ASSERT_TRUE(ca_->running());
    target_ = ca_->pki().path("target");
    ASSERT_TRUE(ca_->pki().ok("mkdir -p " + target_));
    content_.resize(5000);
    for (size_t i = 0; i < content_.size(); ++i) content_[i] = static_cast<char>(i * 31 + 7);
    std::ofstream(ca_->filesDir() + "/update.bin", std::ios::binary) << content_;
    http_.setTrustFile(ca_->rootPem().c_str());
    // Generous: a loaded machine answers within it; the stall case sets its own.
    http_.setTimeout(kGenerousDownloadSeconds);
  }

  size_t requestsTo(const std::string& path) {
    auto records = ca_->records();
    size_t count = 0;
    for (int i = 0; i < records->root().count(); ++i)
      if (records->root().at(i)->getStringValue("path", "") == path) ++count;
    return count;
  }

  std::unique_ptr<catest::TestCa> ca_;
  std::string target_;
  std::string content_;
  TCWinHTTP http_;
};

TEST_F(WinHttpTest, FileArrivesOverHttpAndHttps) {
  for (const char* tls : {static_cast<const char*>(nullptr), catest::kTrusted}) {
    SCOPED_TRACE(tls ? "https" : "http");
    ASSERT_TRUE(http_.download(ca_->url("/files/update.bin", tls).c_str(), target_.c_str()));
    EXPECT_EQ(http_.lastError(), 0);
    EXPECT_EQ(vytest::FileText(target_ + "/update.bin"), content_);
    EXPECT_EQ(filesIn(target_), std::vector<std::string>{"update.bin"});  // no temporary file stays
    deleteFile((target_ + "/update.bin").c_str());
  }
  // Without Content-Length the whole answer up to the close counts.
  ASSERT_TRUE(ca_->script(R"([{"path":"/files/plain.txt","body":"no length here","announce":false}])"));
  ASSERT_TRUE(http_.download(ca_->url("/files/plain.txt").c_str(), target_.c_str()));
  EXPECT_EQ(vytest::FileText(target_ + "/plain.txt"), "no length here");
}

TEST_F(WinHttpTest, FailuresLogTheirLineAndLeaveNoFile) {
  struct Case {
    const char* what;
    std::string url;
    std::string script;
    uint32_t logCode;
    std::string logText;  // "" = only the code is checked
    int lastError;
  };
  const std::string body100(100, 'x');
  const Case cases[] = {
      {"URL ending in a slash", ca_->url("/files/"), "", negated(250),
       "Ошибка определения имени файла из URL '" + ca_->url("/files/") + "'!", 0},
      {"404", ca_->url("/files/missing.bin"), "", negated(404), "HTTP-запрос обработан с ошибкой 404: 'Not Found'!",
       -404},
      {"413", ca_->url("/files/big.bin"), R"({"path":"/files/big.bin","status":413,"body":""})", negated(413),
       "HTTP-запрос обработан с ошибкой 413: 'Payload Too Large'!", -413},
      {"10 bytes short", ca_->url("/files/cut.bin"),
       R"({"path":"/files/cut.bin","body":")" + body100 + R"(","cut_after":90})", negated(239),
       "Размер полученных данных (90) отличается от исходного размера файла (100)!", 0},
      {"stall", ca_->url("/files/stall.bin"),
       R"({"path":"/files/stall.bin","body":")" + body100 + R"(","stall_after":10,"silence_seconds":20})",
       negated(12002), "", -12002},
      {"connection closed", ca_->url("/files/closed.bin"), R"({"path":"/files/closed.bin","close":true})",
       negated(12030), "", -12030},
      {"refused", "http://127.0.0.1:" + std::to_string(vytest::FreeLoopbackPort()) + "/x.bin", "", negated(12029), "",
       -12029},
      {"other scheme", "ftp://127.0.0.1/x.bin", "", negated(12006), "", -12006},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the stalled answer meets the short limit; the others may come slowly.
    http_.setTimeout(c.lastError == -12002 ? 1 : kGenerousDownloadSeconds);
    if (!c.script.empty()) {
      ASSERT_TRUE(ca_->script("[" + c.script + "]"));
    }
    catest::LogCapture log;
    EXPECT_FALSE(http_.download(c.url.c_str(), target_.c_str()));
    EXPECT_EQ(http_.lastError(), c.lastError);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().code, c.logCode) << log.all();
    if (!c.logText.empty()) {
      EXPECT_EQ(log.lines().back().text, c.logText);
    }
    EXPECT_TRUE(filesIn(target_).empty());
  }
  // The URL without a file name never reached the server.
  EXPECT_EQ(requestsTo("/files/"), 0u);
}

TEST_F(WinHttpTest, WriteAndRenameFailuresLeaveNoFile) {
  for (TFileFault fault : {TFileFault::Write, TFileFault::Fsync, TFileFault::Rename}) {
    SCOPED_TRACE(static_cast<int>(fault));
    catest::LogCapture log;
    rtlFailNextFileOp(fault);
    EXPECT_FALSE(http_.download(ca_->url("/files/update.bin").c_str(), target_.c_str()));
    rtlFailNextFileOp(TFileFault::None);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines().back().code, negated(238));
    EXPECT_EQ(log.lines().back().text.rfind("Сохранение файла '" + target_ + "/update.bin' при скачивании. ", 0), 0u);
    EXPECT_TRUE(filesIn(target_).empty());
  }
  // Beyond the size limit nothing is written either.
  http_.setMaxBytes(1000);
  EXPECT_FALSE(http_.download(ca_->url("/files/update.bin").c_str(), target_.c_str()));
  EXPECT_TRUE(filesIn(target_).empty());
}

TEST_F(WinHttpTest, ServerCredentials) {
  ASSERT_TRUE(ca_->config(R"({"auth":{"/files/update.bin":{"user":"reader","password":"s3cret"}}})"));
  // Over HTTPS Basic credentials are sent.
  http_.setServerCredentials("reader", "s3cret");
  ASSERT_TRUE(http_.download(ca_->url("/files/update.bin", catest::kTrusted).c_str(), target_.c_str()));
  EXPECT_EQ(vytest::FileText(target_ + "/update.bin"), content_);
  deleteFile((target_ + "/update.bin").c_str());
  // Over plain HTTP they are not: the download fails with one request made.
  {
    TCWinHTTP plain;
    plain.setServerCredentials("reader", "s3cret");
    catest::LogCapture log;
    EXPECT_FALSE(plain.download(ca_->url("/files/update.bin").c_str(), target_.c_str()));
    EXPECT_EQ(plain.lastError(), -12015);
    EXPECT_EQ(log.all().find("s3cret"), std::string::npos);
  }
  // A server that keeps refusing is asked three times.
  {
    TCWinHTTP refused;
    refused.setTrustFile(ca_->rootPem().c_str());
    refused.setServerCredentials("reader", "wrong");
    catest::LogCapture log;
    EXPECT_FALSE(refused.download(ca_->url("/files/update.bin", catest::kTrusted).c_str(), target_.c_str()));
    EXPECT_EQ(refused.lastError(), -12015);
    EXPECT_TRUE(log.has(negated(12015), "Ошибка 12015 (ERROR_WINHTTP_LOGIN_FAILURE) выполнения функции "
                                        "'WinHttpReceiveResponse'!"))
        << log.all();
  }
  // Without credentials a 401 ends the download.
  TCWinHTTP anonymous;
  anonymous.setTrustFile(ca_->rootPem().c_str());
  EXPECT_FALSE(anonymous.download(ca_->url("/files/update.bin", catest::kTrusted).c_str(), target_.c_str()));
  EXPECT_EQ(anonymous.lastError(), -12015);
  // Requests: 2 (HTTPS ok) + 1 (plain) + 3 (refused) + 1 (anonymous); the secret never reached plain HTTP.
  EXPECT_EQ(requestsTo("/files/update.bin"), 7u);
  auto records = ca_->records();
  for (int i = 0; i < records->root().count(); ++i) {
    const TCJSNode* r = records->root().at(i);
    if (r->getStringValue("tls", "") == "false") {
      EXPECT_EQ(r->byPath("headers/Authorization"), nullptr);
    }
  }
  EXPECT_TRUE(filesIn(target_).empty());
}

TEST_F(WinHttpTest, ProxyAsksForCredentials) {
  ASSERT_NE(ca_->proxyPort(), 0);
  const std::string proxy = "127.0.0.1:" + std::to_string(ca_->proxyPort());
  http_.setProxy(proxy.c_str());
  http_.setProxyCredentials("proxy-user", "proxy-secret");
  ASSERT_TRUE(http_.download(ca_->url("/files/update.bin").c_str(), target_.c_str()));
  EXPECT_EQ(vytest::FileText(target_ + "/update.bin"), content_);
  deleteFile((target_ + "/update.bin").c_str());

  TCWinHTTP wrong;
  wrong.setProxy(proxy.c_str());
  wrong.setProxyCredentials("proxy-user", "guess");
  EXPECT_FALSE(wrong.download(ca_->url("/files/update.bin").c_str(), target_.c_str()));
  EXPECT_EQ(wrong.lastError(), -12015);
  TCWinHTTP none;
  none.setProxy(proxy.c_str());
  EXPECT_FALSE(none.download(ca_->url("/files/update.bin").c_str(), target_.c_str()));
  EXPECT_EQ(none.lastError(), -12015);
  EXPECT_TRUE(filesIn(target_).empty());
}

}  // namespace
