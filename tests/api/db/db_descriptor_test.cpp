// Database rows: revocation and hold transitions, fields as text, pattern
// preparation, matching, row identifiers and the deleted state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/db/db_descriptor.h"
#include "rtl/timeutil.h"

namespace {

using D = TVyXDBDescriptor;

// The tests run rows in memory through revocation, text conversion, pattern preparation, matching
// and identifier creation. What ties these together is UsedFields, the mask of fields that carry a
// value: setters raise its bits, a release or a dropped mask clears them, and a pattern without
// any matches every row. A field can also be forced into the mask with an empty or zero value,
// which makes it count although it holds nothing.
struct RevokeCase {
  const char* what;
  int32_t status, reason;  // before
  // The reason handed to doRevoke(): 6 puts the row on hold, 8 and -1 bring it back to 0x2002, and
  // 7, 10 and -2 are refused.
  int call;
  // The result of doRevoke(), false both for a refused reason and for a repeat that finds the row
  // already in the wanted state.
  bool changed;
  // A hold adds 0x100 to the status, 0x2002 becoming 0x2102, and leaves the reason at 0 instead of
  // storing 6. A release stores -1.
  int32_t statusAfter, reasonAfter;
  bool dated;  // RevokationDate set afterwards
};

TEST(DBDescriptorRevoke, Transitions) {
  const RevokeCase cases[] = {
      {"revoke active", 0x2002, 0, 1, true, 0x2005, 1, true},
      {"same reason again", 0x2005, 1, 1, false, 0x2005, 1, true},
      {"other reason", 0x2005, 1, 4, true, 0x2005, 4, true},
      {"reason 9", 0x2002, 0, 9, true, 0x2005, 9, true},
      {"hold", 0x2002, 0, 6, true, 0x2102, 0, true},
      {"hold twice", 0x2102, 0, 6, false, 0x2102, 0, true},
      {"release without hold", 0x2005, 1, 8, true, 0x2002, -1, false},
      {"release a hold", 0x2102, 0, -1, true, 0x2002, -1, false},
      {"reason 7 refused", 0x2002, 0, 7, false, 0x2002, 0, false},
      {"reason 10 refused", 0x2002, 0, 10, false, 0x2002, 0, false},
      {"reason -2 refused", 0x2002, 0, -2, false, 0x2002, 0, false},
  };
  const int64_t t = 1700000000;
  for (const auto& c : cases) {
    D d(2);
    d.setStatus(c.status);
    d.setRevokeReason(c.reason);
    // A repeated revocation or hold writes nothing, so the date expected below has to be in place
    // beforehand. In the rows that do change, it must come from doRevoke() itself.
    if (!c.changed && c.dated) d.setRevokationDate(localToGM(t));
    EXPECT_EQ(d.doRevoke(c.call, t), c.changed) << c.what;
    EXPECT_EQ(d.Status(), c.statusAfter) << c.what;
    EXPECT_EQ(d.RevokeReason(), c.reasonAfter) << c.what;
    // The time passed in is local and is stored as GMT. Undated rows must read 0 and also have the
    // field's bit clear.
    EXPECT_EQ(d.RevokationDate(), c.dated ? int64_t(localToGM(t)) : 0) << c.what;
    EXPECT_EQ((d.UsedFields & D::fRevokationDate) != 0, c.dated) << c.what;
  }
}

TEST(DBDescriptorText, FieldsByBit) {
  D d;
  d.setRevokeReason(-1);
  d.setStatus(0x2005);
  // A date beyond 32 bits: cut to 32 bits it would read 0 instead of 8589934592.
  d.setNotAfterDate(int64_t(1) << 33);
  d.setTitle("Директор");
  // The signed reason is written as an unsigned 32-bit number, so -1 becomes 4294967295. Reading
  // that text back further down must give -1 again.
  EXPECT_EQ(std::string(d.getStrValue(D::fRevokeReason).c_str()), "4294967295");
  EXPECT_EQ(std::string(d.getStrValue(D::fStatus).c_str()), "8197");
  EXPECT_EQ(std::string(d.getStrValue(D::fNotAfterDate).c_str()), "8589934592");
  EXPECT_EQ(std::string(d.getStrValue(D::fTitle).c_str()), "Директор");
  EXPECT_EQ(std::string(d.getStrValue(D::kBlobBit).c_str()), "");
  EXPECT_EQ(std::string(D::strDateTime(0, true).c_str()), "-");

  D e;
  EXPECT_TRUE(e.setStrFlgValue("", D::fTitle));
  EXPECT_EQ(e.UsedFields, D::fTitle);  // forced, also for an empty text
  EXPECT_TRUE(e.setStrFlgValue("0", D::fFlags));
  EXPECT_EQ(e.UsedFields, D::fTitle | D::fFlags);
  EXPECT_TRUE(e.setStrFlgValue("4294967295", D::fRevokeReason));
  EXPECT_EQ(e.RevokeReason(), -1);
  EXPECT_TRUE(e.setStrFlgValue("8193", D::fStatus));
  EXPECT_EQ(e.Status(), 8193);

  D f;
  // One call stores the number in every field named by the mask, and marks exactly those.
  f.setLongFlgValue(77, D::fNotBeforeDate | D::fStatus | D::fFlags);
  EXPECT_EQ(f.NotBeforeDate(), 77);
  EXPECT_EQ(f.Status(), 77);
  EXPECT_EQ(f.Flags(), 77u);
  EXPECT_EQ(f.UsedFields, D::fNotBeforeDate | D::fStatus | D::fFlags);
}

struct DumbCase {
  const char* what;
  uint64_t bit;
  const char* in;
  const char* out;  // "" = emptied with its bit cleared
};

// A lone star, blanks around it or not, would restrict nothing, so the field is dropped from the
// pattern. Key identifiers and serial numbers lose their colons and, like the region, gain a
// closing star: "01:02:03" becomes "010203*" and so matches as a prefix.
TEST(DBDescriptorPattern, RemoveDumbMasks) {
  const DumbCase cases[] = {
      {"star between blanks", D::fSubjectCommonName, "  * ", ""},
      {"star in key id", D::fSubjectKeyID, "*", ""},
      {"key id with colons", D::fSubjectKeyID, "AB:cd", "ABcd*"},
      {"serial with colons", D::fSerialNumber, "01:02:03", "010203*"},
      {"issuer serial with colon", D::fIssuerSerialNumber, "a:b", "ab*"},
      {"region becomes a prefix", D::fStateOrProv, "Київ", "Київ*"},
      {"star region emptied", D::fStateOrProv, "*", ""},
      {"star locality emptied", D::fLocality, "*", ""},
      {"star address emptied", D::fAddress, " *", ""},
      {"lock password star", D::fLockPassword, "*", ""},
      {"UNZR kept", D::fUnzr, "*", "*"},
      {"telephone kept", D::fTelephoneNumber, "*", "*"},
      {"a real mask kept", D::fSubjectCommonName, "Іван*", "Іван*"},
  };
  for (const auto& c : cases) {
    D d;
    d.setStrValue(c.bit, c.in);
    d.removeDumbMasks();
    EXPECT_STREQ(d.getStrCharValue(c.bit), c.out) << c.what;
    // An emptied field must lose its bit as well, since a bit left on an empty text would match
    // only rows where that field is empty.
    EXPECT_EQ((d.UsedFields & c.bit) != 0, *c.out != 0) << c.what;
  }
  D u;
  u.setSubjectCommonName("іван петрович");
  u.setAlgorithmID("dstu4145le");
  u.setTelephoneNumber("ext");
  u.setStrFlgValue("", D::fTitle);
  // Case folding must cover Cyrillic letters, yet leave the algorithm identifier and the telephone
  // number as they were.
  u.toUpperCase();
  EXPECT_STREQ(u.SubjectCommonName(), "ІВАН ПЕТРОВИЧ");
  EXPECT_STREQ(u.AlgorithmID(), "dstu4145le");
  EXPECT_STREQ(u.TelephoneNumber(), "ext");
  EXPECT_NE(u.UsedFields & D::fTitle, 0u);  // forced bits survive
}

struct MatchCase {
  const char* what;
  // Plain function pointers, so the lambdas in the table cannot capture anything.
  void (*row)(D&);
  void (*pattern)(D&);
  bool ignoreCase;
  bool match;
};

// Flags match when the row has all the pattern's bits: 7 contains 5, but 4 lacks the bit 1. Status
// is compared whole, so 0x2102 does not match 0x2002 although it contains every bit of it. Title
// and lock password do not influence the result even when the pattern sets them.
TEST(DBDescriptorMatch, Fields) {
  const MatchCase cases[] = {
      {"empty pattern", [](D& r) { r.setFlags(7); }, [](D&) {}, false, true},
      {"flags 5 in 7", [](D& r) { r.setFlags(7); }, [](D& p) { p.setFlags(5); }, false, true},
      {"flags 5 not in 4", [](D& r) { r.setFlags(4); }, [](D& p) { p.setFlags(5); }, false, false},
      {"status equal", [](D& r) { r.setStatus(0x2002); }, [](D& p) { p.setStatus(0x2002); }, false, true},
      {"status held differs", [](D& r) { r.setStatus(0x2102); }, [](D& p) { p.setStatus(0x2002); }, false, false},
      {"name mask", [](D& r) { r.setSubjectCommonName("Іван Петров"); },
       [](D& p) { p.setSubjectCommonName("Іван*"); }, false, true},
      {"name mask case", [](D& r) { r.setSubjectCommonName("Іван Петров"); },
       [](D& p) { p.setSubjectCommonName("ІВАН*"); }, false, false},
      {"name mask ignoring case", [](D& r) { r.setSubjectCommonName("Іван Петров"); },
       [](D& p) { p.setSubjectCommonName("ІВАН*"); }, true, true},
      {"forced empty text matches only empty", [](D& r) { r.setSubjectEMail("a@b"); },
       [](D& p) { p.setStrFlgValue("", D::fSubjectEMail); }, false, false},
      {"date equal", [](D& r) { r.setNotAfterDate(100); }, [](D& p) { p.setNotAfterDate(100); }, false, true},
      {"date differs", [](D& r) { r.setNotAfterDate(101); }, [](D& p) { p.setNotAfterDate(100); }, false, false},
      {"EDRPOU mask", [](D& r) { r.setEDRPOUCode("12345678"); }, [](D& p) { p.setEDRPOUCode("1234????"); },
       false, true},
      {"title ignored", [](D& r) { r.setTitle("a"); }, [](D& p) { p.setTitle("b"); }, false, true},
      {"lock password ignored", [](D&) {}, [](D& p) { p.setLockPassword("x"); }, false, true},
  };
  for (const auto& c : cases) {
    D row, pattern;
    c.row(row);
    c.pattern(pattern);
    EXPECT_EQ(row.matchFields(pattern, c.ignoreCase), c.match) << c.what;
  }
}

TEST(DBDescriptorRow, IdentifierDeliveryAndLife) {
  // The constructor argument is the object class, and it enters the identifier: a and b agree,
  // while c differs with the same key identifier.
  D a(2), b(2), c(3);
  for (D* d : {&a, &b, &c}) d->setSubjectKeyID("0123456789ABCDEF0123456789ABCDEF01234567");
  a.initRowID();
  b.initRowID();
  c.initRowID();
  EXPECT_NE(a.RowID, 0u);
  EXPECT_EQ(a.RowID, b.RowID);
  EXPECT_NE(a.RowID, c.RowID);
  b.setSubjectKeyID("0123456789ABCDEF0123456789ABCDEF01234568");
  b.initRowID();
  EXPECT_EQ(a.RowID, b.RowID);  // a record with an identifier keeps it
  // Zero stands for no identifier, so initRowID() computes a new one from the changed key
  // identifier.
  b.RowID = 0;
  b.initRowID();
  EXPECT_NE(a.RowID, b.RowID);

  D n;
  EXPECT_FALSE(n.isNoDelivered("a@b.ua"));
  EXPECT_TRUE(n.isNoDelivered(nullptr));
  // Stored in capitals to show that the address comparison further down ignores case.
  n.setIssuerEMail("A@B.UA");
  EXPECT_FALSE(n.isNoDelivered(nullptr));
  n.setFlags(0x800);
  EXPECT_TRUE(n.isNoDelivered("a@b.ua"));
  EXPECT_FALSE(n.isNoDelivered("c@b.ua"));

  D key(2);
  key.setSubjectKeyID("AA");
  key.setStatus(0x2002);
  key.setTitle("t");
  // The two-argument copy takes the key identifier, plus the status when asked, and leaves the
  // title behind. The plain copy takes all fields.
  const D keyOnly(key, false), withStatus(key, true), whole(key);
  EXPECT_EQ(keyOnly.UsedFields, D::fSubjectKeyID);
  EXPECT_EQ(withStatus.UsedFields, D::fSubjectKeyID | D::fStatus);
  EXPECT_EQ(whole.UsedFields, key.UsedFields);
  EXPECT_EQ(whole.ObjectClass, 2);
  EXPECT_EQ(whole.RecordSize, D::kDBRecordSize);

  // The last two arguments bound the bits to count, both ends included: 0x5 from 1 to 4 gives 2.
  // From 0x40000000 up only two bits remain in 32, and a start of 0 counts nothing.
  EXPECT_EQ(countBits(0x7, 1, 4), 3);
  EXPECT_EQ(countBits(0x5, 1, 4), 2);
  EXPECT_EQ(countBits(0xFFFFFFFF, 0x40000000, 0xFFFFFFFF), 2);
  EXPECT_EQ(countBits(0x7, 0, 4), 0);
}

}  // namespace
