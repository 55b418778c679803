/*
 * Maps errno values and libcurl codes to a few translated sentences and puts the chosen one before
 * the original text. Both lookups return null for codes they don't cover, and withLeadSentence
 * then leaves the original as it is. The same errno table serves failed transfers and, once
 * installForeignTextLeads has run, the runtime's operating-system messages.
 */
#include "ctxviewer/framework/foreign_texts.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

// The lead sentences, Russian in the source and translated when used.
constexpr const char* kLeadFileAccess = "Нет доступа к файлу или папке.";
constexpr const char* kLeadFileMissing = "Файл или папка не найдены.";
constexpr const char* kLeadDiskFull = "На диске нет места.";
constexpr const char* kLeadRefused = "Сервер отказал в соединении.";
constexpr const char* kLeadReset = "Сервер разорвал соединение.";
constexpr const char* kLeadTimedOut = "Сервер не ответил за отведённое время.";
constexpr const char* kLeadHostUnknown = "Адрес сервера не найден.";
constexpr const char* kLeadCertificate = "Сертификат сервера не прошёл проверку.";

// The operating-system facility's texts for the errno values with a lead.
const char* osTextWithLead(uint32_t code) {
  // The low 20 bits carry the errno: 0xC040000D gives 13, EACCES on Linux, so the file access
  // sentence leads.
  if (!vyIsError(code)) return nullptr;
  const int error = static_cast<int>(code & 0xFFFFFu);
  const char* lead = leadSentenceOfErrno(error);
  if (lead == nullptr) return nullptr;
  char buffer[256];
  // The runtime copies the answer before this thread asks again.
  thread_local std::string text;
  // This is the GNU strerror_r, which returns the text and may leave buffer unused, so the
  // returned pointer is what counts. The thread_local string keeps the result alive after the
  // return, until this thread's next call.
  text = withLeadSentence(lead, strerror_r(error, buffer, sizeof buffer)).str();
  return text.c_str();
}

}  // namespace

const char* leadSentenceOfErrno(int error) {
  // Accepts both errno and the negated form that some calls return.
  switch (error < 0 ? -error : error) {
    case EACCES:
    case EPERM:
    case EROFS:
      return vlmTranslateString(kLeadFileAccess);
    case ENOENT:
      return vlmTranslateString(kLeadFileMissing);
    case ENOSPC:
    case EDQUOT:
      return vlmTranslateString(kLeadDiskFull);
    case ECONNREFUSED:
      return vlmTranslateString(kLeadRefused);
    case ECONNRESET:
    case EPIPE:
      return vlmTranslateString(kLeadReset);
    case ETIMEDOUT:
      return vlmTranslateString(kLeadTimedOut);
    default:
      return nullptr;
  }
}

const char* leadSentenceOfTransfer(int curlCode, int osErrno) {
  switch (curlCode) {
    case CURLE_COULDNT_CONNECT:
      // Without an errno a failed connect reads as refused; an errno outside the table gives no
      // lead at all.
      return osErrno != 0 ? leadSentenceOfErrno(osErrno) : vlmTranslateString(kLeadRefused);
    case CURLE_OPERATION_TIMEDOUT:
      return vlmTranslateString(kLeadTimedOut);
    case CURLE_GOT_NOTHING:
      return vlmTranslateString(kLeadReset);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
      // Here a missing errno gives null, since the curl code alone doesn't tell why the transfer
      // broke.
      return osErrno != 0 ? leadSentenceOfErrno(osErrno) : nullptr;
    case CURLE_COULDNT_RESOLVE_HOST:
      return vlmTranslateString(kLeadHostUnknown);
    // A faulty file of extra roots is told by its own sentence, which names it.
    case CURLE_PEER_FAILED_VERIFICATION:
      return vlmTranslateString(kLeadCertificate);
    default:
      return nullptr;
  }
}

TCString withLeadSentence(const char* lead, const char* original) {
  const TCString text(original != nullptr ? original : "");
  if (lead == nullptr || *lead == '\0') return text;
  if (text.isEmpty()) return TCString(lead);
  return TCString::format("%s %s", lead, text.c_str());
}

void installForeignTextLeads() {
  // The static initialiser registers the supplement once, however often this is called.
  static const bool installed = VRTL_AddFacilitySupplement(VY_FACILITY_OS, &osTextWithLead);
  (void)installed;
}
