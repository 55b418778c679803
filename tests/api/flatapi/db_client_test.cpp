// The database client: handles, the bounded read with a grown buffer,
// objects stored from the core's objects, enumeration kinds and date ranges,
// the status-update check.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/db/db_client.h"
#include "api/db/db_descriptor.h"
#include "api/db/db_filter.h"
#include "core/cfg/xml_node_parser.h"
#include "core/common/result_codes.h"
#include "core/objects/class_table.h"
#include "core/objects/pki_base.h"
#include "core/requests/rev_req.h"
#include "core/x509/x509_cert.h"
#include "core/crl/x509_rev.h"
#include "tests/support/oracle.h"
#include "tests/support/process_temp_dir.h"
#include "tests/vyx509db/object_fixtures.h"

namespace {

// A certificate's fields as the openssl command prints them.
std::string opensslField(const std::string& pem, const std::string& option) {
  // The option is passed unquoted on purpose of its callers, which hand over several words at
  // once, such as "-startdate -dateopt iso_8601"; the file name is quoted. With -noout the command
  // prints the requested field and not the certificate. Trailing newlines and spaces are cut so
  // that a caller can compare the text or look for its last line.
  std::string out = vytest::ShellOutput("openssl x509 -in " + vytest::ShellQuote(pem) + " -noout " + option);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Gives null both when no object can be built for the class and when the bytes do not parse as
// that class, so callers assert on the pointer before using it. The caller owns the object.
std::unique_ptr<TVyX509Base> objectFromFile(int cls, const std::string& file) {
  std::unique_ptr<TVyX509Base> o(buildVyXBase(cls));
  const std::vector<unsigned char> der = vytest::FileBytes(file);
  if (o == nullptr || o->d2i(der.data(), static_cast<int>(der.size())) == nullptr) return nullptr;
  return o;
}

TEST(DBClient, HandlesAndRefusals) {
  // Starting from 77 rather than 0 shows that a refused open writes zero into the handle; a call
  // that left it untouched would fail the next check.
  HVyXDB db = 77;
  EXPECT_EQ(VyXDB_Open(&db, "", ""), vyrc::kParameterMissing);
  EXPECT_EQ(db, 0u);
  EXPECT_EQ(VyXDB_Open(&db, "/nonexistent-folder/x.sqlite", ""), 0xC0B01002u);  // the engine's code
  EXPECT_EQ(db, 0u);
  TVyXObjectRec rec;
  VyXRec_Clear(&rec);
  uint32_t size = 0;
  // Zero and a number that no open returned get the same code from each call. The handle is looked
  // at before the other arguments: loadObjectFromBase is given a null object here and still
  // answers with kInvalidHandle.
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
  // The fourth argument is the status of the stored row: the small certificate gets 0x2002, which
  // is read back below, and the other two get 0. The CRL is stored with the certificate as its
  // third argument, and its row takes the issuer's name from there.
  ASSERT_EQ(putObjectIntoBase(db, big.get(), nullptr, 0, nullptr), 0u);
  ASSERT_EQ(putObjectIntoBase(db, cert.get(), nullptr, 0x2002, nullptr), 0u);
  ASSERT_EQ(putObjectIntoBase(db, crl.get(), cert.get(), 0, nullptr), 0u);

  // The context behind the handle is fetched only to watch the capacity of its read buffer, which
  // starts at 16384 bytes and is kept between reads.
  TVyXDBCtx* ctx = checkDBHandle(db);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->capacity(), 16384u);
  std::unique_ptr<TVyX509Base> back(buildVyXBase(2));
  ASSERT_EQ(loadObjectFromBase(db, back.get(), big->getDBIDStr().c_str()), 0u);
  EXPECT_EQ(back->getDBIDStr(), big->getDBIDStr());
  // The expected capacity is the exact length of the large certificate's file, not a doubled or
  // rounded size. The smaller certificate read next must leave it unchanged, so the buffer does
  // not shrink.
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

  // A filter loaded from XML selects through the engine.
  const std::string xml = dir + "filter.xml";
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // parser then finds a complete file. 67108864 is 0x4000000, a single bit; it is not compared for
  // equality with the row's status, since a row of status 0x2002 is expected to pass.
  std::ofstream(xml) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<filters Class=\"2\">"
                        "<filter SubjectCommonName=\"test*\" CertStatus=\"67108864\"/></filters>\n";
  TCXMLNodeParser parser;
  ASSERT_EQ(parser.load(xml.c_str()), 0);
  // The filter is built for class 2, filled from the first parsed node and then prepared, all
  // before loadRecords takes it.
  TVyXDBFilter loaded(2);
  loaded.fromXML(parser.nodes()->at(0));
  loaded.prepare(nullptr);
  std::vector<std::string> names;
  // The callback has no captures, so it converts to a plain function pointer; the vector reaches
  // it through the untyped data argument and must be cast back to exactly the type passed here.
  ASSERT_EQ(ctx->loadRecords(loaded, &names,
                             [](void* data, TVyX509ObjInfo* r) {
                               static_cast<std::vector<std::string>*>(data)->push_back(r->getStrCharValue(
                                   TVyX509ObjInfo::fSubjectCommonName));
                               return 0;
                             },
                             0),
            0u);
  EXPECT_EQ(names, std::vector<std::string>{"Test CA"});  // status 0x2002 is in the set; Big is not named so

  std::unique_ptr<TVyX509Base> missing(buildVyXBase(2));
  // No row has the key "00", and the answer is a code from the same 0xC0B010xx range as the failed
  // open in the first test, not an empty object with a zero result.
  EXPECT_EQ(loadObjectFromBase(db, missing.get(), "00"), 0xC0B01004u);
  EXPECT_EQ(VyXDB_Close(db), 0u);
}

// A revocation request's row names the certificate it revokes, from that
// certificate's record.
TEST(DBClient, RevocationRequestRowNamesTheRevokedCertificate) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const std::string dir = vytest::ProcessTempDir() + "revreq/";
  mkdir(dir.c_str(), 0700);
  const vytest::DerFixtures fx = vytest::MakeDerFixtures(dir);
  ASSERT_TRUE(fx.made);
  auto cert = objectFromFile(2, fx.cert);
  ASSERT_TRUE(cert);
  HVyXDB db = 0;
  ASSERT_EQ(VyXDB_Open(&db, (dir + "revreq.sqlite").c_str(), ""), 0u);
  ASSERT_EQ(putObjectIntoBase(db, cert.get(), nullptr, 0x2002, nullptr), 0u);
  TVyXObjectRec certRec;
  // This record is a copy in memory. The setters below change the copy and it is not written back,
  // so values such as "Officer" or "TKN-7" can reach the request's row only through the record
  // passed to putObjectIntoBase.
  ASSERT_EQ(VyXDB_GetX509ObjDescriptor(db, 2, cert->getDBIDStr().c_str(), &certRec), 0u);
  VyXRec_setSubjectUID(&certRec, "uid-abc");
  VyXRec_setTitle(&certRec, "Officer");
  VyXRec_setTokenSerial(&certRec, "TKN-7");
  VyXRec_setFlags(&certRec, 0x40);
  VyXRec_setObjectBasePolicy(&certRec, "1.2.3.4");
  VyXRec_setObjectPofileID(&certRec, 21);
  VyXRec_setSubjectOrganizationalUnitName(&certRec, "Unit");

  // The cast is unchecked and relies on objectFromFile having built a class 2 object. The first
  // argument, 6, is the revocation reason, which is read back from the stored request further
  // down.
  const TVyX509Rev entry = static_cast<TVyX509*>(cert.get())->makeRev(6, 0, 0, false);
  TVyXRevReq request(&entry);
  ASSERT_EQ(request.getClass(), 9);
  ASSERT_EQ(putObjectIntoBase(db, &request, cert.get(), 0, &certRec), 0u);
  TVyXObjectRec row;
  ASSERT_EQ(VyXDB_GetX509ObjDescriptor(db, 9, request.getDBIDStr().c_str(), &row), 0u);
  // Two fields of a request's row hold something other than their names suggest: ExternalUserID
  // carries the certificate's subject key identifier in upper case, and IssuerSerialNumber carries
  // its issuer key identifier.
  EXPECT_STREQ(row.ExternalUserID, TCString(certRec.SubjectKeyID).upper().c_str());
  EXPECT_STREQ(row.SubjectCommonName, "Test CA");
  EXPECT_STREQ(row.SubjectOrganizationName, "Velmar Test");
  EXPECT_STREQ(row.SubjectOrganizationalUnitName, "Unit");
  EXPECT_STREQ(row.IssuerSerialNumber, certRec.IssuerKeyID);
  // Set as "uid-abc" and read back as "UID-ABC": the identifier is upper-cased on its way into the
  // row, while the title keeps its case.
  EXPECT_STREQ(row.SubjectUID, "UID-ABC");
  EXPECT_STREQ(row.Title, "Officer");
  EXPECT_STREQ(row.TokenSerial, "TKN-7");
  EXPECT_EQ(row.Flags, 0x40u);
  EXPECT_STREQ(row.ObjectBasePolicy, "1.2.3.4");
  EXPECT_EQ(row.ObjectPofileID, 21);
  EXPECT_STREQ(row.IssuerEMail, "");

  // The stored request reads back and names the serial that openssl prints.
  TVyXRevReq back;
  ASSERT_EQ(loadObjectFromBase(db, &back, request.getDBIDStr().c_str()), 0u);
  std::string serial = opensslField(dir + "ca.pem", "-serial");
  // Turns "serial=0A1B" into "0A1B". If there were no equals sign, npos + 1 would wrap to 0 and
  // the whole text would be kept, so the comparison would fail and show it.
  serial = serial.substr(serial.find('=') + 1);
  EXPECT_STRCASEEQ(back.getRevoked().getSerialStr().c_str(), serial.c_str());
  EXPECT_EQ(back.getRevokeReason(), 6);
  // Without the certificate's record the row is the request's own.
  ASSERT_EQ(putObjectIntoBase(db, &request, cert.get(), 0, nullptr), 0u);
  ASSERT_EQ(VyXDB_GetX509ObjDescriptor(db, 9, request.getDBIDStr().c_str(), &row), 0u);
  EXPECT_STREQ(row.ExternalUserID, "");
  EXPECT_STREQ(row.Title, "");
  ASSERT_EQ(VyXDB_Close(db), 0u);
}

TEST(DBClient, EnumerationKindsRangesAndStatusUpdates) {
  HVyXDB db = 0;
  ASSERT_EQ(VyXDB_Open(&db, (vytest::ProcessTempDir() + "enum.sqlite").c_str(), ""), 0u);
  // Four rows, one per day: K1 is registered at 86400, K2 at 172800, K3 at 259200 and K4 at
  // 345600. The keys are given in lower case and come back in upper case.
  for (int i = 1; i <= 4; ++i) {
    TVyXObjectRec rec;
    VyXRec_Clear(&rec);
    rec.ObjectClass = 2;
    VyXRec_setSubjectKeyID(&rec, ("k" + std::to_string(i)).c_str());
    VyXRec_setRegistrationDate(&rec, 86400 * i);
    VyXRec_setStatus(&rec, 0x2002);
    ASSERT_EQ(putRecordIntoBase(db, &rec), 0u);
  }
  // Runs one enumeration with a cleared filter, so that the kind and the ranges alone decide the
  // rows. Keys are kept in the order of delivery, which lets the callers check the sorting too.
  auto keysOf = [&](int kind, const TVyXDBDateRanges* ranges) {
    TVyXObjectRec filter;
    VyXRec_Clear(&filter);
    std::vector<std::string> keys;
    // EXPECT is needed here: a fatal ASSERT returns without a value, which does not compile in a
    // lambda that returns a vector.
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
  // The braces zero the whole structure, so only the registration bounds assigned below are set.
  TVyXDBDateRanges ranges{};
  ranges.RegistrationFrom = 86400 * 2;
  // The upper bound reaches one day further, inclusive: 259200 + 86400 = 345600, exactly K4's
  // time, so K4 is selected.
  ranges.RegistrationTo = 86400 * 3;  // takes in the whole day, up to K4's time at its edge
  EXPECT_EQ(keysOf(3, &ranges), (std::vector<std::string>{"K4", "K3", "K2"}));  // newest first
  // One second less moves the end to 259199 + 86400 = 345599. K4 at 345600 drops out, while K3 at
  // 259200 stays although it lies past the bound as given.
  ranges.RegistrationTo = 86400 * 3 - 1;
  EXPECT_EQ(keysOf(3, &ranges), (std::vector<std::string>{"K3", "K2"}));

  std::vector<std::string> changed;
  // A nonzero return from the callback ends the walk but is not an error: the call still gives 0.
  // K2 is in the list because the callback stores the key before it returns -1; K3 and K4 are not
  // reached.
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

namespace {

// The text is in UTC, so timegm is used; mktime would shift the result by the local time zone. The
// structure starts zeroed because strptime sets only the fields its format names, and the trailing
// Z is left unread.
int64_t isoTime(const std::string& text) {  // "name=YYYY-MM-DD HH:MM:SSZ"
  struct tm t {};
  strptime(text.substr(text.find('=') + 1).c_str(), "%Y-%m-%d %H:%M:%S", &t);
  return timegm(&t);
}

TEST(ObjectRecords, FilledFromOpensslObjects) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const std::string dir = vytest::ProcessTempDir() + "assign/";
  mkdir(dir.c_str(), 0700);
  const vytest::DerFixtures fx = vytest::MakeDerFixtures(dir);
  ASSERT_TRUE(fx.made);
  auto cert = objectFromFile(2, fx.cert);
  auto crl = objectFromFile(6, fx.crl);
  ASSERT_TRUE(cert && crl);
  const std::string pem = dir + "ca.pem";

  TVyXDBDescriptor row;
  ASSERT_EQ(row.assignObject(cert.get(), 12345678, 0, 0, nullptr), 1);
  EXPECT_EQ(row.ObjectClass, 2);
  EXPECT_STREQ(row.SubjectCommonName(), "Test CA");
  EXPECT_STREQ(row.SubjectOrganizationName(), "Velmar Test");
  EXPECT_STREQ(row.IssuerCommonName(), "Test CA");
  EXPECT_EQ(row.RegistrationDate(), 12345678);
  EXPECT_EQ(row.NotBeforeDate(), isoTime(opensslField(pem, "-startdate -dateopt iso_8601")));
  EXPECT_EQ(row.NotAfterDate(), isoTime(opensslField(pem, "-enddate -dateopt iso_8601")));
  std::string serial = opensslField(pem, "-serial");
  serial = serial.substr(serial.find('=') + 1);
  EXPECT_STRCASEEQ(TCString(row.SerialNumber()).str().c_str(), serial.c_str());
  std::string ski = opensslField(pem, "-ext subjectKeyIdentifier");
  // openssl prints a heading line and then the identifier as pairs with colons. Only the last line
  // is kept, since letters of the heading such as "b" or "e" would pass as hexadecimal digits
  // below. This depends on opensslField having cut the final newline; otherwise the last line
  // would be empty.
  ski = ski.substr(ski.find_last_of('\n') + 1);
  std::string skiHex;
  for (char c : ski)
    if (isxdigit(static_cast<unsigned char>(c))) skiHex += c;
  EXPECT_STRCASEEQ(row.SubjectKeyID(), skiHex.c_str());
  const std::vector<unsigned char> der = vytest::FileBytes(fx.cert);
  // assignObject keeps the object's full DER in the row. The assignObject_nb variant used in the
  // loop below fills the fields but leaves the blob null.
  ASSERT_EQ(row.blobSize(), der.size());
  EXPECT_EQ(memcmp(row.blob(), der.data(), der.size()), 0);
  EXPECT_NE(row.RowID, 0u);
  EXPECT_STREQ(row.clCaption(), getVyXCaption(2, false));
  EXPECT_STREQ(row.clGi_Caption(), getVyXGI_caption(2));

  // A profile follows from the flags when the object names none.
  const struct {
    // Each flag value should lead to one profile; 0x4001 and 0x1 both give 1, so the added 0x4000
    // bit makes no difference there.
    uint32_t extraFlags;
    int32_t profile;
  } profiles[] = {{0x20, 20}, {0x4001, 1}, {0x1, 1}, {0x200000, 21}, {0x400000, 22}};
  for (const auto& p : profiles) {
    TVyXDBDescriptor r;
    r.assignObject_nb(cert.get(), 0, 0, p.extraFlags, nullptr);
    // A certificate that names a profile of its own keeps it, and the table then does not apply.
    if (cert->profileID() < 1) {
      EXPECT_EQ(r.ObjectPofileID(), p.profile) << std::hex << p.extraFlags;
    }
    EXPECT_NE(r.RegistrationDate(), 0);  // 0: now
    EXPECT_EQ(r.blob(), nullptr);
  }

  // A CRL: its count of revoked entries and its kind (1 full CRL); its
  // issuer from the certificate given.
  TVyXDBDescriptor crlRow;
  crlRow.assignObject(crl.get(), 0, 0, 0, cert.get());
  EXPECT_EQ(crlRow.RevokeReason(), 0);
  EXPECT_EQ(crlRow.ObjectPofileID(), 1);
  EXPECT_STREQ(crlRow.IssuerCommonName(), "Test CA");
  // The CRL's row is keyed by the CA: its SubjectKeyID is the subject key identifier that openssl
  // printed for the CA certificate.
  EXPECT_STRCASEEQ(crlRow.SubjectKeyID(), skiHex.c_str());

  TVyXDBDescriptor pattern;
  pattern.setSubjectCommonName("test*");
  TVyXDBDescriptor probe;
  // The last argument decides the result: "test*" matches "Test CA" with true and not with false.
  // The "Other*" pattern then fails with true, so that setting does not simply accept everything.
  EXPECT_TRUE(probe.matchObject(cert.get(), pattern, true));
  EXPECT_FALSE(probe.matchObject(cert.get(), pattern, false));
  pattern.setSubjectCommonName("Other*");
  EXPECT_FALSE(probe.matchObject(cert.get(), pattern, true));
}

}  // namespace
