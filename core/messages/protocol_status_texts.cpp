/*
 * Turns numeric OCSP and time-stamp codes into display texts by scanning small code tables; a
 * matched text goes through vyxTr before it is returned.
 */
#include "core/messages/protocol_status_texts.h"

#include <cstddef>

#include "core/common/core_translate.h"

namespace {

struct CodeText {
  int code;
  const char* text;
};

// Shared by both status tables, where it stands for code 3.
constexpr const char* kTryLater = "Сервер занят, повторите запрос позже";

// OCSPResponseStatus; 7 stands for a response that could not be read.
constexpr CodeText kOcspStatus[] = {
    {0, "Успешная обработка"},
    {1, "Неверный формат OCSP-запроса"},
    {2, "Внутренняя ошибка OCSP-сервера"},
    {3, kTryLater},
    {5, "Требуется подписать OCSP-запрос"},
    {6, "Ошибка авторизации OCSP-запроса"},
    {7, "Неверный формат отклика"},
};

// PKIStatus.
constexpr CodeText kTspStatus[] = {
    {0, "Выработана успешно"},
    {1, "Выработана с изменениями"},
    {2, "Отклонена"},
    {3, kTryLater},
    {4, "Ожидает отзыва"},
    {5, "Отозван"},
};

// PKIFailureInfo bits.
constexpr CodeText kTspFailure[] = {
    {0, "Неизвестный или неподдерживаемый алгоритм хеш-функции"},
    {2, "Транзакция не разрешена или не поддерживается"},
    {5, "Некорректный формат запроса"},
    {14, "Источник времени недоступен"},
    {15, "Запрашиваемая политика не поддерживается"},
    {16, "Запрашиваемое расширение не поддерживается"},
    {17, "Запрашиваемая дополнительная информация неизвестна или недоступна"},
    {25, "Запрос не может быть обработан из-за сбоя системы"},
};

// N is deduced from the array, so a row can be added without updating a count. Codes are compared
// and not used as indexes because the tables have gaps: failure bit 5 sits in the third row.
template <std::size_t N>
const char* lookUp(const CodeText (&table)[N], int code) {
  for (const CodeText& row : table)
    if (row.code == code) return vyxTr(row.text);
  // OCSP status 4, for example, matches no row and ends here.
  return "";
}

}  // namespace

const char* getOCSPRespStatusText(int status) { return lookUp(kOcspStatus, status); }
const char* getTSPRespStatusText(int status) { return lookUp(kTspStatus, status); }
const char* getTSPRespFailureText(int bit) { return lookUp(kTspFailure, bit); }
