// The container view and the details view on containers kept on a SoftHSM2
// token: under "#:" (the whole container in one private data object) and
// under "@:" (the key pair and its certificate as token objects, listed with
// a leading "@"). pkcs11-tool lists what the deletions leave on the token;
// the token PIN changed through the view is checked by pkcs11-tool's login.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>

#include <map>

#include "container_token_fixture.h"
#include "core/container/keys_context.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/app/TViewPrivatesFrame.h"
#include "ctxviewer/framework/MakePasswordForm.h"

namespace {
namespace containertokentest {

// A fresh token a test, the view's test container saved onto it, and the
// container view with the details view attached.
class ContainerTokenTest : public viewtest::TokenViewTest {
 protected:
  void SetUp() override {
    viewtest::TokenViewTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    file_ = pki_->container();
  }
  void TearDown() override {
    window_.reset();
    TViewPrivatesFrame::setTokenCopyAllowed(false);
  }

  // Saves the test container under the device name and opens it in the view.
  void openOnToken(const std::string& name) {
    TVyX509Csp source;
    ASSERT_EQ(source.load(file_.c_str(), "pw"), 0u);
    ASSERT_EQ(source.saveAs(name.c_str(), vytest::kUserPin), 0u);
    showView();
    ASSERT_EQ(frame_->finishOpen(frame_->csp()->load(name.c_str(), vytest::kUserPin)), 0u);
    details_->resize(858, 476);
    details_->show();
  }

  // Objects on the token by kind ("Private Key", "Certificate", "Data 'ascm'" ...).
  std::map<std::string, int> census() {
    std::map<std::string, int> out;
    for (const auto& o : ToolObjects(VY_P11_FORWARD)) ++out[o.kind == "Data" ? "Data " + o.label : o.kind];
    return out;
  }

  static QTreeWidgetItem* childStarting(QTreeWidgetItem* group, const QString& start) {
    for (int i = 0; group != nullptr && i < group->childCount(); ++i)
      if (group->child(i)->text(0).startsWith(start)) return group->child(i);
    return nullptr;
  }

  std::string file_;
};

}  // namespace containertokentest
}  // namespace

using containertokentest::ContainerTokenTest;

// An active token: the key and the user's certificate live on the token and
// are listed with "@"; the container cannot be copied elsewhere; deleting
// the certificate with its keys removes both token objects.
TEST_F(ContainerTokenTest, ActiveTokenContainer) {
  openOnToken(active_);
  if (HasFatalFailure()) return;
  EXPECT_FALSE(frame_->pages()->isHidden());
  ASSERT_GE(frame_->pages()->count(), 1);
  EXPECT_TRUE(frame_->pages()->tabText(0).startsWith(QString::fromUtf8("Действующий сертификат")));
  EXPECT_TRUE(frame_->pageViewer(1)->toPlainText().contains(QString::fromUtf8(viewtest::kMarkupName)));
  EXPECT_EQ(frame_->action("actChagePassword")->text(), QString::fromUtf8("Сменить пароль токена"));
  EXPECT_FALSE(frame_->action("actSave")->isEnabled()) << "an active token is not copied";
  TViewPrivatesFrame::setTokenCopyAllowed(true);
  frame_->updateActions();
  EXPECT_FALSE(frame_->action("actSave")->isEnabled()) << "not even where token copies are allowed";
  guitest::saveScreenshot(window_.get(), "container_view_token_active");

  // The records kept on the token carry "@".
  ASSERT_NE(details_->activeKeysNode(), nullptr);
  ASSERT_EQ(details_->activeKeysNode()->childCount(), 1);
  QTreeWidgetItem* key = details_->activeKeysNode()->child(0);
  EXPECT_TRUE(key->text(0).startsWith('@')) << key->text(0).toStdString();
  ASSERT_NE(details_->certificatesNode(), nullptr);
  QTreeWidgetItem* user = childStarting(details_->certificatesNode(), QString("@") + QString::fromUtf8(viewtest::kMarkupName));
  ASSERT_NE(user, nullptr) << "the token's certificate is listed as \"@\" and its owner";
  EXPECT_EQ(user->text(0), QString("@") + QString::fromUtf8(viewtest::kMarkupName));
  QTreeWidgetItem* ca = childStarting(details_->certificatesNode(), "View Test CA (");
  ASSERT_NE(ca, nullptr) << "a certificate kept in the image shows its key identifier";
  details_->tree()->setCurrentItem(key);
  EXPECT_NE(details_->selectedObject(), nullptr) << "the key's node shows its certificate";
  guitest::saveScreenshot(details_.get(), "details_view_token_active");

  std::map<std::string, int> before = census();
  EXPECT_EQ(before["Private Key"], 1);
  EXPECT_EQ(before["Certificate"], 1);

  // The user's certificate alone (Yes, then No to its keys): the token's
  // certificate object goes, the key pair stays.
  details_->tree()->setCurrentItem(user);
  std::vector<QString> texts;
  viewtest::answerMessages({mrYes, mrNo, mrOk}, &texts);
  EXPECT_TRUE(details_->deleteSelected());
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_TRUE(texts[2].endsWith(QString::fromUtf8("успешно удален из контейнера."))) << texts[2].toStdString();
  std::map<std::string, int> after = census();
  EXPECT_EQ(after["Certificate"], 0);
  EXPECT_EQ(after["Private Key"], 1);
  {
    TVyX509Csp again;
    ASSERT_EQ(again.load(active_.c_str(), vytest::kUserPin), 0u);
    TCBaseUserKeysContext* ctx = again.container();
    EXPECT_EQ(ctx->activeKeys().getCount() + ctx->newKeys().getCount() + ctx->prevKeys().getCount(), 1)
        << "the key pair without its certificate";
    ASSERT_EQ(again.container()->certificates().getCount(), 1);
    EXPECT_STREQ(again.container()->certificates().asX509(0)->commonName().c_str(), "View Test CA");
  }

  // The private key ("@" and its identifier): the key pair leaves the token.
  ASSERT_NE(details_->activeKeysNode(), nullptr);
  key = details_->activeKeysNode()->child(0);
  EXPECT_TRUE(key->text(0).startsWith('@'));
  details_->tree()->setCurrentItem(key);
  texts.clear();
  viewtest::answerMessages({mrYes, mrOk}, &texts);
  EXPECT_TRUE(details_->deleteSelected());
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[1].endsWith(QString::fromUtf8("успешно удален из контейнера."))) << texts[1].toStdString();
  EXPECT_EQ(details_->activeKeysNode(), nullptr);
  after = census();
  EXPECT_EQ(after["Private Key"], 0);
  EXPECT_EQ(after["Public Key"], 0);
  guitest::saveScreenshot(details_.get(), "details_view_token_active_deleted");
}

// A passive token: one data object; records carry no "@"; copying follows
// the system descriptor's permission; a deletion rewrites the object.
TEST_F(ContainerTokenTest, PassiveTokenContainer) {
  openOnToken(passive_);
  if (HasFatalFailure()) return;
  EXPECT_FALSE(frame_->pages()->isHidden());
  EXPECT_TRUE(frame_->pageViewer(1)->toPlainText().contains(QString::fromUtf8(viewtest::kMarkupName)));
  EXPECT_EQ(frame_->action("actChagePassword")->text(), QString::fromUtf8("Сменить пароль токена"));
  EXPECT_FALSE(frame_->action("actSave")->isEnabled()) << "token copies are forbidden by default";
  TViewPrivatesFrame::setTokenCopyAllowed(true);
  frame_->updateActions();
  EXPECT_TRUE(frame_->action("actSave")->isEnabled());
  guitest::saveScreenshot(window_.get(), "container_view_token_passive");

  ASSERT_NE(details_->activeKeysNode(), nullptr);
  EXPECT_FALSE(details_->activeKeysNode()->child(0)->text(0).startsWith('@'));
  ASSERT_NE(details_->certificatesNode(), nullptr);
  ASSERT_EQ(details_->certificatesNode()->childCount(), 2);
  const std::map<std::string, int> expected = {{"Data 'key_container'", 1}};
  EXPECT_EQ(census(), expected);

  // The CA certificate alone (it is bound to no key: one question).
  details_->tree()->setCurrentItem(childStarting(details_->certificatesNode(), "View Test CA ("));
  std::vector<QString> texts;
  viewtest::answerMessages({mrYes, mrOk}, &texts);
  EXPECT_TRUE(details_->deleteSelected());
  ASSERT_EQ(texts.size(), 2u) << (texts.empty() ? std::string() : texts.back().toStdString());
  EXPECT_EQ(details_->certificatesNode()->childCount(), 1);
  EXPECT_EQ(census(), expected);
  TVyX509Csp again;
  ASSERT_EQ(again.load(passive_.c_str(), vytest::kUserPin), 0u);
  ASSERT_EQ(again.container()->certificates().getCount(), 1);
  EXPECT_STREQ(again.container()->certificates().asX509(0)->commonName().c_str(), viewtest::kMarkupName);
  EXPECT_EQ(again.container()->activeKeys().getCount(), 1);
}

// "Сменить пароль токена" changes the token's user PIN.
TEST_F(ContainerTokenTest, TokenPinChange) {
  openOnToken(passive_);
  if (HasFatalFailure()) return;
  std::vector<QString> texts;
  guitest::onModalOf("TMakePasswordForm", [&](QWidget* w) {
    auto* f = static_cast<TMakePasswordForm*>(w);
    QTest::keyClicks(f->passwordEdit(), "Pin7#pq2Lm");
    QTest::keyClicks(f->passwordConfirm(), "Pin7#pq2Lm");
    viewtest::answerMessages({mrOk}, &texts);
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
  });
  frame_->action("actChagePassword")->trigger();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], QString::fromUtf8("Пароль токена сменен успешно"));
  int status = -1;
  vytest::RunCommand(std::string("pkcs11-tool --module ") + VY_SOFTHSM_MODULE + " --token-label " + label_ +
                         " --login --pin Pin7#pq2Lm -O >/dev/null 2>&1",
                     &status);
  EXPECT_EQ(status, 0) << "the new PIN logs in";
  vytest::RunCommand(std::string("pkcs11-tool --module ") + VY_SOFTHSM_MODULE + " --token-label " + label_ +
                         " --login --pin " + vytest::kUserPin + " -O >/dev/null 2>&1",
                     &status);
  EXPECT_NE(status, 0) << "the old PIN is refused";
  TVyX509Csp again;
  EXPECT_EQ(again.load(passive_.c_str(), "Pin7#pq2Lm"), 0u);
}
