// The shared object and file dialogs: filters, saving certificates and
// requests in the form their file name asks for (read back by openssl),
// proposed names, loading with confirmation, separators, regions.
#include <gtest/gtest.h>

#include <QAction>
#include <QTextBrowser>
#include <QToolBar>
#include <filesystem>

#include "container_view_fixture.h"
#include "core/requests/x509_req.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/app/TCViewVyX509BaseForm.h"
#include "ctxviewer/components/TCompoundHistoryEdit.h"

namespace {
namespace dialogstest {

// Fixture for the tests that save files and let openssl read them back: the message view is
// installed once for the suite, while the need for openssl is checked before each test. The plain
// TEST cases stay outside it because they run no external program.
class DialogsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installMessageView(); }
  void SetUp() override { VY_NEED_ORACLE(vytest::Oracle::kOpensslCli); }
};

}  // namespace dialogstest
}  // namespace

using dialogstest::DialogsTest;

// The Windows string is read as description and pattern pairs split by '|'. The pattern is
// appended in parentheses unless the description already holds it, so "(*.html)" stays as it is
// but "(crt)" gains " (*.crt)". A ';' between patterns becomes a space, a description without its
// pattern gets empty parentheses, and an empty string gives an empty list.
TEST(DialogsFilters, WindowsFiltersBecomeQtNameFilters) {
  struct Case {
    const char* windows;
    QStringList qt;
  } cases[] = {
      {"HTML-файлы(*.html)|*.html", {"HTML-файлы(*.html)"}},
      {"Файлы сертификатов (*.crt)|*.crt|Все файлы|*.*", {"Файлы сертификатов (*.crt)", "Все файлы (*.*)"}},
      {"Файлы сертификатов(crt)|*.crt|A|*.x;*.y", {"Файлы сертификатов(crt) (*.crt)", "A (*.x *.y)"}},
      {"", {}},
      {"dangling|", {"dangling ()"}},
  };
  for (const Case& c : cases) EXPECT_EQ(qtNameFilters(QString::fromUtf8(c.windows)), c.qt) << c.windows;
}

TEST(DialogsColours, HtmlBackgroundIsTheWindowsValueConverted) {
  EXPECT_EQ(htmlBackgroundColor(), QColor("#FFFFFC"));
  // The low byte is red: 0xE8DACC splits into blue E8, green DA and red CC, which HTML writes as
  // #CCDAE8.
  EXPECT_EQ(colorFromBGR(0xE8DACC), QColor("#CCDAE8"));
  QTextBrowser viewer;
  QWidget other;
  EXPECT_TRUE(applyHtmlBackground(&viewer));
  EXPECT_EQ(viewer.palette().color(QPalette::Base), QColor("#FFFFFC"));
  // A plain QWidget is turned down with false, so a caller can tell whether the colour was
  // applied.
  EXPECT_FALSE(applyHtmlBackground(&other));
}

TEST(DialogsRegions, RegionEditorHoldsTheFixedList) {
  TCompoundHistoryEdit edit;
  fillRegionEditor(&edit);
  // The count and both end items pin the list and its order; a region added or moved has to be
  // changed here too.
  ASSERT_EQ(edit.items().size(), 25);
  EXPECT_EQ(edit.items().first(), QString::fromUtf8("Чернігівська"));
  EXPECT_EQ(edit.items().last(), QString::fromUtf8("Автономна Республіка Крим"));
  EXPECT_TRUE(edit.isReadOnly());
  EXPECT_EQ(edit.rowsVisible(), 10);
  EXPECT_FALSE(edit.saveHistory());
  EXPECT_EQ(lookupObjectStatus("x", nullptr, nullptr), 0);
}

TEST(DialogsSeparators, DoubledSeparatorsAroundHiddenItemsGo) {
  // Items: 'a' action, '|' separator, 'h' hidden action; what stays.
  struct Case {
    // A separator goes when nothing visible stands between it and another one. A single separator
    // at either end stays: "|h|h|a" keeps one of its three, and "a|h" keeps its last.
    const char* layout;
    const char* kept;
  } cases[] = {{"a|h|a", "a|a"}, {"a||a", "a|a"}, {"a|a", "a|a"}, {"a|h", "a|h"}, {"|h|h|a", "|a"}};
  for (const Case& c : cases) {
    QToolBar bar;
    for (const char* p = c.layout; *p; ++p) {
      if (*p == '|') {
        bar.addSeparator();
      } else {
        QAction* a = bar.addAction(QString(*p));
        a->setVisible(*p != 'h');
      }
    }
    removeDoubledSeparators(&bar);
    // Hidden items stay in the bar; only separators go.
    std::string visible;
    // Separators count here even when invisible, so hiding a doubled one instead of removing it
    // would fail the comparison.
    for (QAction* a : bar.actions())
      if (a->isSeparator() || a->isVisible()) visible += a->isSeparator() ? '|' : 'a';
    std::string expected;
    // The hidden items of the expected layout are left out as well: "a|h" is compared as "a|".
    for (const char* p = c.kept; *p; ++p)
      if (*p != 'h') expected += *p;
    EXPECT_EQ(visible, expected) << c.layout;
  }
}

// The last extension decides the form, without regard to case: ".PEM" and ".pem" give PEM, ".crt"
// and ".cer" give DER, and "e.Pem.der" is DER despite the "Pem" in its middle.
TEST_F(DialogsTest, CertificateIsSavedInTheFormItsExtensionNames) {
  viewtest::ViewPki pki;
  TVyX509 cert(TCString(pki.pki.pem("user")));
  ASSERT_FALSE(cert.empty());
  const std::string dir = pki.pki.dir();
  struct Case {
    const char* name;
    const char* inform;
  } cases[] = {{"a.PEM", "PEM"}, {"b.pem", "PEM"}, {"c.crt", "DER"}, {"d.cer", "DER"}, {"e.Pem.der", "DER"}};
  for (const Case& c : cases) {
    const std::string file = dir + "/" + c.name;
    std::vector<QString> filters;
    // The answer to the dialog is arranged before saveCertificate opens it; the callback copies
    // the filters out because the dialog is not reachable afterwards.
    viewtest::chooseFile(file, [&](QFileDialog* d) {
      const QStringList names = d->nameFilters();
      filters.assign(names.begin(), names.end());
      EXPECT_EQ(d->windowTitle(), QString::fromUtf8("Запись сертификата"));
      EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    });
    ASSERT_TRUE(saveCertificate(&cert)) << c.name;
    ASSERT_EQ(filters.size(), 3u);
    int status = -1;
    // "2>&1" brings the error text of openssl into the failure message.
    const std::string subject =
        guitest::runCommand("openssl x509 -noout -subject -nameopt utf8 -inform " + std::string(c.inform) + " -in '" +
                                file + "' 2>&1",
                            &status);
    EXPECT_EQ(status, 0) << c.name << ": " << subject;
    EXPECT_NE(subject.find(viewtest::kMarkupName), std::string::npos) << subject;
  }
}

// The CA's name comes out as a fixed text, while for the user, whose subject holds markup, it
// matters that "<" does not reach the file name; pos gives -1 when the text is absent.
TEST_F(DialogsTest, ProposedNamesAndRequestFile) {
  viewtest::ViewPki pki;
  TVyX509 ca(TCString(pki.pki.pem("ca")));
  TVyX509 user(TCString(pki.pki.pem("user")));
  EXPECT_STREQ(proposedCertificateName(ca).c_str(), "UA-12345678.crt");
  const TCString userName = proposedCertificateName(user);
  EXPECT_TRUE(userName.endsWith(".crt")) << userName.c_str();
  EXPECT_EQ(userName.pos("<"), -1) << userName.c_str();
  // A request (made by openssl req) is written as PEM for ".pem" and read back by openssl.
  TVyX509Req req;
  ASSERT_TRUE(req.read(pki.pki.path("user.csr").c_str()));
  const std::string file = pki.pki.dir() + "/req.pem";
  viewtest::chooseFile(file);
  ASSERT_TRUE(saveRequest(&req));
  int status = -1;
  // No -inform is given, so openssl expects its default form, PEM.
  const std::string out = guitest::runCommand("openssl req -noout -subject -nameopt utf8 -in '" + file + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  // A cancelled dialog saves nothing.
  viewtest::cancelFileDialog();
  EXPECT_FALSE(saveCertificate(&user));
}
