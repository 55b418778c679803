/*
 * Turns status codes, flag bits and OpenSSL object numbers into texts in the interface language.
 * Constant tables pair each code with a source text, and one process-wide state keeps the
 * translated pointers, either in vectors that run parallel to the tables or in maps keyed by
 * number. A table lookup finds the row by code and returns the vector entry at the same index.
 * VyX_IntTranslations switches the language: it loads the translations, then rebuilds the maps and
 * the vectors. ready() fills the vectors for a lookup that comes before that.
 */
#include "core/common/shared_texts.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "core/common/result_codes.h"
#include "core/common/stock_names.h"
#include "core/oid/national_objects.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

struct FlagText {
  unsigned bit;
  const char* source;
};

// The row index is also the index into TranslationState::flags. Some bits have no row, such as
// 0x1000000, 0x2000000 and 0x10000000, and getFlagText answers null for them.
const FlagText kFlagTexts[] = {
    {0x1, "Издание сертификатов"},
    {0x2, "Удостоверение заявок"},
    {0x4, "Генерация ключей"},
    {0x8, "Стартовый"},
    {0x10, "Локальный администратор"},
    {0x20, "Выдача меток времени"},
    {0x40, "Квалифицированный"},
    {0x80, "Удостоверение заявок на отмену"},
    {0x100, "Опубликован в LDAP"},
    {0x200, "Печать"},
    {0x400, "Корневой"},
    {0x800, ""},
    {0x1000, "Простой сертификат"},
    {0x2000, "Издание стартовых сертификатов"},
    {0x4000, "Издание СОС"},
    {0x8000, "Сохранен на ЗН"},
    {0x10000, "Согласование ключей"},
    {0x20000, "ЭП"},
    {0x40000, "Сгенерировать ключи связи"},
    {0x80000, "Просрочен ключ удостоверителя"},
    {0x100000, "Сгенерирован досрочно"},
    {0x200000, "Служба OCSP"},
    {0x400000, "Служба CMP"},
    {0x800000, "Клиент VPN"},
    {0x4000000, "Сгенерирован на ЗН"},
    {0x8000000, "Сервер VPN"},
    {0x20000000, "Непубличный"},
};

struct CodeText {
  int code;
  const char* source;
};

const CodeText kStatusTexts[] = {
    {0x1001, "Сгенерирован"},          {0x1002, "Отправлен на сертификацию"},
    {0x1003, "Принят ЦСК"},            {0x1004, "Удостоверен"},
    {0x1005, "Принят на регистрацию"}, {0x1006, "Удовлетворен"},
    {0x1007, "Отклонён"},              {0x1008, "Опубликован"},
    {0x1009, "Принят к обработке"},    {0x100A, "Требуется вмешательство администртора"},
    {0x2001, "Сертифицирован"},        {0x2002, "Действует"},
    {0x2004, "Блокирован"},            {0x2005, "Отозван"},
    {0x2006, "Окончил действие"},      {0x2007, "Заменен"},
    {0x2008, "Стартовый"},
};
constexpr const char* kUnknownStatus = "Неизвестный статус";

// Codes 0 to 9 are the X.509 CRL reason numbers, in which 7 is unused; the negative codes lie
// outside that standard. A code without a row, such as 7 or 10, gets kOtherReason.
const CodeText kReasonTexts[] = {
    {-1, "не был отозван"},
    {0, "не установлена"},
    {1, "скомпрометирован личный ключ"},
    {2, "скомпрометирован личный ключ ЦСК"},
    {3, "смена реквизитов владельца"},
    {4, "смена ключа"},
    {5, "прекращение деятельности"},
    {6, "заблокирован"},
    {8, "возобновлен"},
    {9, "отмена полномочий сертификата"},
    {-2, "не опеределен"},
};
constexpr const char* kOtherReason = "нестандартный код причины";

// Callers of getTranslatedConstStr select by position (1 gives "Базовый"), so new texts belong at
// the end.
const char* const kConstTexts[] = {",в архиве", "Базовый", "Дельта"};

// The first six texts are each listed under two codes, a positive and a negative one: 12689 and
// -401 give the same message.
const CodeText kCaErrors[] = {
    {12689, "Повторная регистрация данных"},      {-401, "Повторная регистрация данных"},
    {12690, "Отсутствует сертификат удостоверителя"}, {-402, "Отсутствует сертификат удостоверителя"},
    {12691, "Неверный сертификат удостоверителя"}, {-403, "Неверный сертификат удостоверителя"},
    {12692, "Неверная ЦП данных"},                {-404, "Неверная ЦП данных"},
    {12693, "Нарушение полномочий удостоверителя"}, {-405, "Нарушение полномочий удостоверителя"},
    {12694, "Общая ошибка приложения"},           {-406, "Общая ошибка приложения"},
    {-382, "Квитируемые данные не найдены"},      {-381, "Неверная ЦП квитанции"},
};
constexpr const char* kUnknownError = "Неизвестный код ошибки";

// The CRL reason texts of X.509 (the crypto library's own are not writable).
const CodeText kCrlReasons[] = {
    {0, "Unspecified"},           {1, "Key Compromise"},         {2, "CA Compromise"},
    {3, "Affiliation Changed"},   {4, "Superseded"},             {5, "Cessation Of Operation"},
    {6, "Certificate Hold"},      {8, "Remove From CRL"},        {9, "Privilege Withdrawn"},
    {10, "AA Compromise"},
};

struct TranslationState {
  std::mutex lock;
  // No language chosen yet; any value but -1 makes the first VyX_IntTranslations call load.
  int language = -1;
  std::vector<const char*> flags, statuses, reasons, consts, caErrors;
  // nid -> long name in the interface language; every text outlives the
  // table (a source text or one the translation table keeps for good).
  std::map<int, const char*> longNames;
  std::map<int, const char*> crlReasons;
};

TranslationState& state() {
  // Allocated once and not deleted, so the tables can still be used while other static objects are
  // destroyed at exit.
  static TranslationState* s = new TranslationState;
  return *s;
}

template <typename Table>
std::vector<const char*> translateTable(const Table& table) {
  std::vector<const char*> out;
  // Keeps the row order, which the lookups rely on when they reuse a source row's index here.
  for (const auto& row : table) out.push_back(vlmTranslateString(row.source));
  return out;
}

// The translated texts, made on first use from the sources.
TranslationState& ready() {
  TranslationState& s = state();
  // VyX_PretranslateStrings takes the lock itself and std::mutex is not recursive, so ready() must
  // not be called with the lock held.
  if (s.flags.empty()) VyX_PretranslateStrings();
  return s;
}

}  // namespace

int VyX_PretranslateStrings() {
  TranslationState& s = state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // Always from the source texts, so a second language change translates afresh.
    s.flags = translateTable(kFlagTexts);
    s.statuses = translateTable(kStatusTexts);
    s.reasons = translateTable(kReasonTexts);
    s.caErrors = translateTable(kCaErrors);
    s.consts.clear();
    for (const char* text : kConstTexts) s.consts.push_back(vlmTranslateString(text));
  }
  int count = 0;
  getDbgMaskDesctiptors(&count);
  return count;
}

int VyX_IntTranslations(int language, int option) {
  TranslationState& s = state();
  // A repeated language returns the language number itself; a real change returns the descriptor
  // count from VyX_PretranslateStrings.
  if (language == s.language) return language;
  s.language = language;
  csOutDbgText(8192, "In VyX_IntTranslations, lang = %d ", language);
  // Must come before the two rebuilds below, which look up their source texts in the translations
  // loaded here.
  initTranslationSystemDefPath("VyX509Translations.transl", language, option);
  translateSSLLongNames();
  return VyX_PretranslateStrings();
}

// Matches one whole bit, not a mask: 0x2 finds a text, while 0x6 equals no row and gives null.
const char* getFlagText(int flag) {
  TranslationState& s = ready();
  for (size_t i = 0; i < sizeof kFlagTexts / sizeof kFlagTexts[0]; ++i)
    if (kFlagTexts[i].bit == static_cast<unsigned>(flag)) return s.flags[i];
  return nullptr;
}

TCString getFlagsDescriprion(unsigned flags) {
  TCString out;
  bool any = false;
  // Stops after 0x20000000, the highest bit in the table; higher bits in the flags are ignored.
  // For flags 0x6 the loop gathers "Удостоверение заявок,Генерация ключей,".
  for (unsigned bit = 0x1; bit != 0 && bit <= 0x20000000u; bit <<= 1) {
    if ((flags & bit) == 0) continue;
    const char* text = getFlagText(static_cast<int>(bit));
    if (text == nullptr) continue;
    out += text;
    out += ",";
    any = true;
  }
  // Drops the comma after the last text; with no text found there is none to drop.
  if (any) out.setLength(out.length() - 1);
  return out;
}

const char* getXStatusText(unsigned code) {
  // Error codes share this entry point with statuses and take their text from the runtime
  // library's messages.
  if (code >= vyrc::kErrorBase) return VRTL_GetTextMessage(code);
  TranslationState& s = ready();
  // Bit 0x100 does not change the text: 0x1104 becomes 0x1004 and reads "Удостоверен".
  const int plain = static_cast<int>(code & ~0x100u);
  for (size_t i = 0; i < sizeof kStatusTexts / sizeof kStatusTexts[0]; ++i)
    if (kStatusTexts[i].code == plain) return s.statuses[i];
  return vlmTranslateString(kUnknownStatus);
}

TCString getXStatusText_lwr(unsigned code) {
  TCString text(getXStatusText(code));
  text.lower();
  return text;
}

const char* getRevokedReason(int code) {
  TranslationState& s = ready();
  for (size_t i = 0; i < sizeof kReasonTexts / sizeof kReasonTexts[0]; ++i)
    if (kReasonTexts[i].code == code) return s.reasons[i];
  return vlmTranslateString(kOtherReason);
}

const char* getTranslatedConstStr(int index) {
  TranslationState& s = ready();
  // An index outside the table gives an empty text rather than null, so the result can be used
  // without a check.
  if (index < 0 || index >= static_cast<int>(s.consts.size())) return "";
  return s.consts[static_cast<size_t>(index)];
}

const char* getXErrorText(int code) {
  TranslationState& s = ready();
  for (size_t i = 0; i < sizeof kCaErrors / sizeof kCaErrors[0]; ++i)
    if (kCaErrors[i].code == code) return s.caErrors[i];
  return vlmTranslateString(kUnknownError);
}

namespace {

// Fills the long-name table; the caller holds the lock.
void fillLongNames(TranslationState& s) {
  s.longNames.clear();
  // Stock names go in first, because the try_emplace below does not replace an entry that is
  // already there.
  for (const VyxStockName& name : vyxStockNames()) s.longNames[name.nid] = vlmTranslateString(name.source);
  for (int i = 0; i < static_cast<int>(VyObj::Count); ++i) {
    // An object without a registered number answers 0 and is left out of the table.
    const int nid = vyNid(static_cast<VyObj>(i));
    const char* ln = nid != 0 ? OBJ_nid2ln(nid) : nullptr;
    // An object both tables name keeps its stock name.
    if (ln != nullptr) s.longNames.try_emplace(nid, vlmTranslateString(ln));
  }
}

}  // namespace

void translateSSLLongNames() {
  TranslationState& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  fillLongNames(s);
  s.crlReasons.clear();
  for (const CodeText& r : kCrlReasons) s.crlReasons[r.code] = vlmTranslateString(r.source);
}

const char* VyX_OBJ_nid2ln(int nid) {
  TranslationState& s = state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.longNames.empty()) fillLongNames(s);
    const auto it = s.longNames.find(nid);
    if (it != s.longNames.end()) return it->second;
  }
  // Numbers outside the table get OpenSSL's own long name, or null when OpenSSL does not know them
  // either.
  return OBJ_nid2ln(nid);
}

int VyX_OBJ_ln2nid(const char* longName) {
  if (longName == nullptr) return NID_undef;
  TranslationState& s = state();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    // Compares the translated text exactly, including case. The map runs in ascending order, so if
    // two objects share a text the lower number wins.
    for (const auto& [nid, text] : s.longNames)
      if (std::strcmp(text, longName) == 0) return nid;
  }
  return OBJ_ln2nid(longName);
}

const char* VyX_CRLReasonText(int code) {
  TranslationState& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  // Filled here rather than through translateSSLLongNames, which would try to take the lock
  // already held.
  if (s.crlReasons.empty())
    for (const CodeText& r : kCrlReasons) s.crlReasons[r.code] = vlmTranslateString(r.source);
  const auto it = s.crlReasons.find(code);
  return it != s.crlReasons.end() ? it->second : nullptr;
}
