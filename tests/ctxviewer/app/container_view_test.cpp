// The container view on containers made by `openssl pkcs12 -export` (RSA,
// P-256 and DSTU 4145 keys, certificates from a test CA): pages and tab
// captions, saving the certificate (openssl x509), turning it into a request
// (openssl req -verify), registering a chain from an `openssl crl2pkcs7` file
// through the chain view, printing read back by pdftotext, and the password
// change checked by openssl pkcs12.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTreeWidget>

#include "container_view_fixture.h"
#include "core/container/keys_context.h"
#include "ctxviewer/app/TChainViewForm.h"
#include "ctxviewer/app/TCViewVyX509BaseForm.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/app/TLogGrabViewForm.h"
#include "ctxviewer/app/TViewPrivatesFrame.h"
#include "ctxviewer/components/pdf_oracle.h"
#include "ctxviewer/framework/MakePasswordForm.h"
#include "rtl/password.h"
#include "tests/support/file_contents.h"

namespace {
namespace containerviewtest {

// Changes the container's password through the new-password dialog; the messages shown then.
std::vector<QString> changePasswordInDialog(TViewPrivatesFrame* frame, const QString& password) {
  // Filled by the handlers below, which hold it by reference, so it must outlive the trigger()
  // call. Both handlers have run by the time trigger() returns, because the new-password dialog is
  // modal.
  std::vector<QString> texts;
  guitest::onModalOf("TMakePasswordForm", [&](QWidget* w) {
    // The handler is set for this class name, which is what makes the unchecked static_cast valid.
    auto* f = static_cast<TMakePasswordForm*>(w);
    // A key a character: keyClicks takes only ASCII.
    for (QLineEdit* e : {f->passwordEdit(), f->passwordConfirm()})
      for (const QChar c : password) QTest::sendKeyEvent(QTest::Click, e, Qt::Key_unknown, QString(c), Qt::NoModifier);
    // Set up before the click, since the click on Save brings up the message and does not return
    // until it is answered.
    viewtest::answerMessages({mrOk}, &texts);
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
  });
  frame->action("actChagePassword")->trigger();
  return texts;
}

// Runs every test body on one kind of key, named by GetParam(). SetUp opens the container file_
// under the password "pw" in a frame inside a main window, so a body starts with a loaded
// container and changes to it reach the file on disk.
class ContainerViewTest : public viewtest::KindTest {
 protected:
  void SetUp() override {
    viewtest::KindTest::SetUp();
    // Without a container the window is not built, and window_ and frame_ stay null.
    if (!made()) return;
    window_ = std::make_unique<QMainWindow>();
    // The window owns the frame through Qt's parent link; frame_ is only a borrowed pointer.
    frame_ = new TViewPrivatesFrame(window_.get());
    window_->setCentralWidget(frame_);
    window_->resize(900, 640);
    window_->show();
    // finishOpen takes the result code of the load and passes it back; 0 means the container is
    // open and its pages are filled.
    ASSERT_EQ(frame_->finishOpen(frame_->csp()->load(file_.c_str(), "pw")), 0u);
  }
  // Deletes the frame along with the window, so frame_ must not be used after this.
  void TearDown() override { window_.reset(); }
  bool national() const { return std::string(GetParam()) == pkitest::kDstuKind; }
  // The kind is part of the name so that runs of one test on different kinds do not overwrite each
  // other's picture.
  std::string shot(const std::string& step) { return guitest::saveScreenshot(window_.get(), "container_view_" + step + "_" + GetParam()); }

  std::unique_ptr<QMainWindow> window_;
  TViewPrivatesFrame* frame_ = nullptr;
};

}  // namespace containerviewtest
}  // namespace

using containerviewtest::ContainerViewTest;

TEST(ContainerViewEmpty, NoContainerShowsNoPages) {
  TViewPrivatesFrame frame;
  frame.show();
  EXPECT_TRUE(frame.pages()->isHidden());
  EXPECT_EQ(frame.currentObject(), nullptr);
  EXPECT_FALSE(frame.action("PrintAction")->isEnabled());
  EXPECT_FALSE(frame.action("actSave")->isEnabled());
  EXPECT_FALSE(frame.action("actChagePassword")->isEnabled());
  EXPECT_EQ(frame.finishOpen(0xC0800024), 0xC0800024u);   // a cancelled prompt changes nothing
  // The same code that load returns in PasswordChangeOldPasswordRefused when given the old
  // password.
  EXPECT_EQ(frame.finishOpen(0xC0800018), 0xC0800018u);
  EXPECT_TRUE(frame.pages()->isHidden());
}

TEST_P(ContainerViewTest, PagesCaptionsAndActions) {
  EXPECT_FALSE(frame_->pages()->isHidden());
  ASSERT_GE(frame_->pages()->count(), 1);
  // Only the start of the caption is compared; the rest may differ between containers.
  EXPECT_TRUE(frame_->pages()->tabText(0).startsWith(QString::fromUtf8("Действующий сертификат"))) << frame_->pages()->tabText(0).toStdString();
  ASSERT_NE(frame_->currentObject(), nullptr);
  // The first tab is index 0 for tabText, while pageObject and pageViewer are asked for 1.
  EXPECT_EQ(frame_->currentObject(), frame_->pageObject(1));
  // The name contains markup characters. It comes back whole as plain text only if the page
  // escaped them; otherwise "<u>" would be taken as a tag and vanish from the text.
  EXPECT_TRUE(frame_->pageViewer(1)->toPlainText().contains(QString::fromUtf8(viewtest::kMarkupName)));
  EXPECT_TRUE(window_->windowTitle().contains(QString::fromUtf8(viewtest::kMarkupName)));
  EXPECT_EQ(frame_->action("actExportX509")->text(), QString::fromUtf8("Сохранить сертификат"));
  // Tool-bar pictures from the strips: the certificate's image for saving a certificate.
  EXPECT_EQ(frame_->action("actExportX509")->property("imageIndex").toInt(), 15);
  for (const char* name : {"actExportX509", "actLoad", "actSave", "PrintAction", "actClose"})
    EXPECT_FALSE(frame_->action(name)->icon().isNull()) << name;
  EXPECT_TRUE(frame_->action("actToReq")->isEnabled());
  EXPECT_TRUE(frame_->action("actSave")->isEnabled());
  EXPECT_EQ(frame_->action("actChagePassword")->text(), QString::fromUtf8("Сменить пароль контейнера"));
  shot("open");

  // With the details view active the delete action shows, load and save hide.
  TCtxListsViewFrame details(nullptr, frame_->csp());
  // The frame keeps a pointer to this local object, which shares the frame's csp.
  frame_->setDetailsFrame(&details);
  details.setViewActive(true);
  frame_->updateActions();
  EXPECT_TRUE(frame_->action("actDelete")->isVisible());
  EXPECT_FALSE(frame_->action("actLoad")->isVisible());
  // The page's object was current above; once the details view is active, the page no longer
  // supplies it.
  EXPECT_EQ(frame_->currentObject(), nullptr);
  EXPECT_FALSE(details.menuItem("Status")->isVisible());
  // Compares pointers: the menu holds the very same QAction, so its text and enabled state cannot
  // drift from the tool bar's.
  EXPECT_EQ(details.menuItem("Save"), frame_->action("actExportX509"));
  details.setViewActive(false);
  // The frame outlives this test body, so it has to let go of the local details view before that
  // is destroyed.
  frame_->setDetailsFrame(nullptr);
}

TEST_P(ContainerViewTest, SavedCertificateAndRequestReadByOpenssl) {
  const std::string crt = pki_->pki.path("saved.PEM");
  // The answer to the file dialog is prepared before the action that opens it, as trigger() blocks
  // while the dialog runs.
  viewtest::chooseFile(crt);
  frame_->action("actExportX509")->trigger();
  int status = -1;
  // Stderr is merged into the output so that a failure shows openssl's own words. With -nameopt
  // utf8 the subject can be searched for the name as it stands.
  std::string out = guitest::runCommand("openssl x509 -noout -subject -nameopt utf8 -inform PEM -in " + crt + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find(viewtest::kMarkupName), std::string::npos) << out;

  // Certificate to request: confirmed in the object view, saved, announced.
  const std::string req = pki_->pki.path("renew.p10");
  std::vector<QString> texts;
  guitest::onModalOf("TCViewVyX509BaseForm", [&](QWidget* w) {
    auto* view = static_cast<TCViewVyX509BaseForm*>(w);
    EXPECT_TRUE(view->viewer()->toPlainText().contains(QString::fromUtf8(viewtest::kMarkupName)));
    // The dialogs come one after another: object view, file dialog, then the message. Each handler
    // prepares the next step, so the message's answer is set only once the file dialog is up.
    viewtest::chooseFile(req, [&](QFileDialog*) { viewtest::answerMessages({mrOk}, &texts); });
    QTest::mouseClick(view->button(2), Qt::LeftButton);
  });
  frame_->action("actToReq")->trigger();
  // An ASSERT, because texts[0] is read next.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_TRUE(texts[0].contains(QString::fromUtf8("сформирован PKCS#10-запрос"))) << texts[0].toStdString();
  // National keys: the test PKI's OPENSSL_CONF loads the engine.
  out = guitest::runCommand("openssl req -verify -noout -subject -nameopt utf8 -inform DER -in " + req + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  // The verdict on the request's own signature goes to stderr, hence 2>&1. It shows that the
  // request was signed with the private key matching the public key inside it.
  EXPECT_NE(out.find("verify OK"), std::string::npos) << out;
  EXPECT_NE(out.find(viewtest::kMarkupName), std::string::npos) << out;
}

TEST_P(ContainerViewTest, PrintAndSaveHtml) {
  VY_NEED_ORACLE(vytest::Oracle::kPoppler);
  const std::string pdf = pki_->pki.path("page.pdf");
  // Sends the frame's own printer to a file, which must be done before PrintAction uses it.
  pdftest::printToPdf(frame_->printer(), pdf);
  viewtest::acceptPrintDialog();
  frame_->action("PrintAction")->trigger();
  const auto pages = pdftest::pageTexts(pdf);
  ASSERT_FALSE(pages.empty());
  EXPECT_NE(pages[0].find(viewtest::kMarkupName), std::string::npos) << pages[0];
  EXPECT_NE(pages[0].find("View Test CA"), std::string::npos) << pages[0];

  const std::string html = pki_->pki.path("page.html");
  viewtest::chooseFile(html);
  frame_->action("SaveHTMLAction")->trigger();
  const std::string saved = vytest::FileText(html);
  EXPECT_NE(saved.find("&lt;u&gt;Bold &amp; Co"), std::string::npos);
  // Finding the escaped form once does not rule out a raw copy elsewhere on the page, so the raw
  // form is searched for too.
  EXPECT_EQ(saved.find("<u>Bold"), std::string::npos);
  // A write that fails is shown with the file's name; the file keeps the first save.
  guitest::expectFailedSavesKeepFile(html, [&] {
    viewtest::chooseFile(html);
    frame_->action("SaveHTMLAction")->trigger();
    // Compared with the whole text of the first save, so a truncated or half-written file counts
    // as changed.
    return vytest::FileText(html) != saved;
  }, {TFileFault::Write, TFileFault::Fsync, TFileFault::Rename});
}

TEST_P(ContainerViewTest, ChainFromCrl2pkcs7IsRegisteredThroughTheChainView) {
  // A new intermediate and a correspondent's certificate under it.
  pki_->pki.issue("sub", "ca", "/CN=View Sub CA", pkitest::kCaExts);
  // Has to follow the issue of "sub", which signs it.
  pki_->pki.issue("peer", "sub", "/CN=View Peer", pkitest::kLeafEnciphermentExts);
  const std::string p7b = pki_->pki.path("chain.p7b");
  ASSERT_TRUE(pki_->pki.ok("openssl crl2pkcs7 -nocrl -outform DER -certfile " + pki_->pki.pem("peer") + " -certfile " +
                           pki_->pki.pem("sub") + " -certfile " + pki_->pki.pem("ca") + " -out " + p7b));
  const int before = frame_->csp()->container()->certificates().getCount();
  bool confirmed = false;
  // Runs one registration through nested modal dialogs: the file dialog, then the chain view, then
  // whatever afterConfirm prepares for. The two calls below end in different windows, a log the
  // first time and a message the second, which is why that step is a parameter.
  auto registerChain = [&](std::function<void()> afterConfirm) {
    viewtest::chooseFile(p7b, [&, afterConfirm](QFileDialog*) {
      guitest::onModalOf("TChainViewForm", [&, afterConfirm](QWidget* w) {
        auto* chain = static_cast<TChainViewForm*>(w);
        EXPECT_EQ(chain->list()->Count(), 3);
        EXPECT_TRUE(chain->action("actOk")->isVisible());
        guitest::saveScreenshot(chain, std::string("container_view_chain_confirm_") + GetParam());
        confirmed = true;
        // Must come before actOk, which opens the next dialog before trigger() returns.
        afterConfirm();
        chain->action("actOk")->trigger();
      });
    });
    return frame_->registerFromFile("Регистрация сертификата из файла", nullptr);
  };
  QString lines;
  ASSERT_TRUE(registerChain([&] {
    guitest::onModalOf("TLogGrabViewForm", [&](QWidget* w) {
      lines = static_cast<TLogGrabViewForm*>(w)->text();
      // Closing the log with reject() does not undo the registration; registerFromFile still
      // returns true.
      static_cast<QDialog*>(w)->reject();
    });
  }));
  EXPECT_TRUE(confirmed);
  // Three certificates are in the chain but two are added, as the container already holds the
  // CA's: a container of 2 ends with 4.
  EXPECT_EQ(frame_->csp()->container()->certificates().getCount(), before + 2);
  // The saved container holds them for openssl too.
  if (!national()) {
    int status = -1;
    // Reads file_ from disk, so the registration must have saved the container and not just
    // changed the one in memory.
    const std::string info = guitest::runCommand("openssl pkcs12 -info -nokeys -passin pass:pw -in " + file_ + " 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("View Sub CA"), std::string::npos) << info;
    EXPECT_NE(info.find("View Peer"), std::string::npos) << info;
  }
  // Registering the same chain again adds nothing and says so.
  std::vector<QString> texts;
  // The chain view still lists three certificates and offers actOk this time; the refusal comes
  // only after the confirmation.
  EXPECT_FALSE(registerChain([&] { viewtest::answerMessages({mrOk}, &texts); }));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], QString::fromUtf8("Загруженный сертификат не соответствует ни одному очередному ключу!"));
}

// A chain that ends in a self-signed root the container does not hold (and
// no setting names) is refused in the chain view; nothing is registered.
TEST_P(ContainerViewTest, ChainUnderAnUnknownRootIsRefused) {
  pki_->pki.root("stranger", "/CN=View Stranger Root");
  pki_->pki.issue("strangerPeer", "stranger", "/CN=View Stranger Peer", pkitest::kLeafEnciphermentExts);
  const std::string p7b = pki_->pki.path("stranger.p7b");
  ASSERT_TRUE(pki_->pki.ok("openssl crl2pkcs7 -nocrl -outform DER -out " + p7b + " -certfile " +
                           pki_->pki.pem("strangerPeer") + " -certfile " + pki_->pki.pem("stranger")));
  const int before = frame_->csp()->container()->certificates().getCount();
  QString refusal;
  viewtest::chooseFile(p7b, [&](QFileDialog*) {
    guitest::onModalOf("TChainViewForm", [&](QWidget* w) {
      auto* chain = static_cast<TChainViewForm*>(w);
      viewtest::answerMessage(mrOk, &refusal);
      chain->action("actOk")->trigger();
      // The refusal leaves the chain view open, so the handler has to close it itself or
      // registerFromFile would not return.
      EXPECT_TRUE(chain->isVisible());
      chain->reject();
    });
  });
  EXPECT_FALSE(frame_->registerFromFile("Регистрация сертификата из файла", nullptr));
  EXPECT_TRUE(refusal.startsWith(QString::fromUtf8("Проверка 1-того сертификата цепочки"))) << refusal.toStdString();
  EXPECT_EQ(frame_->csp()->container()->certificates().getCount(), before);
}

TEST_P(ContainerViewTest, PasswordChangeOldPasswordRefused) {
  const std::vector<QString> texts = containerviewtest::changePasswordInDialog(frame_, "Xk7#pq2Lm");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], QString::fromUtf8("Пароль контейнера сменен успешно"));
  std::string info;
  EXPECT_TRUE(csptest::opensslTakesPassword(GetParam(), file_, "pass:Xk7#pq2Lm", &info)) << info;
  EXPECT_FALSE(csptest::opensslTakesPassword(GetParam(), file_, "pass:pw", &info)) << info;
  // A fresh object reads the file anew, independently of the container the frame holds open. The
  // refused load must also not stop the next one on the same object.
  TVyX509Csp again;
  EXPECT_EQ(again.load(file_.c_str(), "pw"), 0xC0800018u);
  EXPECT_EQ(again.load(file_.c_str(), "Xk7#pq2Lm"), 0u);
}

// 33 Cyrillic letters are 66 bytes of UTF-8: the file takes the whole password.
TEST_P(ContainerViewTest, LongCyrillicPasswordIsKeptWhole) {
  const std::string password = "ПарольКонтейнераДляПодписиДокумен";
  int minLen = 0, maxLen = 0;
  const TCSecret defaultPassword = getPassMinMax(&minLen, &maxLen);
  // 40 covers the 33 letters but not their 66 bytes. The minimum and the default password are
  // passed back unchanged.
  setPassMinMax(minLen, 40, defaultPassword.c_str());
  const std::vector<QString> texts =
      containerviewtest::changePasswordInDialog(frame_, QString::fromStdString(password));
  // The limits outlast this test, so they are restored before the first ASSERT, which would leave
  // the body on failure.
  setPassMinMax(minLen, maxLen, defaultPassword.c_str());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], QString::fromUtf8("Пароль контейнера сменен успешно"));
  std::string info;
  EXPECT_TRUE(csptest::opensslTakesPassword(GetParam(), file_, "pass:" + password, &info)) << info;
  TVyX509Csp again;
  EXPECT_EQ(again.load(file_.c_str(), password.c_str()), 0u);
}

// Each TEST_P above runs once for each of these three kinds; the string also picks the openssl
// checks and goes into the screenshot names.
INSTANTIATE_TEST_SUITE_P(Kinds, ContainerViewTest, ::testing::Values("rsa", "ec", pkitest::kDstuKind));
