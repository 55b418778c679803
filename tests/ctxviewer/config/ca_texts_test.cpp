// The CA facility's texts: every code of the table has a Russian text and a
// Ukrainian translation in the shipped translation file, through the text
// function and the runtime's registry; other codes are unknown.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ctxviewer/config/ca_texts.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

class Ukrainian {
 public:
  Ukrainian() { loaded_ = initTranslationSystemDefPath("VyX509Translations.transl", VLM_LANG_UKRAINIAN) == VLM_LANG_UKRAINIAN; }
  ~Ukrainian() { vlmResetTranslations(VLM_LANG_RUSSIAN); }
  bool loaded() const { return loaded_; }

 private:
  bool loaded_ = false;
};

TEST(CaTexts, EveryCodeHasATextInBothLanguages) {
  registerCAFacility();
  Ukrainian ukrainian;
  ASSERT_TRUE(ukrainian.loaded()) << "VyX509Translations.transl not found beside the runtime library";
  int count = 0;
  const TVyXCodeText* rows = caErrorTexts(count);
  EXPECT_EQ(count, 60);
  std::set<uint32_t> codes;
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].text);
    EXPECT_TRUE(codes.insert(rows[i].code).second) << "code listed twice";
    EXPECT_NE(rows[i].text[0], '\0');
    const char* ua = vlmFindTranslation(rows[i].text);
    ASSERT_NE(ua, nullptr);
    EXPECT_NE(ua[0], '\0');
    EXPECT_STREQ(getCAErrorText(rows[i].code), ua);
    // Codes of facility 0x090 reach the text through the registry as well.
    if ((rows[i].code & 0x0FFF0000u) == kFacilityCA) {
      EXPECT_STREQ(VRTL_GetTextMessage(rows[i].code), ua);
    }
  }
  EXPECT_STREQ(getCAErrorText(0xC0900271u), "Невідомий код");
}

TEST(CaTexts, RussianTextsAndUnknownCodes) {
  vlmResetTranslations(VLM_LANG_RUSSIAN);
  struct Case {
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {0xC09002BCu, "Внутренняя ошибка сервера"},       // HTTP 500
      {0xC0900258u, "Неверный запрос"},                 // HTTP 400
      {0xC09002C6u, "Отсутствуют расширения"},          // HTTP 510
      {0x80900001u, "СОС не содержит информации об отозванных сертификатах"},  // a warning
      {0xC890001Du, "Ошибка издания СОС"},
      {0xC09000CBu, "Ошибка выполения операций приема-передачи эл.почты "},
      {0xC0900271u, kUnknownCodeText},  // HTTP 425
      {0xC09002C2u, kUnknownCodeText},  // HTTP 506
      {0xC0900000u, kUnknownCodeText},
      {0x40900001u, kUnknownCodeText},
      {0xC090001Du, kUnknownCodeText},  // 0xC890001D with the other facility bits
      {0u, kUnknownCodeText},
  };
  for (const Case& c : cases) EXPECT_STREQ(getCAErrorText(c.code), c.text) << std::hex << c.code;
}

}  // namespace
