// The flat C record: layout at the published offsets, conversion both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/db/object_rec.h"

namespace {

using D = TVyXDBDescriptor;

// The fields are checked at fixed byte offsets and not through the structure's members, so a
// change in packing or field order shows up even if both conversions still agree.
TEST(ObjectRec, RoundTripAndLayout) {
  D d(2);
  d.setSubjectCommonName("Іван Петренко");
  d.setSubjectKeyID("0A1B2C");
  d.setAlgorithmID("dstu4145le");
  d.setUnzr("19800101-01234");
  d.setTelephoneNumber("+380441234567");
  d.setLockPassword("hold");
  d.setNotAfterDate(0xFFFFFFF0);
  d.setStatus(0x2102);
  d.setRevokeReason(-1);
  d.setFlags(0x80000001u);
  d.setObjectPofileID(21);
  d.setLocality("Київ");  // no place in the flat record

  TVyXObjectRec rec;
  // The record is filled with a non-zero pattern first, so bytes the conversion failed to clear
  // would be visible.
  memset(&rec, 0x55, sizeof rec);
  objectInfo2ObjectRec(d, &rec);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&rec);
  // The size is put together from little-endian bytes. The top byte is cast before the shift
  // because a value of 0x80 or more would not fit in an int.
  const uint32_t size = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
  EXPECT_EQ(size, 2409u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 16)), "Іван Петренко");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 1402)), "dstu4145le");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 2280)), "+380441234567");
  EXPECT_EQ(bytes[1725], 21);
  // The status 0x2102 is stored low byte first, as 02 and then 21.
  EXPECT_EQ(bytes[1390], 0x02);
  EXPECT_EQ(bytes[1391], 0x21);
  EXPECT_EQ(bytes[2408], 0);  // cleared, no stray bytes

  D back;
  objectRec2ObjectInfo(&rec, back);
  EXPECT_EQ(back.ObjectClass, 2);
  EXPECT_EQ(back.UsedFields, d.UsedFields);  // the record's mask as it stands, Locality's bit included
  EXPECT_STREQ(back.Locality(), "");
  // Locality was lost on the way, so it is restored before comparing all fields. What is left must
  // then be equal.
  back.setLocality("Київ");
  EXPECT_EQ(back.compareByField(d, 0), 0);
  EXPECT_NE(back.RowID, 0u);
}

// The arrays are filled to the last byte with no terminator. Reading has to stop at the array's
// size, or the next field's bytes would end up in the text.
TEST(ObjectRec, UnterminatedArraysAreCut) {
  TVyXObjectRec rec;
  memset(&rec, 0, sizeof rec);
  memset(rec.Unzr, 'x', sizeof rec.Unzr);
  memset(rec.SubjectKeyID, 'A', sizeof rec.SubjectKeyID);
  rec.UsedFields = TVyX509ObjInfo::fUnzr | TVyX509ObjInfo::fSubjectKeyID;
  D d;
  objectRec2ObjectInfo(&rec, d);
  EXPECT_EQ(std::string(d.Unzr()), std::string(32, 'x'));
  EXPECT_EQ(std::string(d.SubjectKeyID()), std::string(64, 'A'));
  EXPECT_EQ(d.UsedFields, rec.UsedFields);
}

}  // namespace

// These functions are linked by their plain C names, so the linkage given here has to match their
// definition.
extern "C" size_t vyxCRecordSize(void);
extern "C" size_t vyxCRecordOffset(int field);

namespace {

TEST(ObjectRec, CLayoutMatchesThePublishedOffsets) {
  EXPECT_EQ(vyxCRecordSize(), 2409u);
  // The position in this list is the field number passed to vyxCRecordOffset, so the order must
  // match the numbering used there.
  const size_t offsets[] = {4, 12, 1309, 1398, 1729, 1924, 2118};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(vyxCRecordOffset(i), offsets[i]) << i;
}

}  // namespace
