// The record functions of the flat interface: setters, bits and cuts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/db/object_rec.h"

namespace {

using R = TVyX509ObjInfo;

// One row per text setter. The field is reached by byte offset and not by member name, so a row
// pins the record's binary layout as well as the setter; size counts the terminating zero, leaving
// size - 1 bytes of text.
struct TextSetterCase {
  const char* what;
  uint64_t (*setter)(TVyXObjectRec*, const char*);
  uint64_t bit;
  size_t offset, size;
};

// Offsets and sizes must agree with the record: Title at 2118 with 129 bytes ends at 2247, where
// Unzr starts, and TelephoneNumber at 2280 ends at 2409, the RecordSize checked below.
// ObjectBasePolicy answers with the fAlgorithmID bit.
const TextSetterCase kTextSetters[] = {
    {"SubjectCommonName", VyXRec_setSubjectCommonName, R::fSubjectCommonName, 16, 129},
    {"IssuerSerialNumber", VyXRec_setIssuerSerialNumber, R::fIssuerSerialNumber, 919, 65},
    {"SubjectKeyID", VyXRec_setSubjectKeyID, R::fSubjectKeyID, 1244, 65},
    {"ObjectBasePolicy", VyXRec_setObjectBasePolicy, R::fAlgorithmID, 1402, 129},
    {"LockPassword", VyXRec_setLockPassword, R::fLockPassword, 1924, 129},
    {"Title", VyXRec_setTitle, R::fTitle, 2118, 129},
    {"Unzr", VyXRec_setUnzr, R::fUnzr, 2247, 33},
    {"TelephoneNumber", VyXRec_setTelephoneNumber, R::fTelephoneNumber, 2280, 129},
};

TEST(FlatRecords, TextSettersSetTheirBitAndCut) {
  for (const TextSetterCase& c : kTextSetters) {
    TVyXObjectRec rec;
    VyXRec_Clear(&rec);
    rec.UsedFields = uint64_t(1) << 40;  // a foreign bit stays
    const char* field = reinterpret_cast<const char*>(&rec) + c.offset;

    EXPECT_EQ(c.setter(&rec, "x"), c.bit) << c.what;
    EXPECT_EQ(rec.UsedFields, c.bit | uint64_t(1) << 40) << c.what;

    // With size 129, exact is 128 bytes and just fits, while longer is 199 bytes and must come
    // back as its first 128.
    const std::string exact(c.size - 1, 'a'), longer(c.size + 70, 'b');
    c.setter(&rec, exact.c_str());
    EXPECT_EQ(std::string(field), exact) << c.what;
    c.setter(&rec, longer.c_str());
    EXPECT_EQ(std::string(field), longer.substr(0, c.size - 1)) << c.what;
    // A cut never splits a two-byte character.
    std::string cyrillic;
    while (cyrillic.size() < c.size + 4) cyrillic += "Ж";
    // For size 129 the loop stops at 134 bytes, 67 letters of two UTF-8 bytes each, so an even
    // length after the cut means whole letters only.
    c.setter(&rec, cyrillic.c_str());
    EXPECT_EQ(strlen(field) % 2, 0u) << c.what;
    EXPECT_LE(strlen(field), c.size - 1) << c.what;
    EXPECT_EQ(std::string(field), cyrillic.substr(0, strlen(field))) << c.what;

    // An empty text unsets the field: the answer is the complement of the bit, and only the
    // foreign bit 40 remains. A null text answers the same.
    EXPECT_EQ(c.setter(&rec, ""), ~c.bit) << c.what;
    EXPECT_EQ(rec.UsedFields, uint64_t(1) << 40) << c.what;
    EXPECT_STREQ(field, "") << c.what;
    EXPECT_EQ(c.setter(&rec, nullptr), ~c.bit) << c.what;
  }
}

TEST(FlatRecords, NumberSettersKeyIdsAndDefaultFields) {
  TVyXObjectRec rec;
  VyXRec_Clear(&rec);
  EXPECT_EQ(rec.RecordSize, 2409u);
  // Only zero means unset for a number: -1 sets the bit, and the following 0 takes it away.
  EXPECT_EQ(VyXRec_setRevokeReason(&rec, -1), R::fRevokeReason);
  EXPECT_EQ(VyXRec_setRevokeReason(&rec, 0), ~R::fRevokeReason);
  EXPECT_EQ(VyXRec_setRegistrationDate(&rec, 0), ~R::fRegistrationDate);  // 0 stays 0
  EXPECT_EQ(rec.RegistrationDate, 0u);
  EXPECT_EQ(VyXRec_setFlags(&rec, 0x80000000u), R::fFlags);
  EXPECT_EQ(VyXRec_setObjectPofileID(&rec, 21), R::fObjectPofileID);

  __VyX_CDSTUBigNum id{};
  id.length = 20;
  // The bytes run from A0 to B3, and each becomes two hex digits, which gives the 40 characters
  // expected below.
  for (int i = 0; i < 20; ++i) id.data[i] = static_cast<uint8_t>(0xA0 + i);
  EXPECT_EQ(VyXRec_setSubjectKeyIDBin(&rec, &id), R::fSubjectKeyID);
  EXPECT_EQ(strlen(rec.SubjectKeyID), 40u);
  EXPECT_STRCASEEQ(std::string(rec.SubjectKeyID).substr(0, 6).c_str(), "A0A1A2");
  VyXRec_setIssuerKeyIDBin(&rec, &id);
  EXPECT_STREQ(rec.IssuerKeyID, rec.SubjectKeyID);

  // Only CardID among the texts: not counted.
  TVyXObjectRec card;
  VyXRec_Clear(&card);
  VyXRec_setCardID(&card, "1234");
  VyXRec_setTitle(&card, "Chief");
  // The recount replaces UsedFields, so the bit that setTitle left is dropped too.
  EXPECT_EQ(VyXRec_setUsedFieldsDef(&card), 0u);
  EXPECT_EQ(card.UsedFields, 0u);
  VyXRec_setUnzr(&card, "19800101-01234");
  VyXRec_setStatus(&card, 0x2002);
  // The returned value carries the status bit alone, while UsedFields also holds fUnzr; read the
  // record for the full set.
  EXPECT_EQ(VyXRec_setUsedFieldsDef(&card), static_cast<uint32_t>(R::fStatus));
  EXPECT_EQ(card.UsedFields, R::fStatus | R::fUnzr);
}

}  // namespace
