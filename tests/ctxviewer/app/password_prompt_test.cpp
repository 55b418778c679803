// The password prompt and the loader over containers that `openssl pkcs12
// -export` made (RSA, P-256 and DSTU 4145 keys through the national engine,
// certificates from a test CA): the right password loads, a wrong one is
// refused and shown, cancel answers "cancelled"; OK follows the path and the
// password length; the command-line name serves the first prompt only; the
// hidden password keys fill nothing; no password reaches the log.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QAbstractItemView>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/csp/csp_fixture.h"
#include "api/csp/x509_csp.h"
#include "core/common/result_codes.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/password.h"

namespace {
namespace prompt {

std::vector<std::string> gLogLines;
int keepLogLine(uint32_t, const char* text) {
  gLogLines.push_back(text ? text : "");
  return 0;
}

std::string gShownError;
int keepShownError(const char* text, int) {
  gShownError = text ? text : "";
  return RTL_IDOK;
}

// Fills the next password prompt: path, password, then OK (or cancel).
void fillNextPrompt(const std::string& path, const QString& password, bool ok, const std::string& shot = "") {
  guitest::onModalOf("TNctxLoadPaswordPrompt", [path, password, ok, shot](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    if (!path.empty()) p->frame()->setPathText(QString::fromStdString(path));
    p->passwordEdit()->setText(password);
    p->Timer1Timer();
    if (!shot.empty()) guitest::saveScreenshot(p, shot);
    if (ok) p->okButton()->click();
    else p->cancelButton()->click();
  });
}

// One container per key kind, made once per process.
struct Containers {
  std::unique_ptr<pkitest::TestPki> pki;
  std::string file;
};

Containers& containerOf(const std::string& kind) {
  static std::map<std::string, Containers> made;
  Containers& c = made[kind];
  if (!c.pki) {
    c.pki = std::make_unique<pkitest::TestPki>(kind);
    c.pki->root("ca", "/CN=Prompt Test CA");
    c.pki->issue("user", "ca", "/CN=Prompt Test User " + kind + "/O=Velmar Test", pkitest::kLeafExts);
    // Container files end in ".pfx" (the prompt makes every file name do so).
    const std::string p12 = csptest::exportP12(*c.pki, "user", {"ca"});
    c.file = c.pki->path("user.pfx");
    c.pki->ok("cp " + p12 + " " + c.file);
  }
  return c;
}

class PasswordPromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLogLines.clear();
    gShownError.clear();
    previousHook_ = csSetVY_HLogOutFunc(&keepLogLine);
    previousDisplay_ = vySetShowMessageFunc(&keepShownError);
    previousDisplayEx_ = vySetShowMessageFuncEx(nullptr, nullptr);
    commandLineContainerName.clear();
  }
  void TearDown() override {
    csSetVY_HLogOutFunc(previousHook_);
    vySetShowMessageFunc(previousDisplay_);
    vySetShowMessageFuncEx(previousDisplayEx_, nullptr);
  }
  bool logMentions(const std::string& text) const {
    for (const std::string& line : gLogLines)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  TVY_HLogOutFunc previousHook_ = nullptr;
  TVyShowMessageFunc previousDisplay_ = nullptr;
  TVyShowMessageFuncEx previousDisplayEx_ = nullptr;
};

class PromptContainerTest : public PasswordPromptTest, public ::testing::WithParamInterface<const char*> {};

}  // namespace prompt
}  // namespace

using prompt::PasswordPromptTest;
using prompt::PromptContainerTest;

// A wrong password is refused (and shown once), the right one loads; the
// view's password buffer keeps the password, no log line holds it.
TEST_P(PromptContainerTest, WrongPasswordIsRefusedRightOneLoads) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  PKITEST_NEED_KEY_KIND(GetParam());
  const prompt::Containers& c = prompt::containerOf(GetParam());
  TVyX509Csp csp;
  char buffer[kCtxPasswordBufferSize];
  std::memset(buffer, 'x', sizeof buffer);
  prompt::fillNextPrompt(c.file, "wrongpassword", true, std::string("password_prompt_") + GetParam());
  EXPECT_EQ(loadContainer("", &csp, 0, buffer, "_promptTest"), vyrc::kWrongPassword);
  EXPECT_NE(prompt::gShownError.find(c.file), std::string::npos) << prompt::gShownError;
  EXPECT_TRUE(csp.empty());

  prompt::gShownError.clear();
  prompt::fillNextPrompt(c.file, "pw", true);
  // "pw" is shorter than the policy's 8 characters: OK is still taken after
  // the timer's rule, and the container's own password opens it.
  EXPECT_EQ(loadContainer("", &csp, 0, buffer, "_promptTest"), 0u);
  EXPECT_EQ(prompt::gShownError, "");
  EXPECT_FALSE(csp.empty());
  EXPECT_EQ(std::string(csp.commonName().c_str()), std::string("Prompt Test User ") + GetParam());
  EXPECT_STREQ(buffer, "pw");
  EXPECT_FALSE(logMentions("wrongpassword"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, PromptContainerTest, ::testing::Values("rsa", "ec", pkitest::kDstuKind));

TEST_F(PasswordPromptTest, CancelAnswersCancelledAndShowsNothing) {
  TVyX509Csp csp;
  prompt::fillNextPrompt("/tmp/none.pfx", "whatever1", false);
  EXPECT_EQ(loadContainer("x", &csp, 0, nullptr, nullptr), vyrc::kCancelled);
  EXPECT_EQ(prompt::gShownError, "");
}

// Without a buffer of the caller the loader still asks for a password.
TEST_F(PasswordPromptTest, LoaderWithoutBufferAsksForAPassword) {
  bool shown = false;
  guitest::onModalOf("TNctxLoadPaswordPrompt", [&shown](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    shown = p->passwordEdit()->isVisible();
    p->reject();
  });
  TVyX509Csp csp;
  EXPECT_EQ(loadContainer("", &csp, 0, nullptr, nullptr), vyrc::kCancelled);
  EXPECT_TRUE(shown);
}

// OK: enabled by the edit only with a path and 8 characters; the timer's
// rule (path only) takes over at its next tick.
TEST_F(PasswordPromptTest, OkFollowsPathAndPasswordLength) {
  TNctxLoadPaswordPrompt p("t");
  p.frame()->fillKinds();
  p.show();
  const struct {
    const char* path;
    const char* password;
    bool afterEdit;
    bool afterTimer;
  } cases[] = {
      {"", "", false, false},
      {"", "longenough", false, false},
      {"/tmp/a.pfx", "short", false, true},
      {"/tmp/a.pfx", "  short   ", false, true},
      {"/tmp/a.pfx", "12345678", true, true},
      {"/tmp/a.pfx", "пароль12", true, true},
  };
  for (const auto& c : cases) {
    p.frame()->setPathText(QString::fromUtf8(c.path));
    p.passwordEdit()->setText(QString::fromUtf8(c.password));
    EXPECT_EQ(p.okButton()->isEnabled(), c.afterEdit) << c.path << " / " << c.password;
    p.Timer1Timer();
    EXPECT_EQ(p.okButton()->isEnabled(), c.afterTimer) << c.path << " / " << c.password;
  }
  // An existing container's password is taken whole: the edit keeps no policy bound.
  EXPECT_EQ(p.passwordEdit()->maxLength(), kPasswordEditCapacity);
}

// Without a password the edit, its label and the layout indicator are hidden
// and OK depends on nothing.
TEST_F(PasswordPromptTest, NoPasswordModeHidesTheEdit) {
  TNctxLoadPaswordPrompt p("t");
  p.show();
  const int height = p.height();
  p.showPasswordEdit(false);
  EXPECT_FALSE(p.passwordEdit()->isVisible());
  EXPECT_FALSE(p.layoutIndicator()->isVisible());
  EXPECT_LT(p.height(), height);
  p.PasswordEditChange();
  EXPECT_TRUE(p.okButton()->isEnabled());
  guitest::saveScreenshot(&p, "password_prompt_no_password");
}

// The hidden password keys (Ctrl+Alt+1 and 3) and a double click fill nothing.
TEST_F(PasswordPromptTest, HiddenKeysAndDoubleClickLeaveThePasswordEmpty) {
  TNctxLoadPaswordPrompt p("t");
  p.frame()->fillKinds();
  p.frame()->setPathText("/tmp/a.pfx");
  p.show();
  QTest::keyClick(&p, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
  QTest::keyClick(&p, Qt::Key_3, Qt::ControlModifier | Qt::AltModifier);
  QTest::mouseDClick(p.passwordEdit(), Qt::LeftButton);
  EXPECT_EQ(p.passwordEdit()->text(), QString());
  EXPECT_TRUE(p.isVisible());
  EXPECT_EQ(p.result(), 0);
}

// Ctrl+Alt+2 toggles between the two most recent paths of the history.
TEST_F(PasswordPromptTest, CtrlAlt2TogglesTheTwoRecentPaths) {
  for (const char* path : {"/tmp/older.pfx", "/tmp/newer.pfx"}) {
    TCtxPtromptFrame frame;
    frame.fillKinds();
    frame.setHistoryName("_toggleTest");
    frame.setPathText(path);
  }
  TNctxLoadPaswordPrompt p("t");
  p.frame()->fillKinds();
  p.frame()->setHistoryName("_toggleTest");
  p.show();
  const QStringList history = p.frame()->historyEdit()->historyList();
  ASSERT_GE(history.size(), 2);
  p.frame()->setPathText(history[0]);
  p.activateWindow();
  p.passwordEdit()->setFocus();
  QTest::keyClick(p.passwordEdit(), Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(p.frame()->getPathText(), history[1]);
  EXPECT_EQ(p.passwordEdit()->text(), QString()) << "the keys are not typed into the password";
  QTest::keyClick(p.passwordEdit(), Qt::Key_2, Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(p.frame()->getPathText(), history[0]);
}

// The command-line name is shown in the first prompt only.
TEST_F(PasswordPromptTest, CommandLineNameServesTheFirstPromptOnly) {
  const std::string name = guitest::tempRoot() + "/cmdline/user.pfx";
  commandLineContainerName = name;
  std::vector<std::string> shown;
  for (int i = 0; i < 2; ++i) {
    guitest::onModalOf("TNctxLoadPaswordPrompt", [&shown](QWidget* w) {
      auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
      shown.push_back(p->frame()->getPathText().toStdString());
      p->frame()->setPathText("/tmp/other-" + QString::number(shown.size()) + ".pfx");
      p->reject();
    });
    TCString out;
    char buffer[kCtxPasswordBufferSize] = {};
    EXPECT_FALSE(runPrompt("t", out, buffer, sizeof buffer, 0, "_cmdlineTest", nullptr));
  }
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], name);
  EXPECT_NE(shown[1], name);
  EXPECT_TRUE(commandLineContainerName.empty());
}

// With the container named on the command line the prompt starts on the
// password: typing it and Enter opens the named container.
TEST_F(PasswordPromptTest, CommandLineNameStartsOnThePassword) {
  const std::string name = guitest::tempRoot() + "/cmdline-focus/user.pfx";
  commandLineContainerName = name;
  bool onPassword = false;
  QString typed;
  guitest::onModalOf("TNctxLoadPaswordPrompt", [&](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    QApplication::processEvents();
    QWidget* focused = p->focusWidget();
    onPassword = focused == p->passwordEdit();
    // What the user types goes where the focus is.
    if (focused != nullptr) QTest::keyClicks(focused, "Typed-Pass-1");
    typed = p->passwordEdit()->text();
    guitest::saveScreenshot(p, "password_prompt_command_line");
    p->reject();
  });
  TCString out;
  TCSecret password;
  EXPECT_FALSE(runPrompt("t", out, &password, 0, "_cmdlineFocusTest", nullptr));
  EXPECT_TRUE(onPassword);
  EXPECT_EQ(typed, QString("Typed-Pass-1"));
  // Without a name from the command line the prompt starts where it always did.
  guitest::onModalOf("TNctxLoadPaswordPrompt", [&](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    QApplication::processEvents();
    EXPECT_NE(p->focusWidget(), p->passwordEdit());
    p->reject();
  });
  EXPECT_FALSE(runPrompt("t", out, &password, 0, "_cmdlineFocusTest", nullptr));
}

// A path far longer than the screen in the history (one Save As into a
// deep folder) neither widens the panel past the screen nor shows in full in
// the list: the list elides it in the middle, the edit's tool tip holds it.
TEST_F(PasswordPromptTest, LongPathInTheHistoryKeepsThePanelOnTheScreen) {
  std::string longPath = "/tmp";
  while (longPath.size() < 300) longPath += "/a-rather-long-folder-name";
  longPath += "/container.pfx";
  {
    TCtxPtromptFrame frame;
    frame.fillKinds();
    frame.setHistoryName("_longPathTest");
    frame.setPathText(QString::fromStdString(longPath));
    frame.Edit1Exit();
  }
  TNctxLoadPaswordPrompt p("t");
  p.frame()->fillKinds();
  p.frame()->setHistoryName("_longPathTest");
  p.frame()->setPathText(QString::fromStdString(longPath));
  p.show();
  QApplication::processEvents();
  const QRect screen = p.screen()->availableGeometry();
  EXPECT_LE(p.frameGeometry().width(), screen.width());
  EXPECT_LE(p.width(), 800) << "the panel keeps a modest width";
  EXPECT_EQ(p.frame()->historyEdit()->view()->textElideMode(), Qt::ElideMiddle);
  EXPECT_EQ(p.frame()->historyEdit()->toolTip().toStdString(), longPath);
  guitest::saveScreenshot(&p, "password_prompt_long_path");
}

// Save mode fills the edit from the caller's buffer; the chosen name and the
// password come back (a Cyrillic password as UTF-8).
TEST_F(PasswordPromptTest, SaveModeFillsTheEditAndReturnsUtf8) {
  const std::string dir = guitest::tempRoot() + "/savemode";
  makeDirectory(dir.c_str());
  char buffer[kCtxPasswordBufferSize];
  std::strcpy(buffer, "oldpassword");
  QString seen;
  guitest::onModalOf("TNctxLoadPaswordPrompt", [&seen, dir](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    seen = p->passwordEdit()->text();
    p->frame()->setPathText(QString::fromStdString(dir + "/new"));
    p->passwordEdit()->setText(QString::fromUtf8("Пароль-Київ-2024"));
    p->okButton()->click();
  });
  TCString name;
  ASSERT_TRUE(runPrompt("save", name, buffer, sizeof buffer, kPromptSave, "_saveTest", nullptr));
  EXPECT_EQ(seen, QString("oldpassword"));
  EXPECT_EQ(std::string(name.c_str()), dir + "/new.pfx");
  EXPECT_STREQ(buffer, "Пароль-Київ-2024");
}

// The callback answers the policy's default start password, cut to the buffer.
TEST_F(PasswordPromptTest, DefaultPasswordCallbackCopiesTheDefault) {
  const TCSecret expected = rtlDefaultStartPassword();
  ASSERT_FALSE(expected.empty());
  char buffer[64];
  ASSERT_TRUE(defaultPasswordCallback(nullptr, buffer, sizeof buffer));
  EXPECT_STREQ(buffer, expected.c_str());
  char small[4];
  ASSERT_TRUE(defaultPasswordCallback(nullptr, small, sizeof small));
  EXPECT_EQ(std::string(small), std::string(expected.c_str()).substr(0, 3));
  int minLength = 0;
  int maxLength = 0;
  getPassMinMax(&minLength, &maxLength);
  EXPECT_EQ(minLength, 8);
  EXPECT_EQ(maxLength, 32);
}

// One progress window from the first message to the next hide.
TEST_F(PasswordPromptTest, DeviceProgressWindowLivesUntilHidden) {
  EXPECT_EQ(deviceProgressWindow(), nullptr);
  showDeviceProgress("Чтение носителя", nullptr);
  QWidget* first = deviceProgressWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  showDeviceProgress("Запись носителя", nullptr);
  EXPECT_EQ(deviceProgressWindow(), first);
  guitest::saveScreenshot(first, "password_prompt_device_progress");
  hideDeviceProgress(nullptr);
  EXPECT_EQ(deviceProgressWindow(), nullptr);
  hideDeviceProgress(nullptr);
}

// A Cyrillic password typed in the prompt opens a container whose PBE and
// MAC took the password's Windows-1251 bytes (as older programs wrote them).
TEST_F(PasswordPromptTest, CyrillicPasswordOpensAWindows1251Container) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  pkitest::TestPki pki("ec");
  pki.root("ca", "/CN=Cp1251 Test CA");
  pki.issue("user", "ca", "/CN=Cp1251 Test User", pkitest::kLeafExts);
  // "Пароль-Київ" in Windows-1251.
  const std::string cp1251 = "\xCF\xE0\xF0\xEE\xEB\xFC-\xCA\xE8\xBF\xE2";
  std::ofstream(pki.path("pass.txt"), std::ios::binary) << cp1251 << "\n";
  const std::string file = pki.path("cp1251.pfx");
  pki.ok("openssl pkcs12 -export -in " + pki.pem("user") + " -inkey " + pki.key("user") + " -passout file:" +
         pki.path("pass.txt") + " -out " + file);
  TVyX509Csp csp;
  prompt::fillNextPrompt(file, QString::fromUtf8("Пароль-Київ"), true);
  EXPECT_EQ(loadContainer("", &csp, 0, nullptr, nullptr), 0u) << prompt::gShownError;
  EXPECT_FALSE(csp.empty());
}

// A caller's buffer shorter than 32 characters of UTF-8 gets whole
// characters and nothing beyond its end.
TEST_F(PasswordPromptTest, SmallBufferGetsWholeCharactersOnly) {
  struct {
    char buffer[64];
    char canary[16];
  } view;
  std::memset(&view, 'z', sizeof view);
  const QString password = QString::fromUtf8("ПарольПарольПарольПарольПарольПа");  // 32 characters, 64 bytes
  ASSERT_EQ(password.size(), 32);
  guitest::onModalOf("TNctxLoadPaswordPrompt", [password](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    p->frame()->setPathText("/tmp/none.pfx");
    p->passwordEdit()->setText(password);
    p->okButton()->click();
  });
  TVyX509Csp csp;
  EXPECT_NE(loadContainer("", &csp, 0, view.buffer, nullptr), vyrc::kCancelled);
  EXPECT_EQ(std::string(view.canary, sizeof view.canary), std::string(sizeof view.canary, 'z'));
  EXPECT_EQ(QString::fromUtf8(view.buffer), password.left(31));
}
