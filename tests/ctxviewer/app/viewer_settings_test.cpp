// The viewer settings: keys of the section with the empty name, defaults,
// macros and global integers they register, the save order and its failure;
// the settings dialog's enabling and what it stores; the time-service frame;
// the update settings dialog; property frames.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <unistd.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <fstream>
#include <string>

#include "core/common/cfg_macros.h"
#include "ctxviewer/app/TVyXCViewerConfigForm.h"
#include "ctxviewer/components/TCNumberEdit.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/components/TRadioGroup.h"
#include "ctxviewer/config/TCSNTPCfgFrame.h"
#include "ctxviewer/config/TCUpdateParsDlg.h"
#include "ctxviewer/config/ca_config.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/gui_test_env.h"
#include "ctxviewer/model/TCCtxViewerConfig.h"
#include "rtl/files.h"
#include "rtl/settings.h"
#include "tests/support/file_contents.h"
#include "tests/support/fresh_process.h"

namespace {
namespace viewercfg {

std::string configPath() {
  TCCtxViewerConfig& settings = programViewerConfig();
  makeDirectory(configDataDir().c_str());
  return settings.getConfigPath().c_str();
}

void writeIni(const std::string& text) {
  const std::string path = configPath();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class ViewerSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    programViewerConfig().setDefaults();
    programViewerConfig().flags().clear();
    unregisterCFGMacro("HSM_URI");
  }
  void TearDown() override {
    std::remove(configPath().c_str());
    programViewerConfig().setDefaults();
    programViewerConfig().flags().clear();
  }
};

}  // namespace viewercfg
}  // namespace

using viewercfg::ViewerSettingsTest;

TEST_F(ViewerSettingsTest, ProgramSettingsAreTheRegisteredOnes) {
  EXPECT_EQ(programConfig(), &programViewerConfig());
  EXPECT_NE(&programCaConfig(), nullptr);
}

TEST_F(ViewerSettingsTest, MissingFileKeepsDefaults) {
  std::remove(viewercfg::configPath().c_str());
  TCCtxViewerConfig& s = programViewerConfig();
  EXPECT_FALSE(s.loadConfig());
  EXPECT_EQ(s.jCmpTimeout, 0);
  EXPECT_EQ(sntpSettings().port, 123);
  EXPECT_EQ(sntpSettings().delta, 120);
}

// A save before any load (the first save of a new process) goes to the
// user's settings folder too, never into the current folder.
TEST_F(ViewerSettingsTest, SaveBeforeAnyLoadGoesToTheSettingsFolder) {
  VY_ALONE_IN_A_PROCESS();
  const std::string folder = guitest::tempRoot() + "/save-before-load";
  ASSERT_EQ(makeDirectory(folder.c_str()), 0);
  char previous[4096] = {};
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  const std::string name = std::string(programNameWithoutExt().c_str()) + ".ini";
  const std::string expected = std::string(TCSettings::settingsDir().c_str()) + "/" + name;
  std::remove(expected.c_str());
  TCCtxViewerConfig& s = programViewerConfig();
  s.autolockTime = 42;
  EXPECT_TRUE(s.saveConfig());
  EXPECT_EQ(access((folder + "/" + name).c_str(), F_OK), -1) << "written into the current folder";
  EXPECT_NE(vytest::FileText(expected).find("autolockTime=42"), std::string::npos) << expected;
  ASSERT_EQ(chdir(previous), 0);
}

// Keys read from the section with the empty name: a table of files.
TEST_F(ViewerSettingsTest, ReadsKeysOfTheUnnamedSection) {
  const struct {
    const char* ini;
    uint32_t flags;
    int autolock;
    const char* hsm;
    int timeout;
    uint32_t cmpMode;
    const char* jcmp;
    int port;
    int delta;
    const char* server;
  } cases[] = {
      {"[]\n", 128, 0, "", 1, 0, "", 123, 120, ""},
      {"[]\nflags=65536\nautolockTime=30\nHSM=tcp://127.0.0.1:1234\njCMP_timeout=45\ncmpMode=1\n"
       "jCmp=http://ca.test/\nsntpsntpPort=1123\nsntpDelta=30\nsntpServer=ntp.test\n",
       65536, 30, "tcp://127.0.0.1:1234", 45, 1, "http://ca.test/", 1123, 30, "ntp.test"},
      // The same keys in another section are not the viewer's.
      {"[Config]\nflags=0\njCMP_timeout=9\nHSM=x\n", 128, 0, "", 1, 0, "", 123, 120, ""},
  };
  for (const auto& c : cases) {
    viewercfg::writeIni(c.ini);
    TCCtxViewerConfig& s = programViewerConfig();
    unregisterCFGMacro("HSM_URI");
    ASSERT_TRUE(s.loadConfig()) << c.ini;
    EXPECT_EQ(s.flags().value(), c.flags) << c.ini;
    EXPECT_EQ(s.autolockTime, c.autolock) << c.ini;
    EXPECT_EQ(std::string(s.hsmAddress.c_str()), c.hsm) << c.ini;
    EXPECT_EQ(s.jCmpTimeout, c.timeout) << c.ini;
    EXPECT_EQ(s.cmpMode, c.cmpMode) << c.ini;
    EXPECT_EQ(std::string(s.jCmpAddress.c_str()), c.jcmp) << c.ini;
    EXPECT_EQ(sntpSettings().port, c.port) << c.ini;
    EXPECT_EQ(sntpSettings().delta, c.delta) << c.ini;
    EXPECT_EQ(std::string(sntpSettings().server), c.server) << c.ini;
    EXPECT_EQ(sntpSettings().off != 0, (c.flags & 128) != 0) << c.ini;
    EXPECT_EQ(getGlobalIntValue("HTTP_TIMEOUT"), static_cast<unsigned>(c.timeout)) << c.ini;
    EXPECT_EQ(std::string(getCFGMacroValue("HSM_URI").c_str()), c.hsm) << c.ini;
  }
}

// Written keys in their order, read back by a fresh load; a failed write of
// "flags" stops the save and leaves the file as it was.
TEST_F(ViewerSettingsTest, WritesInOrderAndStopsOnAFailedFirstWrite) {
  TCCtxViewerConfig& s = programViewerConfig();
  std::remove(viewercfg::configPath().c_str());
  s.flags().assign(kViewerSendRequests | kViewerAlwaysDstu7564);
  s.autolockTime = 15;
  s.hsmAddress = "tcp://hsm.test:1";
  s.jCmpAddress = "http://ca.test";
  s.jCmpTimeout = 20;
  s.cmpMode = 1;
  sntpSettings().off = 1;
  std::snprintf(sntpSettings().server, sizeof sntpSettings().server, "%s", "ntp.test");
  ASSERT_TRUE(s.saveConfig());
  const std::string text = vytest::FileText(viewercfg::configPath());
  size_t at = 0;
  for (const char* key : {"flags=", "autolockTime=", "sntpServer=", "sntpsntpPort=", "sntpDelta=", "HSM=",
                          "jCMP_timeout=", "jCmp=", "cmpMode="}) {
    const size_t found = text.find(key, at);
    ASSERT_NE(found, std::string::npos) << key << " in\n" << text;
    at = found;
  }
  EXPECT_NE(text.find("flags=" + std::to_string(kViewerSendRequests | kViewerAlwaysDstu7564 | 128)),
            std::string::npos)
      << text;
  s.setDefaults();
  ASSERT_TRUE(s.loadConfig());
  EXPECT_EQ(std::string(s.jCmpAddress.c_str()), "http://ca.test");
  EXPECT_EQ(s.autolockTime, 15);
  EXPECT_EQ(std::string(getCFGMacroValue("HSM_URI").c_str()), "tcp://hsm.test:1");

  s.autolockTime = 99;
  rtlFailNextFileOp(TFileFault::Write);
  EXPECT_FALSE(s.saveConfig());
  EXPECT_EQ(vytest::FileText(viewercfg::configPath()), text);
  rtlFailNextFileOp(TFileFault::None);
}

TEST_F(ViewerSettingsTest, ServiceUpdateAddressNeedsTheFlagAndAnAddress) {
  TCCtxViewerConfig& s = programViewerConfig();
  s.jCmpAddress = "http://ca.test";
  EXPECT_EQ(std::string(serviceUpdateAddress(s).c_str()), "");
  s.flags().set(kViewerUpdateServiceFiles);
  EXPECT_EQ(std::string(serviceUpdateAddress(s).c_str()), "http://ca.test/update/updates.sxml");
  s.jCmpAddress = "";
  EXPECT_EQ(std::string(serviceUpdateAddress(s).c_str()), "");
}

// The dialog: an empty CA address disables the group's controls, and their
// flags are stored as 0; "iCMP" unchecks the service-file update.
TEST_F(ViewerSettingsTest, DialogEnablingAndStoring) {
  TCCtxViewerConfig& s = programViewerConfig();
  s.flags().assign(kViewerSendRequests | kViewerUpdateServiceFiles | kViewerAlwaysDstu7564);
  s.jCmpAddress = "http://ca.test";
  s.jCmpTimeout = 33;
  s.autolockTime = 20;
  s.hsmAddress = "tcp://hsm.test:2";
  TVyXCViewerConfigForm form;
  form.loadFromSettings(s);
  form.show();
  EXPECT_TRUE(form.sendRequestsBox()->isChecked());
  EXPECT_TRUE(form.updateServiceFilesBox()->isChecked());
  EXPECT_EQ(form.hashGroup()->itemIndex(), 1);
  EXPECT_EQ(form.autolockEdit()->value(), 20);
  EXPECT_EQ(form.timeoutEdit()->GetValue(), 33u);
  EXPECT_EQ(form.addressEdit()->currentText(), QString("tcp://hsm.test:2"));
  guitest::saveScreenshot(&form, "viewer_settings_dialog");

  const struct {
    const char* address;
    int protocol;
    bool enabled;
    bool updateEnabled;
  } cases[] = {
      {"http://ca.test", 0, true, true},
      {"http://ca.test", 1, true, false},
      {"   ", 0, false, false},
      {"", 1, false, false},
  };
  for (const auto& c : cases) {
    form.caAddressEdit()->setEditText(c.address);
    form.protocolGroup()->button(c.protocol)->click();
    form.sendRequestsBox()->setChecked(true);
    if (form.updateServiceFilesBox()->isEnabled()) form.updateServiceFilesBox()->setChecked(true);
    EXPECT_EQ(form.sendRequestsBox()->isEnabled(), c.enabled) << c.address;
    EXPECT_EQ(form.timeoutEdit()->isEnabled(), c.enabled) << c.address;
    EXPECT_EQ(form.caAddressLabel()->isEnabled(), c.enabled) << c.address;
    EXPECT_EQ(form.timeoutLabel()->isEnabled(), c.enabled) << c.address;
    EXPECT_EQ(form.updateServiceFilesBox()->isEnabled(), c.updateEnabled) << c.address << c.protocol;
    // The group names the protocol chosen in it (its Latin letters).
    EXPECT_EQ(form.serviceGroup()->title(), QString::fromUtf8(c.protocol == 1 ? "Служба CMP" : "Служба jCMP"));
    if (c.protocol == 1) {
      EXPECT_FALSE(form.updateServiceFilesBox()->isChecked());
    }
    form.storeToSettings(s);
    EXPECT_EQ(s.flags().has(kViewerSendRequests), c.enabled) << c.address;
    EXPECT_EQ(s.flags().has(kViewerUpdateServiceFiles), c.updateEnabled) << c.address << c.protocol;
    EXPECT_EQ(s.cmpMode, static_cast<uint32_t>(c.protocol));
  }
  form.caAddressEdit()->setEditText(QString(150, 'a'));
  form.storeToSettings(s);
  EXPECT_LE(s.jCmpAddress.length(), 99);
}

// OK keeps the dialog open while time control is on without a server.
TEST_F(ViewerSettingsTest, TimeServiceCheckKeepsTheDialogOpen) {
  TVyXCViewerConfigForm form;
  sntpSettings().off = 0;
  sntpSettings().server[0] = 0;
  form.loadFromSettings(programViewerConfig());
  form.show();
  form.pageControl()->setCurrentWidget(form.parametersPage());
  std::string text;
  guitest::onModalOf("TMessageViewForm", [&text](QWidget* w) {
    auto* m = static_cast<TMessageViewForm*>(w);
    text = m->textLabel()->text().toStdString();
    m->done(mrOk);
  });
  form.okButton()->click();
  // The message names the field by its label.
  EXPECT_EQ(text, "Поле \"Адрес NTP-сервера\" необходимо обязательно заполнить!");
  EXPECT_EQ(form.result(), 0);
  EXPECT_EQ(form.pageControl()->currentWidget(), form.timePage());
  guitest::saveScreenshot(&form, "viewer_settings_time_page");
  // Time control off: an empty server is accepted.
  form.sntpFrame()->offBox()->click();
  EXPECT_FALSE(form.sntpFrame()->serverEdit()->isEnabled());
  EXPECT_TRUE(form.sntpFrame()->validateSettings(form.timePage()));
}

// The update settings: mode 1 in the file shows both boxes; unchecking both
// saves mode 0 and keeps the texts; the proxy password is stored enciphered
// and shown masked.
TEST_F(ViewerSettingsTest, UpdateSettingsDialog) {
  setNoStartUpdate(false);
  TCUpdationConfig stored;
  stored.loadConfig();
  stored.mode = TCFlags<uint32_t>(kUpdateAtStart);
  stored.href = "http://updates.test/registry.sxml";
  stored.proxy = "proxy.test:3128";
  stored.proxyUser = "user";
  stored.proxyPassword.assign("proxy-secret-1");
  ASSERT_TRUE(stored.saveConfig());
  TCUpdateParsDlg dialog;
  ASSERT_TRUE(dialog.frame()->loadFrame());
  dialog.frame()->applyCheckRule();
  EXPECT_TRUE(dialog.frame()->startBox()->isChecked());
  EXPECT_TRUE(dialog.frame()->commandBox()->isChecked());
  EXPECT_EQ(dialog.frame()->proxyPasswordEdit()->echoMode(), QLineEdit::Password);
  dialog.show();
  guitest::saveScreenshot(&dialog, "viewer_settings_update_dialog");
  dialog.frame()->startBox()->click();
  dialog.frame()->commandBox()->click();
  EXPECT_FALSE(dialog.frame()->addressEdit()->isEnabled());
  dialog.saveButton()->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  TCUpdationConfig read;
  read.loadConfig();
  EXPECT_EQ(read.mode.value(), 0u);
  EXPECT_EQ(std::string(read.href.c_str()), "http://updates.test/registry.sxml");
  EXPECT_EQ(std::string(read.proxy.c_str()), "proxy.test:3128");
  EXPECT_STREQ(read.proxyPassword.c_str(), "proxy-secret-1");
  EXPECT_EQ(vytest::FileText(sharedUpdatesFile().c_str()).find("proxy-secret-1"), std::string::npos);
}

TEST_F(ViewerSettingsTest, NoPropertyFramesAreRegistered) {
  QWidget owner;
  QList<QWidget*> frames;
  for (const char* names : {"", "a", "TCSNTPCfgFrame,update", " , ,x"})
    EXPECT_EQ(createPropertyFrames(names, &owner, frames), 0) << names;
  EXPECT_TRUE(frames.isEmpty());
}

// Time control needs a server: a start without one has it off, so the
// settings save without one; the stall limit of the CA exchange is a setting.
TEST_F(ViewerSettingsTest, TimeControlStartsOffWithoutAServerAndTheStallLimitIsASetting) {
  const struct {
    const char* ini;
    bool off;
    unsigned stall;
  } cases[] = {
      {"[]\nflags=0\n", true, 60},
      {"[]\nflags=0\nsntpServer=ntp.test\njCMP_stallTimeout=5\n", false, 5},
      {"[]\nflags=128\nsntpServer=ntp.test\njCMP_stallTimeout=0\n", true, 60},
  };
  for (const auto& c : cases) {
    viewercfg::writeIni(c.ini);
    ASSERT_TRUE(programViewerConfig().loadConfig()) << c.ini;
    EXPECT_EQ(sntpSettings().off != 0, c.off) << c.ini;
    EXPECT_EQ(getGlobalIntValue("HTTP_STALL_TIMEOUT"), c.stall) << c.ini;
    TVyXCViewerConfigForm form;
    form.loadFromSettings(programViewerConfig());
    EXPECT_TRUE(form.sntpFrame()->validateSettings(form.timePage())) << c.ini;
  }
}

// The dialog shows the full address of the CA service in the chosen protocol:
// the service address a CA publishes as it is, a bare server address with
// the descriptor's service path (JSON) or as it is (CMP).
TEST_F(ViewerSettingsTest, DialogShowsTheServiceAddressUsed) {
  TVyXCViewerConfigForm form;
  form.loadFromSettings(programViewerConfig());
  const struct {
    const char* typed;
    int protocol;
    const char* used;
  } cases[] = {
      {"http://ca.test", 0, "http://ca.test/JCMP"},
      {"http://127.0.0.1:8080/ca/", 0, "http://127.0.0.1:8080/ca/"},
      {"http://127.0.0.1:8080/cmp/", 1, "http://127.0.0.1:8080/cmp/"},
      {"http://ca.test", 1, "http://ca.test"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    form.caAddressEdit()->setEditText(c.typed);
    form.protocolGroup()->button(c.protocol)->click();
    const QString shown = form.usedAddressLabel()->text();
    if (*c.used == '\0')
      EXPECT_TRUE(shown.isEmpty()) << shown.toStdString();
    else
      EXPECT_TRUE(shown.endsWith(QString(" ") + c.used)) << shown.toStdString();
  }
}
