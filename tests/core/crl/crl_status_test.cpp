// Revocation status records and queries: the latest state of every serial,
// ordered by serial text; the first or the latest entry of a serial; the
// rule that decides which reason may follow which.
#include <gtest/gtest.h>

#include <cstring>

#include "core/crl/crl_object.h"
#include "core/crl/revoke_info.h"
#include "rtl/timeutil.h"

namespace {

TVyX509Rev statusEntry(long serial, int reason, time_t date) {
  TVyX509Rev r(TCASN1Integer(serial), TCASN1Time(date, false));
  r.setReason(reason);
  return r;
}

}  // namespace

TEST(CrlStatus, LatestStatePerSerial) {
  TVyXCrl crl;
  ASSERT_TRUE(crl.addRev(statusEntry(0xA, 6, 1700000000)));
  ASSERT_TRUE(crl.addRev(statusEntry(0xB, 1, 1700000100)));
  ASSERT_TRUE(crl.addRev(statusEntry(0xA, 8, 1700000200)));

  TCRevokeVector v(1);
  TCStringList ids;
  EXPECT_EQ(crl.getRevokesInfo(v, ids, 0), 2);
  EXPECT_EQ(ids.count(), 3);
  EXPECT_EQ(v.getLastReason("0A"), 8);
  EXPECT_EQ(v.getLastReason("0B"), 1);
  EXPECT_EQ(v.getLastReason("0C"), -1);
  EXPECT_EQ(v.find("0C"), nullptr);
  EXPECT_STREQ(v.at(0)->serial, "0A");  // ordered by serial text
  EXPECT_STREQ(ids.textAt(0), crl.getRev(0).getRevokeIDStr().c_str());

  TCRevokeVector latest(4);
  EXPECT_EQ(crl.getLastReasonsVector(latest), 2);
  EXPECT_EQ(latest.getLastReason("0A"), 8);

  // Newest first, stopping at the first entry older than `since`.
  TCRevokeVector recent(4);
  EXPECT_EQ(crl.getRevokesInfo_date(recent, static_cast<long>(gmToLocal(1700000100))), 2);
  TCRevokeVector newest(4);
  EXPECT_EQ(crl.getRevokesInfo_date(newest, static_cast<long>(gmToLocal(1700000150))), 1);
  EXPECT_EQ(newest.getLastReason("0A"), 8);

  TVyX509Rev found;
  ASSERT_TRUE(crl.findRevoked(TCASN1Integer(static_cast<long>(0xA)), found, 0));
  EXPECT_EQ(found.getReason(), 6);  // the first entry, in list order
  ASSERT_TRUE(crl.findRevoked(TCASN1Integer(static_cast<long>(0xA)), found, 8));
  EXPECT_EQ(found.getReason(), 8);
  EXPECT_FALSE(crl.findRevoked(TCASN1Integer(static_cast<long>(0xA)), found, 1));
  EXPECT_EQ(crl.getRev(3).getSerialNum() != nullptr, true);
  EXPECT_EQ(crl.getRev(3).getReason(), -1);

  TCRevokeInfo simple;
  simple.simpleSet(crl.revoked_at(0), false);
  EXPECT_STREQ(simple.recordId, "");
  EXPECT_EQ(simple.revokeDate, 1700000000);
  TCRevokeInfo full(crl.revoked_at(0));
  EXPECT_GT(strlen(full.recordId), 0u);
}

TEST(CrlStatus, CompatibleReasonsTable) {
  struct Row {
    int newReason, current;
    bool ok;
  } rows[] = {
      {1, 1, false}, {6, 1, false}, {8, 4, false}, {1, 9, false},  // final or the same
      {8, -1, false}, {6, -1, true}, {1, -1, true},                // not listed
      {8, 8, false}, {6, 8, true},                                 // reinstated
      {8, 6, true}, {1, 6, true}, {6, 6, false},                   // on hold
      {1, 10, true},
  };
  for (const Row& r : rows)
    EXPECT_EQ(isCompartibleCrlReasons(r.newReason, r.current), r.ok) << r.newReason << " after " << r.current;

  TVyXCrl base, delta;
  ASSERT_TRUE(base.addRev(statusEntry(0x42, 6, 1700000000)));
  base.assignDeltaCrl(&delta);
  ASSERT_TRUE(delta.addRev(statusEntry(0x42, 8, 1700000100)));
  const TCASN1Integer serial(static_cast<long>(0x42));
  EXPECT_EQ(base.getCurrentReason(serial, nullptr), 8);
  int current = 0;
  EXPECT_FALSE(base.isCompartibleReasons(serial, 8, &current));
  EXPECT_EQ(current, 8);
  EXPECT_TRUE(base.isCompartibleReasons(serial, 1, nullptr));
  EXPECT_EQ(base.getCurrentReason(TCASN1Integer(static_cast<long>(0x43)), nullptr), -1);
}
