/*
 * Holds the names and Russian texts of Cryptoki return values and maps those values into the
 * program's own result codes. A raw CK_RV goes to pkcs11ErrorString for its name and to
 * pkcs11MapError for its code; that code can later be given to getP11ErrorText for a translated
 * text. Both lookups walk the same constant table from the top and take the first matching row.
 * Codes of the token layer itself have a separate table, indexed by their distance from the first
 * one.
 */
#include "p11/cryptoki/p11_result_texts.h"

#include "rtl/translate.h"

namespace {

// The # operator takes the argument as written, before macro expansion, so the name column holds
// the identifier and not its number.
#define NAMED(rv, text) {rv, #rv, text}
// The text is the name itself.
#define SELF(rv) {rv, #rv, #rv}

// Columns are value, name and text. A null name hides the row from pkcs11ErrorString and a null
// text hides it from getP11ErrorText, so a row may serve just one of them. The texts are also the
// keys given to vlmTranslateString, so changing one affects its translation lookup.
const TP11ReturnValueRow kRows[] = {
    {CKR_OK, "CKR_OK", nullptr},
    NAMED(CKR_CANCEL, ""),
    NAMED(CKR_HOST_MEMORY, "Недостаточно памяти для выполнения функции"),
    NAMED(CKR_SLOT_ID_INVALID, "Указан неверный идентификатор слота"),
    NAMED(CKR_GENERAL_ERROR, "Неустранимая ошибка библиотеки PKCS#11"),
    NAMED(CKR_FUNCTION_FAILED, "Функция не может быть выполнена"),
    NAMED(CKR_ARGUMENTS_BAD, "Функции переданы неверные аргументы"),
    SELF(CKR_NO_EVENT),
    NAMED(CKR_NEED_TO_CREATE_THREADS, "Библиотеке требуется создание потоков средствами операционной системы"),
    NAMED(CKR_CANT_LOCK, "Запрошенный режим блокировки не поддерживается"),
    NAMED(CKR_ATTRIBUTE_READ_ONLY, "Атрибут доступен только для чтения"),
    NAMED(CKR_ATTRIBUTE_SENSITIVE, "Значение атрибута не может быть прочитано"),
    NAMED(CKR_ATTRIBUTE_TYPE_INVALID, "Указан неверный тип атрибута"),
    NAMED(CKR_ATTRIBUTE_VALUE_INVALID, "Указано неверное значение атрибута"),
    NAMED(CKR_DATA_INVALID, "Неверные входные данные"),
    NAMED(CKR_DATA_LEN_RANGE, "Неверная длина входных данных"),
    NAMED(CKR_DEVICE_ERROR, "Ошибка устройства"),
    NAMED(CKR_DEVICE_MEMORY, "Недостаточно памяти на токене"),
    NAMED(CKR_DEVICE_REMOVED, "Токен был удален из слота во время выполнения функции"),
    NAMED(CKR_ENCRYPTED_DATA_INVALID, "Неверные зашифрованные данные"),
    NAMED(CKR_ENCRYPTED_DATA_LEN_RANGE, "Неверная длина зашифрованных данных"),
    NAMED(CKR_FUNCTION_CANCELED, "Выполнение функции прервано"),
    SELF(CKR_FUNCTION_NOT_PARALLEL),
    NAMED(CKR_FUNCTION_NOT_SUPPORTED, "Функция не поддерживается библиотекой PKCS#11"),
    NAMED(CKR_KEY_HANDLE_INVALID, "Указан неверный дескриптор ключа"),
    NAMED(CKR_KEY_SIZE_RANGE, "Недопустимый размер ключа"),
    NAMED(CKR_KEY_TYPE_INCONSISTENT, "Тип ключа не соответствует механизму"),
    {CKR_KEY_NOT_NEEDED, "CKR_KEY_NOT_NEEDED", "CKR_KEY_NOT_NEEDED "},
    SELF(CKR_KEY_CHANGED),
    SELF(CKR_KEY_NEEDED),
    SELF(CKR_KEY_INDIGESTIBLE),
    NAMED(CKR_KEY_FUNCTION_NOT_PERMITTED, "Атрибуты ключа не разрешают выполнение операции"),
    NAMED(CKR_KEY_NOT_WRAPPABLE, "Ключ не может быть экспортирован"),
    NAMED(CKR_KEY_UNEXTRACTABLE, "Ключ не может быть извлечен"),
    NAMED(CKR_MECHANISM_INVALID, "Указан неверный механизм"),
    NAMED(CKR_MECHANISM_PARAM_INVALID, "Указаны неверные параметры механизма"),
    NAMED(CKR_OBJECT_HANDLE_INVALID, "Указан неверный дескриптор объекта"),
    NAMED(CKR_OPERATION_ACTIVE, "Уже выполняется другая операция"),
    NAMED(CKR_OPERATION_NOT_INITIALIZED, "Операция не инициализирована"),
    NAMED(CKR_PIN_INCORRECT, "PIN-код введен неверно"),
    NAMED(CKR_PIN_INVALID, "PIN-код содержит недопустимые символы"),
    NAMED(CKR_PIN_LEN_RANGE, "Недопустимая длина PIN-кода"),
    NAMED(CKR_PIN_EXPIRED, "Срок действия PIN-кода истек"),
    NAMED(CKR_PIN_LOCKED, "Превышен допустимый предел последовательного ввода неправильных значений PIN-кода"),
    NAMED(CKR_SESSION_CLOSED, "Сеанс был закрыт во время выполнения функции"),
    NAMED(CKR_SESSION_COUNT, "Превышено допустимое количество открытых сеансов"),
    NAMED(CKR_SESSION_HANDLE_INVALID, "Указан неверный дескриптор сеанса"),
    NAMED(CKR_SESSION_PARALLEL_NOT_SUPPORTED, "Параллельные сеансы не поддерживаются"),
    NAMED(CKR_SESSION_READ_ONLY, "Сеанс открыт только для чтения"),
    NAMED(CKR_SESSION_EXISTS, "Сеанс с токеном уже открыт"),
    NAMED(CKR_SESSION_READ_ONLY_EXISTS, "Уже открыт сеанс только для чтения"),
    NAMED(CKR_SESSION_READ_WRITE_SO_EXISTS, "Уже открыт сеанс администратора с правом записи"),
    NAMED(CKR_SIGNATURE_INVALID, "Неверная подпись"),
    NAMED(CKR_SIGNATURE_LEN_RANGE, "Неверная длина подписи"),
    NAMED(CKR_TEMPLATE_INCOMPLETE, "Шаблон объекта неполон"),
    NAMED(CKR_TEMPLATE_INCONSISTENT, "Шаблон объекта противоречив"),
    NAMED(CKR_TOKEN_NOT_PRESENT, "Токен отсутствует в слоте во время вызова функции"),
    NAMED(CKR_TOKEN_NOT_RECOGNIZED, "Токен не распознан"),
    NAMED(CKR_TOKEN_WRITE_PROTECTED, "Токен защищен от записи"),
    NAMED(CKR_UNWRAPPING_KEY_HANDLE_INVALID, "Указан неверный дескриптор ключа расшифрования"),
    NAMED(CKR_UNWRAPPING_KEY_SIZE_RANGE, "Недопустимый размер ключа расшифрования"),
    NAMED(CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT, "Тип ключа расшифрования не соответствует механизму"),
    NAMED(CKR_USER_ALREADY_LOGGED_IN, "Пользователь уже авторизован"),
    NAMED(CKR_USER_NOT_LOGGED_IN, "Пользователь не авторизован"),
    NAMED(CKR_USER_PIN_NOT_INITIALIZED, "PIN-код пользователя не задан"),
    NAMED(CKR_USER_TYPE_INVALID, "Указан неверный тип пользователя"),
    NAMED(CKR_USER_ANOTHER_ALREADY_LOGGED_IN, "Уже авторизован другой пользователь"),
    NAMED(CKR_USER_TOO_MANY_TYPES, "Превышено допустимое количество типов пользователей"),
    NAMED(CKR_WRAPPED_KEY_INVALID, "Неверный зашифрованный ключ"),
    NAMED(CKR_WRAPPED_KEY_LEN_RANGE, "Неверная длина зашифрованного ключа"),
    NAMED(CKR_WRAPPING_KEY_HANDLE_INVALID, "Указан неверный дескриптор ключа шифрования"),
    NAMED(CKR_WRAPPING_KEY_SIZE_RANGE, "Недопустимый размер ключа шифрования"),
    NAMED(CKR_WRAPPING_KEY_TYPE_INCONSISTENT, "Тип ключа шифрования не соответствует механизму"),
    SELF(CKR_RANDOM_SEED_NOT_SUPPORTED),
    NAMED(CKR_RANDOM_NO_RNG, "Токен не имеет генератора случайных чисел"),
    NAMED(CKR_DOMAIN_PARAMS_INVALID, "Указаны неверные параметры домена"),
    NAMED(CKR_BUFFER_TOO_SMALL, "Недостаточный размер буфера"),
    SELF(CKR_SAVED_STATE_INVALID),
    SELF(CKR_INFORMATION_SENSITIVE),
    SELF(CKR_STATE_UNSAVEABLE),
    NAMED(CKR_CRYPTOKI_NOT_INITIALIZED, "Библиотека не инициализирована"),
    NAMED(CKR_CRYPTOKI_ALREADY_INITIALIZED, "Библиотека уже инициализирована"),
    SELF(CKR_MUTEX_BAD),
    SELF(CKR_MUTEX_NOT_LOCKED),
    {CKR_FUNCTION_REJECTED, nullptr, "Выполнение функции отклонено"},
    {CKR_ENCODE_ERROR, "CKR_ENCODE_ERROR", nullptr},
    {CKR_NETWORK_ERROR, "CKR_NETWORK_ERROR", nullptr},
    {CKR_PARSE_IP_ERROR, "CKR_PARSE_IP_ERROR", nullptr},
    {CKR_RESP_ERROR, "CKR_RESP_ERROR", nullptr},
    {CKR_BAD_REQUEST, "CKR_BAD_REQUEST", nullptr},
    {CKR_COULD_NOT_CONNECT, "CKR_COULD_NOT_CONNECT", nullptr},
    {CKR_CONNECT_CLOSED, "CKR_CONNECT_CLOSED", nullptr},
};

#undef NAMED
#undef SELF

// The order is fixed by the codes: entry 0 belongs to kUnsupportedMedia and the last one to
// kMoreThanOneMedium. A new code in that range needs its text at the same position, or the index
// in getP11ErrorText would pick a wrong text or run past the end.
const char* const kLayerTexts[] = {
    "Неподдерживаемый тип носителя",
    "Носитель с заданным именем не подключен",
    "На носителе отсутствует требуемый контейнер данных",
    "Передан неверный размер буфера для получения данных",
    "Для выполнения операции необходимо подключиться к носителю",
    "Искомый ключ отсутствует на носителе",
    "Ошибка выполнения функции",
    "Более одного поключенного носителя при генерации ключей",
};

// The part of a result code that carries the Cryptoki value; the bits above it hold the facility.
constexpr uint32_t kLow20 = 0xFFFFFu;

}  // namespace

// The count may be null when the caller does not need it. The rows are static, so the pointer
// stays valid and must not be freed.
const TP11ReturnValueRow* p11ReturnValueRows(int* count) {
  if (count != nullptr) *count = static_cast<int>(sizeof kRows / sizeof kRows[0]);
  return kRows;
}

const char* const* p11LayerTexts(int* count) {
  if (count != nullptr) *count = static_cast<int>(sizeof kLayerTexts / sizeof kLayerTexts[0]);
  return kLayerTexts;
}

// Keeps the low 20 bits and puts the facility above them: CKR_PIN_INCORRECT, 0xA0, becomes
// kFacility | 0xA0. Higher bits are lost, so a vendor value such as 0x80000123 ends up as
// kFacility | 0x123, and the raw value is needed to name it.
uint32_t pkcs11MapError(CK_RV rv) {
  if (rv == CKR_OK) return 0;
  const uint32_t code = static_cast<uint32_t>(rv);
  // Bits 20 to 28 already hold this pattern, so the value passes through unchanged: 0x00C00005
  // stays 0x00C00005. Bits 29 to 31 are not compared.
  if ((code & 0x1FF00000u) == 0x00C00000u) return code;
  return p11rc::kFacility | (code & kLow20);
}

// Expects a mapped code, not a raw CK_RV. The token layer's own range is tried first, then the
// table by the low 20 bits; what neither knows gives the untranslated "UNDEF".
const char* getP11ErrorText(uint32_t code) {
  // Both bounds are checked before the subtraction, which keeps the index inside kLayerTexts.
  if (code >= p11rc::kUnsupportedMedia && code <= p11rc::kMoreThanOneMedium)
    return vlmTranslateString(kLayerTexts[code - p11rc::kUnsupportedMedia]);
  if ((code & ~kLow20) == p11rc::kFacility) {
    for (const TP11ReturnValueRow& row : kRows)
      if (row.text != nullptr && (row.rv & ~CK_RV{kLow20}) == 0 && row.rv == (code & kLow20))
        return vlmTranslateString(row.text);
  }
  return "UNDEF";
}

// Compares the whole raw value, so vendor codes with high bits are found here although mapping
// shortens them. The result is never null and can go straight into a %s format.
const char* pkcs11ErrorString(CK_RV rv) {
  for (const TP11ReturnValueRow& row : kRows)
    if (row.name != nullptr && row.rv == rv) return row.name;
  return "unknown PKCS11 error";
}
