/*
 * Answers a fixed algorithm description, registers object identifiers through dll_OBJ_create, and
 * moves a certificate's start time to the present when it falls on today's date. One process-wide
 * atomic flag, written by set_noAjTime, makes apiAjustCertNBDate return its argument unchanged.
 */
#include "api/csp/library_services.h"

#include <atomic>
#include <ctime>

#include "core/oid/national_objects.h"
#include "rtl/timeutil.h"

namespace {

std::atomic<bool> g_noAjTime{false};

}  // namespace

const char* VyX_GetAlgIDDescription(int, int) { return "ДСТУ 4145-2002"; }
const char* _VyX_GetAlgIDDescription(int a, int b) { return VyX_GetAlgIDDescription(a, b); }

int VyX_RegisterOID(const char* oid, const char* shortName, const char* longName) {
  return dll_OBJ_create(oid, shortName, longName);
}
int _VyX_RegisterOID(const char* oid, const char* shortName, const char* longName) {
  return VyX_RegisterOID(oid, shortName, longName);
}

bool set_noAjTime(bool off) {
  g_noAjTime = off;
  return off;
}
bool _set_noAjTime(bool off) { return set_noAjTime(off); }

// Both times are split the same way (local calendar fields), so "the same
// date" means the same date on the user's calendar.
long apiAjustCertNBDate(long notBefore) {
  if (g_noAjTime) return notBefore;
  const time_t now = time(nullptr);
  const TCWinSysTime given(static_cast<time_t>(notBefore), true);
  const TCWinSysTime current(now, true);
  const bool sameDate =
      given.wYear == current.wYear && given.wMonth == current.wMonth && given.wDay == current.wDay;
  // At 15:30, a start of 00:00 or 23:00 today becomes 15:30, while yesterday's 23:59 is kept.
  return sameDate ? static_cast<long>(now) : notBefore;
}
