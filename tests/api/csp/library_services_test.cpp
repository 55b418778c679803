// Library-wide services: the not-before adjustment as the core library sees
// it, object-identifier registration judged by OpenSSL, the constant
// algorithm text.
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <ctime>
#include <string>

#include "api/csp/library_services.h"
#include "core/csp_contract/csp_contract.h"
#include "rtl/timeutil.h"

namespace {

// Seconds since the local midnight of now.
long secondsIntoToday(time_t now) {
  const TCWinSysTime local(now, true);
  return local.wHour * 3600L + local.wMinute * 60L + local.wSecond;
}

TEST(LibraryServices, NotBeforeOfTodayBecomesNow) {
  set_noAjTime(false);
  const time_t before = time(nullptr);
  const long earlierToday = static_cast<long>(before) - secondsIntoToday(before) / 2;
  const long yesterday = static_cast<long>(before) - secondsIntoToday(before) - 3600;
  const long tomorrow = static_cast<long>(before) + (86400 - secondsIntoToday(before)) + 3600;

  const long adjusted = ajustCertNBDate(earlierToday);  // the core's entry reaches the API's adjustment
  EXPECT_GE(adjusted, static_cast<long>(before));
  EXPECT_LE(adjusted, static_cast<long>(time(nullptr)));
  EXPECT_EQ(ajustCertNBDate(yesterday), yesterday);
  EXPECT_EQ(ajustCertNBDate(tomorrow), tomorrow);

  EXPECT_TRUE(set_noAjTime(true));
  EXPECT_EQ(ajustCertNBDate(earlierToday), earlierToday);
  EXPECT_EQ(ajustCertNBDate(yesterday), yesterday);
  EXPECT_FALSE(set_noAjTime(false));
}

TEST(LibraryServices, RegisteredObjectIdentifiersAreKnownToOpenSSL) {
  const char* oid = "1.3.6.1.4.1.99999.31.1";
  const int nid = VyX_RegisterOID(oid, "vyTestObj31", "Test object 31");
  ASSERT_NE(nid, NID_undef);
  char text[64];
  ASSERT_GT(OBJ_obj2txt(text, sizeof text, OBJ_nid2obj(nid), 1), 0);
  EXPECT_STREQ(text, oid);
  EXPECT_EQ(OBJ_sn2nid("vyTestObj31"), nid);
  EXPECT_EQ(VyX_RegisterOID(oid, "other", "Other"), nid);       // an object is made once
  EXPECT_EQ(VyX_RegisterOID("2.5.4.3", "x", "y"), NID_commonName);  // stock objects keep their number
  EXPECT_EQ(VyX_RegisterOID("not.an.oid", "bad", "Bad"), 0);
  EXPECT_EQ(VyX_RegisterOID("", "bad", "Bad"), 0);
}

TEST(LibraryServices, AlgorithmDescriptionIsConstant) {
  EXPECT_STREQ(VyX_GetAlgIDDescription(0, 0), "ДСТУ 4145-2002");
  EXPECT_STREQ(VyX_GetAlgIDDescription(5, -1), "ДСТУ 4145-2002");
}

}  // namespace
