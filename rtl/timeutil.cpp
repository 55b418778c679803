/*
 * Converts between time_t, broken-down calendar fields, DOS date and time words, and display text.
 * TCWinSysTime holds the fields with an isLocal flag that decides whether asTime_t reads them
 * through the system zone or as UTC; comparison and zone changes go through that one conversion.
 * Some functions use a "local" time_t, a UTC value shifted by the zone offset so that splitting it
 * as UTC shows the wall clock. Zero passes through the shift unchanged, matching the 0 that
 * asTime_t returns for invalid fields. The display separators are process-wide atomics.
 */
#include "rtl/timeutil.h"

#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "rtl/files.h"

namespace {

std::atomic<char> gDateSep{'.'};
std::atomic<char> gTimeSep{':'};

struct tm splitUTC(time_t t) {
  struct tm r;
  gmtime_r(&t, &r);
  return r;
}
struct tm splitLocal(time_t t) {
  struct tm r;
  localtime_r(&t, &r);
  return r;
}
// Local broken-down time (fields only) -> UTC.
time_t fromLocalFields(struct tm t) {
  // Lets mktime find out whether daylight saving applies on that date; a 0 left by gmtime_r would
  // force standard time. The struct is passed by value because mktime rewrites it.
  t.tm_isdst = -1;
  return mktime(&t);
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// m must be 1 to 12, as it indexes the table directly; isValid tests the month before calling
// this.
int daysIn(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : d[m - 1];
}

}  // namespace

// --------------------------------------------------------------- TCWinSysTime
TCWinSysTime::TCWinSysTime(int year, int month, int day, int hour, int minute, int second, int ms,
                           bool local) {
  set(year, month, day, hour, minute, second, ms);
  isLocal = local;
}

TCWinSysTime TCWinSysTime::now(bool local) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  TCWinSysTime t(tv.tv_sec, local);
  // Added afterwards because a time_t has whole seconds only.
  t.wMilliseconds = static_cast<uint16_t>(tv.tv_usec / 1000);
  return t;
}

TCWinSysTime& TCWinSysTime::fromTime_tm(const struct tm& t, bool local) {
  wYear = static_cast<uint16_t>(t.tm_year + 1900);
  wMonth = static_cast<uint16_t>(t.tm_mon + 1);
  wDay = static_cast<uint16_t>(t.tm_mday);
  wHour = static_cast<uint16_t>(t.tm_hour);
  wMinute = static_cast<uint16_t>(t.tm_min);
  // A leap second (60) is stored as 59, since isValid accepts seconds only below 60.
  wSecond = static_cast<uint16_t>(t.tm_sec > 59 ? 59 : t.tm_sec);
  wMilliseconds = 0;
  isLocal = local;
  // Day of week from the fields themselves.
  struct tm c = asTm();
  // timegm is used even for local fields: a zone shift could move a time near midnight to the
  // neighbouring date and give the wrong weekday.
  time_t u = timegm(&c);
  wDayOfWeek = static_cast<uint16_t>(splitUTC(u).tm_wday);
  return *this;
}

TCWinSysTime& TCWinSysTime::fromTime_t(time_t utc, bool local) {
  return fromTime_tm(local ? splitLocal(utc) : splitUTC(utc), local);
}

struct tm TCWinSysTime::asTm() const {
  struct tm t;
  memset(&t, 0, sizeof t);
  t.tm_year = wYear - 1900;
  t.tm_mon = wMonth - 1;
  t.tm_mday = wDay;
  t.tm_hour = wHour;
  t.tm_min = wMinute;
  t.tm_sec = wSecond;
  t.tm_isdst = -1;
  return t;
}

bool TCWinSysTime::isValid() const {
  return wYear >= 1601 && wYear <= 30827 && wMonth >= 1 && wMonth <= 12 && wDay >= 1 &&
         wDay <= daysIn(wYear, wMonth) && wHour < 24 && wMinute < 60 && wSecond < 60 && wMilliseconds < 1000;
}

// Invalid fields give 0. The local parameter concerns only the result and isLocal only the fields,
// so all four combinations are possible.
time_t TCWinSysTime::asTime_t(bool local) const {
  if (!isValid()) return 0;
  time_t utc = isLocal ? fromLocalFields(asTm()) : [&] { struct tm t = asTm(); return timegm(&t); }();
  return local ? gmToLocal(utc) : utc;
}

TCWinSysTime TCWinSysTime::getUTC() const {
  if (!isLocal) return *this;
  TCWinSysTime r(asTime_t(false), false);
  // The trip through time_t drops the milliseconds, so they are carried over by hand.
  r.wMilliseconds = wMilliseconds;
  return r;
}

TCWinSysTime TCWinSysTime::getLocal() const {
  if (isLocal) return *this;
  TCWinSysTime r(asTime_t(false), true);
  r.wMilliseconds = wMilliseconds;
  return r;
}

TCWinSysTime& TCWinSysTime::clearTime() {
  wHour = wMinute = wSecond = wMilliseconds = 0;
  return *this;
}

TCWinSysTime& TCWinSysTime::addInterval(int64_t seconds) {
  // Calendar arithmetic on the fields (no zone involved, so local fields
  // move by wall-clock time).
  struct tm t = asTm();
  // timegm treats the fields as UTC and the split back does the carrying: 31 January 23:59:30 plus
  // 60 seconds becomes 1 February 00:00:30. Negative intervals work the same way.
  time_t u = timegm(&t) + static_cast<time_t>(seconds);
  // Saved here because fromTime_tm sets the milliseconds to zero.
  uint16_t ms = wMilliseconds;
  bool l = isLocal;
  fromTime_tm(splitUTC(u), l);
  wMilliseconds = ms;
  return *this;
}

TCWinSysTime& TCWinSysTime::set(int year, int month, int day, int hour, int minute, int second, int ms) {
  wYear = static_cast<uint16_t>(year);
  wMonth = static_cast<uint16_t>(month);
  wDay = static_cast<uint16_t>(day);
  wHour = static_cast<uint16_t>(hour);
  wMinute = static_cast<uint16_t>(minute);
  wSecond = static_cast<uint16_t>(second);
  wMilliseconds = static_cast<uint16_t>(ms);
  // Bad values are stored too, so callers can test them with isValid; the weekday then keeps its
  // earlier value. isLocal is not touched.
  if (isValid()) {
    struct tm t = asTm();
    wDayOfWeek = static_cast<uint16_t>(splitUTC(timegm(&t)).tm_wday);
  }
  return *this;
}

// Compares moments, not fields: a local and a UTC value for the same instant are equal.
// Milliseconds decide only within the same second.
int TCWinSysTime::compare(const TCWinSysTime& o) const {
  time_t a = asTime_t(false), b = o.asTime_t(false);
  if (a != b) return a < b ? -1 : 1;
  if (wMilliseconds != o.wMilliseconds) return wMilliseconds < o.wMilliseconds ? -1 : 1;
  return 0;
}

TCString TCWinSysTime::dateStr() const {
  char s = getDateSeparator();
  return TCString::format("%02u%c%02u%c%04u", unsigned(wDay), s, unsigned(wMonth), s, unsigned(wYear));
}
TCString TCWinSysTime::timeStr(bool seconds) const {
  char s = getTimeSeparator();
  if (!seconds) return TCString::format("%02u%c%02u", unsigned(wHour), s, unsigned(wMinute));
  return TCString::format("%02u%c%02u%c%02u", unsigned(wHour), s, unsigned(wMinute), s, unsigned(wSecond));
}
TCString TCWinSysTime::dateTimeStr(bool seconds) const { return dateStr() + " " + timeStr(seconds); }

// --------------------------------------------------------------- zone
long getTimeZoneAt(time_t utc) {
  struct tm l = splitLocal(utc);
  // The sign is turned round, so the result is the seconds to add to local time to get UTC: a zone
  // three hours ahead gives -10800. Daylight saving in force at that moment is included.
  return -l.tm_gmtoff;
}
long getTimeZone() { return getTimeZoneAt(time(nullptr)); }

// Every call refills the one static record under the mutex, so a kept reference shows the values
// of the latest call.
const TCTimeZoneInfo& defTZInfo() {
  static TCTimeZoneInfo info;
  static std::mutex m;
  std::lock_guard<std::mutex> g(m);
  tzset();
  memset(&info, 0, sizeof info);
  time_t now = time(nullptr);
  // In minutes, with daylight saving as it is now, while standardBias leaves it out. In a UTC+1
  // zone during summer time bias is -120 and standardBias -60.
  info.bias = getTimeZoneAt(now) / 60;
  info.standardBias = timezone / 60;
  info.hasDaylight = daylight != 0;
  snprintf(info.standardName, sizeof info.standardName, "%s", tzname[0] ? tzname[0] : "");
  snprintf(info.daylightName, sizeof info.daylightName, "%s", tzname[1] ? tzname[1] : "");
  const char* tz = getenv("TZ");
  if (tz && *tz) {
    // A leading ':' in TZ is only a prefix and is not part of the zone name.
    snprintf(info.name, sizeof info.name, "%s", *tz == ':' ? tz + 1 : tz);
  } else {
    char buf[256];
    ssize_t n = readlink("/etc/localtime", buf, sizeof buf - 1);
    if (n > 0) {
      // readlink writes no terminating zero, which is why one byte of buf was held back.
      buf[n] = 0;
      const char* z = strstr(buf, "zoneinfo/");
      // Skips the nine characters of "zoneinfo/", so "/usr/share/zoneinfo/Europe/Rome" gives
      // "Europe/Rome".
      snprintf(info.name, sizeof info.name, "%.63s", z ? z + 9 : buf);
    } else {
      snprintf(info.name, sizeof info.name, "%s", "UTC");
    }
  }
  return info;
}

time_t u_time(bool local) {
  time_t t = time(nullptr);
  return local ? gmToLocal(t) : t;
}
time_t today(bool local) { return u_time(local); }
int64_t u_time_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

time_t gmToLocal(time_t utc) {
  if (utc == 0) return 0;
  return utc - getTimeZoneAt(utc);
}
time_t localToGM(time_t local) {
  if (local == 0) return 0;
  // Splitting the shifted value as UTC recovers the wall-clock fields, and mktime then applies the
  // offset valid on that date.
  return fromLocalFields(splitUTC(local));
}

void time_t2systemtime(time_t t, TCWinSysTime& st) { st.fromTime_t(t, false); }
void time_t2localtime(time_t utc, TCWinSysTime& st) { st.fromTime_t(utc, true); }
time_t systemtime2time_t(const TCWinSysTime& st) {
  TCWinSysTime u = st;
  // The fields are taken as UTC whatever the flag says; working on a copy leaves the caller's flag
  // alone.
  u.isLocal = false;
  return u.asTime_t(false);
}

uint32_t UnixToDos(time_t t, uint16_t* dosDate, uint16_t* dosTime) {
  struct tm f = splitUTC(t);
  int y = f.tm_year + 1900;
  // The DOS format starts in 1980, so earlier times become 1 January 1980, 00:00:00.
  if (y < 1980) y = 1980, f.tm_mon = 0, f.tm_mday = 1, f.tm_hour = f.tm_min = f.tm_sec = 0;
  // Year since 1980 from bit 9, month from bit 5, day below. 15 March 2024 is 44 * 512 + 3 * 32 +
  // 15 = 22639.
  uint16_t d = static_cast<uint16_t>(((y - 1980) << 9) | ((f.tm_mon + 1) << 5) | f.tm_mday);
  // Seconds are stored halved to fit five bits, so 10:30:45 comes back from DosToUnix as 10:30:44.
  uint16_t tm = static_cast<uint16_t>((f.tm_hour << 11) | (f.tm_min << 5) | (f.tm_sec / 2));
  if (dosDate) *dosDate = d;
  if (dosTime) *dosTime = tm;
  return uint32_t(d) << 16 | tm;
}
time_t DosToUnix(uint16_t dosDate, uint16_t dosTime) {
  TCWinSysTime st;
  st.set(1980 + (dosDate >> 9), (dosDate >> 5) & 15, dosDate & 31, dosTime >> 11, (dosTime >> 5) & 63,
         (dosTime & 31) * 2);
  // A word with month or day 0 fails isValid, so an all-zero date gives 0.
  return systemtime2time_t(st);
}

char getDateSeparator() { return gDateSep.load(); }
char getTimeSeparator() { return gTimeSep.load(); }
// Passing 0 restores the default separator.
void setDateSeparator(char c) { gDateSep = c ? c : '.'; }
void setTimeSeparator(char c) { gTimeSep = c ? c : ':'; }

TCString dateStr(time_t t) { return TCWinSysTime(t, false).dateStr(); }
TCString timeStr(time_t t, bool seconds) { return TCWinSysTime(t, false).timeStr(seconds); }
TCString dateTimeStr(time_t t, bool seconds) { return TCWinSysTime(t, false).dateTimeStr(seconds); }
// The gm_ forms take UTC and print local time, while dateStr and dateTimeStr print the value's
// fields without a zone shift.
TCString gm_dateStr(time_t utc) { return TCWinSysTime(utc, true).dateStr(); }
TCString gm_dateTimeStr(time_t utc, bool seconds) { return TCWinSysTime(utc, true).dateTimeStr(seconds); }
TCString utime2str(time_t t) { return TCWinSysTime(t, false).timeStr(true); }

// Without T2S_DATE and T2S_TIME the result is empty; the space appears only between two parts.
TCString time_t2Str(time_t t, unsigned flags) {
  TCWinSysTime st(t, (flags & T2S_TOLOCAL) != 0);
  TCString r;
  if (flags & T2S_DATE) r = st.dateStr();
  if (flags & T2S_TIME) {
    if (!r.isEmpty()) r += ' ';
    r += st.timeStr((flags & T2S_SECONDS) != 0);
  }
  return r;
}

TCString currentTime() { return TCWinSysTime::now(true).dateTimeStr(true); }

TCString& fileNameFromDate(const char* extension, const char* folder, const char* prefix, TCString& out) {
  TCWinSysTime st = TCWinSysTime::now(true);
  TCString base;
  base.printf("%s%04u%02u%02u_%02u%02u%02u", prefix ? prefix : "", unsigned(st.wYear), unsigned(st.wMonth),
              unsigned(st.wDay), unsigned(st.wHour), unsigned(st.wMinute), unsigned(st.wSecond));
  TCString ext;
  if (extension && *extension) {
    if (*extension != '.') ext = ".";
    ext += extension;
  }
  TCString name = base + ext;
  out = (folder && *folder) ? makePathName(folder, name.c_str()) : name;
  // The number goes between base and extension, which is why they are kept apart:
  // "log_20240315_103045.txt" is followed by "log_20240315_103045_1.txt". Directories count as
  // taken names too.
  for (int n = 1; (fileExists(out.c_str()) || dirExists(out.c_str())) && n < 1000; ++n) {
    name = TCString::format("%s_%d%s", base.c_str(), n, ext.c_str());
    out = (folder && *folder) ? makePathName(folder, name.c_str()) : name;
  }
  return out;
}
