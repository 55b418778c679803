/*
 * Turns 32-bit result codes into translated texts, with one table for each of the two facilities.
 * registerErrorFacilities hands the text functions to the runtime's message registry; a lookup
 * then scans one table and translates the text it finds, or the generic text on a miss. The code
 * for an engine that did not load takes a longer path, which adds the searched places and stores
 * the composed string under a mutex. The tables are constant, so that store is the only state the
 * lookups here change.
 */
#include "api/csp/error_texts.h"

#include <iterator>
#include <mutex>
#include <set>
#include <string>

#include "api/flatapi/VyX509Codes.h"
#include "core/common/result_codes.h"
#include "core/velmar_engine/ossl_binding.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

// Codes the tables keep a text for that no library of the system answers,
// so neither VyX509Codes.h nor the libraries' code headers name them.
constexpr uint32_t kOutOfMemory = 0xC0800001u;
// Each code carries its facility in the bits of kFacilityVyX or kFacilityDB: 0xC080000A contains
// 0x00800000. The facility decides which table the row belongs in, because each text function
// searches only its own.
constexpr uint32_t kWrongDataKey = 0xC080000Au;
constexpr uint32_t kDigestFailed = 0xC0800012u;
constexpr uint32_t kWrongPasswordEntered = 0xC080001Au;
constexpr uint32_t kContainerEncrypted = 0xC080001Eu;
constexpr uint32_t kKeyNotForOperation = 0xC0800022u;
constexpr uint32_t kDhKeyMissing = 0xC0800027u;
constexpr uint32_t kCipherSboxMissing = 0xC0800028u;
constexpr uint32_t kCipherParametersMissing = 0xC0800029u;
constexpr uint32_t kUnknownOwner = 0xC080002Fu;
constexpr uint32_t kObjectNotDeleted = 0xC0800048u;
constexpr uint32_t kCertifierOutdated = 0xC080004Eu;
constexpr uint32_t kIssuerOutdated = 0xC080004Fu;
constexpr uint32_t kLogWriteFailed = 0xC0800051u;
// From here on the codes contain 0x00B00000, the value of kFacilityDB, so their rows stand in
// kDbTexts; in kNctxTexts getDBErrorText would not find them.
constexpr uint32_t kDbTableMissing = 0xC0B01006u;
constexpr uint32_t kDbFieldMissing = 0xC0B01007u;
constexpr uint32_t kDbTypeMismatch = 0xC0B01008u;
constexpr uint32_t kDbWrongLogin = 0xC0B0100Cu;
constexpr uint32_t kDbInterfaceError = 0xC0B0100Du;
constexpr uint32_t kDbCheckFailed = 0xC0B0100Fu;
constexpr uint32_t kDbFieldSetFailed = 0xC0B01010u;

// The first row with a matching code wins, so a second row for the same code would never be
// reached by a lookup. The text is also what is passed to vlmTranslateString: after changing a
// string here, check that the translation table still matches it. Row order does not affect the
// lookup of distinct codes, but it is the order that callers of nctxErrorTexts see.
constexpr TVyXCodeText kNctxTexts[] = {
    {VYX_START_CERTIFICATE_WARNING, "Используемые ключи являются стартовыми"},
    {VYX_CERTIFICATE_EXPIRES_SOON, "Используемые ключи в ближайщее время окончат действие"},
    {VYX_CONTAINER_WITHOUT_MAC, "Текущая операция пропущена"},
    {kOutOfMemory, "Ошибка выделения памяти"},
    {VYX_READ_ERROR, "Ошибка чтения данных"},
    {VYX_WRITE_ERROR, "Ошибка записи данных"},
    {VYX_UNKNOWN_CURVE, "Неверный идентификатор именованной кривой"},
    {VYX_PARAMETER_MISSING, "Отсутствует один из требуемых параметров"},
    {VYX_BUFFER_TOO_SMALL, "Недостаточно памяти для выполнения требуемой операции"},
    {VYX_CONTAINER_EMPTY, "В контейнере отсутсвуют данные "},
    {VYX_ENCRYPT_FAILED, "Ошибка зашифрования данных"},
    {VYX_DECRYPT_FAILED, "Ошибка расшифрования данных"},
    {kWrongDataKey, "Неверный ключ шифрования данных"},
    {VYX_ASN1_ENCODE_FAILED, "Ошибка кодирования ASN1-объекта"},
    {VYX_ASN1_DECODE_FAILED, "Файл повреждён или не того вида: его данные не читаются как ASN1-объект"},
    {VYX_INTEGRITY_ERROR, "Нарушена целостность данных"},
    {VYX_NOT_SUPPORTED, "Функция не поддерживается"},
    {VYX_KEY_GENERATION_FAILED, "Ошибка генерации ключа"},
    {VYX_WRONG_OBJECT_TYPE, "Неверный тип объекта"},
    {kDigestFailed, "Ошибка вычисления хеш-функции"},
    {VYX_FILE_OPEN_FAILED, "Ошибка открытия файла"},
    {VYX_WRONG_STRUCTURE, "Неверная стуктура данных"},
    {VYX_PASSWORD_MISSING, "Отсутствует необходимый ключ(пароль) шифрования"},
    {VYX_NEXT_KEY_EXISTS, "Очередной ключ уже сгенериован"},
    {VYX_UNSUPPORTED_ALGORITHM, "Неподдерживаемый алгоритм"},
    {VYX_WRONG_PASSWORD, "Неверный пароль шифрования данных"},
    {VYX_KEY_MISSING, "Требуемый ключ отсутсвует в контейнере"},
    {kWrongPasswordEntered, "Введен неверный пароль шифрования"},
    {VYX_CRYPTO_INIT_FAILED, "Ошибка инициализации криптографической подсистемы"},
    {VYX_CRYPTO_OP_FAILED, "Ошибка выполнения криптопреобразования"},
    {VYX_INVALID_HANDLE, "Неверный дескриптор контейнера"},
    {kContainerEncrypted, "Данные контейнера зашифрованы"},
    {VYX_CERTIFICATE_EXPIRED, "Используемые ключи окончили свое действие"},
    {VYX_SIGN_FAILED, "Ошибка выработки ЭП объекта"},
    {VYX_SIGNATURE_INVALID, "Ошибка проверки ЭП объекта"},
    {kKeyNotForOperation, "Секретный ключ не может быть использован для данной операции"},
    {VYX_NO_ISSUING_RIGHTS, "Недостаточно полномочий сертификата для выполнения данной операции"},
    {VYX_CANCELLED, "Операция отменена"},
    {VYX_NOT_INITIALISED, "Объект не инициализирован"},
    {VYX_OPERATION_FAILED, "Ошибка выполения операции"},
    {kDhKeyMissing, "В контейнере отсутствует личный ключ Д-Х"},
    {kCipherSboxMissing, "В контейнере отсутствует ДКЕ шифрования"},
    {kCipherParametersMissing, "В сертификате отсутствуют параметры шифрования"},
    {VYX_CERTIFICATE_NOT_FOUND, "Сертификат не найден"},
    {VYX_ISSUER_NOT_FOUND, "Не найден сертификат издателя"},
    {VYX_CERTIFICATE_STATUS_INVALID, "Сертификат имеет недопустимый к использованию статус"},
    {VYX_ISSUER_NOT_USABLE, "Сертификат издателя имеет недопустимый к использованию статус"},
    {VYX_UNKNOWN_CERTIFIER, "Неизвестный удостоверитель объекта"},
    {kUnknownOwner, "Неизвестный владелец"},
    {VYX_UNKNOWN_ROOT_CERTIFICATE, "Неизвестный корневой сертификат"},
    {VYX_CHAIN_BROKEN, "Цепочка сертификатов разорвана"},
    {VYX_OBJECT_NOT_LOADED, "Ошибка загрузки объекта"},
    {VYX_OBJECT_NOT_SAVED, "Ошибка сохранения объекта"},
    {VYX_DEVICE_OPEN_FAILED, "Ошибка открытия устройства"},
    {VYX_DEVICE_LOCK_FAILED, "Ошибка захвата устройства"},
    {VYX_WRONG_PIN, "Неверный PIN-код"},
    {VYX_ACCESS_DENIED, "Доступ запрещен"},
    {VYX_UNSUPPORTED_DEVICE, "Неподдерживаемый тип устройства"},
    {VYX_PIN_REQUIRED, "Для выполнения требуемой операции необходимо ввести PIN-код"},
    {VYX_IMAGE_TOO_LARGE, "Неверный размер объекта"},
    {VYX_MODULE_LOAD_FAILED, "Ошибка загрузки динамически подключаемого модуля"},
    {VYX_MODULE_ENTRY_MISSING, "В загруженном модуле отсутствуют требуемые функции"},
    {VYX_WRONG_KEY_PROFILE, "Неверно задано значение профиля ключей"},
    {VYX_BASE_CRL_REQUIRED, "Отсутствует СОС для указанного издателя"},
    {kObjectNotDeleted, "Ошибка удаления объекта"},
    {VYX_PARSE_ERROR, "Ошибка разбора данных"},
    {VYX_UNKNOWN_DEVICE, "Неизвестный тип устройства"},
    {VYX_INCOMPATIBLE_PARAMETERS, "Переданные параметры не совместимы"},
    {VYX_OBJECT_EXISTS, "Подобный объект уже существует"},
    {VYX_CRL_OUTDATED, "СОС указанного издателя утратил актуальность"},
    {kCertifierOutdated, "Сертификат удостоверителя утратил актуальность"},
    {kIssuerOutdated, "Сертификат издателя утратил актуальность"},
    {VYX_WRONG_TEMPLATE_FORMAT, "Неверный формат шаблона"},
    {kLogWriteFailed, "Ошибка записи в журнал"},
    {VYX_NO_MATCHING_SIGNATURE, "Отсутствует соответствующая ЭП"},
    {VYX_PRIVATE_KEY_MISSING, "Требуемый личный ключ отсутствует в контейнере"},
    {VYX_ENGINE_NOT_LOADED, "Ошибка загрузки криптопровайдера 'velmar_engine.so'"},
};

// Searched by getDBErrorText alone, under the same rules as the table above: one row for each
// code, and the string doubles as the input of the translation.
constexpr TVyXCodeText kDbTexts[] = {
    {VYX_DB_NOT_INITIALIZED, "База данных не инициализирована"},
    {VYX_DB_CONNECT_FAILED, "Ошибка подключения к базе данных"},
    {VYX_DB_DISCONNECT_FAILED, "Ошибка отключения от базы данных"},
    {VYX_DB_OBJECT_MISSING, "Требуемый объект отсутствует в базе данных"},
    {VYX_DB_STATEMENT_FAILED, "Ошибка выполнения выражения"},
    {kDbTableMissing, "Таблица не существует"},
    {kDbFieldMissing, "Поле не существует"},
    {kDbTypeMismatch, "Несоответствие типов (поля и параметра)"},
    {VYX_DB_KEY_VIOLATION, "Нарушение первичного или уникального ключа"},
    {VYX_DB_NULL_POINTER, "Передан непроинициализированный указатель"},
    {VYX_DB_BUFFER_TOO_SMALL, "Недостаточно памяти для размещения данных"},
    {kDbWrongLogin, "Неверные логин/пароль доступа к базе данных"},
    {kDbInterfaceError, "Внутренняя ошибка интерфейса к базе данных. Возможен обрыв соединения"},
    {VYX_DB_UPDATE_CONFLICT, "Конфликт обновления данных"},
    {kDbCheckFailed, "Ошибка контроля данных"},
    {kDbFieldSetFailed, "Ошибка установки значения поля"},
    {VYX_DB_CONFIG_MISSING, "Отсутствуют требуемые параметры конфигурации"},
};

// Taking the array by reference lets the compiler deduce N, so a new row needs no count to be
// updated. For example, kDbTableMissing in kDbTexts is compared with five rows before the sixth
// matches, and that row's text is translated.
template <size_t N>
const char* lookUp(const TVyXCodeText (&table)[N], uint32_t code) {
  for (const TVyXCodeText& row : table)
    if (row.code == code) return vlmTranslateString(row.text);
  // A miss is answered with the generic text instead of a null pointer, so a caller cannot tell
  // from the pointer whether the code was known.
  return vlmTranslateString(kUndefinedCodeText);
}

}  // namespace

// Hands out the table itself, with the texts still untranslated; a caller that shows them has to
// translate them. Valid indexes run from 0 to count - 1, and the rows are static, so there is
// nothing to free.
const TVyXCodeText* nctxErrorTexts(int& count) {
  count = static_cast<int>(std::size(kNctxTexts));
  return kNctxTexts;
}

// The count is derived from the array, so it follows the table when rows are added; the texts are
// the untranslated ones here too.
const TVyXCodeText* dbErrorTexts(int& count) {
  count = static_cast<int>(std::size(kDbTexts));
  return kDbTexts;
}

// The facility titles are translated once, during this call, whereas the message texts are
// translated at each lookup. The translation for the wanted language should therefore be in place
// before registering.
void registerErrorFacilities() {
  VRTL_AddFacilityMessages(kFacilityVyX, getNCTXErrorText, "VyX", vlmTranslateString("Ядро Х.509"));
  VRTL_AddFacilityMessages(kFacilityDB, getDBErrorText, "DB", vlmTranslateString("База данных"));
}

namespace {

// The engine's error with the places its load looked at. Each text made is
// kept for the life of the process, as the registry's texts are.
const char* engineNotLoadedText() {
  // The table row is written under VYX_ENGINE_NOT_LOADED, so the two constants must hold the same
  // value for this text to be found.
  const char* text = lookUp(kNctxTexts, vyrc::kEngineNotLoaded);
  const std::string places = VyX_EngineSearchedPaths();
  // With no searched places to report, the plain table text is returned and nothing is stored.
  if (places.empty()) return text;
  static std::mutex lock;
  // The returned pointers rely on this being a node-based container: inserting into a std::set
  // does not move the strings already in it. A std::vector could relocate them and leave earlier
  // callers with dangling pointers. Being a set, it also grows only with distinct texts, not with
  // each call.
  static std::set<std::string> made;
  // Composed on each call, since the translation and the places may differ from the last time, and
  // before the mutex is taken, so that the lock covers only the set.
  const std::string full = std::string(text) + ". " + vlmTranslateString("Места поиска:") + " " + places;
  std::lock_guard<std::mutex> hold(lock);
  // For a text already stored, insert returns the existing element, so repeated calls get the same
  // pointer. The lock is held until the pointer has been read.
  return made.insert(full).first->c_str();
}

}  // namespace

// Only kEngineNotLoaded leaves the plain table lookup. Either way the caller gets a pointer it
// does not own.
const char* getNCTXErrorText(uint32_t code) {
  return code == vyrc::kEngineNotLoaded ? engineNotLoadedText() : lookUp(kNctxTexts, code);
}
const char* _getNCTXErrorText(uint32_t code) { return getNCTXErrorText(code); }
const char* getDBErrorText(uint32_t code) { return lookUp(kDbTexts, code); }

