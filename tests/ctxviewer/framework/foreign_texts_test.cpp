// The lead sentences in the program's language before the texts of the
// system and of libcurl: the common cases get one, the original stays after
// it, other texts are left as they are.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ctxviewer/framework/foreign_texts.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/messages.h"
#include "rtl/rtl_base.h"

namespace {

std::string systemText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

}  // namespace

// The operating system's texts of file and connection errors, as every
// message of the program shows them.
TEST(ForeignTexts, SystemErrorsGetALeadAndKeepTheirText) {
  installForeignTextLeads();
  const struct {
    int error;
    const char* lead;
  } rows[] = {
      {EPERM, "Нет доступа к файлу или папке."},  {EACCES, "Нет доступа к файлу или папке."},
      {EROFS, "Нет доступа к файлу или папке."},  {ENOENT, "Файл или папка не найдены."},
      {ENOSPC, "На диске нет места."},            {ECONNREFUSED, "Сервер отказал в соединении."},
      {ECONNRESET, "Сервер разорвал соединение."}, {ETIMEDOUT, "Сервер не ответил за отведённое время."},
      {EINVAL, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.error);
    const std::string shown = vyMessageByCode(rtlErrorCode(-row.error));
    const std::string original = systemText(row.error);
    if (row.lead == nullptr) {
      EXPECT_EQ(shown, original);
    } else {
      EXPECT_EQ(shown, std::string(row.lead) + " " + original);
    }
  }
}

TEST(ForeignTexts, TransferFailuresGetALeadOnlyForTheCommonCases) {
  const struct {
    int curlCode;
    int osErrno;
    const char* lead;
  } rows[] = {
      {CURLE_COULDNT_CONNECT, ECONNREFUSED, "Сервер отказал в соединении."},
      {CURLE_COULDNT_CONNECT, 0, "Сервер отказал в соединении."},
      {CURLE_COULDNT_CONNECT, ETIMEDOUT, "Сервер не ответил за отведённое время."},
      {CURLE_OPERATION_TIMEDOUT, 0, "Сервер не ответил за отведённое время."},
      {CURLE_GOT_NOTHING, 0, "Сервер разорвал соединение."},
      {CURLE_RECV_ERROR, ECONNRESET, "Сервер разорвал соединение."},
      {CURLE_RECV_ERROR, 0, nullptr},
      {CURLE_COULDNT_RESOLVE_HOST, 0, "Адрес сервера не найден."},
      {CURLE_PEER_FAILED_VERIFICATION, 0, "Сертификат сервера не прошёл проверку."},
      {CURLE_URL_MALFORMAT, 0, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.curlCode);
    const char* lead = leadSentenceOfTransfer(row.curlCode, row.osErrno);
    if (row.lead == nullptr) {
      EXPECT_EQ(lead, nullptr);
    } else {
      ASSERT_NE(lead, nullptr);
      EXPECT_STREQ(lead, row.lead);
    }
  }
  const std::string curlText = curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_EQ(std::string(withLeadSentence(leadSentenceOfTransfer(CURLE_PEER_FAILED_VERIFICATION, 0), curlText.c_str()).c_str()),
            "Сертификат сервера не прошёл проверку. " + curlText);
  EXPECT_EQ(std::string(withLeadSentence(nullptr, "as it is").c_str()), "as it is");
  EXPECT_EQ(std::string(withLeadSentence("Только ведущая фраза.", "").c_str()), "Только ведущая фраза.");
}

// A message shown with a closing "!" gets one mark: a logged line that ends
// in its own mark (as most do, "...%s!") keeps it alone.
TEST(ForeignTexts, MessagesCloseWithOneMark) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Цепочка не проверена", "Цепочка не проверена!"},
      {"Не задана папка '%s'!", "Не задана папка '%s'!"},
      {"Файл не найден.", "Файл не найден."},
      {"Продолжить?", "Продолжить?"},
      {"Ошибка!  ", "Ошибка!"},
  };
  for (const auto& c : cases) EXPECT_STREQ(exclaimed(c.text).c_str(), c.shown) << c.text;
}
