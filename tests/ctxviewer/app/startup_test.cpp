// The start of the program: the open loop (a wrong password asks again,
// an empty container leaves only "Подробно", cancel ends), the HSM
// certificate flags it registers, and the start routine's system
// descriptor (missing: an error and the end; present: its flags read; its
// MAC checked when the settings ask).
#include <gtest/gtest.h>

#include <QRadioButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "api/csp/csp_fixture.h"
#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "core/descr/flag_sets.h"
#include "core/oid/oid_table.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TVyXCViewerConfigForm.h"
#include "ctxviewer/app/TViewPrivatesFrameEx.h"
#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/ca/VyX509jCMP_CtxClient.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/components/TRadioGroup.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/object_list.h"
#include "ctxviewer/config/system_descriptor.h"
#include "ctxviewer/config/update_config.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/gui_test_env.h"
#include "ctxviewer/program_setting.h"
#include "rtl/files.h"
#include "rtl/messages.h"
#include "tests/ctxviewer/app/user_profile_descriptor.h"
#include "tests/support/file_contents.h"

namespace {
namespace startup {

// The loop's open operation answers the codes in turn.
void answerInTurn(TVyXViewCtxForm& window, std::vector<uint32_t> codes, int* calls) {
  window.openContainer = [codes, calls]() {
    const size_t i = static_cast<size_t>((*calls)++);
    return i < codes.size() ? codes[i] : vyrc::kCancelled;
  };
}

std::string descriptorFile() {
  setupApplicationMacros(nullptr);
  const std::string path = getSystemDescriptorPath().c_str();
  makeDirectory(extractDirectory(path.c_str()).c_str());
  return path;
}

}  // namespace startup
}  // namespace

TEST(Startup, OpenLoopAsksAgainAfterAWrongPassword) {
  const struct {
    std::vector<uint32_t> codes;
    bool stays;
    int calls;
    bool briefShown;
  } cases[] = {
      {{0}, true, 1, true},
      {{vyrc::kWrongPassword, vyrc::kWrongPassword, 0x40800005u}, true, 3, true},
      {{vyrc::kWrongPassword, vyrc::kCancelled}, false, 2, true},
      {{0xC0800007u}, true, 1, false},
      {{vyrc::kWrongPassword, 0xC0800019u}, false, 2, true},
      // A file that is no container (truncated, damaged, gone) asks again too.
      {{vyrc::kAsn1DecodeFailed, vyrc::kReadError, vyrc::kFileOpenFailed, 0}, true, 4, true},
  };
  for (const auto& c : cases) {
    TVyXViewCtxForm window;
    int calls = 0;
    startup::answerInTurn(window, c.codes, &calls);
    EXPECT_EQ(window.openContainerLoop(), c.stays);
    EXPECT_EQ(calls, c.calls);
    QTabWidget* tabs = window.pageControl();
    EXPECT_EQ(tabs->isTabVisible(tabs->indexOf(window.briefPage())), c.briefShown);
    if (!c.briefShown) {
      EXPECT_EQ(tabs->currentWidget(), window.detailsPage());
      window.show();
      guitest::saveScreenshot(&window, "startup_empty_container");
    }
  }
}

namespace {
std::vector<std::string> gStartupMessages;
int keepStartupMessage(const char* text, int) {
  gStartupMessages.push_back(text != nullptr ? text : "");
  return RTL_IDOK;
}
}  // namespace

// A truncated container file at the start-up panel: the message, then the
// panel again (as after a wrong password); there the whole file opens.
TEST(Startup, TruncatedFileAsksAgain) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  pkitest::TestPki pki("ec");
  pki.root("ca", "/CN=Truncated Test CA");
  pki.issue("user", "ca", "/CN=Truncated Test User", pkitest::kLeafExts);
  const std::string whole = pki.path("whole.pfx");
  ASSERT_TRUE(pki.ok("cp " + csptest::exportP12(pki, "user", {"ca"}) + " " + whole));
  const std::string bytes = vytest::FileText(whole);
  const std::string cut = pki.path("truncated.pfx");
  std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);

  gStartupMessages.clear();
  TVyShowMessageFunc previous = vySetShowMessageFunc(&keepStartupMessage);
  TVyShowMessageFuncEx previousEx = vySetShowMessageFuncEx(nullptr, nullptr);
  std::vector<std::string> paths = {cut, whole};
  int prompts = 0;
  std::function<void()> answerNext = [&] {
    guitest::onModalOf("TNctxLoadPaswordPrompt", [&](QWidget* w) {
      auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
      const std::string path = paths[static_cast<size_t>(prompts++)];
      if (prompts < static_cast<int>(paths.size())) answerNext();
      p->frame()->setPathText(QString::fromStdString(path));
      p->passwordEdit()->setText("pw");
      p->Timer1Timer();
      p->okButton()->click();
    });
  };
  answerNext();
  {
    TVyXViewCtxForm window;
    EXPECT_TRUE(window.openContainerLoop());
    EXPECT_EQ(prompts, 2);
    ASSERT_EQ(gStartupMessages.size(), 1u);
    EXPECT_NE(gStartupMessages[0].find(cut), std::string::npos) << gStartupMessages[0];
    EXPECT_STREQ(window.briefFrame()->csp()->commonName().c_str(), "Truncated Test User");
  }
  vySetShowMessageFunc(previous);
  vySetShowMessageFuncEx(previousEx, nullptr);
}

TEST(Startup, HsmCertificateFlagsFollowCaHsmMode) {
  for (bool caHsm : {false, true}) {
    caHsmMode = caHsm;
    TVyXViewCtxForm window;
    window.openContainer = [] { return vyrc::kCancelled; };
    window.openContainerLoop();
    EXPECT_EQ(getGlobalIntValue("disabledTknCertFlags"), caHsm ? 1u : 0x600021u);
  }
  caHsmMode = false;
}

TEST(Startup, MainWindowOffersTheHsmKindOnOpenAndSave) {
  mediaOptions = 0;
  TVyXViewCtxForm window;
  EXPECT_EQ(mediaOptions, 24u);
  EXPECT_EQ(window.pageControl()->tabText(0), QString::fromUtf8("Кратко"));
  EXPECT_EQ(window.pageControl()->tabText(1), QString::fromUtf8("Подробно"));
  EXPECT_EQ(window.pageControl()->currentWidget(), window.briefPage());
}

// Without a system descriptor the start ends with the runtime's last message and "!".
TEST(Startup, MissingSystemDescriptorEndsTheStart) {
  setNoStartUpdate(true);
  const std::string path = startup::descriptorFile();
  std::remove(path.c_str());
  std::string text;
  guitest::onModalOf("TMessageViewForm", [&text](QWidget* w) {
    auto* m = static_cast<TMessageViewForm*>(w);
    text = m->textLabel()->text().toStdString();
    guitest::saveScreenshot(m, "startup_no_descriptor");
    m->done(mrOk);
  });
  TVyXViewCtxForm window;
  TVyShowMessageFunc previous = vyGetShowMessageFunc();
  EXPECT_FALSE(window.startWork(false));
  vySetShowMessageFunc(previous);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '!');
}

// "-config" runs the container view's settings dialog at start: accepting it
// with the CA service on sets up the view's CA client there and then.
TEST(Startup, ConfigOptionSetsUpTheCAClient) {
  setNoStartUpdate(true);
  std::ofstream(startup::descriptorFile(), std::ios::binary | std::ios::trunc)
      << viewtest::userProfileDescriptor();
  TVyXViewCtxForm window;
  auto* brief = dynamic_cast<TViewPrivatesFrameEx*>(window.briefFrame());
  ASSERT_NE(brief, nullptr);
  ASSERT_FALSE(brief->hasCAClient());
  auto serviceOn = [](bool on) {
    return [on](QWidget* w) {
      auto* form = static_cast<TVyXCViewerConfigForm*>(w);
      if (on) {
        // The fields the dialog requires besides the service's.
        if (form->addressEdit()->currentText().isEmpty()) form->addressEdit()->setEditText("127.0.0.1");
        if (auto* ntp = form->findChild<QComboBox*>("hstrydt1"); ntp != nullptr && ntp->currentText().isEmpty())
          ntp->setEditText("ntp.test");
        form->caAddressEdit()->setEditText("https://127.0.0.1:9/");
        form->protocolGroup()->button(0)->click();
      }
      form->sendRequestsBox()->setChecked(on);
      form->okButton()->click();
    };
  };
  guitest::onModalOf("TVyXCViewerConfigForm", serviceOn(true));
  configAtStart = true;
  TVyShowMessageFunc previous = vyGetShowMessageFunc();
  const bool started = window.startWork(false);
  vySetShowMessageFunc(previous);
  configAtStart = false;
  EXPECT_TRUE(started);
  ASSERT_TRUE(brief->hasCAClient());
  EXPECT_EQ(std::string(brief->caClient()->baseURL().c_str()).rfind("https://127.0.0.1:9/", 0), 0u);
  // The service off again for the tests after this one.
  guitest::onModalOf("TVyXCViewerConfigForm", serviceOn(false));
  EXPECT_TRUE(brief->editSettings());
  EXPECT_FALSE(brief->hasCAClient());
}

// A descriptor read at start gives the flags of its "app" element.
TEST(Startup, DescriptorFlagsAreReadAtStart) {
  setNoStartUpdate(true);
  const std::string path = startup::descriptorFile();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << viewtest::userProfileDescriptor(7, "", "<app><flags cpytkn=\"false\"/></app>");
  checkKeysAfterOpen = tokenCopyAllowed = false;
  TVyXViewCtxForm window;
  TVyShowMessageFunc previous = vyGetShowMessageFunc();
  EXPECT_TRUE(window.startWork(false));
  vySetShowMessageFunc(previous);
  EXPECT_TRUE(checkKeysAfterOpen);
  EXPECT_FALSE(tokenCopyAllowed);
  // The filter boxes' choices are registered (the CRL view's reasons among them).
  const TCFlagsBoxDescriptor* reasons = findFBFields("RevokeReason");
  ASSERT_NE(reasons, nullptr);
  EXPECT_EQ(reasons->values().size(), 9u);
  EXPECT_TRUE(window.isVisible());
  guitest::saveScreenshot(&window, "startup_main_window");
  window.close();
  std::remove(path.c_str());
}

// With the settings' descriptor check on, a descriptor that fails its MAC
// ends the start with the integrity error, and the object list beside it
// stays unregistered; the same files with a valid MAC start and register it.
TEST(Startup, DescriptorMacCheckFromTheSettings) {
  setNoStartUpdate(true);
  const std::string path = startup::descriptorFile();
  const std::string folder = extractDirectory(path.c_str()).c_str();
  std::ofstream(folder + "/" + kObjectListFile, std::ios::binary | std::ios::trunc)
      << "<objects oid=\"1.3.6.1.4.1.99999.7\"><vyMacGuarded ln=\"MAC guarded object\" "
         "oid=\"1.3.6.1.4.1.99999.7.1\"/></objects>";
  guitest::ScopedProgramSetting macCheck("verifyDescriptorMac", "1");
  TCXMLNodeParser signer;
  ASSERT_EQ(signer.doParse(viewtest::userProfileDescriptor().c_str()), 0);
  ASSERT_TRUE(signer.addHesh("vpkix", nullptr));
  ASSERT_EQ(signer.save(path.c_str()), 0);
  const std::string signedText = vytest::FileText(path);
  std::string edited = signedText;
  const size_t at = edited.find("id=\"7\"");
  ASSERT_NE(at, std::string::npos);
  edited.replace(at, 6, "id=\"9\"");

  std::ofstream(path, std::ios::binary | std::ios::trunc) << edited;
  std::string text;
  guitest::onModalOf("TMessageViewForm", [&text](QWidget* w) {
    auto* m = static_cast<TMessageViewForm*>(w);
    text = m->textLabel()->text().toStdString();
    m->done(mrOk);
  });
  {
    TVyXViewCtxForm window;
    TVyShowMessageFunc previous = vyGetShowMessageFunc();
    EXPECT_FALSE(window.startWork(false));
    vySetShowMessageFunc(previous);
  }
  EXPECT_TRUE(text.find("Порушено цілісність") != std::string::npos ||
              text.find("Нарушена целостность") != std::string::npos)
      << text;
  EXPECT_EQ(OID_descrBySN("vyMacGuarded"), nullptr);

  std::ofstream(path, std::ios::binary | std::ios::trunc) << signedText;
  {
    TVyXViewCtxForm window;
    TVyShowMessageFunc previous = vyGetShowMessageFunc();
    EXPECT_TRUE(window.startWork(false));
    vySetShowMessageFunc(previous);
    window.close();
  }
  EXPECT_NE(OID_descrBySN("vyMacGuarded"), nullptr);
  std::remove(path.c_str());
  std::remove((folder + "/" + kObjectListFile).c_str());
}
