// The database client: handles, the bounded read with a grown buffer,
// objects stored from the core's objects, enumeration kinds and date ranges,
// the status-update check.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/db/db_client.h"
#include "api/db/db_descriptor.h"
#include "core/common/result_codes.h"
#include "core/objects/class_table.h"
#include "core/objects/pki_base.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"
#include "tests/vyx509db/object_fixtures.h"

namespace {

std::unique_ptr<TVyX509Base> objectFromFile(int cls, const std::string& file) {
  std::unique_ptr<TVyX509Base> o(buildVyXBase(cls));
  const std::vector<unsigned char> der = vytest::FileBytes(file);
  if (o == nullptr || o->d2i(der.data(), static_cast<int>(der.size())) == nullptr) return nullptr;
  return o;
}

TEST(DBClient, HandlesAndRefusals) {
  HVyXDB db = 77;
  EXPECT_EQ(VyXDB_Open(&db, "", ""), vyrc::kParameterMissing);
  EXPECT_EQ(db, 0u);
  EXPECT_EQ(VyXDB_Open(&db, "/nonexistent-folder/x.sqlite", ""), 0xC0B01002u);  // the engine's code
  EXPECT_EQ(db, 0u);
  TVyXObjectRec rec;
  VyXRec_Clear(&rec);
  uint32_t size = 0;
  for (HVyXDB bad : {0u, 0x12345678u}) {
    EXPECT_EQ(VyXDB_Close(bad), vyrc::kInvalidHandle);
    EXPECT_EQ(VyXDB_GetX509Object(bad, 2, "AA", nullptr, &size, 0), vyrc::kInvalidHandle);
    EXPECT_EQ(VyXDB_GetX509ObjDescriptor(bad, 2, "AA", &rec), vyrc::kInvalidHandle);
    EXPECT_EQ(putRecordIntoBase(bad, &rec), vyrc::kInvalidHandle);
    EXPECT_EQ(deleteDBX509Object(bad, &rec), vyrc::kInvalidHandle);
    EXPECT_EQ(loadObjectFromBase(bad, nullptr, "AA"), vyrc::kInvalidHandle);
    EXPECT_EQ(checkDBStatusUpdation(bad, [](void*, const TVyXObjectRec*) { return 0; }, nullptr, 0, 0, 0, 0),
              vyrc::kInvalidHandle);
  }
  // The entry points are exported with a leading underscore too.
  EXPECT_NE(dlsym(RTLD_DEFAULT, "_VyXDB_OpenEx"), nullptr);
  EXPECT_NE(dlsym(RTLD_DEFAULT, "_VyXRec_setTelephoneNumber"), nullptr);
}

TEST(DBClient, ObjectsThroughTheCoreAndTheGrowingBuffer) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const std::string dir = vytest::ProcessTempDir() + "client/";
  mkdir(dir.c_str(), 0700);
  const vytest::DerFixtures fx = vytest::MakeDerFixtures(dir);
  ASSERT_TRUE(fx.made);
  HVyXDB db = 0;
  ASSERT_EQ(VyXDB_Open(&db, (dir + "client.sqlite").c_str(), ""), 0u);

  auto big = objectFromFile(2, fx.big);
  auto cert = objectFromFile(2, fx.cert);
  auto crl = objectFromFile(6, fx.crl);
  ASSERT_TRUE(big && cert && crl);
  ASSERT_EQ(putObjectIntoBase(db, big.get(), nullptr, 0, nullptr), 0u);
  ASSERT_EQ(putObjectIntoBase(db, cert.get(), nullptr, 0x2002, nullptr), 0u);
  ASSERT_EQ(putObjectIntoBase(db, crl.get(), cert.get(), 0, nullptr), 0u);

  TVyXDBCtx* ctx = checkDBHandle(db);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->capacity(), 16384u);
  std::unique_ptr<TVyX509Base> back(buildVyXBase(2));
  ASSERT_EQ(loadObjectFromBase(db, back.get(), big->getDBIDStr().c_str()), 0u);
  EXPECT_EQ(back->getDBIDStr(), big->getDBIDStr());
  EXPECT_EQ(ctx->capacity(), vytest::FileBytes(fx.big).size());  // grown once and kept
  ASSERT_EQ(loadObjectFromBase(db, back.get(), cert->getDBIDStr().c_str()), 0u);
  EXPECT_EQ(ctx->capacity(), vytest::FileBytes(fx.big).size());

  // Rows carry what the objects say: the CRL its issuer from the certificate given.
  TVyXObjectRec rec;
  ASSERT_EQ(VyXDB_GetX509ObjDescriptor(db, 6, crl->getDBIDStr().c_str(), &rec), 0u);
  EXPECT_STREQ(rec.IssuerCommonName, "Test CA");
  EXPECT_EQ(rec.RevokeReason, 0);  // no revoked entry
  ASSERT_EQ(VyXDB_GetX509ObjDescriptor(db, 0, cert->getDBIDStr().c_str(), &rec), 0u);  // 0: certificate
  EXPECT_EQ(rec.Status, 0x2002);
  EXPECT_STREQ(rec.SubjectOrganizationName, "Velmar Test");
  EXPECT_NE(rec.NotAfterDate, 0u);
  EXPECT_NE(rec.RegistrationDate, 0u);

  std::unique_ptr<TVyX509Base> missing(buildVyXBase(2));
  EXPECT_EQ(loadObjectFromBase(db, missing.get(), "00"), 0xC0B01004u);
  EXPECT_EQ(VyXDB_Close(db), 0u);
}

TEST(DBClient, EnumerationKindsRangesAndStatusUpdates) {
  HVyXDB db = 0;
  ASSERT_EQ(VyXDB_Open(&db, (vytest::ProcessTempDir() + "enum.sqlite").c_str(), ""), 0u);
  for (int i = 1; i <= 4; ++i) {
    TVyXObjectRec rec;
    VyXRec_Clear(&rec);
    rec.ObjectClass = 2;
    VyXRec_setSubjectKeyID(&rec, ("k" + std::to_string(i)).c_str());
    VyXRec_setRegistrationDate(&rec, 86400 * i);
    VyXRec_setStatus(&rec, 0x2002);
    ASSERT_EQ(putRecordIntoBase(db, &rec), 0u);
  }
  auto keysOf = [&](int kind, const TVyXDBDateRanges* ranges) {
    TVyXObjectRec filter;
    VyXRec_Clear(&filter);
    std::vector<std::string> keys;
    EXPECT_EQ(doEnumDBX509Objects(db, &filter,
                                  [](void* data, const TVyXObjectRec* r) {
                                    static_cast<std::vector<std::string>*>(data)->push_back(r->SubjectKeyID);
                                    return 0;
                                  },
                                  &keys, kind, 0, ranges),
              0u);
    return keys;
  };
  const std::vector<std::string> all = {"K1", "K2", "K3", "K4"};
  EXPECT_EQ(keysOf(1, nullptr), all);  // live rows
  EXPECT_EQ(keysOf(7, nullptr), all);  // every row
  EXPECT_TRUE(keysOf(2, nullptr).empty());  // archived rows: none
  TVyXDBDateRanges ranges{};
  ranges.RegistrationFrom = 86400 * 2;
  ranges.RegistrationTo = 86400 * 3;  // takes in the whole day, up to K4's time at its edge
  EXPECT_EQ(keysOf(3, &ranges), (std::vector<std::string>{"K4", "K3", "K2"}));  // newest first
  ranges.RegistrationTo = 86400 * 3 - 1;
  EXPECT_EQ(keysOf(3, &ranges), (std::vector<std::string>{"K3", "K2"}));

  std::vector<std::string> changed;
  EXPECT_EQ(checkDBStatusUpdation(db,
                                  [](void* data, const TVyXObjectRec* r) {
                                    static_cast<std::vector<std::string>*>(data)->push_back(r->SubjectKeyID);
                                    return r->SubjectKeyID[1] == '2' ? -1 : 0;  // stop after K2
                                  },
                                  &changed, 1000, 0, 0, 0),
            0u);
  EXPECT_EQ(changed, (std::vector<std::string>{"K1", "K2"}));
  EXPECT_EQ(VyXDB_Close(db), 0u);
}

}  // namespace
