// The settings form template with its required-field check, and the style
// choice: stored, applied at start, and HTML views re-coloured after a switch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ctxviewer/config/ConfigFormTemplate.h"
#include "ctxviewer/framework/GUIStyle.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/TCBaseCFGFile.h"
#include "ctxviewer/framework/registry.h"
#include "ctxviewer/gui_test_env.h"

namespace {

// One required field on each of two pages. The second check also passes its page, which lets the
// test see that a failure brings the right tab to the front.
class TwoPageDialog : public TConfigFormTemplate {
 public:
  QLineEdit* first;
  QLineEdit* second;
  QWidget* page2;
  TwoPageDialog() {
    // The pages start without a parent and belong to the tab control once addTab has taken them,
    // so nothing here is deleted by hand.
    auto* page1 = new QWidget;
    first = new QLineEdit(page1);
    page2 = new QWidget;
    second = new QLineEdit(page2);
    pageControl()->addTab(page1, "one");
    pageControl()->addTab(page2, "two");
  }
  bool validateInput() override {
    // The && stops at the first field that fails, so the user gets one message at a time and the
    // focus stays on that field.
    return checkRequiredField(this, first, nullptr) && checkRequiredField(this, second, page2);
  }
};

// Clicks OK and answers the message that appears (its text, "" without one).
QString clickOk(TConfigFormTemplate* dialog) {
  QString text;
  guitest::ModalHookScope scope;
  // The answer has to be registered before the click. The message runs modally inside mouseClick,
  // so code placed after the click could not reach it.
  guitest::onModalIfAny("TMessageViewForm", [&](QWidget* m) {
    text = static_cast<TMessageViewForm*>(m)->textLabel()->text();
    static_cast<QDialog*>(m)->done(mrOk);
  });
  QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
  QApplication::processEvents();
  return text;
}

TEST(ConfigFormTemplate, RequiredFieldsKeepTheDialogOpen) {
  TwoPageDialog d;
  d.show();
  d.first->setText("filled");
  d.second->setText("   ");   // blanks only count as empty
  EXPECT_EQ(clickOk(&d), QString::fromUtf8("Данное поле необходимо обязательно заполнить!"));
  EXPECT_TRUE(d.isVisible());
  // The first tab added is the current one when the dialog opens, so finding page2 here means that
  // the failed check switched to it.
  EXPECT_EQ(d.pageControl()->currentWidget(), d.page2);
  // focusWidget() of the dialog names the child that was given the focus even if the window itself
  // is not active, so the check does not depend on the window manager.
  EXPECT_EQ(d.focusWidget(), d.second);
  guitest::saveScreenshot(&d, "config_form_template");

  d.second->setText("x");
  EXPECT_EQ(clickOk(&d), QString());
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST(ConfigFormTemplate, FieldsTheUserCannotReachCountAsFilled) {
  struct Case {
    const char* what;
    void (*set)(TwoPageDialog&);
  } cases[] = {
      {"hidden", [](TwoPageDialog& d) { d.second->hide(); }},
      {"disabled", [](TwoPageDialog& d) { d.second->setEnabled(false); }},
      {"hidden tab", [](TwoPageDialog& d) { d.pageControl()->setTabVisible(1, false); }},
  };
  for (const Case& c : cases) {
    TwoPageDialog d;
    d.show();
    d.first->setText("filled");
    // The change comes after show(). The second field sits on a background tab and is not visible
    // in the ordinary case either, where it is still required, so the check has to tell a field
    // that was hidden itself, or whose tab is hidden, from one on a page not yet selected.
    c.set(d);
    EXPECT_EQ(clickOk(&d), QString()) << c.what;
    EXPECT_EQ(d.result(), QDialog::Accepted) << c.what;
  }
}

TEST(ConfigFormTemplate, BaseFormClosesWithTheButtonsResults) {
  TConfigFormTemplate ok;
  ok.show();
  QTest::mouseClick(ok.okButton(), Qt::LeftButton);
  EXPECT_EQ(ok.result(), QDialog::Accepted);
  // A form that does not override validateInput has nothing to refuse, so validate() gives true
  // and OK closes it.
  EXPECT_TRUE(ok.validate());
  TConfigFormTemplate cancel;
  cancel.show();
  QTest::mouseClick(cancel.cancelButton(), Qt::LeftButton);
  EXPECT_EQ(cancel.result(), QDialog::Rejected);
}

class Style : public testing::Test {
 protected:
  // Style and palette belong to the whole application and would carry over into the next test. The
  // palette is set second because it is taken from the style just installed, which the application
  // then owns.
  void TearDown() override {
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(QApplication::style()->standardPalette());
  }
  static std::string stored() {
    // The zeroed buffer and the empty default both make a missing value read as "".
    char buf[256] = {0};
    readRegPathString(guiStylePath(program_invocation_short_name).c_str(), buf, sizeof buf, "");
    return buf;
  }
};

// One test writes the stored style: tests of this binary may run side by side.
TEST_F(Style, StoredStyleSurvivesARestart) {
  {
    // The value is removed first so that one left by an earlier run cannot pass for a stored
    // choice. The inner block ends the use of the key before the style code reads it.
    TRegistry reg;
    ASSERT_TRUE(reg.openKey((std::string("Software\\Velmar\\") + program_invocation_short_name).c_str(), true));
    reg.deleteValue("GUIStyle");
  }
  EXPECT_EQ(stored(), "");
  initGUIStyle("Light Sky Blue");   // nothing stored: the default, applied and written
  EXPECT_EQ(activeGUIStyle(), QString("Light Sky Blue"));
  EXPECT_EQ(stored(), "Light Sky Blue");

  EXPECT_TRUE(setGUIStyle("Windows", true));
  // An unknown name returns false and changes neither the active style nor the stored one, even
  // though the second argument is true as in the call before.
  EXPECT_FALSE(setGUIStyle("No Such Style", true));   // the current style stays
  EXPECT_EQ(activeGUIStyle(), QString("Windows"));
  EXPECT_EQ(stored(), "Windows");

  TCRegistryStore::instance().reload();   // as the next start reads it
  // The default passed here differs from the stored "Windows" on purpose: a stored choice must win
  // over it.
  initGUIStyle("Light Sky Blue");
  EXPECT_EQ(activeGUIStyle(), QString("Windows"));

  // The style window: " Отменить" goes back to the style it opened with.
  setGUIStyle("Silver", false);
  TSelectVSFForm* f = showStyleSelector();
  ASSERT_NE(f->list()->currentItem(), nullptr);
  EXPECT_EQ(f->list()->currentItem()->text(), QString("Silver"));
  for (const char* s : {"Light Sky Blue", "Windows"}) f->selectStyle(s);
  EXPECT_EQ(activeGUIStyle(), QString("Windows"));
  EXPECT_EQ(stored(), "Windows");
  QTest::mouseClick(f->backButton(), Qt::LeftButton);
  EXPECT_EQ(activeGUIStyle(), QString("Silver"));
  f->close();
  // What remains stored is the style the window went back to, not "Windows", which was the last
  // one selected in it.
  EXPECT_EQ(stored(), "Silver");
}

TEST_F(Style, HtmlViewsInsideTabsGetTheirBackgroundAfterASwitch) {
  QWidget form;
  auto* tabs = new QTabWidget(&form);
  auto* page = new QWidget;
  auto* panel = new QWidget(page);
  // The viewer lies two levels below the tab page, so a style switch has to search nested children
  // and not just the direct ones of the form.
  auto* viewer = new QTextBrowser(panel);
  viewer->resize(120, 80);
  tabs->addTab(new QWidget, "first");
  tabs->addTab(page, "html");
  // The page with the viewer must be the current one, or the viewer would not be shown when its
  // image is taken.
  tabs->setCurrentIndex(1);
  tabs->resize(200, 150);
  form.resize(220, 170);
  form.show();
  for (const char* style : {"Light Sky Blue", "Silver", "Fusion"}) {
    setGUIStyle(style, false);
    QApplication::processEvents();
    // The document is empty, so the pixel in the middle shows plain background with no text over
    // it.
    const QImage img = guitest::grabImage(viewer->viewport());
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() / 2), QColor(0xFF, 0xFF, 0xFC)) << style;
  }
  // The panel is not an HTML view itself. The call reports false for it although a viewer lies
  // inside.
  EXPECT_FALSE(setHtmlViewerBackground(panel));
  guitest::saveScreenshot(&form, "html_view_background");
}

}  // namespace
