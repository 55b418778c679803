// Containers and certificates from outside the system, as a user meets them
// in the started program (its home a new folder, the shipped data of the
// build tree only): a container `openssl pkcs12 -export` made with a
// password of 100 characters opens with it whole; the key change of its
// certificate, which no CA of the system issued, is refused before any
// question with what is missing; a certificate the loopback CA issues under
// a root the container does not trust is told as issued but not stored,
// naming that root and where trusted roots come from, in that plain text
// alone, the new request told as stored once, and its view in the details
// pane opens at its start; the key change of a certificate without the
// country the shipped profile fixes, which the certificate cannot sign once
// the country is added, changes nothing. Screenshots of each step go to the
// test artefacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <fstream>
#include <string>

#include "api/csp/csp_fixture.h"
#include "api/csp/x509_csp.h"
#include "ca_actions_fixture.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/app/TEditUserParmsForm.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TViewPrivatesFrameEx.h"
#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/components/TCompoundEdit.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/update_config.h"
#include "ctxviewer/model/TCCtxViewerConfig.h"
#include "keychange_fixture.h"
#include "keychange_steps.h"
#include "outside_fixture.h"
#include "tests/support/file_contents.h"

namespace {
namespace outside {

using Client = ::TVyXCspJCMPClient;

// The shipped descriptor's user profile, which the CA names in the certificates it issues.
constexpr int kUserProfile = 3;

// 100 characters of four kinds that the shell passes as they are.
std::string longPassword() {
  std::string out;
  for (int i = 0; out.size() < 100; ++i) out += std::string("Qz5-") + static_cast<char>('a' + i % 26);
  return out.substr(0, 100);
}

// The next prompt gets the path and the password typed key by key, then OK.
void typeIntoNextPrompt(const std::string& path, const std::string& password, const std::string& shot) {
  guitest::onModalOf("TNctxLoadPaswordPrompt", [path, password, shot](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    p->frame()->setPathText(QString::fromStdString(path));
    QTest::keyClicks(p->passwordEdit(), QString::fromStdString(password));
    p->Timer1Timer();
    guitest::saveScreenshot(p, shot);
    p->okButton()->click();
  });
}

// The loopback CA set up to issue under the root, as the system's CA does.
void configureCa(catest::TestCa& ca, const std::string& root, const std::string& issuer) {
  ASSERT_TRUE(ca.running());
  ASSERT_TRUE(ca.config("{\"root\":\"" + root + "\",\"issue_with_root\":\"" + issuer +
                        R"(","copy_extensions":true,"restrictions":{"enabled":"true","acceptStartConfirmed":"true",)"
                        R"("acceptSelfConfirmed":"true","acceptPretermChanged":"true"}})"));
  TCCtxViewerConfig& settings = programViewerConfig();
  settings.flags().set(kViewerSendRequests);
  settings.cmpMode = Client::kJsonMode;
  settings.jCmpAddress = ca.url("/ca/").c_str();
}

}  // namespace outside
}  // namespace

// The started program's main window and its container view.
class OutsideContainers : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    CATEST_NEED_CA();
    ASSERT_NO_FATAL_FAILURE(outsiderun::startWindow(window));
    frame = dynamic_cast<TViewPrivatesFrameEx*>(window.briefFrame());
    ASSERT_NE(frame, nullptr);
  }
  TVyXViewCtxForm window;
  TViewPrivatesFrameEx* frame = nullptr;
};

TEST_F(OutsideContainers, LongPasswordForeignCertificateAndUntrustedRoot) {

  // A root, an owner under it without the system's profile extension (as
  // another CA issues), and one with it whose signing keys are due.
  pkitest::TestPki pki("rsa");
  pki.root("root", "/CN=Outside Test Root/O=Velmar Tests");
  pki.root("stranger", "/CN=Stranger Root/O=Elsewhere");
  pki.issue("foreign", "root", "/CN=Foreign Owner/O=Other CA", pkitest::kLeafEnciphermentExts);
  pki.issue("owner", "root", "/CN=Due Owner/O=Velmar Test/C=UA",
            std::string(pkitest::kLeafExts) + keychangetest::profileExtLine(outside::kUserProfile),
            pkitest::caDate(-1), pkitest::caDate(10));

  // 1. The container openssl made under 100 characters opens with all of them.
  const std::string password = outside::longPassword();
  std::ofstream(pki.path("long.txt")) << password << "\n";
  const std::string foreign = pki.path("foreign.pfx");
  ASSERT_TRUE(pki.ok("openssl pkcs12 -export -in " + pki.pem("foreign") + " -inkey " + pki.key("foreign") +
                     " -certfile " + pki.pem("root") + " -passout file:" + pki.path("long.txt") + " -out " + foreign));
  outside::typeIntoNextPrompt(foreign, password, "outside_long_password_prompt");
  {
    caactions::ModalSpy errors(mrOk, true);
    ASSERT_EQ(frame->openContainer(), 0u) << errors.all();
  }
  EXPECT_STREQ(frame->csp()->commonName().c_str(), "Foreign Owner");
  QApplication::processEvents();
  guitest::saveScreenshot(&window, "outside_long_password_opened");

  // 2. "Сменить ключи" of its certificate: refused first, with the reason.
  {
    caactions::ModalSpy told(mrNo);
    frame->actChgKeys();
    QApplication::processEvents();
    ASSERT_EQ(told.seen().size(), 1u) << told.all();
    const std::string& text = told.seen()[0].text;
    EXPECT_EQ(text.find("досрочную"), std::string::npos) << text;
    EXPECT_NE(text.find("не содержит расширения профиля ключей этой системы"), std::string::npos) << text;
  }
  EXPECT_EQ(frame->csp()->reqCount(), 0);

  // 3. The CA issues the due keys' certificate under a root the container
  // does not hold: issued, not stored, the root named.
  catest::TestCa ca;
  ASSERT_NO_FATAL_FAILURE(outside::configureCa(ca, pki.path("root"), pki.path("stranger")));
  frame->setupCAClient();
  const std::string due = pki.path("due.pfx");
  ASSERT_TRUE(pki.ok("cp " + csptest::exportP12(pki, "owner", {"root"}) + " " + due));
  caactions::EditorSeen editor;
  std::string logText;
  caactions::answerOpenWithKeyChange(due, &editor, &logText, "outside_untrusted_root");
  std::string messages;
  {
    caactions::ModalSpy errors(mrOk, true);
    frame->openContainer();
    QApplication::processEvents();
    messages = errors.all();
  }
  EXPECT_TRUE(editor.shown);
  const std::string told = logText + "\n" + messages;
  for (const char* part : {"выдала сертификат владельцу \"Due Owner\"", "не сохранён в контейнере",
                           "не заканчивается доверенным корневым сертификатом", "\"Stranger Root\"", "caRootsFile",
                           "/Velmar/"})
    EXPECT_NE(told.find(part), std::string::npos) << part << "\n" << told;
  EXPECT_EQ(told.find("успешно удовлетворен"), std::string::npos) << told;
  // The plain text stands alone: neither the crypto library's reason nor the
  // failed request's lead comes before it, and the new request is told once.
  EXPECT_EQ(told.find("не прошел проверку"), std::string::npos) << told;
  EXPECT_EQ(told.find("Ошибка выполнения запроса"), std::string::npos) << told;
  const size_t stored = told.find("успешно сохранен в контейнере");
  ASSERT_NE(stored, std::string::npos) << told;
  EXPECT_EQ(told.find("успешно сохранен в контейнере", stored + 1), std::string::npos) << told;
  EXPECT_EQ(frame->csp()->getSelfNewCrt(), nullptr) << "no certificate of the new keys was stored";
  QApplication::processEvents();
  guitest::saveScreenshot(&window, "outside_untrusted_root_done");

  // The request that waits for its certificate, in the details view: its view opens at its start.
  auto* tabs = qobject_cast<QTabWidget*>(window.centralWidget());
  ASSERT_NE(tabs, nullptr);
  tabs->setCurrentIndex(1);
  QApplication::processEvents();
  TCtxListsViewFrame* details = window.detailsFrame();
  ASSERT_NE(details->requestsNode(), nullptr);
  ASSERT_GT(details->requestsNode()->childCount(), 0);
  details->tree()->setCurrentItem(details->requestsNode()->child(0));
  QApplication::processEvents();
  QApplication::processEvents();
  guitest::saveScreenshot(&window, "outside_waiting_request_details");
  EXPECT_EQ(details->pane()->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(details->pane()->verticalScrollBar()->value(), 0);
  EXPECT_TRUE(details->pane()->toPlainText().contains(QString::fromUtf8("Due Owner")));
  window.close();
}

// A certificate whose subject lacks the country the shipped profile fixes:
// the key change asks for it in the editor, and the request with the edited
// subject is one the certificate has no right to sign. Refused before a key
// is made: nothing reaches the CA, the file is byte for byte as it was and
// opens with the old password only, holding the old key, and the view says
// so and keeps the old password for its later saves.
TEST_F(OutsideContainers, KeyChangeTheCertificateCannotSignChangesNothing) {
  pkitest::TestPki pki("ec");
  pki.root("root", "/CN=Country Test Root/O=Velmar Tests");
  pki.issue("owner", "root", "/CN=Owner Without Country/O=Velmar Test",
            std::string(pkitest::kLeafExts) + keychangetest::profileExtLine(outside::kUserProfile),
            pkitest::caDate(-1), pkitest::caDate(10));
  catest::TestCa ca;
  ASSERT_NO_FATAL_FAILURE(outside::configureCa(ca, pki.path("root"), pki.path("root")));
  frame->setupCAClient();
  const std::string file = pki.path("no-country.pfx");
  ASSERT_TRUE(pki.ok("cp " + csptest::exportP12(pki, "owner", {"root"}) + " " + file));
  const std::string before = vytest::FileText(file);
  TVyX509Csp old;
  ASSERT_EQ(old.load(file.c_str(), "pw"), 0u);
  const std::string oldKey = old.keyIDStr().c_str();

  // Open, "Да" to the change, the editor: the country typed, a new password twice.
  caactions::answerOpenPrompt(file);
  bool editorShown = false, countryAsked = false;
  guitest::onModalOf("TLogGrabViewForm", [&](QWidget* w) {
    guitest::onModalOf("TEditUserParmsForm", [&](QWidget* e) {
      auto* form = static_cast<TEditUserParmsForm*>(e);
      editorShown = !form->passwordGroup()->isHidden();
      if (TCompoundEdit* country = form->editorOf("C")) {
        countryAsked = country->text().isEmpty();
        if (countryAsked) keychangetest::typeText(country, "UA");
      }
      QTest::keyClicks(form->passwordEdit(), caactions::kNewPassword);
      QTest::keyClicks(form->passwordConfirm(), caactions::kNewPassword);
      guitest::saveScreenshot(form, "outside_no_country_editor");
      QTest::mouseClick(form->acceptButton(), Qt::LeftButton);
      if (form->isVisible()) {
        ADD_FAILURE() << "the editor stayed open";
        form->QDialog::done(QDialog::Rejected);
      }
    });
    static_cast<TLogGrabViewForm*>(w)->yesButton()->click();
  });
  std::string messages;
  {
    caactions::ModalSpy errors(mrOk, true);
    frame->openContainer();
    QApplication::processEvents();
    messages = errors.all();
  }
  guitest::saveScreenshot(&window, "outside_no_country_refused");
  EXPECT_TRUE(editorShown) << "the editor with its password group";
  EXPECT_TRUE(countryAsked) << "the profile's country asked of the user";
  EXPECT_NE(messages.find("Недостаточно полномочий"), std::string::npos) << messages;
  EXPECT_NE(messages.find("Контейнер не изменён: его ключи и пароль остались прежними."), std::string::npos)
      << messages;
  EXPECT_TRUE(ca.recordsOf("/ca/").empty()) << "nothing was sent";

  // The file as it was: the old password, the old key, no request.
  EXPECT_TRUE(vytest::FileText(file) == before) << "the file was written";
  std::string info;
  EXPECT_TRUE(csptest::opensslTakesPassword("ec", file, "pass:pw", &info)) << info;
  EXPECT_FALSE(csptest::opensslTakesPassword("ec", file, std::string("pass:") + caactions::kNewPassword, &info));
  TVyX509Csp after;
  ASSERT_EQ(after.load(file.c_str(), "pw"), 0u);
  EXPECT_EQ(std::string(after.keyIDStr().c_str()), oldKey);
  EXPECT_EQ(after.reqCount(), 0);
  EXPECT_EQ(after.container()->newKeys().getCount(), 0);

  // The view as well: a later save writes the old keys under the old password.
  TCBaseUserKeysContext* ctx = frame->csp()->container();
  EXPECT_STREQ(ctx->dp(), "pw");
  EXPECT_EQ(ctx->newKeys().getCount(), 0);
  EXPECT_EQ(frame->csp()->reqCount(), 0);
  EXPECT_FALSE(frame->keysGeneratedSinceOpen()) << "the next change asks for a new password again";
  ctx->setModified(true);
  ASSERT_EQ(frame->csp()->updateCtx(), 0u);
  TVyX509Csp saved;
  ASSERT_EQ(saved.load(file.c_str(), "pw"), 0u);
  EXPECT_EQ(std::string(saved.keyIDStr().c_str()), oldKey);
  window.close();
}
