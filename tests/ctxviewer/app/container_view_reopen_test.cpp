// Opening containers one after another in the container view: a password of
// 100 characters (an `openssl pkcs12 -export` container) is taken whole, its
// first 32 characters are another password; a failed open keeps the container
// that was open; "Сохранить как" refuses a new password longer than the
// policy's maximum with the rule, never shortening it; the window's title
// names the owner of the container opened last.
#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <fstream>

#include "container_view_fixture.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TViewPrivatesFrame.h"
#include "ctxviewer/framework/MakePasswordForm.h"
#include "rtl/files.h"

namespace {
namespace reopentest {

constexpr unsigned kWrongPassword = 0xC0800018u;

// 100 characters of four kinds that the shell passes as they are.
std::string longPassword() {
  std::string out;
  for (int i = 0; out.size() < 100; ++i) out += std::string("Kx7-") + static_cast<char>('a' + i % 26);
  return out.substr(0, 100);
}

// Types the password into the next prompt key by key (as a user does: an
// edit's length bound would drop keys), after the path; then OK.
void typeIntoNextPrompt(const std::string& path, const std::string& password, const std::string& shot = {}) {
  guitest::onModalOf("TNctxLoadPaswordPrompt", [path, password, shot](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    p->frame()->setPathText(QString::fromStdString(path));
    p->passwordEdit()->clear();
    QTest::keyClicks(p->passwordEdit(), QString::fromStdString(password));
    p->Timer1Timer();
    if (!shot.empty()) guitest::saveScreenshot(p, shot);
    p->okButton()->click();
  });
}

// The title the window system shows for a window (X servers only; "" elsewhere).
std::string shownTitle(QWidget* window) {
  if (QGuiApplication::platformName() != "xcb") return {};
  int status = -1;
  std::string out = guitest::runCommand("xdotool getwindowname " + std::to_string(window->winId()), &status);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return status == 0 ? out : std::string();
}

class ContainerReopenTest : public viewtest::KindTest {
 protected:
  void SetUp() override {
    viewtest::KindTest::SetUp();
    if (!made()) return;
    pkitest::TestPki& pki = pki_->pki;
    long_ = pki.path("long-password.pfx");
    std::ofstream(pki.path("long-password.txt")) << longPassword() << "\n";
    ASSERT_TRUE(pki.ok("openssl pkcs12 -export -in " + pki.pem("user") + " -inkey " + pki.key("user") + " -certfile " +
                       pki.pem("ca") + " -passout file:" + pki.path("long-password.txt") + " -out " + long_));
  }
  std::string long_;
};

}  // namespace reopentest
}  // namespace

using reopentest::ContainerReopenTest;

TEST_P(ContainerReopenTest, HundredCharacterPasswordOpensWholeAndSaveAsRefusesIt) {
  const std::string password = reopentest::longPassword();
  ASSERT_EQ(password.size(), 100u);
  TViewPrivatesFrame frame;
  frame.resize(852, 609);
  frame.show();
  reopentest::typeIntoNextPrompt(long_, password, std::string("reopen_long_password_prompt_") + GetParam());
  ASSERT_EQ(frame.openContainer(), 0u);
  EXPECT_EQ(std::string(frame.openedPassword()), password);
  EXPECT_STREQ(frame.csp()->commonName().c_str(), viewtest::kMarkupName);

  // The first 32 characters are another password: refused and shown; the
  // container that was open stays open and shown.
  QString error;
  viewtest::answerMessage(mrOk, &error);
  reopentest::typeIntoNextPrompt(long_, password.substr(0, 32));
  EXPECT_EQ(frame.openContainer(), reopentest::kWrongPassword);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(frame.csp()->empty());
  EXPECT_FALSE(frame.pages()->isHidden());
  EXPECT_STREQ(frame.csp()->commonName().c_str(), viewtest::kMarkupName);
  EXPECT_EQ(std::string(frame.openedPassword()), password) << "the open container's password";

  // "Сохранить как" with the 100 characters: the new-password form holds all
  // of them and refuses them with the rule; nothing is written.
  const std::string copy = pki_->pki.path("long-copy.pfx");
  reopentest::typeIntoNextPrompt(copy, password);
  int held = 0;
  bool stayed = false;
  QString refusal;
  guitest::onModalOf("TMakePasswordForm", [&](QWidget* w) {
    auto* form = static_cast<TMakePasswordForm*>(w);
    held = form->passwordEdit()->text().size();
    QTest::keyClicks(form->passwordConfirm(), QString::fromStdString(password));
    viewtest::answerMessage(mrOk, &refusal);
    form->saveButton()->click();
    stayed = form->isVisible();
    guitest::saveScreenshot(form, std::string("reopen_long_password_refused_") + GetParam());
    form->cancelButton()->click();
  });
  frame.action("actSave")->trigger();
  EXPECT_EQ(held, 100) << "the password reaches the form whole";
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(refusal.contains(QString::fromUtf8("100 символов при наибольшей длине 32"))) << refusal.toStdString();
  EXPECT_TRUE(refusal.contains(QString::fromUtf8("от 8 до 32 символов"))) << refusal.toStdString();
  EXPECT_FALSE(fileExists(copy.c_str()));
}

TEST_P(ContainerReopenTest, TitleNamesTheOwnerOpenedLast) {
  pkitest::TestPki& pki = pki_->pki;
  pki.issue("second", "ca", "/CN=Second Owner/O=Velmar Test", pkitest::kLeafEnciphermentExts);
  const std::string second = pki.path("second.pfx");
  ASSERT_TRUE(pki.ok("cp " + csptest::exportP12(pki, "second", {"ca"}) + " " + second));
  QWidget window;
  auto* frame = new TViewPrivatesFrame(&window);
  window.resize(852, 609);
  window.show();
  ASSERT_EQ(frame->finishOpen(frame->csp()->load(long_.c_str(), reopentest::longPassword().c_str())), 0u);
  EXPECT_TRUE(window.windowTitle().contains(QString::fromUtf8(viewtest::kMarkupName))) << window.windowTitle().toStdString();

  reopentest::typeIntoNextPrompt(second, "pw");
  ASSERT_EQ(frame->openContainer(), 0u);
  QApplication::processEvents();
  const QString title = window.windowTitle();
  EXPECT_EQ(title, QString::fromUtf8("Работа с ключевым контейнером владельца \"Second Owner\""));
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), title);
  // On an X server the title the window system shows holds no earlier owner.
  const std::string shown = reopentest::shownTitle(&window);
  if (QGuiApplication::platformName() == "xcb") {
    EXPECT_EQ(shown, title.toStdString());
  }
  guitest::saveScreenshot(&window, std::string("reopen_second_owner_") + GetParam());
}

INSTANTIATE_TEST_SUITE_P(Kinds, ContainerReopenTest, ::testing::Values("ec"));
