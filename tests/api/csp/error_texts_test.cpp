// The two facility tables: every code has a Russian text and a Ukrainian
// translation in the shipped translation file; codes outside the tables give
// the generic text, also through the runtime's registry.
#include <gtest/gtest.h>

#include <string>

#include "api/csp/error_texts.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

class LanguageScope {
 public:
  explicit LanguageScope(int language) {
    loaded_ = initTranslationSystemDefPath("VyX509Translations.transl", language) == language;
  }
  ~LanguageScope() { vlmResetTranslations(VLM_LANG_RUSSIAN); }
  bool loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
};

struct Table {
  const char* name;
  const TVyXCodeText* (*rows)(int&);
  const char* (*text)(uint32_t);
  int expectedRows;
};

const Table kTables[] = {
    {"VyX", nctxErrorTexts, getNCTXErrorText, 77},
    {"DB", dbErrorTexts, getDBErrorText, 17},
};

TEST(ErrorTexts, EveryCodeHasARussianAndAUkrainianText) {
  LanguageScope ukrainian(VLM_LANG_UKRAINIAN);
  ASSERT_TRUE(ukrainian.loaded()) << "VyX509Translations.transl not found beside the runtime library";
  for (const Table& t : kTables) {
    int count = 0;
    const TVyXCodeText* rows = t.rows(count);
    EXPECT_EQ(count, t.expectedRows) << t.name;
    for (int i = 0; i < count; ++i) {
      SCOPED_TRACE(std::string(t.name) + " " + std::to_string(rows[i].code));
      EXPECT_NE(rows[i].text[0], '\0');
      const char* ua = vlmFindTranslation(rows[i].text);
      ASSERT_NE(ua, nullptr) << rows[i].text;
      EXPECT_NE(ua[0], '\0');
      EXPECT_STREQ(t.text(rows[i].code), ua);
      EXPECT_STREQ(VyXGetErrorText(rows[i].code), ua);
    }
  }
  EXPECT_STREQ(VyXGetErrorText(0xC0800099u), "Невизначений код помилки");
}

// The CSP's log formats: a translation whose conversions differ from the
// source's would be refused when the file is read.
TEST(ErrorTexts, LogFormatsOfTheCspAreTranslated) {
  LanguageScope ukrainian(VLM_LANG_UKRAINIAN);
  ASSERT_TRUE(ukrainian.loaded());
  for (const char* text : {"Добавление в контейнер запроса на сертификат \"%s\"",
                           "Добавление в контейнер сертификата \"%s\"",
                           "%s ключей %s владельца \"%s\", серийный номер %s, успешно записан в контейнер",
                           "Корневой сертификат", "Сертификат",
                           "Введены в действие очередные ключи %s владельца \"%s\"", "ЭП", "связи", "ЭП и связи"})
    EXPECT_NE(vlmFindTranslation(text), nullptr) << text;
}

TEST(ErrorTexts, RussianTextsAndTheGenericText) {
  vlmResetTranslations(VLM_LANG_RUSSIAN);
  struct Case {
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0xC0800099u, kUndefinedCodeText},
      {0xC0800000u, kUndefinedCodeText},
      {0xC080000Bu, kUndefinedCodeText},
      {0xC0800034u, kUndefinedCodeText},
      {0xC080003Bu, kUndefinedCodeText},
      {0xC080003Eu, kUndefinedCodeText},
      {0xC0800055u, kUndefinedCodeText},
      {0xC0B01000u, kUndefinedCodeText},
      {0xC0B01012u, kUndefinedCodeText},
      {0xC0B01004u, "Требуемый объект отсутствует в базе данных"},
      {0xC0800007u, "В контейнере отсутсвуют данные "},
      {0x80800001u, "Используемые ключи являются стартовыми"},
      {0xC0800054u, "Ошибка загрузки криптопровайдера 'velmar_engine.so'"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(VyXGetErrorText(c.code), c.text) << std::hex << c.code;
    EXPECT_STREQ(VyX_GetTextByCode(c.code), c.text) << std::hex << c.code;
  }
  // A code of one facility is never answered from the other's table.
  EXPECT_STREQ(getDBErrorText(0xC0800019u), kUndefinedCodeText);
  EXPECT_STREQ(getNCTXErrorText(0xC0B01004u), kUndefinedCodeText);
  EXPECT_STREQ(_getNCTXErrorText(0xC0800019u), "Требуемый ключ отсутсвует в контейнере");
}

// Every code has a text in both languages: a code of no registered facility
// the generic text with its number, a code a facility's table lacks the
// facility's generic text, and the success with information that VyX_LoadCtx
// answers a text of its own.
TEST(ErrorTexts, EveryCodeHasAText) {
  struct Case {
    uint32_t code;
    const char* russian;
    const char* ukrainian;
  };
  const Case cases[] = {
      {0xC08FFFFFu, "Неопределенный код ошибки (0xC08FFFFF)", "Невизначений код помилки (0xC08FFFFF)"},
      {0x12345678u, "Неопределенный код ошибки (0x12345678)", "Невизначений код помилки (0x12345678)"},
      {0u, "Неопределенный код ошибки (0x00000000)", "Невизначений код помилки (0x00000000)"},
      {0x40800005u, "Введены в действие очередные ключи", "Введено в дію чергові ключі"},
      {0xC0800099u, "Неопределенный код ошибки", "Невизначений код помилки"},
      {0xC0B01004u, "Требуемый объект отсутствует в базе данных", "Потрібний об'єкт відсутній у базі даних"},
  };
  // Russian last: the library's language and the table's stay the same.
  for (int language : {VYX_LANG_UKRAINIAN, VYX_LANG_RUSSIAN}) {
    ASSERT_EQ(VyX_SetTextLanguage(language), language);
    for (const Case& c : cases) {
      const char* wanted = language == VYX_LANG_RUSSIAN ? c.russian : c.ukrainian;
      EXPECT_STREQ(VyX_GetTextByCode(c.code), wanted) << std::hex << c.code;
      EXPECT_STREQ(VyXGetErrorText(c.code), wanted) << std::hex << c.code;
    }
  }
  vlmResetTranslations(VLM_LANG_RUSSIAN);
}

// A C caller chooses the language of the texts; errors of the operating
// system and the crypto library answer in it too, with their number.
TEST(ErrorTexts, TheCallerChoosesTheLanguage) {
  ASSERT_EQ(VyX_SetTextLanguage(VYX_LANG_UKRAINIAN), VYX_LANG_UKRAINIAN);
  EXPECT_EQ(VyX_GetTextLanguage(), VYX_LANG_UKRAINIAN);
  EXPECT_STREQ(VyX_GetTextByCode(0xC0800018u), "Невірний пароль шифрування даних");
  EXPECT_STREQ(VyX_GetTextByCode(0xC0400002u), "Помилка операційної системи або криптобібліотеки (код 2)");
  EXPECT_STREQ(VyXGetErrorText(0xC04A0F01u), VyX_GetTextByCode(0xC04A0F01u));
  EXPECT_NE(std::string(VyX_GetTextByCode(0xC04A0F01u)).find("(код 659201)"), std::string::npos);
  // Languages without texts are refused and change nothing.
  for (int refused : {1, -1, 3, 100}) EXPECT_EQ(VyX_SetTextLanguage(refused), -1) << refused;
  EXPECT_EQ(VyX_GetTextLanguage(), VYX_LANG_UKRAINIAN);

  ASSERT_EQ(VyX_SetTextLanguage(VYX_LANG_RUSSIAN), VYX_LANG_RUSSIAN);
  EXPECT_STREQ(VyX_GetTextByCode(0xC0800018u), "Неверный пароль шифрования данных");
  EXPECT_STREQ(VyX_GetTextByCode(0xC0400002u), "Ошибка операционной системы или криптобиблиотеки (код 2)");
  vlmResetTranslations(VLM_LANG_RUSSIAN);
}

TEST(ErrorTexts, FacilitiesAreRegisteredWhenTheLibraryAttaches) {
  EXPECT_EQ(std::string(VRTL_GetFacilityShortName(0xC0800001u).c_str()), "VyX");
  EXPECT_EQ(std::string(VRTL_GetFacilityShortName(0xC0B01001u).c_str()), "DB");
  EXPECT_EQ(std::string(VRTL_GetFacilityCaption(0xC0800001u).c_str()), "Ядро Х.509");
  EXPECT_EQ(std::string(VRTL_GetFacilityCaption(0xC0B01001u).c_str()), "База данных");
}

}  // namespace
