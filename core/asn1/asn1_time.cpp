/*
 * Reads, writes and formats ASN.1 times, moving between the stored text, TCWinSysTime, tm and
 * time_t. Two readers exist: getTime_tm lets OpenSSL interpret the value, while getTime_tm_lcl
 * uses the local parse, which takes four-digit-year text with or without a final Z. Writing passes
 * through writeText, which keeps the text and the ASN.1 type in step, or through OpenSSL's own
 * string setters. A text without the final Z is treated as local time throughout.
 */
#include "core/asn1/asn1_time.h"

#include <openssl/crypto.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

struct Fields {
  int year, month, day, hour, minute, second;
  bool utc;
};

// ASN.1 strings carry their length and need not end in a zero byte, so the copy goes by length.
std::string textOf(const ASN1_STRING* t) {
  if (t == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(t)),
                     static_cast<size_t>(ASN1_STRING_length(t)));
}

// At least 14 characters whose first 14 are digits: YYYYMMDDhhmmss, in range;
// UTC when the whole text ends in 'Z'.
bool parse(const std::string& text, Fields& f) {
  // UTCTime text such as 240131120000Z has 13 characters and is refused here; TCASN1Time::set
  // converts such values to the long form first.
  if (text.size() < 14) return false;
  for (int i = 0; i < 14; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[static_cast<size_t>(i)]))) return false;
  // The digit check above guarantees that stoi gets a number and cannot throw.
  auto num = [&](int pos, int len) { return std::stoi(text.substr(static_cast<size_t>(pos), static_cast<size_t>(len))); };
  f.year = num(0, 4);
  f.month = num(4, 2);
  f.day = num(6, 2);
  f.hour = num(8, 2);
  f.minute = num(10, 2);
  f.second = num(12, 2);
  f.utc = text.back() == 'Z';
  // Day 31 passes for every month, as the month's length is not looked at. Lower bounds for the
  // time fields are needless because digits cannot give a negative number.
  return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31 && f.hour <= 23 && f.minute <= 59 &&
         f.second <= 59;
}

bool fieldsInRange(int month, int day, int hour, int minute, int second) {
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && hour >= 0 && hour <= 23 && minute >= 0 &&
         minute <= 59 && second >= 0 && second <= 59;
}

void writeText(ASN1_STRING* s, const char* text, int type) {
  ASN1_STRING_set(s, text, static_cast<int>(std::strlen(text)));
  // ASN1_STRING_set leaves the type as it was, so it is set here to match the new text.
  s->type = type;
}

std::string generalizedText(int y, int mo, int d, int h, int mi, int s) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02dZ", y, mo, d, h, mi, s);
  return text;
}

// The zone text of a stored time shown in `local` or in UTC.
TCString zoneText(bool local, bool storedLocal) {
  return (local || storedLocal) ? getTimeZoneStr() : TCString("GMT");
}

}  // namespace

// ------------------------------------------------------------ free functions

TCString getTimeZoneStr() { return TCString::format("GMT%+ld", -getTimeZone() / 3600); }

bool isGMT(const ASN1_STRING* t) {
  return t != nullptr && ASN1_STRING_length(t) > 0 &&
         ASN1_STRING_get0_data(t)[ASN1_STRING_length(t) - 1] == 'Z';
}

tm* getTime_tm(const ASN1_STRING* t, tm* out) {
  // A null time must be stopped here, because ASN1_TIME_to_tm would fill in the current time for
  // it.
  if (t == nullptr || out == nullptr) return nullptr;
  const int type = ASN1_STRING_type(t);
  if (type != V_ASN1_UTCTIME && type != V_ASN1_GENERALIZEDTIME) return nullptr;
  return ASN1_TIME_to_tm(t, out) == 1 ? out : nullptr;
}

time_t getTime_t(const ASN1_STRING* t, bool local) {
  tm fields{};
  // Failure yields 0, which a caller cannot tell from the start of 1970.
  if (getTime_tm(t, &fields) == nullptr) return 0;
  TCWinSysTime st;
  st.fromTime_tm(fields, !isGMT(t));
  return st.asTime_t(local);
}

time_t getStrTime_t(const char* text, bool local) {
  if (text == nullptr || std::strlen(text) < 14) return 0;
  ASN1_GENERALIZEDTIME* t = ASN1_GENERALIZEDTIME_new();
  time_t result = 0;
  // The text is copied in unchecked; getTime_t validates it, and can do so because the new object
  // already has the GeneralizedTime type.
  if (t != nullptr && ASN1_STRING_set(t, text, static_cast<int>(std::strlen(text))) == 1) result = getTime_t(t, local);
  ASN1_GENERALIZEDTIME_free(t);
  return result;
}

// Leaves *out untouched and returns null when the text cannot be parsed. The last constructor
// argument marks text without a final Z as local, so that getLocal and getUTC convert from the
// right zone.
TCWinSysTime* getTime_tm_lcl(const ASN1_STRING* t, TCWinSysTime* out, bool toLocal) {
  Fields f{};
  if (out == nullptr || !parse(textOf(t), f)) return nullptr;
  TCWinSysTime st(f.year, f.month, f.day, f.hour, f.minute, f.second, 0, !f.utc);
  *out = toLocal ? st.getLocal() : st.getUTC();
  return out;
}

char* generalizedTimeStr(ASN1_STRING* t, char* out, int size) {
  if (out == nullptr || size <= 0) return out;
  // A null t does not fail: the temporary then holds time 0 and that date is printed. Text longer
  // than size - 1 characters is cut.
  const TCString text = TCASN1Time(t).toPretty(true, true);
  std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
  return out;
}

// ---------------------------------------------------------------- TCASN1Time

TCASN1Time::TCASN1Time() {
  // The object is created before now() so that the setter finds the GeneralizedTime type and
  // writes the four-digit year.
  value_ = ASN1_GENERALIZEDTIME_new();
  now(0);
}

TCASN1Time::TCASN1Time(const ASN1_STRING* t) { set(const_cast<ASN1_STRING*>(t), true); }

// Copying goes through set, so a UTCTime source becomes GeneralizedTime in the copy and an absent
// one becomes time 0.
TCASN1Time::TCASN1Time(const TCASN1Time& other) : TCASN1String() { set(other.value_, true); }

TCASN1Time::TCASN1Time(const TCString& text) {
  value_ = ASN1_GENERALIZEDTIME_new();
  // If the text is rejected, the new time stays empty.
  setString(text.c_str());
}

TCASN1Time::TCASN1Time(time_t t, bool local) {
  value_ = ASN1_GENERALIZEDTIME_new();
  set(t, local);
}

TCASN1Time::TCASN1Time(const TCWinSysTime& st) {
  value_ = ASN1_GENERALIZEDTIME_new();
  set(st);
}

TCASN1Time::~TCASN1Time() = default;

int TCASN1Time::_do_i2d(unsigned char* out) {
  unsigned char* p = out;
  return i2d_ASN1_TIME(value(), out != nullptr ? &p : nullptr);
}

const unsigned char* TCASN1Time::_do_d2i(const unsigned char* p, int size) {
  free();
  const unsigned char* q = p;
  // The decoded type is kept, so a UTCTime remains one here, unlike in set.
  value_ = d2i_ASN1_TIME(nullptr, &q, size);
  return value_ != nullptr ? q : p;
}

int TCASN1Time::derSize() const { return value_ != nullptr ? i2d_ASN1_TIME(value_, nullptr) : 0; }

// The flag is ignored: the value is stored as a new object in either case, and the caller keeps
// ownership of t.
void TCASN1Time::set(ASN1_STRING* t, bool) {
  if (t == nullptr) {
    free();
    value_ = ASN1_GENERALIZEDTIME_new();
    set(static_cast<time_t>(0), true);
    return;
  }
  // The new object is made before the old one is freed, so t may be this object's own value. Text
  // that OpenSSL cannot convert is kept as a plain duplicate.
  ASN1_STRING* converted = ASN1_TIME_to_generalizedtime(t, nullptr);
  if (converted == nullptr) converted = ASN1_STRING_dup(t);
  free();
  value_ = converted;
}

bool TCASN1Time::setString(const char* text) {
  return text != nullptr && ASN1_GENERALIZEDTIME_set_string(value(), text) == 1;
}

int TCASN1Time::compare(const TCASN1String& other) const {
  const time_t a = toTime_t(false);
  const time_t b = TCASN1Time(other.peek()).toTime_t(false);
  const time_t d = a - b;
  // The result is the difference in seconds, limited to what an int holds: one hour later gives
  // 3600, while a gap of a hundred years gives 0x7FFFFFFF.
  return d > 0x7FFFFFFF ? 0x7FFFFFFF : (d < -0x7FFFFFFF ? -0x7FFFFFFF : static_cast<int>(d));
}

void TCASN1Time::set(time_t t, bool local) { set(TCWinSysTime(t, local)); }

void TCASN1Time::set(const TCWinSysTime& st) {
  const TCWinSysTime u = st.getUTC();
  ASN1_STRING* v = value();
  // UTCTime has a two-digit year whose window is 1950 to 2049. An existing UTCTime keeps its type
  // inside that window: 2049 is written as 49, but 2050 switches the value to GeneralizedTime.
  const bool utcTime = ASN1_STRING_type(v) == V_ASN1_UTCTIME && u.wYear >= 1950 && u.wYear <= 2049;
  if (utcTime) {
    char text[32];
    std::snprintf(text, sizeof text, "%02d%02d%02d%02d%02d%02dZ", u.wYear % 100, u.wMonth, u.wDay, u.wHour,
                  u.wMinute, u.wSecond);
    writeText(v, text, V_ASN1_UTCTIME);
  } else {
    writeText(v, generalizedText(u.wYear, u.wMonth, u.wDay, u.wHour, u.wMinute, u.wSecond).c_str(),
              V_ASN1_GENERALIZEDTIME);
  }
}

// The fields are taken as UTC and written with a Z, without conversion. If one is out of range,
// the stored time stays as it was.
TCASN1Time& TCASN1Time::set(int year, int month, int day, int hour, int minute, int second) {
  if (fieldsInRange(month, day, hour, minute, second) && year >= 0 && year <= 9999)
    writeText(value(), generalizedText(year, month, day, hour, minute, second).c_str(), V_ASN1_GENERALIZEDTIME);
  return *this;
}

// Enlarges the buffer but not the recorded length, and returns that length, not the capacity, on
// success and failure alike.
int TCASN1Time::realloc(int n) {
  ASN1_STRING* v = value();
  const int old = ASN1_STRING_length(v);
  if (n <= old) return old;
  auto* buffer = static_cast<unsigned char*>(OPENSSL_zalloc(static_cast<size_t>(n) + 1));
  if (buffer == nullptr) return old;
  if (old > 0) std::memcpy(buffer, ASN1_STRING_get0_data(v), static_cast<size_t>(old));
  // ASN1_STRING_set0 frees the old buffer and takes the new one, so the copy has to come first and
  // data pointers obtained earlier become invalid.
  ASN1_STRING_set0(v, buffer, old);
  return old;
}

void TCASN1Time::now(int seconds) {
  TCWinSysTime st = TCWinSysTime::now(false);
  // A negative number of seconds gives a time in the past.
  if (seconds != 0) st.addInterval(seconds);
  set(st);
}

void TCASN1Time::today(bool withTime) {
  TCWinSysTime st = TCWinSysTime::now(false);
  if (!withTime) st.clearTime();
  set(st);
}

time_t TCASN1Time::toTime_t(bool local) const {
  TCWinSysTime st;
  if (getTime_tm_lcl(value_, &st, false) == nullptr) return 0;
  return st.asTime_t(local);
}

// An absent value also counts as local, since isGMT is false for null.
bool TCASN1Time::isLocal() const { return !isGMT(value_); }

TCWinSysTime TCASN1Time::asWinSysTime() const {
  tm fields{};
  TCWinSysTime st;
  // Unreadable text returns st as its default constructor left it.
  if (getTime_tm(value_, &fields) != nullptr) st.fromTime_tm(fields, isLocal());
  return st;
}

// The caller frees the result. Null means the year lies outside 1950 to 2049, the text is not
// valid, or there is no value or memory.
ASN1_UTCTIME* TCASN1Time::toUTCtime() const {
  if (value_ == nullptr) return nullptr;
  const std::string text = textOf(value_);
  if (ASN1_STRING_type(value_) == V_ASN1_UTCTIME) {
    ASN1_UTCTIME* out = ASN1_UTCTIME_new();
    if (out != nullptr && ASN1_UTCTIME_set_string(out, text.c_str()) != 1) {
      ASN1_UTCTIME_free(out);
      return nullptr;
    }
    return out;
  }
  if (text.size() < 4) return nullptr;
  for (int i = 0; i < 4; ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[static_cast<size_t>(i)]))) return nullptr;
  const int year = std::stoi(text.substr(0, 4));
  if (year < 1950 || year > 2049) return nullptr;
  ASN1_UTCTIME* out = ASN1_UTCTIME_new();
  // Dropping the century turns 20240131120000Z into 240131120000Z; OpenSSL then checks the
  // remaining fields.
  if (out != nullptr && ASN1_UTCTIME_set_string(out, text.substr(2).c_str()) != 1) {
    ASN1_UTCTIME_free(out);
    return nullptr;
  }
  return out;
}

ASN1_TIME* TCASN1Time::toRfc5280Time() const {
  // UTCTime is tried first, as RFC 5280 requires it through 2049. What toUTCtime refuses is
  // written as GeneralizedTime in UTC, so 2050 keeps four digits. The caller frees either result.
  if (ASN1_UTCTIME* utc = toUTCtime()) return utc;
  Fields f{};
  if (!parse(textOf(value_), f)) return nullptr;
  TCWinSysTime u = TCWinSysTime(f.year, f.month, f.day, f.hour, f.minute, f.second, 0, !f.utc).getUTC();
  ASN1_TIME* out = ASN1_GENERALIZEDTIME_new();
  if (out != nullptr)
    writeText(out, generalizedText(u.wYear, u.wMonth, u.wDay, u.wHour, u.wMinute, u.wSecond).c_str(),
              V_ASN1_GENERALIZEDTIME);
  return out;
}

int TCASN1Time::ymdg(int* year, int* month, int* day, int* utc) const {
  int h, mi, s;
  return ymdg(year, month, day, &h, &mi, &s, utc);
}

// Returns 0 on success and 1 on failure. Null pointers are skipped, and the fields are reported as
// stored, with utc telling their zone. On failure year, month, day and utc become 0, while hour,
// minute and second are not written.
int TCASN1Time::ymdg(int* year, int* month, int* day, int* hour, int* minute, int* second, int* utc) const {
  int* zeroed[] = {year, month, day, utc};
  for (int* p : zeroed)
    if (p != nullptr) *p = 0;
  Fields f{};
  if (value_ == nullptr || !parse(textOf(value_), f)) return 1;
  if (year) *year = f.year;
  if (month) *month = f.month;
  if (day) *day = f.day;
  if (hour) *hour = f.hour;
  if (minute) *minute = f.minute;
  if (second) *second = f.second;
  if (utc) *utc = f.utc ? 1 : 0;
  return 0;
}

TCString TCASN1Time::toPretty(bool local, bool withTime) const {
  TCWinSysTime st;
  if (getTime_tm_lcl(value_, &st, local) == nullptr) return TCString(" - ");
  const char ds = getDateSeparator(), ts = getTimeSeparator();
  // Both layouts end in a space; with the time shown, the zone name follows it.
  if (!withTime) return TCString::format("%02d%c%02d%c%04d ", st.wDay, ds, st.wMonth, ds, st.wYear);
  TCString out = TCString::format("%02d%c%02d%c%04d %02d%c%02d%c%02d ", st.wDay, ds, st.wMonth, ds, st.wYear,
                                  st.wHour, ts, st.wMinute, ts, st.wSecond);
  out += zoneText(local, isLocal());
  return out;
}

TCString TCASN1Time::toPlain(bool local) const {
  if (!local) {
    const std::string text = textOf(value_);
    // Takes the stored text unparsed: 15 characters cover the 14 digits and the Z, which cuts off
    // any fraction of a second.
    return TCString(text.substr(0, 15));
  }
  TCWinSysTime st;
  if (getTime_tm_lcl(value_, &st, true) == nullptr) return {};
  // The order here is day, month, year, so noon on 31 January 2024 gives 31012024120000.
  return TCString::format("%02d%02d%04d%02d%02d%02d", st.wDay, st.wMonth, st.wYear, st.wHour, st.wMinute,
                          st.wSecond);
}

// With the year first and fixed-width fields, comparing two results as text follows their order in
// time, provided both use the same zone and separators. Unreadable times give an empty string.
TCString TCASN1Time::toSortable(bool local, bool withTime) const {
  TCWinSysTime st;
  if (getTime_tm_lcl(value_, &st, local) == nullptr) return {};
  const char ds = getDateSeparator(), ts = getTimeSeparator();
  if (!withTime) return TCString::format("%04d%c%02d%c%02d", st.wYear, ds, st.wMonth, ds, st.wDay);
  return TCString::format("%04d%c%02d%c%02d %02d%c%02d%c%02d %s", st.wYear, ds, st.wMonth, ds, st.wDay, st.wHour, ts,
                          st.wMinute, ts, st.wSecond, zoneText(local, isLocal()).c_str());
}
