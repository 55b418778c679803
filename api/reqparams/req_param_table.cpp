// The parameter table and the handlers of its rows.
#include "api/reqparams/req_param_table.h"

#include <openssl/objects.h>

#include <memory>

#include "api/reqparams/req_param_maker.h"
#include "rtl/TCStringList.h"

namespace {

// "yes" and "true" in any letter case, or exactly "1".
bool isYes(const TCString& value) {
  // Other text, such as "on" or an empty value, counts as no.
  return value.equalsIC("yes") || value.equalsIC("true") || value.equals("1");
}

// The result of the lookup passes straight through: false means that the name list has no entry
// for target, so the value was refused.
bool subjectEntry(const char* target, const TCString& value, TCBaseRequestParamMaker& maker) {
  return maker.addSubjectParameter(target, value);
}

bool extensionEntry(const char* target, const TCString& value, TCBaseRequestParamMaker& maker) {
  return maker.addExtParameter(target, value);
}

// Only a yes changes anything. DIGITAL_STAMP=no is accepted too, but it does not take back a flag
// that an earlier yes has added.
bool stampFlag(const char*, const TCString& value, TCBaseRequestParamMaker& maker) {
  if (isYes(value)) maker.addEKUFlag("UAExtKeyUsage_Stamp");
  return true;
}

bool hiddenFlag(const char*, const TCString& value, TCBaseRequestParamMaker& maker) {
  if (isYes(value)) maker.addEKUFlag("hiddenCert");
  return true;
}

// Writes to the full extension list, unlike extensionEntry, which fills an entry of the edit list.
// The entry text carries the policy identifier itself, so value serves only as the switch.
bool enforcedPolicy(const char*, const TCString& value, TCBaseRequestParamMaker& maker) {
  if (isYes(value)) maker.fullExtensions().addEntry("certificatePolicies?set:1.2.804.2.1.1.1.2.2");
  return true;
}

bool customExtension(const char*, const TCString& value, TCBaseRequestParamMaker& maker) {
  return maker.addCustomExt(value);
}

// The trimmed copy is an ordinary string holding the password, so it is overwritten before it goes
// out of scope, and only after the maker has taken the text.
bool challengePassword(const char*, const TCString& value, TCBaseRequestParamMaker& maker) {
  TCString trimmed(value);
  trimmed.trim();
  maker.assignChallengePassword(trimmed.c_str());
  wipeText(trimmed);
  return true;
}

bool signParamsIndex(const char*, const TCString& value, TCBaseRequestParamMaker& maker) {
  int index = 0;
  // The && keeps a value that is not a number from selecting anything. selectSignPars reports
  // success as 0, hence the comparison that turns it into the handler's true.
  return value.asInt(index, 0, 10) && maker.selectSignPars(index) == 0;
}

bool kaParamsIndex(const char*, const TCString& value, TCBaseRequestParamMaker& maker) {
  int index = 0;
  return value.asInt(index, 0, 10) && maker.selectKAPars(index) == 0;
}

// Items without "." are short names; identifiers become the short names the
// crypto library gives them, and unknown identifiers are dropped.
bool extendedKeyUsage(const char*, const TCString& value, TCBaseRequestParamMaker& maker) {
  // For "clientAuth, 1.3.6.1.5.5.7.3.4, 1.2.3.4.5" the first item stays as it is, the second
  // becomes "emailProtection" and the third is unknown to the library, so names ends as
  // "clientAuth,emailProtection".
  TCStringList items;
  items.assignText(value.c_str(), ",");
  TCString names;
  for (int i = 0; i < items.count(); ++i) {
    TCString item(*items.at(i));
    item.trim();
    if (item.isEmpty()) continue;
    if (item.contains(".")) {
      const int nid = OBJ_txt2nid(item.c_str());
      if (nid == NID_undef) continue;
      item = OBJ_nid2sn(nid);
    }
    if (!names.isEmpty()) names += ",";
    names += item;
  }
  // The names go over in one call, joined by commas. When nothing is left the extension is not
  // touched, and the parameter still counts as accepted.
  if (!names.isEmpty()) maker.addEKUFlag(names);
  return true;
}

struct Row {
  const char* name;
  const char* target;
  TReqParamHandler handler;
};

// A backslash in a target separates an extension from its sub-entry. Rows with an empty target
// have handlers that ignore it. SURNAME maps to "SN", the library's short name for surname, while
// SERIAL needs the full "serialNumber".
const Row kRows[] = {
    {"COMMON_NAME", "CN", subjectEntry},
    {"COUNTRY_NAME", "C", subjectEntry},
    {"GIVEN_NAME", "GN", subjectEntry},
    {"LOCALITY_NAME", "L", subjectEntry},
    {"STATE_OR_PROVINCE_NAME", "ST", subjectEntry},
    {"STREET_ADDRESS", "street", subjectEntry},
    {"POSTAL_ADDRESS", "postalAddress", subjectEntry},
    {"SURNAME", "SN", subjectEntry},
    {"TITLE", "title", subjectEntry},
    {"ORGANIZATION_NAME", "O", subjectEntry},
    {"ORGANIZATIONAL_UNIT_NAME", "OU", subjectEntry},
    {"POSTAL_CODE", "postalCode", subjectEntry},
    {"DRFOU", "subjectDirectoryAttributes\\DRFOU_Code", extensionEntry},
    {"EDRPOU", "subjectDirectoryAttributes\\EDRPOU_Code", extensionEntry},
    {"UNZR", "subjectDirectoryAttributes\\unzr", extensionEntry},
    {"TELEPHONE_NUMBER", "subjectDirectoryAttributes\\telephoneNumber", extensionEntry},
    {"EXTERNAL_USER_ID", "velmarExtUserID", extensionEntry},
    {"MAIL", "subjectAltName\\email", extensionEntry},
    {"DNS", "subjectAltName\\DNS", extensionEntry},
    {"IP", "subjectAltName\\IP ", extensionEntry},
    {"PASSPORT", "subjectDirectoryAttributes\\velmarPSPNumber", extensionEntry},
    {"DIGITAL_STAMP", "", stampFlag},
    {"CUSTOM_EXT", "", customExtension},
    {"HIDDEN", "", hiddenFlag},
    {"CARD_ID", "subjectDirectoryAttributes\\cardID", extensionEntry},
    {"ENFORSED", "", enforcedPolicy},
    {"SERIAL", "serialNumber", subjectEntry},
    {"LOCK_PASSWORD", "", challengePassword},
    {"CHALLENGE_PASSWORD", "", challengePassword},
    {"SIGN_PARAMS_INDEX", "", signParamsIndex},
    {"KA_PARAMS_INDEX", "", kaParamsIndex},
    {"NTRUA_ORGANIZATION_ID", "organizationIdentifier", subjectEntry},
    {"EXTENDED_KEY_USAGE", "", extendedKeyUsage},
};

// Filled when first used, freed when the library is unloaded.
TCTypedStringList<TCXSetGenReqValue>& table() {
  static TCTypedStringList<TCXSetGenReqValue>* rows = [] {
    auto* list = new TCTypedStringList<TCXSetGenReqValue>();
    for (const Row& r : kRows) list->insert(new TCXSetGenReqValue(r.name, r.target, r.handler));
    return list;
  }();
  // Initialised after rows, so it takes over a filled list and deletes it at exit. The raw pointer
  // in rows is not cleared, so nothing may call table() after that.
  static const std::unique_ptr<TCTypedStringList<TCXSetGenReqValue>> owner(rows);
  return *rows;
}

}  // namespace

void registerReqParameter(const char* name, const char* target, TReqParamHandler handler) {
  if (!name) return;
  auto& rows = table();
  if (TCXSetGenReqValue* row = rows.byName(name, false)) {
    // The row is changed in place, so a pointer obtained earlier from findReqParameter shows the
    // new target and handler. The target text is not copied and must outlive the table; null is
    // stored as "".
    row->target = target ? target : "";
    row->handler = handler;
    return;
  }
  rows.insert(new TCXSetGenReqValue(name, target, handler));
}

void registerDefaultRequestParams() {
  // Going through registerReqParameter updates the rows that table() has already filled in instead
  // of doubling them, and leaves rows added under other names alone.
  for (const Row& r : kRows) registerReqParameter(r.name, r.target, r.handler);
}

// The row still belongs to the table; callers must not delete it.
const TCXSetGenReqValue* findReqParameter(const char* name) {
  return name ? table().byName(name, true) : nullptr;
}

int reqParameterCount() { return table().count(); }

// Meant for i from 0 to reqParameterCount() - 1; the index is not checked here.
const TCXSetGenReqValue* reqParameterAt(int i) { return table().at(i); }
