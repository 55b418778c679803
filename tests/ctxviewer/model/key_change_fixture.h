// The key-change workflows' tests without a window: a CA and end entities
// made by the openssl command (one whose keys are changed, in a container,
// and the certificates a chosen change refuses or treats apart), the test
// profile with its crypto template, and the program's request maker stood in
// for by the API's maker with the test's answers in place of its editor.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "api/csp/csp_fixture.h"
#include "api/reqparams/req_param_maker.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/oid/national_objects.h"
#include "core/p12template/p12_template.h"
#include "core/profiles/profile_descriptor.h"
#include "ctxviewer/model/key_change.h"
#include "rtl/password.h"
#include "tests/ctxviewer/keychange_profile.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"

namespace keychangemodel {

inline constexpr const char* kNewPassword = "Nov1-Parol";
inline constexpr uint32_t kSign = kKindSigningKeys;

// What the stand-in's editor answers, and what it was asked.
struct EditorAnswers {
  unsigned code = 0;                    // vyrc::kCancelled: the user gave up
  std::string newPassword = kNewPassword;  // typed when a new password is asked
  std::vector<bool> asked;              // askNewPassword of each question
};

// The program's maker without its editor: the profile's template from the
// test's data folder, the owner's data as the certificate gave them.
class StandInMaker : public TKeyChange::TRequestMaker {
 public:
  StandInMaker(TCXProfileDescriptor* profile, TVyX509Csp* csp, std::string templateFile, EditorAnswers& answers)
      : requests_(profile, csp), templateFile_(std::move(templateFile)), answers_(answers) {}
  TCBaseRequestParamMaker& requests() override { return requests_; }
  unsigned loadTemplate() override { return loadP12Template(templateFile_.c_str(), &requests_.p12Template()); }
  unsigned askOwnerData(bool askNewPassword, TCSecret& newPassword) override {
    answers_.asked.push_back(askNewPassword);
    if (answers_.code != 0) return answers_.code;
    if (askNewPassword) newPassword.assign(answers_.newPassword.c_str());
    return requests_.initCtxCryptoPars(requests_.profile()->id, 0, 0);
  }

 private:
  TCBaseRequestParamMaker requests_;
  std::string templateFile_;
  EditorAnswers& answers_;
};

class KeyChangeModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vyBindNationalObjects();
    setPassMinMax(8, 32);
    // The profile is registered once a process, for every suite of the fixture.
    static const std::string dataFolder = [] {
      const std::string folder = vytest::ProcessTempDir() + "keychange-model-data";
      keychangetest::registerKeyChangeProfile(folder);
      return folder;
    }();
    templateFile_ = keychangetest::keyChangeTemplateFile(dataFolder);
  }

  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    pki_ = std::make_unique<pkitest::TestPki>("ec");
    const std::string profileExt = keychangetest::profileExtLine(keychangetest::kProfileId);
    ASSERT_FALSE(profileExt.empty());
    pki_->made("model-keychange", [this, &profileExt] {
      pki_->root("ca", "/CN=Model Key Change CA");
      const std::string owner = std::string("/CN=") + keychangetest::kOwner + "/O=Velmar Test";
      pki_->issue("user", "ca", owner, std::string(pkitest::kLeafEnciphermentExts) + profileExt);
      pki_->issue("old", "ca", "/CN=Old Owner/O=Velmar Test", std::string(pkitest::kLeafExts) + profileExt,
                  pkitest::caDate(-20), pkitest::caDate(-10));
      pki_->issue("kindless", "ca", "/CN=Kindless Owner/O=Velmar Test",
                  "basicConstraints=CA:FALSE\nsubjectKeyIdentifier=hash\n" + profileExt);
      pki_->issue("foreign", "ca", "/CN=Foreign Owner/O=Other CA", pkitest::kLeafEnciphermentExts);
      pki_->issue("starting", "ca", "/CN=Start Owner/O=Velmar Start",
                  std::string(pkitest::kLeafExts) + "extendedKeyUsage=clientAuth,1.3.6.1.4.1.32473.9.2.9\n" +
                      profileExt);
      csptest::exportP12(*pki_, "user", {"ca"});
    });
    file_ = vytest::ProcessTempDir() + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".p12";
    std::filesystem::copy_file(pki_->path("user.p12"), file_, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(csp_.load(file_.c_str(), "pw"), 0u);
  }

  // The key change over the test's container with the stand-in maker.
  TKeyChange keyChange() {
    return TKeyChange(&csp_, [this](TCXProfileDescriptor* profile, TVyX509Csp* csp) {
      return std::make_unique<StandInMaker>(profile, csp, templateFile_, answers_);
    });
  }

  // The certificate made under the name.
  TVyX509 cert(const std::string& name) {
    TVyX509 c;
    EXPECT_TRUE(c.read(pki_->pem(name).c_str())) << name;
    return c;
  }

  // Whether the openssl command opens the container file with the password.
  bool opensslOpens(const char* password) {
    int status = -1;
    keytest::run("openssl pkcs12 -in " + file_ + " -passin pass:" + password + " -nokeys -out /dev/null 2>&1", &status);
    return status == 0;
  }

  inline static std::string templateFile_;
  std::unique_ptr<pkitest::TestPki> pki_;
  EditorAnswers answers_;
  TVyX509Csp csp_;
  std::string file_;
};

}  // namespace keychangemodel
