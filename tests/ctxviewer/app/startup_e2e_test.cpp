// The start end to end: a container named on the command line (made by
// `openssl pkcs12 -export` from a test CA's certificate and a P-256 key) is
// offered by the first prompt; a wrong password is shown as an error and
// asked again; the right one opens it and the program stays.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <fstream>
#include <memory>
#include <string>

#include "api/csp/csp_fixture.h"
#include "api/csp/x509_csp.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/app/command_line.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/system_descriptor.h"
#include "ctxviewer/config/update_config.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/files.h"
#include "rtl/messages.h"
#include "tests/ctxviewer/app/user_profile_descriptor.h"

namespace {
namespace e2e {

struct Seen {
  std::string firstPath;
  std::string error;
  int prompts = 0;
};

// Answers a prompt with the password; after a wrong one, the error and the next prompt.
void answerPrompt(Seen* seen, const QString& password, const QString& next) {
  guitest::onModalOf("TNctxLoadPaswordPrompt", [seen, password, next](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    if (seen->prompts++ == 0) seen->firstPath = p->frame()->getPathText().toStdString();
    p->passwordEdit()->setText(password);
    p->Timer1Timer();
    guitest::saveScreenshot(p, "startup_e2e_prompt_" + std::to_string(seen->prompts));
    if (!next.isEmpty()) {
      guitest::onModalOf("TMessageViewForm", [seen, next](QWidget* m) {
        auto* form = static_cast<TMessageViewForm*>(m);
        seen->error = form->textLabel()->text().toStdString();
        guitest::saveScreenshot(form, "startup_e2e_wrong_password");
        answerPrompt(seen, next, QString());
        form->done(mrOk);
      });
    }
    p->okButton()->click();
  });
}

}  // namespace e2e
}  // namespace

TEST(StartupEndToEnd, CommandLineContainerOpensAfterAWrongPassword) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  pkitest::TestPki pki("ec");
  pki.root("ca", "/CN=Startup Test CA");
  pki.issue("user", "ca", "/CN=Startup <User> & Co/O=Velmar Test", pkitest::kLeafExts);
  const std::string p12 = csptest::exportP12(pki, "user", {"ca"});
  const std::string file = pki.path("Startup User.pfx");
  pki.ok("cp " + p12 + " '" + file + "'");

  setNoStartUpdate(true);
  setupApplicationMacros(nullptr);
  const std::string descriptor = getSystemDescriptorPath().c_str();
  makeDirectory(extractDirectory(descriptor.c_str()).c_str());
  std::ofstream(descriptor, std::ios::binary | std::ios::trunc)
      << viewtest::userProfileDescriptor(7, "", "<app/>");

  ASSERT_TRUE(parseCommandLine({"-norestX", file.c_str()}));
  TVyXViewCtxForm window;
  e2e::Seen seen;
  e2e::answerPrompt(&seen, "wrong-password", "pw");
  TVyShowMessageFunc previous = vyGetShowMessageFunc();
  const bool stays = window.startWork(true);
  vySetShowMessageFunc(previous);
  EXPECT_TRUE(stays);
  EXPECT_EQ(seen.prompts, 2);
  EXPECT_EQ(seen.firstPath, file);
  EXPECT_NE(seen.error.find(file), std::string::npos) << seen.error;
  ASSERT_NE(window.ownCsp(), nullptr);
  EXPECT_FALSE(window.ownCsp()->empty());
  EXPECT_EQ(std::string(window.ownCsp()->commonName().c_str()), "Startup <User> & Co");
  EXPECT_TRUE(window.isVisible());
  QApplication::processEvents();  // pending layout requests, as the event loop would run them
  guitest::saveScreenshot(&window, "startup_e2e_main_window");
  window.close();
  std::remove(descriptor.c_str());
}
