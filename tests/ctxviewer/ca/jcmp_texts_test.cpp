// The texts of the CA client's result codes in both interface languages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/csp/error_texts.h"
#include "ctxviewer/ca/VyX509jCMPClient.h"
#include "ctxviewer/ca/jcmp_texts.h"
#include "p11/cryptoki/p11_result_texts.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

bool hasCyrillic(const std::string& text) {
  for (unsigned char c : text)
    if (c == 0xD0 || c == 0xD1) return true;
  return false;
}

class JcmpTextsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (GetParam() == VLM_LANG_RUSSIAN) {
      vlmResetTranslations(VLM_LANG_RUSSIAN);
    } else {
      ASSERT_GE(initTranslationSystem(VY_TEST_BIN_DIR "/VyX509Translations.transl", GetParam()), 0);
    }
  }
  void TearDown() override { vlmResetTranslations(VLM_LANG_RUSSIAN); }

  // A translated text of a Russian source: Cyrillic sources change in Ukrainian.
  void expectText(const char* text, const char* source) {
    ASSERT_NE(text, nullptr);
    EXPECT_STRNE(text, "");
    if (GetParam() == VLM_LANG_UKRAINIAN && hasCyrillic(source)) {
      EXPECT_STRNE(text, source) << source;
    }
    if (GetParam() == VLM_LANG_RUSSIAN) {
      EXPECT_STREQ(text, source);
    }
  }
};

TEST_P(JcmpTextsTest, EveryServiceCodeHasItsText) {
  const uint32_t* codes = nullptr;
  const int count = jcmp::serviceCodes(&codes);
  ASSERT_EQ(count, 40);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(testing::Message() << std::hex << codes[i]);
    expectText(jcmp::errorText(codes[i]), jcmp::serviceText(codes[i]));
  }
}

TEST_P(JcmpTextsTest, EverySocketNumberHasItsText) {
  const uint32_t* numbers = nullptr;
  const int count = jcmp::socketNumbers(&numbers);
  ASSERT_EQ(count, 35);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(numbers[i]);
    ASSERT_GT(numbers[i], 10000u);
    const std::string text = jcmp::errorText(jcmp::httpCode(numbers[i]));
    const std::string row = vlmTranslateString(jcmp::socketText(numbers[i]));
    expectText(row.c_str(), jcmp::socketText(numbers[i]));
    ASSERT_GE(text.size(), row.size());
    EXPECT_EQ(text.substr(text.size() - row.size()), row) << "the row closes the text";
  }
}

// A CA that is not running, a connection reset or timed out and a host not
// found: the box of the code (its text through the system, as every box
// gets it) leads with the plain sentence the log gives the failure, the
// socket row after it.
TEST_P(JcmpTextsTest, TransportFailuresLeadWithAPlainSentence) {
  TCjCMPClient client("http://127.0.0.1/");  // a client adds its texts
  const struct {
    uint32_t number;
    const char* lead;
  } cases[] = {
      {jcmp::kSocketRefused, "Сервер отказал в соединении."},
      {jcmp::kSocketReset, "Сервер разорвал соединение."},
      {jcmp::kSocketTimeout, "Сервер не ответил за отведённое время."},
      {jcmp::kSocketNoHost, "Адрес сервера не найден."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const uint32_t code = jcmp::httpCode(c.number);
    const std::string expected =
        std::string(vlmTranslateString(c.lead)) + " " + vlmTranslateString(jcmp::socketText(c.number));
    EXPECT_EQ(jcmp::errorText(code), expected);
    EXPECT_EQ(std::string(VyX_GetTextByCode(code)), expected);
  }
  // Other rows keep their text alone.
  EXPECT_STREQ(jcmp::errorText(jcmp::httpCode(10013)), vlmTranslateString(jcmp::socketText(10013)));
}

TEST_P(JcmpTextsTest, UnknownCodesTakeTheGenericTextOfTheirTable) {
  const std::string serviceGeneric = vlmTranslateString("Неопределенный код ошибки");
  const std::string socketGeneric = vlmTranslateString("Внутренняя ошибка системы");
  const struct {
    uint32_t code;
    const std::string* text;
  } cases[] = {
      {0xC0C00192, &serviceGeneric},  // 402: not in the service table
      {0xC0C02710, &serviceGeneric},  // low bits exactly 10000: still the service table
      {0xC0C02711, &socketGeneric},   // 10001: the socket table, no row
      {0xC0CFFFFF, &socketGeneric},
      {0x00000000, &serviceGeneric},
      {0xC0800007, &serviceGeneric},
  };
  for (const auto& c : cases) EXPECT_EQ(jcmp::errorText(c.code), *c.text) << std::hex << c.code;
}

TEST_P(JcmpTextsTest, LowBitsAboveTenThousandNameTheSocketRow) {
  // The facility bits do not matter once the low 20 bits exceed 10000.
  EXPECT_STREQ(jcmp::errorText(0xC0C0271D), vlmTranslateString(jcmp::socketText(10013)));
  EXPECT_STREQ(jcmp::errorText(0x0000271D), vlmTranslateString(jcmp::socketText(10013)));
  EXPECT_STREQ(jcmp::errorText(0xC0C02AFA), vlmTranslateString(jcmp::socketText(11002)));
  EXPECT_STREQ(jcmp::socketText(10060), "WSAESHUTDOWN:Истекло время ожидания");
  // The rows 10014 and 10022 share one text, as do 10048 and 10056.
  EXPECT_STREQ(jcmp::socketText(10014), jcmp::socketText(10022));
  EXPECT_STREQ(jcmp::socketText(10048), jcmp::socketText(10056));
}

// The client's codes share facility 0x0C0 with the token storage, whose text
// function the facility registers: through the system's text of a code
// (VyX_GetTextByCode) every client code has its text, the token storage's
// where it knows the code, the client's otherwise.
TEST_P(JcmpTextsTest, EveryClientCodeHasItsTextThroughTheSystem) {
  VRTL_AddFacilityMessages(0xC00000u, getP11ErrorText, "P11", "PKCS#11");
  TCjCMPClient client("http://127.0.0.1/");  // a client adds its texts
  std::vector<uint32_t> codes;
  const uint32_t* table = nullptr;
  for (int i = 0, n = jcmp::serviceCodes(&table); i < n; ++i) codes.push_back(table[i]);
  for (int i = 0, n = jcmp::socketNumbers(&table); i < n; ++i) codes.push_back(jcmp::httpCode(table[i]));
  for (uint32_t code : codes) {
    SCOPED_TRACE(testing::Message() << std::hex << code);
    const std::string tokenText = getP11ErrorText(code);
    const std::string text = VyX_GetTextByCode(code);
    EXPECT_EQ(text, tokenText != "UNDEF" ? tokenText : std::string(jcmp::knownText(code)));
    EXPECT_NE(text, "");
    EXPECT_NE(text, "UNDEF");
  }
}

INSTANTIATE_TEST_SUITE_P(Languages, JcmpTextsTest, ::testing::Values(VLM_LANG_RUSSIAN, VLM_LANG_UKRAINIAN),
                         [](const auto& info) { return info.param == VLM_LANG_RUSSIAN ? "Russian" : "Ukrainian"; });

}  // namespace
