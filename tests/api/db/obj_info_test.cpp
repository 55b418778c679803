// The object record: setters and cuts, the used-fields mask, BLOB
// ownership, copying, comparing and the owner test.
#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include <cstring>
#include <ctime>
#include <string>

#include "api/db/obj_info.h"

namespace {

using R = TVyX509ObjInfo;

// The count is in units, not bytes: 64 repeats of a two-byte letter make 128 bytes.
std::string rep(const std::string& unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += unit;
  return s;
}

struct CutCase {
  const char* what;
  uint64_t bit;
  std::string in;
  std::string out;
};

// Texts are limited in bytes, and a cut may not leave half of a UTF-8 letter behind. The stored
// text can therefore end one byte short of the limit.
TEST(ObjInfoSetters, TextsAreCutOnCharacterBoundaries) {
  const std::string cy = "Ж";  // two bytes
  // Take "a" followed by 64 Cyrillic letters: 129 bytes against a limit of 128. A plain cut would
  // split the last letter, so it is dropped whole and 1 + 63 * 2 = 127 bytes remain. For UNZR, 33
  // bytes shrink to 31 in the same way.
  const CutCase cases[] = {
      {"128 bytes fit 129", R::fSubjectCommonName, rep("a", 128), rep("a", 128)},
      {"129 bytes cut to 128", R::fSubjectCommonName, rep("a", 129), rep("a", 128)},
      {"64 bytes fit 65", R::fSerialNumber, rep("7", 64), rep("7", 64)},
      {"65 bytes cut to 64", R::fSerialNumber, rep("7", 65), rep("7", 64)},
      {"Cyrillic: 64 letters fit 129", R::fTitle, rep(cy, 64), rep(cy, 64)},
      {"Cyrillic: 65 letters cut to 64", R::fTitle, rep(cy, 65), rep(cy, 64)},
      {"a letter is never split", R::fTitle, "a" + rep(cy, 64), "a" + rep(cy, 63)},
      {"UNZR holds 32 bytes", R::fUnzr, rep("1", 40), rep("1", 32)},
      {"UNZR: a split letter is dropped", R::fUnzr, "1" + rep(cy, 16), "1" + rep(cy, 15)},
  };
  for (const auto& c : cases) {
    R r;
    // The setter returns the field's bit even when it had to cut the text, so the result does not
    // tell the caller about a loss.
    EXPECT_EQ(r.setStrValue(c.bit, c.in.c_str()), c.bit) << c.what;
    EXPECT_EQ(r.getStrCharValue(c.bit), c.out) << c.what;
    EXPECT_EQ(r.UsedFields, c.bit) << c.what;
  }
}

// The bit in UsedFields follows the value: an empty or null text and a zero number take the field
// out of use. The registration date differs, since zero there asks for the current time.
TEST(ObjInfoSetters, BitsFollowValues) {
  R r;
  r.setSubjectCommonName("Іван");
  r.setSubjectCommonName("");
  EXPECT_STREQ(r.SubjectCommonName(), "");
  EXPECT_EQ(r.UsedFields, 0u);
  r.setSubjectCommonName(nullptr);
  EXPECT_EQ(r.UsedFields, 0u);

  r.setRevokeReason(0);
  EXPECT_EQ(r.UsedFields & R::fRevokeReason, 0u);
  // Any non-zero reason counts as a value, negative ones included.
  r.setRevokeReason(-1);
  EXPECT_EQ(r.RevokeReason(), -1);
  EXPECT_NE(r.UsedFields & R::fRevokeReason, 0u);

  // The clock is read before and after the call, so the test holds even if the second changes in
  // between.
  const int64_t before = time(nullptr);
  r.setRegistrationDate(0);
  EXPECT_GE(r.RegistrationDate(), before);
  EXPECT_LE(r.RegistrationDate(), time(nullptr));
  EXPECT_NE(r.UsedFields & R::fRegistrationDate, 0u);

  r.setFlags(0x80000000u);
  EXPECT_EQ(r.Flags(), 0x80000000u);
  // 2^33 does not fit in 32 bits, so a date stored in a narrower field would come back changed.
  r.setNotAfterDate(int64_t(1) << 33);  // past 2038
  EXPECT_EQ(r.NotAfterDate(), int64_t(1) << 33);

  // A setter of another kind refuses the bit.
  EXPECT_EQ(r.setStrValue(R::fStatus, "1"), 0u);
  EXPECT_EQ(r.setLongValue(R::fTitle, 1), 0u);
  EXPECT_EQ(r.setStrValue(R::kBlobBit, "x"), 0u);
  // Two bits at once name no single field, so nothing is stored and the result is 0.
  EXPECT_EQ(r.setStrValue(R::fTitle | R::fUnzr, "x"), 0u);
}

// setUsedFields can force a mask that disagrees with the contents, and setupUsedFields derives it
// again from the fields that hold a value. The two clearing methods differ in one point: clear
// keeps RowID and clearData resets it.
TEST(ObjInfoSetters, MaskRebuildAndClear) {
  R r;
  r.allocateBLOB(3);
  EXPECT_EQ(r.setupUsedFields(), R::kBlobBit);

  r.setUnzr("19800101-01234");
  r.setStatus(0x2001);
  r.setUsedFields(0x1, true);
  EXPECT_EQ(r.UsedFields, 0x1u);
  // The forced bit 0x1 disappears because its field is empty, while the text, the status and the
  // BLOB set earlier get their bits back.
  r.setupUsedFields();
  EXPECT_EQ(r.UsedFields, R::fUnzr | R::fStatus | R::kBlobBit);

  r.RowID = 77;
  r.ObjectClass = 2;
  r.clear();
  EXPECT_EQ(r.RowID, 77u);
  EXPECT_EQ(r.ObjectClass, 0);
  EXPECT_EQ(r.UsedFields, 0u);
  EXPECT_STREQ(r.Unzr(), "");
  EXPECT_EQ(r.blob(), nullptr);

  r.setStatus(5);
  r.setTitle("x");
  r.clearData();
  EXPECT_EQ(r.RowID, 0u);
  EXPECT_EQ(r.Status(), 0);
  EXPECT_STREQ(r.Title(), "");
}

// A BLOB has one owner at a time. These steps follow the pointer from record to record and check
// that the BLOB bit moves with it.
TEST(ObjInfoBlob, CopyAndTake) {
  R a;
  const uint8_t der[] = {0x30, 0x03, 0x02, 0x01, 0x05};
  a.setObject(const_cast<uint8_t*>(der), sizeof der, true);
  a.setSubjectCommonName("A");
  a.RowID = 9;
  ASSERT_EQ(a.blobSize(), sizeof der);

  R b;
  // Without the BLOB the other fields and RowID are still copied, and the mask must not claim a
  // BLOB that was not taken.
  b.copyFrom(a, false);
  EXPECT_EQ(b.blob(), nullptr);
  EXPECT_EQ(b.UsedFields, R::fSubjectCommonName);
  EXPECT_EQ(b.RowID, 9u);

  const uint8_t* owned = a.blob();
  // With true the buffer is handed over, not duplicated: the pointer stays the same and the source
  // loses both its pointer and its bit. The source is changed by this call.
  b.copyFrom(a, true);
  EXPECT_EQ(b.blob(), owned);
  EXPECT_NE(b.UsedFields & R::kBlobBit, 0u);
  EXPECT_EQ(a.blob(), nullptr);
  EXPECT_EQ(a.UsedFields & R::kBlobBit, 0u);
  EXPECT_EQ(0, memcmp(b.blob(), der, sizeof der));

  auto* raw = static_cast<uint8_t*>(OPENSSL_malloc(2));
  // With false the record keeps the very pointer it is given, so the buffer is allocated with
  // OPENSSL_malloc and the test must not free it itself.
  b.setObject(raw, 2, false);
  EXPECT_EQ(b.blob(), raw);
  b.free();
  EXPECT_EQ(b.blob(), nullptr);
  EXPECT_EQ(b.UsedFields & R::kBlobBit, 0u);
  EXPECT_NE(b.UsedFields & R::fSubjectCommonName, 0u);  // free keeps the other bits
}

// Compares three ways of partial copying. They differ in what happens to fields the source does
// not have and in whether the target is touched at all.
TEST(ObjInfoCopy, GetFromSetIssuerAndByFlags) {
  R src;
  src.ObjectClass = 2;
  src.setSubjectCommonName("Петро");
  src.setSubjectUID("1234567890");
  src.setSubjectKeyID("AB12");
  src.setStatus(0x2002);
  src.setRegistrationDate(0);

  R dst;
  // The class is taken over along with the chosen fields, although it has no bit in the mask
  // passed in.
  dst.getFrom(src, R::fSubjectCommonName | R::fStatus);
  EXPECT_EQ(dst.UsedFields, R::fSubjectCommonName | R::fStatus);
  EXPECT_EQ(dst.ObjectClass, 2);

  R empty;
  dst.getFrom(empty, R::fStatus);  // a zero value clears the field and its bit
  EXPECT_EQ(dst.UsedFields, R::fSubjectCommonName);

  R issued;
  // The subject's name, UID and key identifier become the issuer's fields of the new record.
  // Nothing else of the source, such as its status, may follow.
  issued.setIssuer(src, 0);
  EXPECT_STREQ(issued.IssuerCommonName(), "Петро");
  EXPECT_STREQ(issued.IssuerUID(), "1234567890");
  EXPECT_STREQ(issued.IssuerKeyID(), "AB12");
  EXPECT_EQ(issued.UsedFields, R::fIssuerCommonName | R::fIssuerUID | R::fIssuerKeyID);

  R target;
  // The source has no title, so its bit is skipped and not set with an empty value. If none of the
  // requested fields is in use, the target keeps even its class.
  src.assignDBRecByFlags(target, R::fSubjectKeyID | R::fTitle);
  EXPECT_EQ(target.UsedFields, R::fSubjectKeyID);
  R untouched;
  src.assignDBRecByFlags(untouched, R::fTitle);
  EXPECT_EQ(untouched.UsedFields, 0u);
  EXPECT_EQ(untouched.ObjectClass, 0);
}

struct CompareCase {
  const char* what;
  uint64_t bit;
  const char* a;
  const char* b;
  // The exact expected result, not just its sign. Case-sensitive "ab" against "AB" gives 1,
  // because lower-case letters have the higher byte values.
  int sign;
};

TEST(ObjInfoCompare, FieldsByCaseRule) {
  const CompareCase cases[] = {
      {"common name ignores case", R::fSubjectCommonName, "іван", "ІВАН", 0},
      {"e-mail ignores case", R::fSubjectEMail, "A@B.UA", "a@b.ua", 0},
      {"key id keeps case", R::fSubjectKeyID, "ab", "AB", 1},
      {"EDRPOU keeps case", R::fEDRPOUCode, "a1", "A1", 1},
      {"lock password ignores case", R::fLockPassword, "Secret", "SECRET", 0},
      {"ordered", R::fSerialNumber, "01", "02", -1},
  };
  for (const auto& c : cases) {
    R a, b;
    a.setStrValue(c.bit, c.a);
    b.setStrValue(c.bit, c.b);
    EXPECT_EQ(a.compareByField(b, c.bit), c.sign) << c.what;
    // Only one field is filled in, so comparing all fields must give the same answer as comparing
    // that field alone.
    EXPECT_EQ(a.compareByField(b, 0), c.sign) << c.what << " (every field)";
  }
  R a, b;
  a.setStatus(0x2001);
  b.setStatus(0x2005);
  EXPECT_LT(a.compareByField(b, R::fStatus), 0);
  EXPECT_EQ(a.compareByField(b, R::fStatus | R::fFlags), 0);  // combinations answer 0
  EXPECT_NE(a.compareByField(b, 0), 0);                      // zero bit compares values

  // The names differ only in case and the reasons differ in value, yet the records must count as
  // equal. The title added later shows that a real difference is still found: an empty text sorts
  // before "t".
  R x, y;
  x.setSubjectCommonName("A");
  y.setSubjectCommonName("a");
  x.setRevokeReason(1);
  y.setRevokeReason(4);
  EXPECT_EQ(x.compareVs(y), 0);  // the reason is not compared
  y.setTitle("t");
  EXPECT_LT(x.compareVs(y), 0);
}

struct SameCase {
  const char* what;
  const char *cn1, *ed1, *dr1;
  int prof1;
  const char *cn2, *ed2, *dr2;
  int prof2;
  const char *uid1, *uid2;
  bool same;
};

// Which fields decide depends on which are filled in. With a name and at least one code, the name,
// the codes and the profile must agree. With a name only, the UIDs decide, and two different names
// can still be the same owner.
TEST(ObjInfoCompare, SameOwner) {
  // Case rules differ by field: the name, the DRFOU code and the UID ignore case, but the EDRPOU
  // code does not, so "12a" and "12A" are different owners. In the rows with codes both UIDs are
  // empty, which shows they are not needed there.
  const SameCase cases[] = {
      {"all three equal", "Іван", "123", "abc", 1, "ІВАН", "123", "ABC", 1, "", "", true},
      {"all three, other profile", "Іван", "123", "abc", 1, "Іван", "123", "abc", 2, "", "", false},
      {"all three, EDRPOU case", "Іван", "12a", "abc", 1, "Іван", "12A", "abc", 1, "", "", false},
      {"name and EDRPOU", "Іван", "123", "", 1, "іван", "123", "", 1, "", "", true},
      {"name and EDRPOU, other profile", "Іван", "123", "", 1, "Іван", "123", "", 2, "", "", false},
      {"name and DRFOU", "Іван", "", "x9", 3, "Іван", "", "X9", 3, "", "", true},
      {"name and DRFOU differ", "Іван", "", "x9", 3, "Іван", "", "x8", 3, "", "", false},
      {"name and DRFOU, other profile", "Іван", "", "x9", 3, "Іван", "", "x9", 4, "", "", false},
      {"name only: by UID", "Іван", "", "", 0, "Петро", "", "", 0, "ab1", "AB1", true},
      {"name only: UIDs differ", "Іван", "", "", 0, "Іван", "", "", 0, "ab1", "ab2", false},
  };
  for (const auto& c : cases) {
    R a, b;
    a.setSubjectCommonName(c.cn1);
    a.setEDRPOUCode(c.ed1);
    a.setDRFOUCode(c.dr1);
    a.setObjectPofileID(c.prof1);
    a.setSubjectUID(c.uid1);
    b.setSubjectCommonName(c.cn2);
    b.setEDRPOUCode(c.ed2);
    b.setDRFOUCode(c.dr2);
    b.setObjectPofileID(c.prof2);
    b.setSubjectUID(c.uid2);
    EXPECT_EQ(a.isSame(b), c.same) << c.what;
  }
}

// Holding adds 0x100 to the status: 0x2002 becomes 0x2102. Status returns the word with the marker
// and getStatus returns it without, so callers have to choose the one they mean.
TEST(ObjInfoStatus, HoldMarker) {
  R r;
  r.setStatus(0x2002);
  r.lock(true, 1700000000);
  EXPECT_EQ(r.Status(), 0x2102);
  EXPECT_EQ(r.getStatus(), 0x2002);
  EXPECT_TRUE(r.isLocked());
  EXPECT_EQ(r.RevokationDate(), 1700000000);
  // Releasing the hold ignores the date passed in: the revocation date becomes 0 and leaves the
  // mask, while the status field stays in use.
  r.lock(false, 5);
  EXPECT_FALSE(r.isLocked());
  EXPECT_EQ(r.RevokationDate(), 0);
  EXPECT_EQ(r.UsedFields & R::fRevokationDate, 0u);
  EXPECT_NE(r.UsedFields & R::fStatus, 0u);
}

}  // namespace
