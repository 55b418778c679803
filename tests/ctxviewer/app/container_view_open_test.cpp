// Opening a container through the password prompt into the container view
// (a wrong password hides the pages, a cancel changes nothing) and "Сохранить
// как" in the prompt's save mode, checked by openssl pkcs12 (old password refused).
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "container_view_fixture.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TViewPrivatesFrame.h"

namespace {
namespace containeropentest {

constexpr const char* kOpenPassword = "Open-Pass-1234";

// Answers the next prompt with a path and a password (OK), or cancels it.
void answerPrompt(const std::string& path, const char* password, bool ok, const std::string& shot = {}) {
  guitest::onModalOf("TNctxLoadPaswordPrompt", [path, password, ok, shot](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    p->frame()->setPathText(QString::fromStdString(path));
    p->passwordEdit()->setText(QString::fromUtf8(password));
    p->Timer1Timer();
    if (!shot.empty()) guitest::saveScreenshot(p, shot);
    if (ok) p->okButton()->click();
    else p->cancelButton()->click();
  });
}

class ContainerOpenTest : public viewtest::KindTest {
 protected:
  void SetUp() override {
    viewtest::KindTest::SetUp();
    if (!made()) return;
    file_ = pki_->pki.path("open.pfx");
    ASSERT_TRUE(pki_->pki.ok("openssl pkcs12 -export -in " + pki_->pki.pem("user") + " -inkey " + pki_->pki.key("user") +
                             " -certfile " + pki_->pki.pem("ca") + " -passout pass:" + kOpenPassword + " -out " + file_));
  }
};

}  // namespace containeropentest
}  // namespace

using containeropentest::ContainerOpenTest;

TEST_P(ContainerOpenTest, OpenThroughThePromptAndSaveAs) {
  TViewPrivatesFrame frame;
  frame.resize(852, 609);
  frame.show();
  // Cancel: nothing changes.
  containeropentest::answerPrompt(file_, containeropentest::kOpenPassword, false);
  EXPECT_EQ(frame.openContainer(), 0xC0800024u);
  EXPECT_TRUE(frame.pages()->isHidden());
  // A wrong password: reported, the pages stay hidden.
  QString error;
  guitest::onModalOf("TNctxLoadPaswordPrompt", [&](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    p->frame()->setPathText(QString::fromStdString(file_));
    p->passwordEdit()->setText("Wrong-Pass-99");
    p->Timer1Timer();
    viewtest::answerMessage(mrOk, &error);
    p->okButton()->click();
  });
  EXPECT_EQ(frame.openContainer(), 0xC0800018u);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(frame.pages()->isHidden());
  // The right one: the pages show the owner.
  containeropentest::answerPrompt(file_, containeropentest::kOpenPassword, true,
                                  std::string("container_view_open_prompt_") + GetParam());
  ASSERT_EQ(frame.openContainer(), 0u);
  EXPECT_FALSE(frame.pages()->isHidden());
  EXPECT_TRUE(frame.pages()->tabText(0).startsWith(QString::fromUtf8("Действующий сертификат")));
  guitest::saveScreenshot(&frame, std::string("container_view_opened_") + GetParam());

  // "Сохранить как" into a new file under a new password.
  const std::string copy = pki_->pki.path("copy.pfx");
  containeropentest::answerPrompt(copy, "Copy-Pass-5678", true);
  frame.action("actSave")->trigger();
  std::string info;
  EXPECT_TRUE(csptest::opensslTakesPassword(GetParam(), copy, "pass:Copy-Pass-5678", &info)) << info;
  EXPECT_FALSE(csptest::opensslTakesPassword(GetParam(), copy, std::string("pass:") + containeropentest::kOpenPassword, &info))
      << info;
  TVyX509Csp again;
  EXPECT_EQ(again.load(copy.c_str(), "Copy-Pass-5678"), 0u);
  EXPECT_STREQ(again.commonName().c_str(), viewtest::kMarkupName);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ContainerOpenTest, ::testing::Values("ec", pkitest::kDstuKind));
