// The interface languages: the language menu lists them and keeps the choice
// for the next start, which applies it; the program's windows show every
// text in the language they were made in (Russian, the source, or
// Ukrainian from the translation file), apart from the texts that are the
// same in both on purpose.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"
#include "ctxviewer/app/TVyXCViewerConfigForm.h"
#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/app/start_language.h"
#include "ctxviewer/framework/MakePasswordForm.h"
#include "ctxviewer/gui_test_env.h"
#include "rtl/TCStringList.h"
#include "rtl/translate.h"

namespace {

const char* const kTranslationFile = VY_TEST_BIN_DIR "/VyX509Translations.transl";

// Texts shown as they are in both languages: names, abbreviations, protocol
// and standard names.
const std::set<std::string> kSameInBothLanguages = {
    "jCMP", "iCMP", "HSM", "OK", "ЦСК", "УКР", "Українська", "Русский",
};

std::string normalized(QString text) {
  text.remove('&');
  return text.trimmed().toStdString();
}

bool hasCyrillic(const std::string& text) {
  for (unsigned char c : text)
    if (c == 0xD0 || c == 0xD1 || c == 0xD2) return true;
  return false;
}

// Letters only one of the two languages writes.
bool hasAnyOf(const QString& text, const char* letters) {
  for (const QChar c : QString::fromUtf8(letters))
    if (text.contains(c, Qt::CaseInsensitive)) return true;
  return false;
}

// The Ukrainian texts of the translation file, normalised.
std::set<std::string> ukrainianTexts() {
  std::set<std::string> out;
  std::ifstream in(kTranslationFile);
  bool ukrainian = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("[", 0) == 0) ukrainian = line.rfind("[2", 0) == 0;
    const size_t tab = line.find('\t');
    if (ukrainian && tab != std::string::npos) out.insert(normalized(QString::fromUtf8(line.substr(tab + 1))));
  }
  return out;
}

void collectMenu(QMenu* menu, std::vector<QString>& texts) {
  texts.push_back(menu->title());
  for (QAction* a : menu->actions()) {
    if (a->isSeparator() || !a->isVisible()) continue;
    if (a->menu() != nullptr) collectMenu(a->menu(), texts);
    else texts.push_back(a->text());
  }
}

// The texts a user reads in a window: its title, labels, buttons, group and
// tab titles and its menus.
std::vector<QString> visibleTexts(QWidget* window) {
  std::vector<QString> texts{window->windowTitle()};
  for (QLabel* w : window->findChildren<QLabel*>())
    if (w->isVisibleTo(window) && !w->text().contains('<')) texts.push_back(w->text());
  for (QAbstractButton* w : window->findChildren<QAbstractButton*>())
    if (w->isVisibleTo(window)) texts.push_back(w->text());
  for (QGroupBox* w : window->findChildren<QGroupBox*>())
    if (w->isVisibleTo(window)) texts.push_back(w->title());
  for (QTabWidget* w : window->findChildren<QTabWidget*>())
    for (int i = 0; i < w->count(); ++i)
      if (w->isTabVisible(i)) texts.push_back(w->tabText(i));
  for (QMenuBar* bar : window->findChildren<QMenuBar*>())
    for (QAction* a : bar->actions())
      if (a->menu() != nullptr && a->isVisible()) collectMenu(a->menu(), texts);
  return texts;
}

class LanguageTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_GE(initTranslationSystem(kTranslationFile, GetParam()), 0); }
  void TearDown() override { vlmResetTranslations(VLM_LANG_RUSSIAN); }

  // Every text of the window is of the test's language.
  void expectLanguageOf(QWidget* window, const std::string& shot) {
    static const std::set<std::string> ukrainian = ukrainianTexts();
    for (const QString& text : visibleTexts(window)) {
      const std::string plain = normalized(text);
      if (!hasCyrillic(plain) || kSameInBothLanguages.count(plain) != 0) continue;
      if (GetParam() == VLM_LANG_UKRAINIAN) {
        // A text of the file, or one made from a format of it (it then has Ukrainian letters).
        const bool fromFile = ukrainian.count(plain) != 0 || hasAnyOf(text, "іїєґ");
        EXPECT_TRUE(fromFile && !hasAnyOf(text, "ыэъё")) << shot << ": " << plain;
      } else {
        EXPECT_FALSE(hasAnyOf(text, "іїєґ")) << shot << ": " << plain;
      }
    }
    guitest::saveScreenshot(window, shot + (GetParam() == VLM_LANG_UKRAINIAN ? "_ua" : "_ru"));
  }
};

TEST_P(LanguageTest, MainWindowMenusAndTabs) {
  TVyXViewCtxForm window;
  window.show();
  expectLanguageOf(&window, "language_main_window");
}

TEST_P(LanguageTest, SettingsDialog) {
  TVyXCViewerConfigForm form;
  form.show();
  expectLanguageOf(&form, "language_settings");
}

TEST_P(LanguageTest, NewPasswordForm) {
  TMakePasswordForm form("", nullptr);
  form.show();
  expectLanguageOf(&form, "language_new_password");
}

INSTANTIATE_TEST_SUITE_P(Languages, LanguageTest, ::testing::Values(VLM_LANG_RUSSIAN, VLM_LANG_UKRAINIAN),
                         [](const auto& info) { return info.param == VLM_LANG_RUSSIAN ? "Russian" : "Ukrainian"; });

// The language menu of the main window lists the languages with the current
// one checked; a choice is kept and applies at the next start.
TEST(LanguageMenu, ListsTheLanguagesAndTheChoiceAppliesAtTheNextStart) {
  ASSERT_GE(initTranslationSystem(kTranslationFile, VLM_LANG_UKRAINIAN), 0);
  {
    TVyXViewCtxForm window;
    auto* menu = window.findChild<QMenu*>("NLang");
    ASSERT_NE(menu, nullptr);
    QStringList names;
    QAction* russian = nullptr;
    for (QAction* a : menu->actions()) {
      names << a->text();
      if (a->data().toInt() == VLM_LANG_RUSSIAN) russian = a;
      if (a->data().toInt() == VLM_LANG_UKRAINIAN) EXPECT_TRUE(a->isChecked());
    }
    ASSERT_EQ(names.size(), 2) << names.join(',').toStdString();
    ASSERT_NE(russian, nullptr);
    guitest::onModalOf("TMessageViewForm", [](QWidget* m) { static_cast<QDialog*>(m)->done(1); });
    russian->trigger();
  }
  EXPECT_EQ(getStoredLanguageID(), VLM_LANG_RUSSIAN);
  EXPECT_EQ(applyStartLanguage(), VLM_LANG_RUSSIAN);
  ASSERT_TRUE(storeLanguageID(VLM_LANG_UKRAINIAN));
  EXPECT_EQ(applyStartLanguage(), VLM_LANG_UKRAINIAN);
  vlmResetTranslations(VLM_LANG_RUSSIAN);
}

}  // namespace
