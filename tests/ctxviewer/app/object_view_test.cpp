// The PKI object view: outside names shown as text, issuer pages, the two
// button modes, printing read back from the PDF, saving as HTML, loading a
// certificate with confirmation, and the desktop-layout INI path.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "container_view_fixture.h"
#include "core/common/cfg_macros.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/app/TCViewVyX509BaseForm.h"
#include "ctxviewer/components/pdf_oracle.h"
#include "rtl/files.h"
#include "tests/support/file_contents.h"

namespace {
namespace objectviewtest {

class ObjectViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { installMessageView(); }
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    pki_ = std::make_unique<viewtest::ViewPki>();
    user_ = std::make_unique<TVyX509>(TCString(pki_->pki.pem("user")));
    ca_ = std::make_unique<TVyX509>(TCString(pki_->pki.pem("ca")));
    ASSERT_FALSE(user_->empty());
  }
  // Prints the form's current page through its print action into a PDF file
  // of that name; the text pdftotext reads of each page.
  std::vector<std::string> printedPages(TCViewVyX509BaseForm& form, const std::string& name) {
    const std::string pdf = pki_->pki.dir() + "/" + name;
    pdftest::printToPdf(form.printer(), pdf);
    viewtest::acceptPrintDialog();
    form.printAction()->trigger();
    return pdftest::pageTexts(pdf);
  }
  std::unique_ptr<viewtest::ViewPki> pki_;
  std::unique_ptr<TVyX509> user_;
  std::unique_ptr<TVyX509> ca_;
};

}  // namespace objectviewtest
}  // namespace

using objectviewtest::ObjectViewTest;

TEST_F(ObjectViewTest, MarkupInNamesIsShownAsTextAndConfirmationAnswersOk) {
  QString plain, tab, title, label;
  bool runVisible = false;
  guitest::onModalOf("TCViewVyX509BaseForm", [&](QWidget* w) {
    auto* f = static_cast<TCViewVyX509BaseForm*>(w);
    plain = f->viewer()->toPlainText();
    tab = f->pages()->tabText(0);
    title = f->windowTitle();
    label = f->titleLabel()->text();
    runVisible = f->button(2)->isVisible();
    EXPECT_EQ(f->button(2)->text(), QString::fromUtf8("Выполнить"));
    EXPECT_EQ(f->button(1)->text(), QString::fromUtf8("Прекратить"));
    guitest::saveScreenshot(f, "object_view_confirm");
    QTest::mouseClick(f->button(2), Qt::LeftButton);
  });
  EXPECT_EQ(showObject(user_.get(), true, "Регистрация"), 1);
  EXPECT_TRUE(runVisible);
  EXPECT_TRUE(plain.contains(QString::fromUtf8(viewtest::kMarkupName))) << plain.toStdString();
  EXPECT_TRUE(tab.contains(QString::fromUtf8(viewtest::kMarkupName))) << tab.toStdString();
  EXPECT_TRUE(title.endsWith(QString::fromUtf8(" Регистрация"))) << title.toStdString();
  EXPECT_TRUE(label.contains(title));

  // The plain view has one "Закрыть" button; closing by the frame is Cancel.
  guitest::onModalOf("TCViewVyX509BaseForm", [&](QWidget* w) {
    auto* f = static_cast<TCViewVyX509BaseForm*>(w);
    EXPECT_FALSE(f->button(2)->isVisible());
    EXPECT_EQ(f->button(1)->text(), QString::fromUtf8("Закрыть"));
    EXPECT_TRUE(f->titleLabel()->isHidden());
    f->close();
  });
  EXPECT_NE(showObject(user_.get(), false, "Просмотр"), 1);
}

TEST_F(ObjectViewTest, IssuerPagesPrintAndSave) {
  VY_NEED_ORACLE(vytest::Oracle::kPoppler);
  user_->setIssuerCrt(ca_.get());
  TCViewVyX509BaseForm form;
  form.setObject(user_.get());
  form.show();
  ASSERT_EQ(form.pages()->count(), 2);
  EXPECT_TRUE(form.tabsVisible());
  EXPECT_EQ(form.pages()->tabText(1), QString::fromUtf8("Издатель: \"View Test CA\""));
  guitest::saveScreenshot(&form, "object_view_issuer_pages");
  EXPECT_EQ(form.currentPageObject(), user_.get());
  form.pages()->setCurrentIndex(1);
  EXPECT_EQ(form.currentPageObject(), ca_.get());

  // Printing the issuer page: its PDF names the CA.
  const auto pages = printedPages(form, "issuer.pdf");
  ASSERT_FALSE(pages.empty());
  EXPECT_NE(pages[0].find("View Test CA"), std::string::npos) << pages[0];

  // Saving the object page: the markup is escaped in the file.
  form.pages()->setCurrentIndex(0);
  const std::string html = pki_->pki.dir() + "/user.html";
  viewtest::chooseFile(html);
  form.saveHtmlAction()->trigger();
  const std::string saved = vytest::FileText(html);
  EXPECT_NE(saved.find("&lt;u&gt;Bold &amp; Co"), std::string::npos);
  EXPECT_EQ(saved.find("<u>Bold"), std::string::npos);
  // A write that fails is shown with the file's name; the file keeps the first save.
  form.pages()->setCurrentIndex(1);
  const std::string chosen = QDir::cleanPath(QString::fromStdString(html)).toStdString();  // as the dialog names it
  guitest::expectFailedSavesKeepFile(chosen, [&] {
    viewtest::chooseFile(html);
    form.saveHtmlAction()->trigger();
    return vytest::FileText(html) != saved;
  }, {TFileFault::Write, TFileFault::Fsync, TFileFault::Rename});
  form.close();
}

TEST_F(ObjectViewTest, PrintOfTheUserPageReadsBackFromPdf) {
  VY_NEED_ORACLE(vytest::Oracle::kPoppler);
  TCViewVyX509BaseForm form;
  form.setObject(user_.get());
  const auto pages = printedPages(form, "user.pdf");
  ASSERT_FALSE(pages.empty());
  EXPECT_NE(pages[0].find(viewtest::kMarkupName), std::string::npos) << pages[0];
}

// On paper an e-mail address stays one word and every label's colon is
// followed by a blank before its value, as pdftotext reads the page.
TEST_F(ObjectViewTest, PrintKeepsAddressesWholeAndLabelsApart) {
  VY_NEED_ORACLE(vytest::Oracle::kPoppler);
  // Long, and without the letter pairs a PDF font joins into one glyph.
  const std::string mail = "registration.department.mailbox.owner.number.seven@authorityofkeys.example.org";
  pki_->pki.issue("mailer", "ca", "/CN=Mail Owner/O=Velmar Test/emailAddress=" + mail, pkitest::kLeafExts);
  TVyX509 cert{TCString(pki_->pki.pem("mailer"))};
  ASSERT_FALSE(cert.empty());
  TCViewVyX509BaseForm form;
  form.setObject(&cert);
  const auto pages = printedPages(form, "mailer.pdf");
  ASSERT_FALSE(pages.empty());
  std::string text;
  for (const std::string& page : pages) text += page;
  const std::vector<std::string> words = pdftest::words(text);
  EXPECT_NE(std::find(words.begin(), words.end(), mail), words.end()) << text;
  // Labels end in " :"; a value's own colons (times) have no blank before them.
  int labels = 0;
  for (size_t at = text.find(" :"); at != std::string::npos; at = text.find(" :", at + 2), ++labels) {
    const char next = at + 2 < text.size() ? text[at + 2] : '\n';
    EXPECT_TRUE(next == ' ' || next == '\n') << text.substr(at > 40 ? at - 40 : 0, 80);
  }
  EXPECT_GT(labels, 5) << text;
}

TEST_F(ObjectViewTest, RefusedCertificateReopensTheFileDialog) {
  int dialogs = 0;
  // First file: refused in the view; second dialog: chosen again and accepted.
  viewtest::chooseFile(pki_->pki.pem("user"), [&](QFileDialog*) {
    ++dialogs;
    guitest::onModalOf("TCViewVyX509BaseForm", [&](QWidget* w) {
      viewtest::chooseFile(pki_->pki.pem("ca"), [&](QFileDialog*) {
        ++dialogs;
        guitest::onModalOf("TCViewVyX509BaseForm", [](QWidget* v) {
          QTest::mouseClick(static_cast<TCViewVyX509BaseForm*>(v)->button(2), Qt::LeftButton);
        });
      });
      static_cast<QDialog*>(w)->reject();
    });
  });
  TVyX509 loaded;
  ASSERT_TRUE(loadCertificateFile("Загрузка", loaded, true));
  EXPECT_EQ(dialogs, 2);
  EXPECT_STREQ(loaded.commonName().c_str(), "View Test CA");
  // A file that is no certificate is reported and asked again; cancel ends.
  const std::string junk = pki_->pki.dir() + "/junk.crt";
  std::ofstream(junk) << "not a certificate";
  QString message;
  viewtest::chooseFile(junk, [&](QFileDialog*) {
    viewtest::answerMessage(mrOk, &message);
    guitest::onModalOf("QFileDialog", [](QWidget* w) {
      // The second dialog opens after the message was answered.
      static_cast<QDialog*>(w)->reject();
    });
  });
  EXPECT_FALSE(loadCertificateFile("Загрузка", loaded, false));
  EXPECT_TRUE(message.contains(QString::fromUtf8("Ошибка чтения сертификата"))) << message.toStdString();
}

// The layout file of a user whose home starts empty and who has none of the
// Windows variables: looked for in the shared data folder, the program's
// data folder, the settings folder and the install's data folder, the first
// that has it winning; the install's file is read but never written.
TEST(ObjectViewDesktopIni, FoundInTheUsersFoldersThenTheInstalls) {
  namespace fs = std::filesystem;
  ASSERT_EQ(std::string(getenv("HOME")).rfind(guitest::tempRoot(), 0), 0u) << "a home of the test's own";
  ASSERT_EQ(getenv("PUBLIC"), nullptr);
  ASSERT_EQ(getenv("ALLUSERSPROFILE"), nullptr);
  // A program name of this process only: the install's folder is the build tree's, shared by every test.
  const std::string appl = "dskini" + std::to_string(getpid());
  const std::string data = getenv("XDG_DATA_HOME"), config = getenv("XDG_CONFIG_HOME");
  const std::string name = appl + "_dsk.ini";
  registerCFGMacro("APPL", appl.c_str());
  registerCFGMacro("APPLDATA", (data + "/Velmar/" + appl).c_str());
  const std::string shared = data + "/Velmar/" + name, own = data + "/Velmar/" + appl + "/" + name,
                    settings = config + "/Velmar/" + name, install = std::string(getShippedDataPathName(name.c_str()).c_str());
  const std::vector<TCString> candidates = desktopIniCandidates();
  ASSERT_EQ(candidates.size(), 4u);
  EXPECT_EQ(std::string(candidates[0].c_str()), shared);
  EXPECT_EQ(std::string(candidates[1].c_str()), own);
  EXPECT_EQ(std::string(candidates[2].c_str()), settings);
  EXPECT_EQ(std::string(candidates[3].c_str()), install);
  const struct {
    std::vector<std::string> present;
    std::string found, writable;
  } cases[] = {
      {{}, "", ""},
      {{install}, install, ""},
      {{settings, install}, settings, settings},
      {{own, settings}, own, own},
      {{shared, own, settings, install}, shared, shared},
  };
  for (const auto& c : cases) {
    for (const std::string& file : {shared, own, settings, install}) fs::remove(file);
    for (const std::string& file : c.present) {
      fs::create_directories(fs::path(file).parent_path());
      std::ofstream(file) << "[x]\n";
    }
    EXPECT_EQ(std::string(findDesktopIni(false).c_str()), c.found) << c.present.size();
    EXPECT_EQ(std::string(findDesktopIni(true).c_str()), c.writable) << c.present.size();
  }
  fs::remove(install);
  unregisterCFGMacro("APPL");
  unregisterCFGMacro("APPLDATA");
}
