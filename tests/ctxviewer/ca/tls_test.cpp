// TLS of both clients with the national engine loaded: the test root is
// trusted through the settings' PEM file; a server certificate of another
// root, an expired one and one for another host are refused with a clear
// error, before any request or file is written.
#include <dirent.h>
#include <openssl/engine.h>

#include <memory>
#include <string>

#include "ctxviewer/ca/VyX509jCMPClient.h"
#include "ctxviewer/ca/VyX509jCMP_CtxClient.h"
#include "ctxviewer/ca/jcmp_texts.h"
#include "ctxviewer/config/update_config.h"
#include "ctxviewer/config/update_run.h"
#include "ctxviewer/model/TCCtxViewerConfig.h"
#include "ctxviewer/net/TCWinHTTP.h"
#include "rtl/files.h"
#include "rtl/settings.h"
#include "test_ca.h"

namespace {

class TlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CATEST_NEED_CA();
    catest::TestCaOptions options;
    options.tlsVariants = true;
    ca_ = std::make_unique<catest::TestCa>(options);
    ASSERT_TRUE(ca_->running());
    std::ofstream(ca_->filesDir() + "/f.bin") << "payload";
    target_ = ca_->pki().path("target");
    ASSERT_TRUE(ca_->pki().ok("mkdir -p " + target_));
  }
  bool targetEmpty() const {
    DIR* dir = opendir(target_.c_str());
    bool empty = true;
    while (dirent* entry = dir ? readdir(dir) : nullptr)
      if (entry->d_name[0] != '.') empty = false;
    if (dir) closedir(dir);
    return empty;
  }
  std::unique_ptr<catest::TestCa> ca_;
  std::string target_;
};

TEST_F(TlsTest, TrustedRootServesBothClientsOtherCertificatesAreRefused) {
  ENGINE* engine = ENGINE_by_id("velmar_engine");
  ASSERT_NE(engine, nullptr) << "the core library loads the national engine when it attaches";
  ENGINE_free(engine);
  TCjCMPClient client(ca_->url("/ca/", catest::kTrusted).c_str());
  client.setTrustFile(ca_->rootPem().c_str());
  uint32_t flags = 0;
  EXPECT_EQ(client.getIssuingRestrictions(flags), 0u) << client.lastMessage().c_str();
  EXPECT_EQ(flags, 16u | 32u | 64u | 128u);
  TCWinHTTP http;
  http.setTrustFile(ca_->rootPem().c_str());
  EXPECT_TRUE(http.download(ca_->url("/files/f.bin", catest::kTrusted).c_str(), target_.c_str()));
  // Without the settings' file the test root is unknown.
  TCjCMPClient untrusting(ca_->url("/ca/", catest::kTrusted).c_str());
  EXPECT_EQ(untrusting.getIssuingRestrictions(flags), jcmp::kTransportError);
  ASSERT_TRUE(ca_->pki().ok("rm " + target_ + "/f.bin"));

  const struct {
    const char* listener;
    const char* messagePart;  // of libcurl's text
    int downloadError;
  } cases[] = {
      {catest::kOtherRoot, "unable to get local issuer certificate", -12045},
      {catest::kExpired, "certificate has expired", -12037},
      {catest::kOtherHost, "127.0.0.1", -12038},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.listener);
    TCjCMPClient client(ca_->url("/ca/", c.listener).c_str());
    client.setTrustFile(ca_->rootPem().c_str());
    catest::LogCapture log;
    const std::vector<unsigned char> payload = {1, 2, 3};
    EXPECT_EQ(client.registerRequest(payload.data(), payload.size(), 3, 0), jcmp::kTransportError);
    EXPECT_NE(std::string(client.lastMessage()).find(c.messagePart), std::string::npos) << client.lastMessage().c_str();
    EXPECT_FALSE(log.lines().empty());

    TCWinHTTP http;
    http.setTrustFile(ca_->rootPem().c_str());
    EXPECT_FALSE(http.download(ca_->url("/files/f.bin", c.listener).c_str(), target_.c_str()));
    EXPECT_EQ(http.lastError(), c.downloadError);
    EXPECT_TRUE(targetEmpty());
  }
  // No request got through to any of them: only the two over the trusted listener.
  auto records = ca_->records();
  EXPECT_EQ(records->root().count(), 2);
}

// The CA workstation's settings file names the test root and nothing else
// does: the program's own settings load hands it to the CA client and to
// update downloads. A named file that is missing or not PEM is told as that
// file's fault, by name, and nothing reaches the server.
TEST_F(TlsTest, RootNamedOnlyByTheCaSettings) {
  const std::string settings = TCSettings::settingsDir().str();
  ASSERT_EQ(makeDirectory(settings.c_str(), 0700), 0);
  const std::string caSettings = settings + "/VyXCA.ini";
  const std::string derRoot = ca_->pki().path("root-der.cer");
  ASSERT_TRUE(ca_->pki().ok("openssl x509 -in " + ca_->rootPem() + " -outform DER -out " + derRoot));
  const struct {
    const char* what;
    std::string trustFile;
    const char* told;  // null: trusted
  } cases[] = {
      {"PEM root", ca_->rootPem(), nullptr},
      {"missing file", ca_->pki().path("absent.pem"), "не найден"},
      {"DER file", derRoot, "не содержит сертификатов в формате PEM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(caSettings) << "[Config]\njCMP_trustFile=" << c.trustFile << "\n";
    programViewerConfig().loadConfig();

    TVyXCspJCMPClient client(nullptr);
    client.setBaseURL(ca_->url("/ca/", catest::kTrusted).c_str());
    uint32_t flags = 0;
    const uint32_t rc = client.getIssuingRestrictions(flags);
    const std::string message = client.lastMessage().c_str();
    catest::LogCapture log;
    TCUpdationConfig updates;
    const unsigned fetched =
        fetchFile(ca_->url("/files/f.bin", catest::kTrusted).c_str(), target_.c_str(), updates, 1024);
    if (c.told == nullptr) {
      EXPECT_EQ(rc, 0u) << message;
      EXPECT_EQ(fetched, 0u) << log.all();
      EXPECT_FALSE(targetEmpty());
      deleteFile((target_ + "/f.bin").c_str());
      continue;
    }
    EXPECT_EQ(rc, jcmp::kTransportError);
    for (const std::string& text : {message, log.all()}) {
      EXPECT_NE(text.find("'" + c.trustFile + "' " + c.told), std::string::npos) << text;
      EXPECT_EQ(text.find("Сертификат сервера"), std::string::npos) << text;
    }
    EXPECT_NE(fetched, 0u);
    EXPECT_TRUE(targetEmpty());
    // A plain address has no TLS peer to check against the file.
    EXPECT_EQ(fetchFile(ca_->url("/files/f.bin", nullptr).c_str(), target_.c_str(), updates, 1024), 0u);
    deleteFile((target_ + "/f.bin").c_str());
  }
  // Only the trusted case and the plain downloads reached the server.
  EXPECT_EQ(ca_->records()->root().count(), 4);
  deleteFile(caSettings.c_str());
  programViewerConfig().loadConfig();
}

}  // namespace
