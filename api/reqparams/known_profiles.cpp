// The known-profile table.
#include "api/reqparams/known_profiles.h"

#include "core/oid/national_objects.h"
#include "core/profiles/profile_descriptor.h"
#include "rtl/TCString.h"
#include "rtl/translate.h"

namespace {

// "оpганизации" is written with a Latin "p": the caption is kept as the
// system has always shown it.
const TVyXKnownProfile kKnownProfiles[kKnownProfilesCount + 1] = {
    {"pf_rootCA", 1, "Центр сертификации"},
    {"pf_user", 3, "Пользователь"},
    {"pf_org", 4, "Печать оpганизации"},
    {"pf_InetUser", 5, "Должностное лицо клиента"},
    {"pf_BankApp", 6, "Технолог приложений"},
    {"pf_InetUserSPD", 7, "Клиент банка(СПД)"},
    {"pf_ca_user", 8, "Пользователь ЦСК"},
    {"pf_ph_user", 10, "Физическое лицо"},
    {"pf_SPDStamp", 12, "Печать ФОП"},
    {"pf_tsp", 20, "Служба выдачи меток времени"},
    {"pf_ocsp", 21, "Сервер OCSP"},
    {"pf_cmp", 22, "Сервер CMP"},
    {"pf_VPNServer", 55, "Сервер VPN"},
    {"pf_VPNClient", 56, "Клиент VPN"},
    {"pf_VPNGate", 57, "Шлюз VPN"},
    {"pf_TLSCert", 58, "TLS-сертификат"},
    {"pf_CASecAdmin", 102, "Администратор безопасности ЦС"},
    {"pf_CAOper", 103, "Администратор сертификации"},
    {"pf_CAAdmin", 104, "Администратор ЦС"},
    {"pf_radm", 110, "Администратор регистрации"},
    {"pf_OPR id", 111, "Оператор регистрации"},
    {"pf_OperCC", 112, "Оператор ЦПЗ"},
    {"pf_RRAdmin", 113, "Удаленный администратор регистрации"},
    {nullptr, 0, nullptr},
};

}  // namespace

// The cast folds both bounds into one test: -1 becomes a huge unsigned number and fails. Rows 0 to
// 22 are answered; 23, the closing null row, is not.
const TVyXKnownProfile* getKnownProfileInfo(int i) {
  return static_cast<unsigned>(i) < static_cast<unsigned>(kKnownProfilesCount) ? &kKnownProfiles[i] : nullptr;
}

// A profile whose object cannot be made is passed over and the rest are still tried, so an answer
// below 23 means that some were not created.
int registerKnownProfileObjects() {
  int made = 0;
  for (int i = 0; i < kKnownProfilesCount; ++i) {
    const TVyXKnownProfile& p = kKnownProfiles[i];
    const TCString oid = TCString::format(kProfileOidFormat, p.id);
    // The caption is translated at this moment, so the text language should be chosen before this
    // call.
    if (dll_OBJ_create(oid.c_str(), p.name, vlmTranslateString(p.caption)) != 0) ++made;
  }
  return made;
}

// Takes a profile ID, not a row number as getKnownProfileInfo does: ID 10 is found in row 7. IDs
// have gaps, hence the search; 2, for example, has no row and gets the "unknown profile" text.
const char* VyX_GetProfileName(int id) {
  // ID 0 is the default profile, which has no row of its own; the closing row also has ID 0, but
  // the loop stops before it.
  if (id == 0) return vlmTranslateString("По-умолчанию");
  for (int i = 0; i < kKnownProfilesCount; ++i)
    if (kKnownProfiles[i].id == id) return vlmTranslateString(kKnownProfiles[i].caption);
  return vlmTranslateString("Неизвестный профиль");
}
