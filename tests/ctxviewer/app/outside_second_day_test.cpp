// A user's second day with the program (its home a new folder, the shipped
// data of the build tree only), across two starts: the container that
// `openssl pkcs12 -export` wrote as "keys.p12", named on the command line,
// opens under that name; the details view's tree, dragged to 366 pixels,
// comes back so wide at the next start with the view beside it in sight;
// there the open dialog offers and opens the ".p12" file, and "Сохранить
// как" keeps the ".p12" the user typed. Screenshots of each step go to the
// test artefacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>
#include <string>

#include "api/csp/csp_fixture.h"
#include "api/csp/x509_csp.h"
#include "ca_actions_fixture.h"
#include "container_view_fixture.h"
#include "outside_fixture.h"
#include "core/container/keys_context.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TViewPrivatesFrameEx.h"
#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/app/command_line.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/config/app_macros.h"
#include "ctxviewer/config/update_config.h"
#include "ctxviewer/framework/MakePasswordForm.h"
#include "ctxviewer/framework/registry.h"
#include "rtl/files.h"

namespace {
namespace secondday {

// The tree width the user drags the details view's splitter to.
constexpr int kTreeWidth = 366;

// The details view ("Подробно") made current, its pending layout done.
TCtxListsViewFrame* showDetails(TVyXViewCtxForm& window) {
  auto* tabs = qobject_cast<QTabWidget*>(window.centralWidget());
  EXPECT_NE(tabs, nullptr);
  if (tabs == nullptr) return nullptr;
  tabs->setCurrentIndex(1);
  QApplication::processEvents();
  QApplication::processEvents();
  return window.detailsFrame();
}

// Answers the next prompt with the password; the path it showed first goes to *shown.
void answerPrompt(const std::string& password, std::string* shown, const std::string& shot) {
  guitest::onModalOf("TNctxLoadPaswordPrompt", [password, shown, shot](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    if (shown != nullptr) *shown = p->frame()->getPathText().toStdString();
    p->passwordEdit()->setText(QString::fromStdString(password));
    p->Timer1Timer();
    guitest::saveScreenshot(p, shot);
    p->okButton()->click();
  });
}

}  // namespace secondday
}  // namespace

TEST(SecondDay, DetailsViewAndAP12ContainerAcrossTwoStarts) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  pkitest::TestPki pki("rsa");
  pki.root("root", "/CN=Second Day Root/O=Velmar Tests");
  pki.issue("user", "root", "/CN=Second Day User/O=Velmar Test", pkitest::kLeafExts);
  const std::string p12 = pki.path("keys.p12");
  ASSERT_TRUE(pki.ok("openssl pkcs12 -export -in " + pki.pem("user") + " -inkey " + pki.key("user") + " -certfile " +
                     pki.pem("root") + " -passout pass:pw -out " + p12));

  // The first start, the file named on the command line: it opens as it is named.
  ASSERT_TRUE(parseCommandLine({QString::fromStdString(p12)}));
  int treeWidth = 0;
  {
    TVyXViewCtxForm window;
    ASSERT_NO_FATAL_FAILURE(outsiderun::startWindow(window));
    auto* frame = dynamic_cast<TViewPrivatesFrameEx*>(window.briefFrame());
    ASSERT_NE(frame, nullptr);
    std::string shown;
    secondday::answerPrompt("pw", &shown, "second_day_command_line_prompt");
    {
      caactions::ModalSpy errors(mrOk, true);
      ASSERT_EQ(frame->openContainer(), 0u) << errors.all();
    }
    EXPECT_EQ(shown, p12);
    EXPECT_EQ(std::string(frame->csp()->container()->fileName()), p12);
    EXPECT_FALSE(fileExists(pki.path("keys.pfx").c_str()));

    // "Подробно", a node selected, the tree dragged to its width.
    TCtxListsViewFrame* details = secondday::showDetails(window);
    ASSERT_NE(details, nullptr);
    auto* tree = details->findChild<QTreeWidget*>("tv1");
    auto* splitter = details->findChild<QSplitter*>("spl1");
    ASSERT_TRUE(tree != nullptr && splitter != nullptr);
    QTreeWidgetItem* node = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it != nullptr && node == nullptr; ++it)
      if ((*it)->parent() != nullptr && (*it)->parent()->parent() != nullptr) node = *it;
    ASSERT_NE(node, nullptr);
    tree->setCurrentItem(node);
    const int total = splitter->sizes().value(0) + splitter->sizes().value(1);
    ASSERT_GT(total, 2 * secondday::kTreeWidth) << "the window's width";
    splitter->setSizes({secondday::kTreeWidth, total - secondday::kTreeWidth});
    QApplication::processEvents();
    treeWidth = tree->width();
    EXPECT_EQ(treeWidth, secondday::kTreeWidth);
    guitest::saveScreenshot(&window, "second_day_first_start_details");
    window.close();
  }

  // The next start reads what the first stored.
  TCRegistryStore::instance().reload();
  TVyXViewCtxForm window;
  ASSERT_NO_FATAL_FAILURE(outsiderun::startWindow(window));
  auto* frame = dynamic_cast<TViewPrivatesFrameEx*>(window.briefFrame());
  ASSERT_NE(frame, nullptr);

  // The open dialog of the prompt offers ".p12" files and opens the one chosen.
  QStringList filters;
  guitest::onModalOf("TNctxLoadPaswordPrompt", [&](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    p->frame()->setPathText(QString::fromStdString(pki.path("")));
    viewtest::chooseFile(p12, [&](QFileDialog* dialog) {
      filters = dialog->nameFilters();
      guitest::saveScreenshot(dialog, "second_day_open_dialog");
    });
    p->frame()->browseButton()->click();
    p->passwordEdit()->setText("pw");
    p->Timer1Timer();
    guitest::saveScreenshot(p, "second_day_dialog_prompt");
    p->okButton()->click();
  });
  {
    caactions::ModalSpy errors(mrOk, true);
    ASSERT_EQ(frame->openContainer(), 0u) << errors.all();
  }
  ASSERT_FALSE(filters.isEmpty());
  EXPECT_TRUE(filters.front().contains("*.pfx") && filters.front().contains("*.p12")) << filters.join("|").toStdString();
  EXPECT_EQ(std::string(frame->csp()->container()->fileName()), p12);

  // The details view comes back as it was left, the view beside the tree.
  TCtxListsViewFrame* details = secondday::showDetails(window);
  ASSERT_NE(details, nullptr);
  auto* tree = details->findChild<QTreeWidget*>("tv1");
  auto* view = details->findChild<QTextBrowser*>("htmlvwr1");
  auto* splitter = details->findChild<QSplitter*>("spl1");
  ASSERT_TRUE(tree != nullptr && view != nullptr && splitter != nullptr);
  guitest::saveScreenshot(&window, "second_day_second_start_details");
  EXPECT_EQ(tree->width(), treeWidth);
  EXPECT_TRUE(view->isVisible());
  EXPECT_GE(view->width(), splitter->width() / 10) << splitter->sizes().value(0) << "+" << splitter->sizes().value(1);

  // "Сохранить как" under a ".p12" name keeps it.
  const std::string copy = pki.path("copy.p12");
  guitest::onModalOf("TNctxLoadPaswordPrompt", [&copy](QWidget* w) {
    auto* p = static_cast<TNctxLoadPaswordPrompt*>(w);
    p->frame()->setPathText(QString::fromStdString(copy));
    p->passwordEdit()->setText("Second-day-1");
    p->Timer1Timer();
    p->okButton()->click();
  });
  guitest::onModalOf("TMakePasswordForm", [](QWidget* w) {
    auto* form = static_cast<TMakePasswordForm*>(w);
    QTest::keyClicks(form->passwordConfirm(), "Second-day-1");
    form->saveButton()->click();
  });
  {
    caactions::ModalSpy errors(mrOk, true);
    frame->action("actSave")->trigger();
    EXPECT_TRUE(errors.seen().empty()) << errors.all();
  }
  EXPECT_TRUE(fileExists(copy.c_str()));
  EXPECT_FALSE(fileExists(pki.path("copy.pfx").c_str()));
  TVyX509Csp reopened;
  EXPECT_EQ(reopened.load(copy.c_str(), "Second-day-1"), 0u);
  window.close();
}
