// Result codes of the token layer, their Russian texts and Ukrainian
// translations, and the error reporter's texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "p11/cryptoki/p11_error_report.h"
#include "p11/cryptoki/p11_result_texts.h"
#include "p11/cryptoki/p11_slot.h"
#include "rtl/log.h"
#include "rtl/translate.h"

namespace {

// Follows a Cryptoki return value on its way to a code, a text and a report. pkcs11MapError turns
// the value into the layer's code, getP11ErrorText finds the sentence for a code in the active
// language, and pkcs11Error returns the mapped code while leaving a message on the slot or as the
// last error. The chosen language and the log hook outlive a single test, so the fixtures reset
// them afterwards. A test that depends on a language must select it before asking for texts.
struct MapCase {
  CK_RV rv;
  uint32_t mapped;
};

TEST(P11ResultCodes, MapErrorKeepsOwnFacilityAndMapsTheLow20Bits) {
  const MapCase cases[] = {
      {CKR_OK, 0},
      {CKR_PIN_INCORRECT, 0xC0C000A0u},
      {0xC0C00303u, 0xC0C00303u},
      {0x80784502u, 0xC0C84502u},
      {CKR_FUNCTION_REJECTED, 0xC0C00200u},
      {0xC0800019u, 0xC0C00019u},
      {0x00C00005u, 0x00C00005u},
  };
  // Traced for 0x80784502: the low 20 bits are 0x84502, and with 0xC0C00000 they give 0xC0C84502.
  // Codes already in the layer's form, such as 0xC0C00303, come back unchanged, so mapping twice
  // does no harm; zero stays zero.
  for (const MapCase& c : cases) EXPECT_EQ(pkcs11MapError(c.rv), c.mapped) << std::hex << c.rv;
}

// The return values that must have a text of their own (CKR_CANCEL's is empty).
#define RV(x) {x, #x}
// RV puts the macro's spelling beside its value, because # takes the argument before it is
// expanded. A failed check can thus print CKR_PIN_LOCKED instead of a number.
const struct {
  CK_RV rv;
  const char* name;
} kTexted[] = {
    RV(CKR_CANCEL), RV(CKR_HOST_MEMORY), RV(CKR_SLOT_ID_INVALID), RV(CKR_GENERAL_ERROR), RV(CKR_FUNCTION_FAILED),
    RV(CKR_ARGUMENTS_BAD), RV(CKR_NO_EVENT), RV(CKR_NEED_TO_CREATE_THREADS), RV(CKR_CANT_LOCK),
    RV(CKR_ATTRIBUTE_READ_ONLY), RV(CKR_ATTRIBUTE_SENSITIVE), RV(CKR_ATTRIBUTE_TYPE_INVALID),
    RV(CKR_ATTRIBUTE_VALUE_INVALID), RV(CKR_DATA_INVALID), RV(CKR_DATA_LEN_RANGE), RV(CKR_DEVICE_ERROR),
    RV(CKR_DEVICE_MEMORY), RV(CKR_DEVICE_REMOVED), RV(CKR_ENCRYPTED_DATA_INVALID), RV(CKR_ENCRYPTED_DATA_LEN_RANGE),
    RV(CKR_FUNCTION_CANCELED), RV(CKR_FUNCTION_NOT_PARALLEL), RV(CKR_FUNCTION_NOT_SUPPORTED),
    RV(CKR_KEY_HANDLE_INVALID), RV(CKR_KEY_SIZE_RANGE), RV(CKR_KEY_TYPE_INCONSISTENT), RV(CKR_KEY_NOT_NEEDED),
    RV(CKR_KEY_CHANGED), RV(CKR_KEY_NEEDED), RV(CKR_KEY_INDIGESTIBLE), RV(CKR_KEY_FUNCTION_NOT_PERMITTED),
    RV(CKR_KEY_NOT_WRAPPABLE), RV(CKR_KEY_UNEXTRACTABLE), RV(CKR_MECHANISM_INVALID), RV(CKR_MECHANISM_PARAM_INVALID),
    RV(CKR_OBJECT_HANDLE_INVALID), RV(CKR_OPERATION_ACTIVE), RV(CKR_OPERATION_NOT_INITIALIZED),
    RV(CKR_PIN_INCORRECT), RV(CKR_PIN_INVALID), RV(CKR_PIN_LEN_RANGE), RV(CKR_PIN_EXPIRED), RV(CKR_PIN_LOCKED),
    RV(CKR_SESSION_CLOSED), RV(CKR_SESSION_COUNT), RV(CKR_SESSION_HANDLE_INVALID),
    RV(CKR_SESSION_PARALLEL_NOT_SUPPORTED), RV(CKR_SESSION_READ_ONLY), RV(CKR_SESSION_EXISTS),
    RV(CKR_SESSION_READ_ONLY_EXISTS), RV(CKR_SESSION_READ_WRITE_SO_EXISTS), RV(CKR_SIGNATURE_INVALID),
    RV(CKR_SIGNATURE_LEN_RANGE), RV(CKR_TEMPLATE_INCOMPLETE), RV(CKR_TEMPLATE_INCONSISTENT),
    RV(CKR_TOKEN_NOT_PRESENT), RV(CKR_TOKEN_NOT_RECOGNIZED), RV(CKR_TOKEN_WRITE_PROTECTED),
    RV(CKR_UNWRAPPING_KEY_HANDLE_INVALID), RV(CKR_UNWRAPPING_KEY_SIZE_RANGE),
    RV(CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT), RV(CKR_USER_ALREADY_LOGGED_IN), RV(CKR_USER_NOT_LOGGED_IN),
    RV(CKR_USER_PIN_NOT_INITIALIZED), RV(CKR_USER_TYPE_INVALID), RV(CKR_USER_ANOTHER_ALREADY_LOGGED_IN),
    RV(CKR_USER_TOO_MANY_TYPES), RV(CKR_WRAPPED_KEY_INVALID), RV(CKR_WRAPPED_KEY_LEN_RANGE),
    RV(CKR_WRAPPING_KEY_HANDLE_INVALID), RV(CKR_WRAPPING_KEY_SIZE_RANGE), RV(CKR_WRAPPING_KEY_TYPE_INCONSISTENT),
    RV(CKR_RANDOM_SEED_NOT_SUPPORTED), RV(CKR_RANDOM_NO_RNG), RV(CKR_DOMAIN_PARAMS_INVALID),
    RV(CKR_BUFFER_TOO_SMALL), RV(CKR_SAVED_STATE_INVALID), RV(CKR_INFORMATION_SENSITIVE), RV(CKR_STATE_UNSAVEABLE),
    RV(CKR_CRYPTOKI_NOT_INITIALIZED), RV(CKR_CRYPTOKI_ALREADY_INITIALIZED), RV(CKR_MUTEX_BAD),
    RV(CKR_MUTEX_NOT_LOCKED), RV(CKR_FUNCTION_REJECTED),
};
#undef RV

// Texts that are the return value's own name rather than a sentence.
bool isNameText(const std::string& text) { return text.rfind("CKR_", 0) == 0; }

class P11Texts : public ::testing::Test {
 protected:
  // Drops whatever language the test selected, so the next test starts without a translation and
  // sees the Russian source texts.
  void TearDown() override { vlmResetTranslations(VLM_LANG_NONE); }
};

TEST_F(P11Texts, EveryListedReturnValueHasARussianText) {
  vlmResetTranslations(VLM_LANG_RUSSIAN);
  for (const auto& c : kTexted) {
    // The facility is added because texts are found by the layer's full code, not by the bare
    // return value; "UNDEF" is the answer for a code without a text.
    const std::string text = getP11ErrorText(p11rc::kFacility | static_cast<uint32_t>(c.rv));
    EXPECT_NE(text, "UNDEF") << c.name;
    // CKR_CANCEL has a row whose text is deliberately empty, which is different from having no
    // text: it must give "" and not "UNDEF".
    if (c.rv == CKR_CANCEL)
      EXPECT_EQ(text, "") << c.name;
    else
      EXPECT_FALSE(text.empty()) << c.name;
  }
  EXPECT_STREQ(getP11ErrorText(0xC0C000A0u), "PIN-код введен неверно");
  EXPECT_STREQ(getP11ErrorText(0xC0C000A4u),
               "Превышен допустимый предел последовательного ввода неправильных значений PIN-кода");
  EXPECT_STREQ(getP11ErrorText(0xC0C00101u), "Пользователь не авторизован");
  EXPECT_STREQ(getP11ErrorText(0xC0C000E0u), "Токен отсутствует в слоте во время вызова функции");
  EXPECT_STREQ(getP11ErrorText(0xC0C00032u), "Токен был удален из слота во время выполнения функции");
  EXPECT_STREQ(getP11ErrorText(0xC0C00190u), "Библиотека не инициализирована");
  // The blank at the end belongs to the stored text and is compared too.
  EXPECT_STREQ(getP11ErrorText(0xC0C00064u), "CKR_KEY_NOT_NEEDED ");
  EXPECT_STREQ(getP11ErrorText(0xC0C001A0u), "CKR_MUTEX_BAD");
}

TEST_F(P11Texts, CodesWithoutATextGiveUndef) {
  // Among these are the bare facility, 0xC0C00309 as the code just past the layer's last text at
  // 0x308, a mapped vendor value, and 0xC0800001, which has the low bits of CKR_CANCEL but another
  // facility.
  for (uint32_t code : {0xC0C00000u, 0xC0C00004u, 0xC0C00309u, 0xC0C84502u, 0xC0800001u, 0u})
    EXPECT_STREQ(getP11ErrorText(code), "UNDEF") << std::hex << code;
}

TEST_F(P11Texts, TokenLayerCodesHaveTheirTexts) {
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0xC0C00301u, "Неподдерживаемый тип носителя"},
      {0xC0C00302u, "Носитель с заданным именем не подключен"},
      {0xC0C00303u, "На носителе отсутствует требуемый контейнер данных"},
      {0xC0C00304u, "Передан неверный размер буфера для получения данных"},
      {0xC0C00305u, "Для выполнения операции необходимо подключиться к носителю"},
      {0xC0C00306u, "Искомый ключ отсутствует на носителе"},
      {0xC0C00307u, "Ошибка выполнения функции"},
      {0xC0C00308u, "Более одного поключенного носителя при генерации ключей"},
  };
  for (const auto& c : cases) EXPECT_STREQ(getP11ErrorText(c.code), c.text) << std::hex << c.code;
}

// Every sentence has a Ukrainian translation in the shipped translation file.
TEST_F(P11Texts, EverySentenceIsTranslatedToUkrainian) {
  // The call returns the language it really set. Without the translation file every lookup below
  // would fail, so the test stops here.
  ASSERT_EQ(initTranslationSystemDefPath("VyX509Translations.transl", VLM_LANG_UKRAINIAN), VLM_LANG_UKRAINIAN);
  std::vector<std::string> sentences;
  int layerCount = 0;
  const char* const* layer = p11LayerTexts(&layerCount);
  for (int i = 0; i < layerCount; ++i) sentences.emplace_back(layer[i]);
  int rowCount = 0;
  const TP11ReturnValueRow* rows = p11ReturnValueRows(&rowCount);
  // Rows without a text, with an empty one or with a bare CKR_ name are passed over, since there
  // is no sentence in them to translate.
  for (int i = 0; i < rowCount; ++i)
    if (rows[i].text != nullptr && rows[i].text[0] != 0 && !isNameText(rows[i].text)) sentences.emplace_back(rows[i].text);
  // Keeps the loop below from passing on an empty or badly shortened list.
  ASSERT_GT(sentences.size(), 70u);
  for (const std::string& s : sentences) {
    const char* uk = vlmFindTranslation(s.c_str());
    ASSERT_NE(uk, nullptr) << s;
    // A translation equal to its source counts as missing, so an entry with the Russian text
    // copied over does not pass.
    EXPECT_STRNE(uk, s.c_str()) << s;
  }
  // Shows that getP11ErrorText itself goes through the translation, where the loop above only
  // asked the translation table.
  EXPECT_STREQ(getP11ErrorText(0xC0C00301u), vlmFindTranslation("Неподдерживаемый тип носителя"));
  // Names stay names, and the empty text stays empty, in every language.
  EXPECT_STREQ(getP11ErrorText(0xC0C001A1u), "CKR_MUTEX_NOT_LOCKED");
  EXPECT_STREQ(getP11ErrorText(0xC0C00001u), "");
}

// Collects the log lines of the running test.
std::vector<std::pair<uint32_t, std::string>> g_logged;
int collectLog(uint32_t code, const char* text) {
  // The text is copied into a string, so the entry does not depend on how long the caller keeps
  // its buffer.
  g_logged.emplace_back(code, text);
  return 0;
}

// Redirects the log into g_logged for one test. The list is emptied first, since it would
// otherwise still hold the lines of the test before.
class P11ErrorReport : public ::testing::Test {
 protected:
  void SetUp() override {
    g_logged.clear();
    // Setting the hook returns the one it replaces; TearDown needs that value to give the log back
    // to its former receiver.
    previous_ = csSetVY_HLogOutFunc(collectLog);
    vlmResetTranslations(VLM_LANG_RUSSIAN);
  }
  void TearDown() override {
    csSetVY_HLogOutFunc(previous_);
    vlmResetTranslations(VLM_LANG_NONE);
  }
  TVY_HLogOutFunc previous_ = nullptr;
};

TEST_F(P11ErrorReport, ShortFormSetsTheLastErrorAndLogsNothing) {
  EXPECT_EQ(pkcs11Error("C_Login", CKR_PIN_INCORRECT), 0xC0C000A0u);
  // The message shows the raw return value in decimal, 160 for 0xA0, while the function returns
  // the mapped code 0xC0C000A0.
  EXPECT_STREQ(pkcs11LastErrorStr().c_str(), "PKCS#11 function 'C_Login' failed: CKR_PIN_INCORRECT, code:160.");
  EXPECT_TRUE(g_logged.empty());
}

TEST_F(P11ErrorReport, LongFormWritesTheSlotsTextAndLogsItWithTheMappedCode) {
  // A slot without a library is enough here: the report writes '-' for the library and the slot
  // number in hexadecimal, 1F.
  TCP11Slot slot(static_cast<TCP11Lib*>(nullptr), 0x1F);
  EXPECT_EQ(pkcs11Error("C_Sign", CKR_DEVICE_REMOVED, &slot, 7), 0xC0C00032u);
  EXPECT_STREQ(slot.lastError().c_str(),
               "Ошибка 50 при вызове PKCS#11-функции 'C_Sign': CKR_DEVICE_REMOVED, session id:7, слот:1F, "
               "библиотека '-'");
  // The same slot is reported again, and its new text replaces the old one. Session 0 means no
  // session, so the "session id" part disappears.
  EXPECT_EQ(pkcs11Error("C_GetTokenInfo", CKR_TOKEN_NOT_PRESENT, &slot, 0), 0xC0C000E0u);
  EXPECT_STREQ(slot.lastError().c_str(),
               "Ошибка 224 при вызове PKCS#11-функции 'C_GetTokenInfo': CKR_TOKEN_NOT_PRESENT, слот:1F, "
               "библиотека '-'");
  // With no slot the message goes to the last error instead, and the slot and library parts are
  // left out.
  EXPECT_EQ(pkcs11Error("C_Login", CKR_PIN_LOCKED, nullptr, 0), 0xC0C000A4u);
  EXPECT_STREQ(pkcs11LastErrorStr().c_str(), "Ошибка 164 при вызове PKCS#11-функции 'C_Login': CKR_PIN_LOCKED");
  // Each of the three long-form calls logs one line. The count is asserted first because entries 0
  // and 2 are read next.
  ASSERT_EQ(g_logged.size(), 3u);
  EXPECT_EQ(g_logged[0].first, 0xC0C00032u);
  EXPECT_EQ(g_logged[2].second, "Ошибка 164 при вызове PKCS#11-функции 'C_Login': CKR_PIN_LOCKED");
}

// A function name is data, never a format.
TEST_F(P11ErrorReport, FunctionNamesAreNotFormats) {
  // Used as a format, %s would read an argument that was not passed and %n would write through
  // one. Finding the name unchanged in the logged line shows it was inserted as plain text.
  pkcs11Error("C_%s%n", CKR_GENERAL_ERROR, nullptr, 0);
  ASSERT_EQ(g_logged.size(), 1u);
  EXPECT_NE(g_logged[0].second.find("'C_%s%n'"), std::string::npos);
}

}  // namespace
