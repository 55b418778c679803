/*
 * Turns a result code into a sentence in the interface language. The low 20 bits decide the path:
 * values above 10000 go as bare numbers to the socket table, the rest go whole to the service
 * table, and the row found is then translated. Four socket numbers also get a lead sentence before
 * their row. errorText and knownText share this path and differ only on a missing row, where the
 * first answers with a generic text and the second with an empty one. registerTexts hands
 * knownText to the runtime's message registry.
 */
#include "ctxviewer/ca/jcmp_texts.h"

#include <curl/curl.h>

#include <array>
#include <cerrno>
#include <iterator>
#include <string>

#include "ctxviewer/framework/foreign_texts.h"
#include "ctxviewer/net/code_table.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace jcmp {
namespace {

// The misspellings and the Latin "C" of some texts are part of the texts.
constexpr TCodeText kService[] = {
    {0xC0C00190, "Неверный запрос"},
    {0xC0C00191, "Клиент не авторизован"},
    {0xC0C00193, "Доступ запрещен"},
    {0xC0C00194, "Ресурс не найден"},
    {0xC0C00195, "Метод не поддерживается"},
    {0xC0C00196, "Не приемлемо"},
    {0xC0C00197, "Необходима прокси авторизация"},
    {0xC0C00198, "Таймаут обработки запроса"},
    {0xC0C00199, "Конфликт использования ресурса"},
    {0xC0C0019A, "Ресурс удалён"},
    {0xC0C0019B, "Необходим размер контента"},
    {0xC0C0019C, "Ложное условие в заголовке"},
    {0xC0C0019D, "Запрошены слишком большие данные"},
    {0xC0C0019E, "Запрашиваемый URI слишком длинный"},
    {0xC0C0019F, "Неподдерживаемый тип данных"},
    {0xC0C001A0, "Запрашиваемый диапазон не достижим"},
    {0xC0C001A1, "Ожидаемое не приемлемо"},
    {0xC0C001F4, "Внутренняя ошибка сервера"},
    {0xC0C001F5, "Не реализовано"},
    {0xC0C001F6, "Плохой шлюз"},
    {0xC0C001F7, "Сервис недоступен"},
    {0xC0C001F8, "Таймаут ожидания ответа шлюза"},
    {0xC0C001F9, "Версия HTTP протокола не поддерживается"},
    {0xC0C001FB, "Переполнение хранилища"},
    {0xC0C00320, "Сессия не инциализирована"},
    {0xC0C00321, "Ошибка разбора данных"},
    {0xC0C00322, "Отсутсвуют необходимые значения в отклике службы"},
    {0xC0C00324, "Размер буфера меньше требуемого"},
    {0xC0C00325, "Ошибка создания файла журнала"},
    {0xC0C00326, "Параметр задан неверно"},
    {0xC0C00327, "VyX_jCMP_INDY_EXCEPTION"},
    {0xC0C00328, "VyX_jCMP_COMMON_EXCEPTION"},
    {0xC0C00329, "Неверный дескриптор объекта"},
    {0xC0C0032A, "Отсутствует контейнер личных ключей"},
    {0xC0C0032B, "Ошибка загрузки файла"},
    {0xC0C0032C, "Ошибка сохранения файла"},
    {0xC0C0032D, "Операция отменена"},
    {0xC0C0032E, "Операция не поддерживается"},
    {0xC0C0032F, "Сертфикат не найден"},
    {0xC0C00330, "Ошибка разбора отклика"},
};
constexpr const char* kServiceGeneric = "Неопределенный код ошибки";

// Keyed by the bare socket number, so the facility bits must be masked off before a lookup. The
// rows are not in ascending order (10045 stands before 10039), which rules out a binary search.
constexpr TCodeText kSocket[] = {
    {10013, "WSAEACCES:Доступ запрещен"},
    {10014, "WSAEFAULT:Неверно заданы параметры"},
    {10022, "WSAEFAULT:Неверно заданы параметры"},
    {10035, "WSAEWOULDBLOCK:Нет возможности в данное время осуществить требуемую операцию"},
    {10037, "WSAEALREADY:Требуемая процедура уже выполняется"},
    {10038, "WSAEOPNOTSUPP:Требуемые функции не поддерживаются"},
    {10045, "WSAEOPNOTSUPP:Требуемые функции не поддерживаются"},
    {10039, "WSAEDESTADDRREQ:Неверно указан адрес получателя"},
    {10040, "WSAEMSGSIZE:Слишком большой размер передаваемых данных"},
    {10042, "WSAESOCKTNOSUPPORT:Неверно заданы опции или тип соединения"},
    {10044, "WSAESOCKTNOSUPPORT:Неверно заданы опции или тип соединения"},
    {10043, "WSAEPROTONOSUPPORT:Для данного соединения выбранный протокол не поддерживается"},
    {10046, "WSAEPROTONOSUPPORT:Для данного соединения выбранный протокол не поддерживается"},
    {10047, "WSAEAFNOSUPPORT:Неверно указан протокол соединения"},
    {10048, "WSAEADDRINUSE:Соединение с указанными параметрами уже существует"},
    {10056, "WSAEADDRINUSE:Соединение с указанными параметрами уже существует"},
    {10049, "WSAEADDRNOTAVAIL:Невозможно создать соединение с указанными параметрами"},
    {10050, "WSAENETDOWN:Погибла сетка"},
    {10051, "WSAENETUNREACH:Попытка доступа к несуществующей сети"},
    {10052, "WSAENETRESET:Соединение оборвано сетью"},
    {10053, "WSAECONNABORTED:Обрыв соединения"},
    {10054, "WSAECONNRESET:Cоединение закрыто сервером"},
    {10055, "WSAENOBUFS:Ошибка создания сетевой очереди сообщений (Возможно, необходимо перегрузить операционную систему)"},
    {10057, "WSAENOTCONN:Соединение не установлено"},
    {10058, "WSAESHUTDOWN:Соединение уже закрыто"},
    {10060, "WSAESHUTDOWN:Истекло время ожидания"},
    {10061, "WSAECONNREFUSED:В соединении отказано (возможно, не загружен сервер)"},
    {10064, "WSAEHOSTDOWN:Сервер прекратил свою работу"},
    {10065, "WSAEHOSTUNREACH:Попытка открыть несуществующее соединение"},
    {10091, "WSASYSNOTREADY:Ошибка инициализации сетевой поддержки"},
    {10092, "WSAVERNOTSUPPORTED:Неверная версия WS2_32.DLL"},
    {10093, "WSANOTINITIALISED:Не инициализирована поддержка соединений"},
    {11001, "WSAHOST_NOT_FOUND:Хост соединения не найден"},
    {11002, "WSATRY_AGAIN:Попытайтесь установить соединение позже"},
    {11004, "WSANO_DATA:Отсутсвуют данные для запроса данного типа"},
};
constexpr const char* kSocketGeneric = "Внутренняя ошибка системы";

template <size_t N>
const uint32_t* codesOf(const TCodeText (&table)[N]) {
  // One static array exists per instantiation, filled on the first call, and N alone tells
  // instantiations apart: the two tables keep separate arrays because they have 40 and 35 rows.
  static const auto codes = [&] {
    std::array<uint32_t, N> out{};
    for (size_t i = 0; i < N; ++i) out[i] = table[i].code;
    return out;
  }();
  return codes.data();
}

// The lead sentence in the program's language of the socket numbers a failed
// transfer is reported with; null for the others.
const char* socketLead(uint32_t number) {
  // The lead sentences are keyed by errno values and curl codes, so each number is mapped to its
  // counterpart there, 10061 to ECONNREFUSED for example. An unresolved host name has no errno of
  // its own and goes through the curl code.
  switch (number) {
    case kSocketRefused:
      return leadSentenceOfErrno(ECONNREFUSED);
    case kSocketReset:
      return leadSentenceOfErrno(ECONNRESET);
    case kSocketTimeout:
      return leadSentenceOfErrno(ETIMEDOUT);
    case kSocketNoHost:
      return leadSentenceOfTransfer(CURLE_COULDNT_RESOLVE_HOST, 0);
    default:
      return nullptr;
  }
}

// A socket row's translated text after its lead sentence, where it has one.
const char* socketTextWithLead(uint32_t number, const char* text) {
  const char* lead = socketLead(number);
  if (lead == nullptr) return vlmTranslateString(text);
  // The runtime copies the answer before this thread asks again.
  thread_local std::string led;
  // A pointer returned earlier on this thread for a text with a lead stops being valid here; other
  // threads have their own string.
  led = withLeadSentence(lead, vlmTranslateString(text)).str();
  return led.c_str();
}

}  // namespace

// A miss yields "" and not null, so the functions below can test the first character without a
// null check.
const char* serviceText(uint32_t code) { return codeTextIn(kService, code, ""); }
const char* socketText(uint32_t number) { return codeTextIn(kSocket, number, ""); }

const char* errorText(uint32_t code) {
  // For 0xC0C0274D the low part is 10061, and the socket table is asked for 10061. For 0xC0C00194
  // it is 404, and the service table is asked for the whole code. Exactly 10000 still counts as a
  // service code.
  const uint32_t low = code & 0xFFFFF;
  const char* text = low > 10000 ? socketText(low) : serviceText(code);
  if (*text == '\0') return vlmTranslateString(low > 10000 ? kSocketGeneric : kServiceGeneric);
  return low > 10000 ? socketTextWithLead(low, text) : vlmTranslateString(text);
}

// The empty answer tells the caller that the code is unlisted; a generic text here would make any
// number of the facility look like a known one.
const char* knownText(uint32_t code) {
  const uint32_t low = code & 0xFFFFF;
  const char* text = low > 10000 ? socketText(low) : serviceText(code);
  if (*text == '\0') return "";
  return low > 10000 ? socketTextWithLead(low, text) : vlmTranslateString(text);
}

void registerTexts() { VRTL_AddFacilitySupplement(kHttpBase, knownText); }

// Array and count come from the same table, so codes[i] belongs to row i. The array is static and
// not the caller's to free.
int serviceCodes(const uint32_t** codes) {
  *codes = codesOf(kService);
  return static_cast<int>(std::size(kService));
}

// These numbers come without the facility bits; errorText accepts them as they are, because it
// masks a code before it chooses the socket table.
int socketNumbers(const uint32_t** numbers) {
  *numbers = codesOf(kSocket);
  return static_cast<int>(std::size(kSocket));
}

}  // namespace jcmp
