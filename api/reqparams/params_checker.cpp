/*
 * Checks a request's parameter string against a profile's list of fields and answers questions
 * about those fields. initFromTemplate takes a JSON descriptor from the template, or the built-in
 * one, and setupParameterList turns it into list items with a caption, a default value and an
 * optional mark. The queries and checkParamString read that list, so a descriptor must be loaded
 * first; with an empty list they return kNotInitialised. Text goes out through caller-supplied
 * buffers, cut to fit and closed with a zero.
 */
#include "api/reqparams/params_checker.h"

#include <cstring>

#include "core/common/result_codes.h"
#include "core/descr/edit_entry.h"
#include "core/json/json_parser.h"
#include "core/p12template/p12_template.h"
#include "rtl/log.h"
#include "rtl/translate.h"

namespace {

// Used when a descriptor does not give startKeysLifeDays, and restored by clear().
constexpr int kDefaultStartKeysLifeDays = 14;
// Bits of the kinds argument of getParameterList: 1 asks for obligatory names, 2 for optional
// ones, 3 for both.
constexpr unsigned kObligatoryKinds = 1;
constexpr unsigned kOptionalKinds = 2;
// The region need not be given when the locality is Kyiv; checkParamString makes this exception.
constexpr const char* kRegionParameter = "STATE_OR_PROVINCE_NAME";

// Used when the template has no descriptor for the profile. COUNTRY_NAME is its one obligatory
// field.
const char kDefaultParamsDescriptor[] = R"({"pf_Default": {
 "caption": "По-умолчанию", "id": 0, "startKeysLifeDays": 14,
 "fields": [
  {"name": "COMMON_NAME", "caption": "Полное имя", "optional": true},
  {"name": "COUNTRY_NAME", "caption": "Страна", "default": "ua", "optional": false},
  {"name": "GIVEN_NAME", "caption": "Имя, отчество", "optional": true},
  {"name": "LOCALITY_NAME", "caption": "Город", "optional": true},
  {"name": "STATE_OR_PROVINCE_NAME", "caption": "Область", "optional": true},
  {"name": "STREET_ADDRESS", "caption": "Адрес", "optional": true},
  {"name": "POSTAL_ADDRESS", "caption": "Почтовый адрес", "optional": true},
  {"name": "SURNAME", "caption": "Фамилия", "optional": true},
  {"name": "TITLE", "caption": "Должность", "optional": true},
  {"name": "ORGANIZATION_NAME", "caption": "Организация", "optional": true},
  {"name": "ORGANIZATIONAL_UNIT_NAME", "caption": "Подразделение", "optional": true},
  {"name": "POSTAL_CODE", "caption": "Почтовый индекс", "optional": true},
  {"name": "DRFOU", "caption": "ИНН", "optional": true},
  {"name": "EDRPOU", "caption": "ЕДРПОУ", "optional": true},
  {"name": "PASSPORT", "caption": "Паспортные данные", "optional": true},
  {"name": "MAIL", "caption": "Эл. адрес", "optional": true},
  {"name": "CARD_ID", "caption": "Номер удостоверения", "optional": true}
 ]}})";

// At most size - 1 bytes and a zero; nothing when size is 0.
void copyCut(const TCString& text, char* buf, unsigned size) {
  if (buf == nullptr || size == 0) return;
  // Leaves room for the zero: a 10-byte text in a 4-byte buffer gives 3 bytes and the zero.
  const size_t n = std::min<size_t>(static_cast<size_t>(text.length()), size - 1);
  memcpy(buf, text.c_str(), n);
  buf[n] = 0;
}

// Logs the translated message and returns the code, so that a caller can report and leave in one
// statement.
uint32_t descriptorFault(const char* text) {
  VY_HLogFmtText(vyrc::kParseError, "%s", vlmTranslateString(text));
  return vyrc::kParseError;
}

}  // namespace

const char* defaultParamsDescriptor() { return kDefaultParamsDescriptor; }

void TCJSParameter::clear() {
  TCString::clear();
  defValue.clear();
  caption.clear();
  optional = false;
}

// The descriptor is an object whose first member is the profile: the member's name becomes the
// profile's name, and its "fields" array gives the parameters. The "id" inside is not read;
// initFromTemplate sets the ID from its own argument.
uint32_t TCJSAPIParsChecker::setupParameterList(const TCString& descriptor) {
  TCJSParser parser;
  if (parser.parse(descriptor.c_str(), static_cast<unsigned>(descriptor.length())) < 0 || parser.root().count() == 0)
    return descriptorFault("Ошибка разбора описателя параметров профиля!");
  const TCJSNode* entry = parser.root().at(0);
  name_ = entry->name().c_str();
  caption_ = entry->getStringValue("caption", "").c_str();
  skLifeDays_ = entry->getIntValue("startKeysLifeDays", kDefaultStartKeysLifeDays);
  const TCJSNode* fields = parser.root().firstThat("fields", false);
  if (fields == nullptr)
    return descriptorFault("В описателе параметров профиля отсутствует список полей \"fields\"!");
  for (int i = 0; i < fields->count(); ++i) {
    const TCJSNode* field = fields->at(i);
    const std::string fieldName = field->getStringValue("name", "");
    // A field without a name could never be matched to a parameter, so it makes the whole
    // descriptor invalid.
    if (fieldName.empty()) return descriptorFault("Ошибка разбора элемента массива параметров описателя профиля!");
    auto* item = new TCJSParameter(fieldName.c_str());
    item->defValue = field->getStringValue("default", "").c_str();
    item->caption = field->getStringValue("caption", "").c_str();
    // A field that does not say whether it is optional is obligatory.
    item->optional = field->getBoolValue("optional", false);
    insert(item);
  }
  return 0;
}

// Returns 0 when the template's own descriptor was read and kBuiltInDescriptorUsed when the
// built-in one took its place; the list is ready in both cases. Any other code means that the
// descriptor could not be read.
uint32_t TCJSAPIParsChecker::initFromTemplate(TVyXP12Template* tmpl, int profileId) {
  TCString descriptor;
  uint32_t interim = 0;
  if (tmpl == nullptr || !tmpl->getProfileParamsDescriptor(profileId, descriptor) || descriptor.isEmpty()) {
    descriptor = kDefaultParamsDescriptor;
    interim = vyrc::kBuiltInDescriptorUsed;
  }
  const uint32_t rc = setupParameterList(descriptor);
  if (rc != 0) return rc;
  // Set only after the descriptor has been read, so a failed load does not take on the new ID.
  profileID_ = profileId;
  return interim;
}

void TCJSAPIParsChecker::clear() {
  profileID_ = -1;
  name_.clear();
  caption_.clear();
  skLifeDays_ = kDefaultStartKeysLifeDays;
  TCTypedStringList<TCJSParameter>::clear();
}

TCJSParameter* TCJSAPIParsChecker::byName(const TCString& name) const {
  return TCTypedStringList<TCJSParameter>::byName(name.c_str(), true);
}

// A name the descriptor does not know counts as optional, so checkParamString lets unknown
// parameters through, even with an empty value.
bool TCJSAPIParsChecker::isParamOptional(const TCString& name) const {
  const TCJSParameter* item = byName(name);
  return item == nullptr || item->optional;
}

bool TCJSAPIParsChecker::haseParam(const TCStringList& names, const char* name) {
  return names.find(name, true) >= 0;
}

// Two ways to call: with a null buf, *len receives the size needed, the closing zero included;
// with a buffer, *len gives its size and receives the text's length without the zero. For "MAIL"
// that is 5, then 4.
uint32_t TCJSAPIParsChecker::copyString(const TCString& text, char* buf, unsigned* len) {
  const unsigned needed = static_cast<unsigned>(text.length()) + 1;
  if (buf == nullptr) {
    if (len == nullptr) return vyrc::kParameterMissing;
    *len = needed;
    return 0;
  }
  // A buffer without its length could be overrun.
  if (len == nullptr) return vyrc::kParameterMissing;
  if (*len < needed) {
    // The caller still gets the part that fits, but *len keeps its old value; the size needed
    // comes from a call with a null buf.
    copyCut(text, buf, *len);
    return vyrc::kBufferTooSmall;
  }
  memcpy(buf, text.c_str(), needed);
  *len = needed - 1;
  return 0;
}

uint32_t TCJSAPIParsChecker::getParameterList(char* buf, unsigned* len, unsigned kinds, char separator) const {
  // Emptied first, so that a caller who ignores the error code finds an empty string.
  if (buf != nullptr && len != nullptr && *len > 0) buf[0] = 0;
  if (empty()) return vyrc::kNotInitialised;
  TCString names;
  for (int i = 0; i < count(); ++i) {
    const TCJSParameter* item = at(i);
    // An item is kept when the bit for its own kind is set; with kinds 0 nothing is listed.
    if (!(item->optional ? (kinds & kOptionalKinds) : (kinds & kObligatoryKinds))) continue;
    names += *item;
    names += separator;
  }
  // Drops the separator left after the last name.
  if (!names.isEmpty()) names = TCString(names.c_str(), names.length() - 1);
  return copyString(names, buf, len);
}

// Shared by the three queries below, so they tell an unloaded descriptor (kNotInitialised) from an
// unknown name (kWrongObjectType) in the same way.
uint32_t TCJSAPIParsChecker::findForQuery(const char* name, TCJSParameter** out) const {
  if (empty()) return vyrc::kNotInitialised;
  *out = byName(TCString(name != nullptr ? name : ""));
  return *out == nullptr ? vyrc::kWrongObjectType : 0;
}

uint32_t TCJSAPIParsChecker::getParameterCaption(char* buf, unsigned len, const char* name) const {
  if (buf == nullptr) return vyrc::kParameterMissing;
  // Empties the buffer before the search, so a failed query leaves no old text in it.
  copyCut(TCString(), buf, len);
  TCJSParameter* item = nullptr;
  const uint32_t rc = findForQuery(name, &item);
  if (rc != 0) return rc;
  copyCut(item->caption, buf, len);
  return 0;
}

uint32_t TCJSAPIParsChecker::getParameterDefValue(char* buf, unsigned len, const char* name) const {
  if (buf == nullptr) return vyrc::kParameterMissing;
  copyCut(TCString(), buf, len);
  TCJSParameter* item = nullptr;
  const uint32_t rc = findForQuery(name, &item);
  if (rc != 0) return rc;
  // A known parameter without a default is reported as an error, which sets it apart from a name
  // that is not found.
  if (item->defValue.isEmpty()) return vyrc::kParameterMissing;
  copyCut(item->defValue, buf, len);
  return 0;
}

uint32_t TCJSAPIParsChecker::getParameterInfo(TVyXParameterInfo* info, const char* name) const {
  if (info == nullptr) return vyrc::kParameterMissing;
  TCJSParameter* item = nullptr;
  const uint32_t rc = findForQuery(name, &item);
  if (rc != 0) return rc;
  info->Optional = item->optional ? 1 : 0;
  // Longer texts are cut to the record's fixed fields without an error.
  copyCut(item->caption, info->Caption, sizeof info->Caption);
  copyCut(item->defValue, info->DefaultValue, sizeof info->DefaultValue);
  info->Reserved2 = 0;
  return 0;
}

// Works in two passes: the first looks at what was given, the second at what is missing. Only
// presence is checked: values are not compared with anything, and a descriptor's default does not
// stand in for a missing parameter. On failure errBuf gets the offending line or name.
uint32_t TCJSAPIParsChecker::checkParamString(const char* params, char* errBuf, unsigned errLen) const {
  if (empty()) return vyrc::kNotInitialised;
  TCStringList lines;
  lines.assignText(params != nullptr ? params : "", ";\n");
  // Looked up before the loop, because the locality may stand after the region in the string.
  const int locality = lines.indexOfName("LOCALITY_NAME", true);
  const bool kyiv = locality >= 0 && strIsKiev(lines.value(locality).str());
  TCStringList given;
  for (int i = 0; i < lines.count(); ++i) {
    // Empty lines, such as the one after a closing ';', are passed over.
    if (lines.at(i)->isEmpty()) continue;
    const TCString name = lines.name(i);
    if (name.isEmpty()) {
      // There is no name to report, so the whole line is given back.
      copyCut(*lines.at(i), errBuf, errLen);
      return vyrc::kWrongStructure;
    }
    // An obligatory parameter named with no value is refused: with the built-in descriptor
    // "COUNTRY_NAME=" fails here, while "TITLE=" passes.
    if (lines.value(i).isEmpty() && !isParamOptional(name) && !(kyiv && name == kRegionParameter)) {
      copyCut(name, errBuf, errLen);
      return vyrc::kParameterMissing;
    }
    given.add(name.c_str());
  }
  // Catches obligatory parameters that are not named at all: with the built-in descriptor
  // "TITLE=x" passes the first loop and fails here on COUNTRY_NAME.
  for (int i = 0; i < count(); ++i) {
    const TCJSParameter* item = at(i);
    if (item->optional || (kyiv && item->equalsIC(kRegionParameter)) || haseParam(given, item->c_str())) continue;
    if (errBuf != nullptr) {
      copyCut(*item, errBuf, errLen);
    } else {
      // Without an error buffer the name would be lost, so the log gets the parameter's caption
      // instead.
      VY_HLogFmtText(vyrc::kParameterMissing,
                     vlmTranslateString("В строке параметров запроса не задан обязательный параметр \"%s\"!"),
                     item->caption.c_str());
    }
    return vyrc::kParameterMissing;
  }
  return 0;
}
