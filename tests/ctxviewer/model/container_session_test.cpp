// The container's chain workflows without a window: completing a
// certificate's chain asks for exactly the issuers the container lacks, in
// order; a chain is added only when it ends in a configured root and
// verifies, and storing it counts the certificates the container did not
// hold. The containers and certificates are made by the openssl command,
// which also reads the saved container back.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/csp/csp_fixture.h"
#include "core/common/result_codes.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/model/container_session.h"
#include "tests/support/process_temp_dir.h"

namespace {
namespace session {

using Stop = TContainerSession::TChainStop;

// A root, an intermediate CA and a user of it, made once per build tree and day.
class ContainerSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    pki_ = std::make_unique<pkitest::TestPki>("rsa");
    pki_->made("model-session", [this] {
      pki_->root("root", "/CN=Session Root");
      pki_->issue("sub", "root", "/CN=Session Sub CA", pkitest::kCaExts);
      pki_->issue("user", "sub", "/CN=Session User/O=Velmar Test", pkitest::kLeafExts);
      csptest::exportP12(*pki_, "user");
      pki_->ok("cp " + pki_->path("user.p12") + " " + pki_->path("user-alone.p12"));
      csptest::exportP12(*pki_, "user", {"sub"});
      pki_->ok("cp " + pki_->path("user.p12") + " " + pki_->path("user-sub.p12"));
      csptest::exportP12(*pki_, "user", {"root"});
      pki_->ok("cp " + pki_->path("user.p12") + " " + pki_->path("user-root.p12"));
    });
  }

  // A copy of the container (the test may save it) loaded into the CSP.
  void Open(const std::string& file) {
    copy_ = vytest::ProcessTempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + file;
    std::filesystem::copy_file(pki_->path(file), copy_, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(csp_.load(copy_.c_str(), "pw"), 0u);
  }

  // The certificate made under the name.
  TVyX509 Cert(const std::string& name) {
    TVyX509 cert;
    EXPECT_TRUE(cert.read(pki_->pem(name).c_str()));
    return cert;
  }

  // The user's certificate, the intermediate CA's and the root's, in that order.
  void WholeChain(TCXCertsChain& chain) {
    for (const char* name : {"user", "sub", "root"}) {
      TVyX509 cert = Cert(name);
      chain.addCert(&cert, true);
    }
  }

  std::unique_ptr<pkitest::TestPki> pki_;
  TVyX509Csp csp_;
  std::string copy_;
};

// Which issuers the walk asks for, by what the container holds.
TEST_F(ContainerSessionTest, ChainWalkAsksForTheIssuersTheContainerLacks) {
  const struct {
    const char* container;
    std::vector<std::string> asked;  // common names of the subjects asked about
  } cases[] = {
      {"user-alone.p12", {"Session User", "Session Sub CA"}},
      {"user-sub.p12", {"Session Sub CA"}},
  };
  for (const auto& c : cases) {
    Open(c.container);
    std::vector<std::string> asked;
    TCXCertsChain chain;
    TVyX509 user = Cert("user");
    const bool built = TContainerSession(&csp_).buildChain(&user, chain, [&](TVyX509* subject, TVyX509& issuer) {
      asked.push_back(subject->commonName().c_str());
      return issuer.read(pki_->pem(asked.size() == 1 && asked.front() == "Session User" ? "sub" : "root").c_str());
    });
    EXPECT_TRUE(built) << c.container;
    EXPECT_EQ(asked, c.asked) << c.container;
    ASSERT_EQ(chain.getCount(), 3) << c.container;
    EXPECT_EQ(std::string(chain.at(2)->commonName().c_str()), "Session Root") << c.container;
  }
}

TEST_F(ContainerSessionTest, ChainWalkStopsWhenTheUserGivesUp) {
  Open("user-alone.p12");
  int asked = 0;
  TCXCertsChain chain;
  TVyX509 user = Cert("user");
  EXPECT_FALSE(TContainerSession(&csp_).buildChain(&user, chain, [&](TVyX509*, TVyX509&) {
    ++asked;
    return false;
  }));
  EXPECT_EQ(asked, 1);
}

// A chain under a root the container holds is stored: the intermediate CA is
// the one certificate the container did not hold, and the saved file has it.
TEST_F(ContainerSessionTest, StoredChainCountsWhatTheContainerLacked) {
  Open("user-root.p12");
  TCXCertsChain chain;
  WholeChain(chain);
  const TContainerSession session(&csp_);
  const TContainerSession::TChainResult checked = session.checkChain(chain);
  EXPECT_EQ(checked.stop, Stop::kNone);
  EXPECT_LT(checked.code, 0xC0000000u);
  int saves = 0;
  const TContainerSession::TChainResult stored = session.storeChain(chain, [&](const std::function<unsigned()>& write) {
    ++saves;
    return write();
  });
  EXPECT_EQ(stored.stop, Stop::kNone);
  EXPECT_LT(stored.code, 0xC0000000u);
  EXPECT_EQ(stored.added, 1);
  EXPECT_EQ(saves, 1);
  const std::string listed = pki_->output("openssl pkcs12 -in " + copy_ + " -passin pass:pw -nokeys 2>/dev/null");
  EXPECT_NE(listed.find("Session Sub CA"), std::string::npos) << listed;

  // Stored again, nothing is new.
  const TContainerSession::TChainResult again = session.storeChain(chain, [](const std::function<unsigned()>& write) {
    return write();
  });
  EXPECT_EQ(again.added, 0);
}

// Without a configured root (the container holds none and no setting names
// one) the chain is refused before it is verified; without a container, at once.
TEST_F(ContainerSessionTest, ChainWithoutAConfiguredRootIsRefused) {
  Open("user-sub.p12");
  TCXCertsChain chain;
  WholeChain(chain);
  EXPECT_EQ(TContainerSession(&csp_).checkChain(chain).stop, Stop::kNotAnchored);
  EXPECT_EQ(TContainerSession(nullptr).checkChain(chain).stop, Stop::kNoContainer);
  int saves = 0;
  const auto stored = TContainerSession(nullptr).storeChain(chain, [&](const std::function<unsigned()>& write) {
    ++saves;
    return write();
  });
  EXPECT_EQ(stored.stop, Stop::kNoContainer);
  EXPECT_EQ(saves, 0);
}

// Which key changes a key check's record runs, in order, and where a failure stops them.
TEST_F(ContainerSessionTest, DueKeyChangesByTheKeyCheckRecord) {
  Open("user-root.p12");
  constexpr uint32_t kSign = 0x20000;
  constexpr uint32_t kAgreement = 0x10000;
  constexpr unsigned kFailed = 0xC0800002u;
  struct Change {
    uint32_t bits;
    std::string kind;
    bool signingCertificate;
    bool operator==(const Change&) const = default;
  };
  const struct {
    const char* what;
    uint32_t flags;
    uint32_t signStatus;
    unsigned firstAnswer;
    std::vector<Change> changes;
    uint32_t flagsAfter;
  } cases[] = {
      {"signing keys", kSign, 0, 0, {{kSign, "ключа ЭП", true}}, kSign},
      {"key-agreement keys", kAgreement, 0, 0, {{kAgreement, "ключа связи", false}}, kAgreement},
      {"both, one after the other", kSign | kAgreement, 0, 0,
       {{kSign, "ключа ЭП", true}, {kAgreement, "ключа связи", false}}, kSign | kAgreement},
      {"both as start keys", kSign | kAgreement, vyrc::kStartCertificateWarning, 0,
       {{kSign | kAgreement, "стартовых ключей", true}}, kSign},
      {"a failed signing change stops", kSign | kAgreement, 0, kFailed, {{kSign, "ключа ЭП", true}},
       kSign | kAgreement},
      {"nothing due", 0, 0, 0, {}, 0},
  };
  TVyX509* signing = csp_.getSelfCrt();
  ASSERT_NE(signing, nullptr);
  for (const auto& c : cases) {
    TVyNDefKeysChkInfo record;
    record.flags = c.flags;
    record.signStatus = c.signStatus;
    std::vector<Change> changes;
    const unsigned rc = TContainerSession::changeDueKeys(
        &csp_, record, [&](TVyX509* certificate, uint32_t bits, const char* kind) {
          changes.push_back({bits, kind, certificate == signing});
          return changes.size() == 1 ? c.firstAnswer : 0u;
        });
    EXPECT_EQ(changes, c.changes) << c.what;
    EXPECT_EQ(record.flags, c.flagsAfter) << c.what;
    EXPECT_EQ(rc, c.firstAnswer) << c.what;
  }
  TVyNDefKeysChkInfo record;
  record.flags = kSign;
  EXPECT_EQ(TContainerSession::changeDueKeys(nullptr, record, [](TVyX509*, uint32_t, const char*) { return 0u; }),
            vyrc::kKeyMissing);
}

}  // namespace session
}  // namespace
