// Containers and certificates from outside the system, as a user meets them
// in the started program (its home a new folder, the shipped data of the
// build tree only): a container `openssl pkcs12 -export` made with a
// password of 100 characters opens with it whole; the key change of its
// certificate, which no CA of the system issued, is refused before any
// question with what is missing; a certificate the loopback CA issues under
// a root the container does not trust is told as issued but not stored,
// naming that root and where trusted roots come from, in that plain text
// alone, the new request told as stored once, and its view in the details
// pane opens at its start. Screenshots of each
// step go to the test artefacts.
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
#include "ctxviewer/app/TCCtxViewerConfig.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TViewPrivatesFrameEx.h"
#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/update_config.h"
#include "keychange_fixture.h"
#include "keychange_steps.h"
#include "outside_fixture.h"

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

}  // namespace outside
}  // namespace

TEST(OutsideContainers, LongPasswordForeignCertificateAndUntrustedRoot) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  CATEST_NEED_CA();
  TVyXViewCtxForm window;
  ASSERT_NO_FATAL_FAILURE(outsiderun::startWindow(window));
  auto* frame = dynamic_cast<TViewPrivatesFrameEx*>(window.briefFrame());
  ASSERT_NE(frame, nullptr);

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
  ASSERT_TRUE(ca.running());
  const std::string root = "\"" + pki.path("root") + "\"";
  const std::string stranger = "\"" + pki.path("stranger") + "\"";
  ASSERT_TRUE(ca.config("{\"root\":" + root + ",\"issue_with_root\":" + stranger +
                        R"(,"copy_extensions":true,"restrictions":{"enabled":"true","acceptStartConfirmed":"true",)"
                        R"("acceptSelfConfirmed":"true","acceptPretermChanged":"true"}})"));
  TCCtxViewerConfig& settings = programViewerConfig();
  settings.flags().set(kViewerSendRequests);
  settings.cmpMode = outside::Client::kJsonMode;
  settings.jCmpAddress = ca.url("/ca/").c_str();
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
