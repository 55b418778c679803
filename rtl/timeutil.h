// Time helpers on the system time-zone database (TZ; localtime_r/timegm).
//
// Times are 64-bit seconds since 1970 (time_t). A
// "local" time value is the UTC value shifted by the zone offset in force at
// that instant (gmToLocal), so that its calendar fields read as local time
// when split without a zone. Functions taking `local` give such values.
//
// Texts: date "dd.mm.yyyy", time "hh:mm:ss" (the separators below).
#pragma once

#include <cstdint>
#include <ctime>

#include "rtl/TCString.h"

inline constexpr int64_t kSecondsPerDay = 86400;

// Broken-down date and time like Windows SYSTEMTIME, with a mark telling
// whether the fields are local time or UTC.
class RTL_API TCWinSysTime {
 public:
  uint16_t wYear = 1970, wMonth = 1, wDayOfWeek = 4, wDay = 1;
  uint16_t wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
  bool isLocal = false;

  TCWinSysTime() = default;
  // From a UTC time: fields in local time when local, else UTC.
  explicit TCWinSysTime(time_t utc, bool local = false) { fromTime_t(utc, local); }
  TCWinSysTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
               int ms = 0, bool local = false);
  static TCWinSysTime now(bool local = false);

  TCWinSysTime& fromTime_t(time_t utc, bool local = false);
  TCWinSysTime& fromTime_tm(const struct tm& t, bool local = false);
  // The fields as a time: UTC seconds, or the local value (see above) when local.
  // 0 when the fields are not a valid date.
  time_t asTime_t(bool local = false) const;
  struct tm asTm() const;
  TCWinSysTime getUTC() const;                 // the same instant in UTC fields
  TCWinSysTime getLocal() const;               // the same instant in local fields
  TCWinSysTime& clearTime();                   // 00:00:00.000
  TCWinSysTime& addInterval(int64_t seconds);  // keeps the local/UTC mark
  TCWinSysTime& addDays(int days) { return addInterval(int64_t(days) * kSecondsPerDay); }
  TCWinSysTime& set(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                    int ms = 0);
  TCWinSysTime& set(const TCWinSysTime& other) { return *this = other; }
  bool isValid() const;                        // a real calendar date and time
  int compare(const TCWinSysTime& other) const;  // as instants

  TCString dateStr() const;                    // "dd.mm.yyyy"
  TCString timeStr(bool seconds = true) const; // "hh:mm:ss"
  TCString dateTimeStr(bool seconds = true) const;
};

// Time-zone information of the process's zone (TZ).
struct TCTimeZoneInfo {
  long bias;            // minutes, UTC = local + bias (now)
  long standardBias;    // minutes, outside daylight saving
  bool hasDaylight;
  char name[64];        // the zone name (TZ or /etc/localtime), e.g. "Europe/Kyiv"
  char standardName[16];
  char daylightName[16];
};
RTL_API const TCTimeZoneInfo& defTZInfo();
// UTC minus local time in seconds, now (e.g. -7200 in Kyiv winter time).
RTL_API long getTimeZone();
RTL_API long getTimeZoneAt(time_t utc);

RTL_API time_t u_time(bool local = false);      // now
RTL_API time_t today(bool local = false);       // now (seconds)
RTL_API time_t gmToLocal(time_t utc);           // 0 stays 0
RTL_API time_t localToGM(time_t local);         // 0 stays 0
RTL_API int64_t u_time_ms();                    // UTC milliseconds now

// Calendar fields of t without zone conversion (fields of the UTC split);
// systemtime2time_t is its inverse (fields read as UTC; 0 for an invalid date).
RTL_API void time_t2systemtime(time_t t, TCWinSysTime& st);
RTL_API void time_t2localtime(time_t utc, TCWinSysTime& st);   // local fields of a UTC time
RTL_API time_t systemtime2time_t(const TCWinSysTime& st);

// DOS date and time words (fields of the UTC split, as time_t2systemtime;
// DosToUnix is the inverse, to 2 seconds). Returns date << 16 | time.
RTL_API uint32_t UnixToDos(time_t t, uint16_t* dosDate = nullptr, uint16_t* dosTime = nullptr);
RTL_API time_t DosToUnix(uint16_t dosDate, uint16_t dosTime);

// Separators of the date and time texts ('.' and ':').
RTL_API char getDateSeparator();
RTL_API char getTimeSeparator();
RTL_API void setDateSeparator(char c);
RTL_API void setTimeSeparator(char c);

// Texts of a time value, its fields taken as they are (a "local" value shows
// local time): dateStr "dd.mm.yyyy", dateTimeStr "dd.mm.yyyy hh:mm[:ss]".
RTL_API TCString dateStr(time_t t);
RTL_API TCString timeStr(time_t t, bool seconds = true);
RTL_API TCString dateTimeStr(time_t t, bool seconds = true);
// Texts of a UTC value shown in local time.
RTL_API TCString gm_dateStr(time_t utc);
RTL_API TCString gm_dateTimeStr(time_t utc, bool seconds = true);
RTL_API TCString utime2str(time_t t);          // "hh:mm:ss" of the value's fields
// Flags of time_t2Str.
enum : unsigned {
  T2S_DATE = 1,      // the date
  T2S_TIME = 2,      // the time of day
  T2S_SECONDS = 4,   // with seconds
  T2S_TOLOCAL = 8,   // t is UTC: show local time
};
RTL_API TCString time_t2Str(time_t t, unsigned flags = T2S_DATE | T2S_TIME | T2S_SECONDS);
// The current local date and time "dd.mm.yyyy hh:mm:ss".
RTL_API TCString currentTime();
// A file name carrying the current local date and time:
// folder/prefix + "yyyyMMdd_HHmmss" [+ "_N" when that name exists] + extension
// (extension with or without the dot). Returns out.
RTL_API TCString& fileNameFromDate(const char* extension, const char* folder, const char* prefix,
                                   TCString& out);
