#include "ctxviewer/app/start_language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "core/common/shared_texts.h"
#include "rtl/translate.h"

namespace {

// The name of Qt's catalogues of the language (file dialogs, standard
// buttons); null for English, Qt's own language.
const char* qtLocaleOf(int languageID) {
  if (languageID == VLM_LANG_UKRAINIAN) return "uk";
  if (languageID == VLM_LANG_RUSSIAN) return "ru";
  return nullptr;
}

}  // namespace

bool installQtTranslations(int languageID) {
  static QTranslator* installed = nullptr;
  if (QCoreApplication::instance() == nullptr) return false;
  if (installed != nullptr) {
    QCoreApplication::removeTranslator(installed);
    delete installed;
    installed = nullptr;
  }
  const char* locale = qtLocaleOf(languageID);
  if (locale == nullptr) return false;
  auto* translator = new QTranslator();
  // "qt_<locale>" takes in the catalogues of every Qt module installed.
  if (!translator->load(QString("qt_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  installed = translator;
  return true;
}

int applyStartLanguage() {
  VyX_IntTranslations(getStoredLanguageID(VLM_LANG_UKRAINIAN), 0);
  const int language = getCurrentLanguageID();
  installQtTranslations(language);
  return language;
}
