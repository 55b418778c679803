// The revoked-serial map and the reinstatement rule: the latest entry of a
// serial over a base CRL and its delta, packing of reinstated serials on the
// full and the incremental path, whole-INTEGER keys, the compatibility of
// reason changes, and concurrent lookups while the pair grows.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/common/result_codes.h"
#include "core/crl/crl_map.h"
#include "core/crl/crl_object.h"
#include "core/crl/revoke_info.h"

namespace {

TVyX509Rev entry(const TCASN1Integer& serial, int reason, time_t date = 1700000000) {
  TVyX509Rev r(serial, TCASN1Time(date, false));
  if (reason >= 0) r.setReason(reason);
  return r;
}

TCASN1Integer serialOf(long v) { return TCASN1Integer(v); }

}  // namespace

TEST(CrlMap, ReinstatementTable) {
  enum Path { kRebuild, kIncremental };
  struct Row {
    const char* what;
    bool pack;
    std::vector<int> base, delta;  // A's reasons in list order
    Path path;
    int expected;                  // A's reason in the map, -1 absent
  } rows[] = {
      {"hold then reinstated, packed", true, {6}, {8}, kRebuild, -1},
      {"hold then reinstated, kept", false, {6}, {8}, kRebuild, 8},
      {"hold then reinstated, packed step by step", true, {6}, {8}, kIncremental, -1},
      {"revoked then reinstated, step by step", true, {1}, {8}, kIncremental, 8},
      {"revoked then reinstated, rebuilt", true, {1}, {8}, kRebuild, -1},
      {"listed once as reinstated", true, {8}, {}, kRebuild, 8},
      {"hold and reinstated in one CRL", true, {6, 8}, {}, kRebuild, -1},
      {"hold then revoked for good", false, {6}, {1}, kIncremental, 1},
      {"hold then revoked for good, rebuilt", true, {6}, {1}, kRebuild, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TVyXCrl base, delta;
    base.setCrlNumber(1);
    ASSERT_TRUE(base.addRev(entry(serialOf(99), 1)));  // B, always listed
    for (int reason : r.base) ASSERT_TRUE(base.addRev(entry(serialOf(7), reason)));
    TVyXCrlMap map;
    map.setPackStatus(r.pack);
    if (r.path == kIncremental) { ASSERT_EQ(map.update(base), 0u); }
    base.assignDeltaCrl(&delta);
    delta.setCrlNumber(2);
    for (int reason : r.delta) ASSERT_TRUE(delta.addRev(entry(serialOf(7), reason)));
    if (r.path == kIncremental)
      ASSERT_EQ(map.update(base), 0u);
    else
      map.assign(base);
    TVyX509RevInfo info;
    EXPECT_EQ(map.getLastReason(serialOf(7), &info), r.expected);
    EXPECT_EQ(info.reason, r.expected);
    EXPECT_EQ(map.getLastReason(serialOf(99), nullptr), 1);
    EXPECT_EQ(map.lastNumRevoked(), base.totalRev());
    EXPECT_EQ(map.crlNumber(), 2);
    // The pair's own query gives the latest entry whatever the packing.
    const int last = r.delta.empty() ? r.base.back() : r.delta.back();
    EXPECT_EQ(base.getCurrentReason(serialOf(7), nullptr), last);
  }
}

TEST(CrlMap, KeysAreWholeIntegers) {
  TVyXCrl base;
  TCASN1Integer negative(static_cast<long>(-5));
  TCASN1Integer positive(static_cast<long>(5));
  TCASN1Integer longSerial;
  ASSERT_TRUE(longSerial.fromHex("7F0102030405060708090A0B0C0D0E0F10111213"));
  TCASN1Integer shortSerial;
  ASSERT_TRUE(shortSerial.fromHex("0ABCDE"));
  ASSERT_TRUE(base.addRev(entry(negative, 1)));
  ASSERT_TRUE(base.addRev(entry(longSerial, 4)));
  ASSERT_TRUE(base.addRev(entry(shortSerial, 6)));
  TVyXCrlMap map;
  EXPECT_EQ(map.update(base), 0u);
  EXPECT_EQ(map.count(), 3);
  EXPECT_EQ(map.getLastReason(negative, nullptr), 1);
  EXPECT_EQ(map.getLastReason(positive, nullptr), -1);  // not the negative one
  EXPECT_NE(mapSerialNmber(negative.peek()), mapSerialNmber(positive.peek()));
  EXPECT_EQ(mapSerialNmber(positive.peek()), mapSerialNmber(static_cast<uint64_t>(5)));
  EXPECT_EQ(map.getLastReason(TCString("7F0102030405060708090A0B0C0D0E0F10111213"), nullptr), 4);
  EXPECT_EQ(map.getLastReason(TCString("0ABCDE"), nullptr), 6);
  EXPECT_EQ(map.getLastReason(TCString("not hex"), nullptr), -2);
  TVyX509RevInfo info;
  EXPECT_EQ(map.getLastReason(shortSerial, &info), 6);
  EXPECT_EQ(info.revokeDate, static_cast<int32_t>(getRevokationDate(base.revoked_at(2), true)));
  TVyCRLMapEntry record;
  ASSERT_TRUE(map.bySerial(longSerial, &record));
  EXPECT_EQ(map.revoke_time(record), getRevokationDate(base.revoked_at(1), true));

  TVyXCrl delta;
  delta.setBaseCrlNumber(1);
  EXPECT_EQ(map.update(delta), vyrc::kBaseCrlRequired);
  map.clean();
  EXPECT_EQ(map.count(), 0);
  EXPECT_EQ(map.lastNumRevoked(), 0);
}

TEST(CrlMap, ReasonChangesAndTheirMessages) {
  TVyX509RevInfo listed, wanted;
  TCString message;
  struct Row {
    int listedReason;
    int32_t listedDate;
    int wantedReason;
    int32_t wantedDate;
    bool ok;
    const char* messagePart;
  } rows[] = {
      {-1, 0, 8, 1000, false, "не был заблокирован"},
      {6, 2000, 8, 1000, false, "не может быть меньшей"},
      {1, 2000, 6, 3000, false, "не совместим"},
      {6, 2000, 1, 3000, true, ""},
      {6, 2000, 8, 3000, true, ""},
      {-1, 0, 6, 3000, true, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.messagePart);
    listed.reason = r.listedReason;
    listed.revokeDate = r.listedDate;
    wanted.reason = r.wantedReason;
    wanted.revokeDate = r.wantedDate;
    message.clear();
    EXPECT_EQ(listed.isCompartibleReasons(wanted, &message, "Owner"), r.ok);
    EXPECT_EQ(listed.isCompartibleReasons(wanted, nullptr, "Owner"), r.ok);
    if (r.ok) EXPECT_TRUE(message.empty());
    else EXPECT_TRUE(message.contains(r.messagePart) && message.contains("Owner")) << message.c_str();
  }
}

// Readers ask the pair and the map while a writer adds entries to the delta
// and brings the map up to date; at the end both agree on every serial.
TEST(CrlMap, ConcurrentQueriesAndUpdatesOnLinkedCrls) {
  constexpr int kBase = 200;
  constexpr int kAdded = 200;
  TVyXCrl base, delta;
  base.setCrlNumber(1);
  for (long s = 0; s < kBase; ++s) ASSERT_TRUE(base.addRev(entry(serialOf(s), s % 2 == 0 ? 6 : 1)));
  base.assignDeltaCrl(&delta);
  delta.setCrlNumber(2);
  TVyXCrlMap map;
  map.setPackStatus(true);
  ASSERT_EQ(map.update(base), 0u);

  std::atomic<bool> done{false};
  std::atomic<int> wrong{0};
  auto reader = [&](int seed) {
    long s = seed;
    while (!done.load()) {
      s = (s * 7 + 3) % kBase;
      const int viaPair = base.getCurrentReason(serialOf(s), nullptr);
      TVyX509RevInfo info;
      const int viaMap = map.getLastReason(serialOf(s), &info);
      // Odd serials stay revoked for good; even ones are on hold or reinstated (and packed away).
      if (s % 2 == 1 && (viaPair != 1 || viaMap != 1)) ++wrong;
      if (s % 2 == 0 && (viaPair != 6 && viaPair != 8)) ++wrong;
      if (s % 2 == 0 && viaMap != 6 && viaMap != -1) ++wrong;
    }
  };
  std::thread r1(reader, 1), r2(reader, 2);
  for (long s = 0; s < kAdded; s += 2) {
    {
      // Links and lists change under the base's lock, as the CRL cache does.
      TVyXCrlLocker hold(base, true);
      ASSERT_TRUE(delta.addRev(entry(serialOf(s), 8)));
    }
    ASSERT_EQ(map.update(base), 0u);
  }
  done = true;
  r1.join();
  r2.join();
  EXPECT_EQ(wrong.load(), 0);
  for (long s = 0; s < kBase; ++s) {
    const int expected = s % 2 == 0 ? -1 : 1;
    EXPECT_EQ(map.getLastReason(serialOf(s), nullptr), expected) << s;
    EXPECT_EQ(base.getCurrentReason(serialOf(s), nullptr), s % 2 == 0 ? 8 : 1) << s;
  }
}
