// The language of the texts the flat API answers. A C caller that never
// chooses one gets Ukrainian, the language VyX509Texts.h promises; the
// program chooses its own (stored) language before it asks for any text.
#include <mutex>
#include <set>
#include <string>

#include "api/flatapi/VyX509Texts.h"
#include "core/common/result_codes.h"
#include "core/common/shared_texts.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

constexpr uint32_t kSystemErrorBase = vyrc::kCryptoLibraryError;

std::mutex& languageLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

// Loads Ukrainian once, unless a language was chosen before.
void ensureTextLanguage() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::lock_guard<std::mutex> hold(languageLock());
    if (getCurrentLanguageID() == VLM_LANG_NONE) VyX_IntTranslations(VLM_LANG_UKRAINIAN, 0);
  });
}

// A made text, kept for the life of the process as the header promises.
const char* keptText(const TCString& text) {
  static std::mutex* lock = new std::mutex;
  static std::set<std::string>* texts = new std::set<std::string>;
  std::lock_guard<std::mutex> hold(*lock);
  return texts->insert(text.str()).first->c_str();
}

// Operating-system and crypto-library errors (0xC0400000 | a 20-bit number)
// carry a number only; the runtime's own text for them is the C library's
// English one.
const char* systemErrorText(uint32_t code) {
  return keptText(TCString::format(vlmTranslateString("Ошибка операционной системы или криптобиблиотеки (код %u)"),
                                   unsigned(code & 0xFFFFFu)));
}

// The success with information that VyX509Codes.h names as its example has
// no row in the facility's table, whose other codes all get the generic text.
const char* documentedCodeText(uint32_t code) {
  if (code == vyrc::kNextKeysActivated) return vlmTranslateString("Введены в действие очередные ключи");
  return nullptr;
}

// A code that no registered facility has a text for.
const char* unknownCodeText(uint32_t code) {
  return keptText(TCString::format(vlmTranslateString("Неопределенный код ошибки (0x%08X)"), unsigned(code)));
}

const char* flatResultText(uint32_t code) {
  ensureTextLanguage();
  if ((code & 0xFFF00000u) == kSystemErrorBase) return systemErrorText(code);
  if (const char* own = documentedCodeText(code)) return own;
  const char* registered = VRTL_GetTextMessage(code);
  return *registered != '\0' ? registered : unknownCodeText(code);
}

}  // namespace

extern "C" {

int VyX_SetTextLanguage(int language) {
  if (language != VYX_LANG_RUSSIAN && language != VYX_LANG_UKRAINIAN) return -1;
  ensureTextLanguage();
  std::lock_guard<std::mutex> hold(languageLock());
  VyX_IntTranslations(language, 0);
  return getCurrentLanguageID();
}
int _VyX_SetTextLanguage(int language) { return VyX_SetTextLanguage(language); }

int VyX_GetTextLanguage(void) {
  ensureTextLanguage();
  return getCurrentLanguageID();
}
int _VyX_GetTextLanguage(void) { return VyX_GetTextLanguage(); }

const char* VyXGetErrorText(uint32_t code) { return flatResultText(code); }
const char* _VyXGetErrorText(uint32_t code) { return VyXGetErrorText(code); }
const char* VyX_GetTextByCode(uint32_t code) { return flatResultText(code); }
const char* _VyX_GetTextByCode(uint32_t code) { return VyX_GetTextByCode(code); }

}  // extern "C"
