// Tokens whose keys and certificates another program made (pkcs11-tool; no
// container object of this program on them), opened in the program as a
// user opens them (the load prompt, then the load off the GUI thread): the
// open says what the token holds, changes no object and no flag of it, and
// a key or certificate is deleted only after a question that names it and
// the token.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include "container_token_fixture.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TViewPrivatesFrame.h"
#include "ctxviewer/framework/ProgressForm.h"

namespace {
namespace outsidetoken {

class OutsideTokenView : public viewtest::TokenViewTest {
 protected:
  void SetUp() override {
    viewtest::TokenViewTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    // The fixture's own session logs out: the open logs in with the typed PIN alone.
    token_.close();
    showView();
  }
  void TearDown() override {
    details_.reset();
    window_.reset();
  }

  // Opens the token through the load prompt with the PIN; the message shown, answered OK.
  unsigned open(std::vector<QString>& told) {
    const guitest::ModalDeadline deadline(120);
    const std::string name = active_;
    guitest::onModalOf("TNctxLoadPaswordPrompt", [name](QWidget* w) {
      auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
      p->frame()->setPathText(QString::fromStdString(name));
      p->passwordEdit()->setText(QString::fromUtf8(vytest::kUserPin));
      p->Timer1Timer();
      p->okButton()->click();
    });
    viewtest::answerMessages({mrOk}, &told);
    const unsigned rc = frame_->openContainer();
    EXPECT_FALSE(deadline.passed()) << "a question went unanswered";
    EXPECT_EQ(runningProgressForm(), nullptr);
    return rc;
  }

};

}  // namespace outsidetoken
}  // namespace

using outsidetoken::OutsideTokenView;

// An RSA pair made on the token and a P-384 key imported without its
// public-key object, each certified, the imported key's certificate the
// older: both are keys in force; none is put into force, none retired,
// nothing written.
TEST_F(OutsideTokenView, KeysMadeElsewhereOpenAndStayAsTheyWere) {
  ASSERT_TRUE(PutOutsideKeysInForce()) << "pkcs11-tool";
  const std::string objects = Tool("--list-objects");
  const std::string flags = ToolTokenFlags();

  std::vector<QString> told;
  EXPECT_EQ(open(told), 0u);
  ASSERT_EQ(told.size(), 1u) << "one message: what the token holds";
  EXPECT_TRUE(told[0].contains(QString::fromUtf8("не содержит контейнера ключей этой программы"))) << told[0].toStdString();
  EXPECT_FALSE(told[0].contains(QString::fromUtf8("нет сертификата"))) << "both keys have one";
  EXPECT_EQ(window_->windowTitle(), QString::fromStdString("Ключи носителя \"" + active_ + "\""));
  ASSERT_NE(details_->activeKeysNode(), nullptr);
  EXPECT_EQ(details_->activeKeysNode()->childCount(), 2) << "both keys are in force";
  EXPECT_EQ(details_->nextKeysNode(), nullptr);
  guitest::saveScreenshot(window_.get(), "outside_token_opened");
  EXPECT_EQ(ToolTokenFlags(), flags) << "no login with a wrong PIN";

  // A certificate's deletion asks first and names the token it leaves; No keeps it.
  ASSERT_NE(details_->certificatesNode(), nullptr);
  ASSERT_GE(details_->certificatesNode()->childCount(), 1);
  details_->tree()->setCurrentItem(details_->certificatesNode()->child(0));
  std::vector<QString> asked;
  viewtest::answerMessages({mrNo}, &asked);
  EXPECT_FALSE(details_->deleteSelected());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].contains(QString::fromStdString("удален с носителя \"" + active_ + "\""))) << asked[0].toStdString();
  EXPECT_EQ(Tool("--list-objects"), objects);
}

// The smallest token of another program: one key pair, no certificate. The
// open says so; the key's deletion asks first, naming the key and the token,
// and No leaves the token as it was.
TEST_F(OutsideTokenView, KeyWithoutCertificateIsToldAndAskedBeforeDeletion) {
  ASSERT_TRUE(ToolKeyPair("EC:prime256v1", "0d")) << "pkcs11-tool --keypairgen";
  const std::string objects = Tool("--list-objects");

  std::vector<QString> told;
  EXPECT_EQ(open(told), 0u);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].contains(QString::fromUtf8("Ни для одного личного ключа носителя нет сертификата.")))
      << told[0].toStdString();
  EXPECT_FALSE(window_->windowTitle().contains(QString::fromUtf8("владельца \"\""))) << window_->windowTitle().toStdString();

  ASSERT_NE(details_->previousKeysNode(), nullptr);
  ASSERT_EQ(details_->previousKeysNode()->childCount(), 1);
  details_->tree()->setCurrentItem(details_->previousKeysNode()->child(0));
  std::vector<QString> asked;
  viewtest::answerMessages({mrNo}, &asked);
  EXPECT_FALSE(details_->deleteSelected());
  ASSERT_EQ(asked.size(), 1u) << "a question comes first";
  EXPECT_TRUE(asked[0].contains(QString::fromUtf8("без сертификата, ID:"))) << asked[0].toStdString();
  EXPECT_TRUE(asked[0].contains(QString::fromStdString("с носителя \"" + active_ + "\""))) << asked[0].toStdString();
  EXPECT_EQ(Tool("--list-objects"), objects) << "No keeps the key";
}
