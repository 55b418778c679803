// ASN.1 times against OpenSSL's own ASN1_TIME functions, in the zone the
// build names (Europe/Kyiv across its DST changes, or UTC).
#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "core/asn1/asn1_time.h"

namespace {

// Runs while globals are initialised, before any test, so every local conversion in the program
// sees the zone. tzset makes the C library read TZ again.
const bool kZoneSet = [] {
  setenv("TZ", VY_TEST_TZ, 1);
  tzset();
  return true;
}();

bool kyiv() { return std::strcmp(VY_TEST_TZ, "Europe/Kyiv") == 0; }

// Goes by the stored length, since an ASN.1 string need not end with a zero byte.
std::string text(const ASN1_STRING* s) {
  return std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), static_cast<size_t>(ASN1_STRING_length(s)));
}

// Only the type and the bytes are set and nothing checks them as a time, which lets the tests
// build values such as "2024" or a time without a zone. The caller owns the result.
ASN1_STRING* timeString(const char* t, int type) {
  ASN1_STRING* s = ASN1_STRING_type_new(type);
  ASN1_STRING_set(s, t, static_cast<int>(std::strlen(t)));
  return s;
}

// OpenSSL's reading of a UTC text.
time_t opensslTime(const char* t) {
  ASN1_TIME* a = ASN1_TIME_new();
  tm fields{};
  time_t out = -1;
  // timegm takes the fields as UTC; mktime would shift them by the zone set above. A text that
  // OpenSSL refuses leaves -1.
  if (ASN1_TIME_set_string(a, t) == 1 && ASN1_TIME_to_tm(a, &fields) == 1) out = timegm(&fields);
  ASN1_TIME_free(a);
  return out;
}

// One instant with its reading in Kyiv. The pairs one second apart straddle a clock change: in
// March local time jumps from 02:59:59 to 04:00:00, in October it falls back from 03:59:59 to
// 03:00:00.
struct ZoneCase {
  const char* utcText;       // a UTC GeneralizedTime
  const char* kyivLocal;     // its local fields in Kyiv, "dd.mm.yyyy hh:mm:ss"
  bool repeatedInKyiv;       // local fields that occur twice (the autumn change)
};

// Around the DST changes of 2024 (31 March 01:00 UTC, 27 October 01:00 UTC)
// and beyond 2038 and 2050.
const ZoneCase kCases[] = {
    {"20240331005959Z", "31.03.2024 02:59:59", false}, {"20240331010000Z", "31.03.2024 04:00:00", false},
    {"20241027005959Z", "27.10.2024 03:59:59", true},  {"20241027010000Z", "27.10.2024 03:00:00", true},
    {"20240115120000Z", "15.01.2024 14:00:00", false}, {"20380119031408Z", "19.01.2038 05:14:08", false},
    {"20500101000000Z", "01.01.2050 02:00:00", false}, {"22000701000000Z", "01.07.2200 03:00:00", false},
};

}  // namespace

TEST(Asn1Time, UtcTextsAgainstOpenSsl) {
  ASSERT_TRUE(kZoneSet);
  for (const ZoneCase& c : kCases) {
    TCASN1Time t{TCString(c.utcText)};
    const time_t expected = opensslTime(c.utcText);
    EXPECT_EQ(t.toTime_t(false), expected) << c.utcText;
    EXPECT_FALSE(t.isLocal());
    // Back from the number: the same text, a GeneralizedTime.
    TCASN1Time back(expected, false);
    EXPECT_EQ(text(back.peek()), c.utcText);
    EXPECT_EQ(ASN1_STRING_type(back.peek()), V_ASN1_GENERALIZEDTIME);
    // DER round trip through OpenSSL.
    unsigned size = 0;
    void* der = t.i2d(size, nullptr);
    ASSERT_NE(der, nullptr);
    // d2i advances the pointer it is given, so it works on a copy and der still holds the address
    // to free.
    const unsigned char* p = static_cast<const unsigned char*>(der);
    ASN1_TIME* parsed = d2i_ASN1_TIME(nullptr, &p, size);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(ASN1_TIME_compare(parsed, t.peek()), 0);
    ASN1_TIME_free(parsed);
    CRYPTO_free(der, __FILE__, __LINE__);
  }
}

TEST(Asn1Time, LocalFieldsFollowTheZoneAtThatInstant) {
  for (const ZoneCase& c : kCases) {
    TCASN1Time t{TCString(c.utcText)};
    // The first argument selects local time over GMT, the second adds the time of day to the date.
    const std::string pretty = t.toPretty(true, true).str();
    // In the UTC build the expected text is the UTC digits rearranged: 20240331005959Z becomes
    // 31.03.2024 00:59:59.
    const std::string expectedLocal = kyiv() ? c.kyivLocal
                                             : std::string(c.utcText + 6, 2) + "." + std::string(c.utcText + 4, 2) + "." +
                                                   std::string(c.utcText, 4) + " " + std::string(c.utcText + 8, 2) + ":" +
                                                   std::string(c.utcText + 10, 2) + ":" + std::string(c.utcText + 12, 2);
    EXPECT_EQ(pretty, expectedLocal + " " + getTimeZoneStr().str()) << c.utcText;
    // The same instant written as a local text reads back to the same UTC time.
    TCString local = t.toPlain(true);
    const std::string l = local.str();  // ddmmyyyyhhmmss
    // Moves the year to the front: 31032024025959 becomes 20240331025959. With no Z at the end,
    // the text counts as local time.
    const std::string localText = l.substr(4, 4) + l.substr(2, 2) + l.substr(0, 2) + l.substr(8, 6);
    // OpenSSL 3 refuses to make such a text; it still arrives in outside data.
    TCASN1Time fromLocal;
    // Calls the base class's set, which stores the string as it stands; the isLocal check below
    // confirms that no zone was added.
    fromLocal.TCASN1String::set(timeString(localText.c_str(), V_ASN1_GENERALIZEDTIME), false);
    EXPECT_TRUE(fromLocal.isLocal());
    if (kyiv() && c.repeatedInKyiv) {
      // Either of the two instants that carry these local fields.
      const time_t d = fromLocal.toTime_t(false) - t.toTime_t(false);
      // 03:59:59 on 27 October is 00:59:59 UTC in summer time and 01:59:59 UTC in winter time, so
      // a reading may be one hour off in either direction.
      EXPECT_TRUE(d == 0 || d == 3600 || d == -3600) << localText;
      continue;
    }
    EXPECT_EQ(fromLocal.toTime_t(false), t.toTime_t(false)) << localText;
    EXPECT_EQ(fromLocal.compare(t), 0);
  }
  EXPECT_EQ(TCASN1Time(TCString("20240331010000Z")).toPretty(false, true), "31.03.2024 01:00:00 GMT");
}

TEST(Asn1Time, Rfc5280FormsAndTheYear2050) {
  // The last second a UTCTime can express: its two-digit year covers 1950 to 2049. One second
  // later toUTCtime returns null, and toRfc5280Time gives a GeneralizedTime instead.
  TCASN1Time last(TCString("20491231235959Z"));
  ASN1_UTCTIME* utc = last.toUTCtime();
  ASSERT_NE(utc, nullptr);
  EXPECT_EQ(text(utc), "491231235959Z");
  ASN1_UTCTIME_free(utc);
  TCASN1Time first2050(TCString("20500101000000Z"));
  EXPECT_EQ(first2050.toUTCtime(), nullptr);
  ASN1_TIME* rfc = first2050.toRfc5280Time();
  ASSERT_NE(rfc, nullptr);
  EXPECT_EQ(ASN1_STRING_type(rfc), V_ASN1_GENERALIZEDTIME);
  EXPECT_EQ(ASN1_TIME_check(rfc), 1);
  ASN1_TIME_free(rfc);

  // A value that is a UTCTime does not wrap its year: from 2050 it becomes a GeneralizedTime.
  ASN1_STRING* old = timeString("991231235959Z", V_ASN1_UTCTIME);
  // The constructor widens a UTCTime to four-digit years: 99 falls in the range read as 19xx,
  // giving 1999.
  TCASN1Time held(old);
  EXPECT_EQ(text(held.peek()), "19991231235959Z");
  EXPECT_EQ(ASN1_STRING_type(held.peek()), V_ASN1_GENERALIZEDTIME);
  TCASN1Time kept;
  // Unlike the constructor, the base class's set keeps the UTCTime type. A duplicate goes in
  // because old is used again below and freed at the end.
  kept.TCASN1String::set(ASN1_STRING_dup(old), false);
  // 2524608000 is 1 January 2050, 00:00:00 UTC, the first instant that no longer fits a two-digit
  // year.
  kept.set(static_cast<time_t>(2524608000), false);
  EXPECT_EQ(ASN1_STRING_type(kept.peek()), V_ASN1_GENERALIZEDTIME);
  EXPECT_EQ(text(kept.peek()), "20500101000000Z");
  // The call before turned the value into a GeneralizedTime, so it is made a UTCTime again to test
  // a date that fits.
  kept.TCASN1String::set(ASN1_STRING_dup(old), false);
  // 1711846800 is 31 March 2024, 01:00:00 UTC. It fits, so the value keeps its type and its short
  // year.
  kept.set(static_cast<time_t>(1711846800), false);
  EXPECT_EQ(ASN1_STRING_type(kept.peek()), V_ASN1_UTCTIME);
  EXPECT_EQ(text(kept.peek()), "240331010000Z");
  ASN1_STRING_free(old);
}

TEST(Asn1Time, FieldsAndTextForms) {
  TCASN1Time t(TCString("20240102030405Z"));
  // The day is not compared with the length of the month, so 30 February is stored as given. Month
  // 13 below is refused, and the earlier value stays.
  t.set(2024, 2, 30, 0, 0, 0);
  EXPECT_EQ(text(t.peek()), "20240230000000Z");
  t.set(2024, 13, 1, 0, 0, 0);
  EXPECT_EQ(text(t.peek()), "20240230000000Z");
  int y, m, d, utc;
  // Returns 0 on success and 1 for an unreadable value; the last output tells whether the time is
  // UTC.
  EXPECT_EQ(t.ymdg(&y, &m, &d, &utc), 0);
  EXPECT_EQ(y * 10000 + m * 100 + d, 20240230);
  EXPECT_EQ(utc, 1);

  TCASN1Time fraction;
  ASSERT_TRUE(fraction.setString("20240102030405.123Z"));
  EXPECT_EQ(fraction.toPlain(false), "20240102030405.");

  TCASN1Time bad;
  // Four characters are too few for a time, and each reader has its own answer: " - " from the
  // pretty form, empty texts from the other two, 0 as a number and 1 from ymdg.
  bad.TCASN1String::set(timeString("2024", V_ASN1_GENERALIZEDTIME), false);
  EXPECT_EQ(bad.toPretty(true, true), " - ");
  EXPECT_EQ(bad.toSortable(true, true), "");
  EXPECT_EQ(bad.toPlain(true), "");
  EXPECT_EQ(bad.toTime_t(false), 0);
  EXPECT_EQ(bad.ymdg(&y, &m, &d, &utc), 1);

  TCASN1Time a(TCString("20240102030405Z")), b(TCString("20240103030405Z"));
  // The result is the difference in seconds, not just a sign: one day apart gives 86400.
  EXPECT_EQ(b.compare(a), 86400);
  EXPECT_EQ(a.compare(b), -86400);
  EXPECT_EQ(a.toSortable(false, false), "2024.01.02");
  EXPECT_EQ(a.toSortable(false, true), "2024.01.02 03:04:05 GMT");
  // Without the time of day the blank after the date remains.
  EXPECT_EQ(a.toPretty(false, false), "02.01.2024 ");
  EXPECT_EQ(getStrTime_t("20240102030405Z", false), a.toTime_t(false));
  EXPECT_EQ(getStrTime_t("2024", false), 0);
  EXPECT_TRUE(isGMT(a.peek()));
  char out[64];
  generalizedTimeStr(a.peek(), out, sizeof out);
  EXPECT_EQ(std::string(out), a.toPretty(true, true).str());

  TCASN1Time room(TCString("20240102030405Z"));
  // Returns the length of the text, 15, not the room asked for. A request smaller than the text,
  // such as 4 below, does not shorten it.
  EXPECT_EQ(room.realloc(40), 15);
  EXPECT_EQ(text(room.peek()), "20240102030405Z");
  EXPECT_EQ(room.realloc(4), 15);

  // The current time, a day ahead.
  TCASN1Time now, tomorrow;
  tomorrow.now(86400);
  const int diff = tomorrow.compare(now);
  // The two objects read the clock separately, and a second may tick over between the readings, so
  // one second either way is allowed.
  EXPECT_GE(diff, 86399);
  EXPECT_LE(diff, 86401);
}
