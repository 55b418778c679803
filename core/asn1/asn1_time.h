// ASN.1 time values: validity, revocation, signing and request times. The
// value is a GeneralizedTime whenever the library makes or converts it; times
// are 64-bit inside, so dates from 2050 on keep their year.
#pragma once

#include <ctime>

#include "core/asn1/asn1_base.h"
#include "rtl/timeutil.h"

class TCASN1Time : public TCASN1String {
 public:
  // The current time.
  TCASN1Time();
  explicit TCASN1Time(const ASN1_STRING* t);
  TCASN1Time(const TCASN1Time& other);
  TCASN1Time& operator=(const TCASN1Time& other) {
    set(other.value_, true);
    return *this;
  }
  explicit TCASN1Time(const TCString& text);
  TCASN1Time(time_t t, bool local);
  explicit TCASN1Time(const TCWinSysTime& st);
  ~TCASN1Time() override;

  int _do_i2d(unsigned char* out) override;
  const unsigned char* _do_d2i(const unsigned char* p, int size) override;
  int derSize() const override;
  ASN1_STRING* create() override { return ASN1_GENERALIZEDTIME_new(); }
  // Always a new GeneralizedTime made from the source (a duplicate when the
  // source cannot be converted); the source is never adopted. A null source
  // gives time 0.
  void set(ASN1_STRING* t, bool copy) override;
  bool setString(const char* text) override;
  int compare(const TCASN1String& other) const override;

  void set(time_t t, bool local);
  // Writes the UTC fields: a GeneralizedTime, or a UTCTime when the value is
  // one and the year lies in 1950-2049 (from 2050 on it becomes a
  // GeneralizedTime, as RFC 5280 asks).
  void set(const TCWinSysTime& st);
  // Accepts months 1-12, days 1-31, hours 0-23, minutes and seconds 0-59;
  // otherwise the value is unchanged.
  TCASN1Time& set(int year, int month, int day, int hour, int minute, int second);
  // Makes room for n characters; answers the length kept, or the old length
  // when the text was long enough already.
  int realloc(int n);
  void now(int seconds);
  void today(bool withTime);

  // 0 when the text does not parse.
  time_t toTime_t(bool local) const;
  bool isLocal() const;
  TCWinSysTime asWinSysTime() const;
  // A new UTCTime for years 1950-2049, else null.
  ASN1_UTCTIME* toUTCtime() const;
  ASN1_UTCTIME* get_utc() const { return toUTCtime(); }
  // A new time in the form RFC 5280 asks: UTCTime through 2049, GeneralizedTime from 2050.
  ASN1_TIME* toRfc5280Time() const;
  int ymdg(int* year, int* month, int* day, int* utc) const;
  int ymdg(int* year, int* month, int* day, int* hour, int* minute, int* second, int* utc) const;

  TCString toPretty(bool local, bool withTime) const;
  TCString toPlain(bool local) const;
  TCString toSortable(bool local, bool withTime) const;
};

// "GMT%+d": whole hours east of UTC now.
TCString getTimeZoneStr();
char* generalizedTimeStr(ASN1_STRING* t, char* out, int size);
bool isGMT(const ASN1_STRING* t);
tm* getTime_tm(const ASN1_STRING* t, tm* out);
time_t getTime_t(const ASN1_STRING* t, bool local);
time_t getStrTime_t(const char* text, bool local);
// The time converted to local time (toLocal) or to UTC; null when the text does not parse.
TCWinSysTime* getTime_tm_lcl(const ASN1_STRING* t, TCWinSysTime* out, bool toLocal);
