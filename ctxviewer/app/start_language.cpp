#include "ctxviewer/app/start_language.h"

#include "core/common/shared_texts.h"
#include "rtl/translate.h"

int applyStartLanguage() {
  VyX_IntTranslations(getStoredLanguageID(VLM_LANG_UKRAINIAN), 0);
  return getCurrentLanguageID();
}
