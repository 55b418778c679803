/*
 * Moves an object's fields between a flat record with fixed-size text arrays and a descriptor, and
 * edits single fields of the record. One table pairs each text field's bit with its offset and
 * size; both conversions, the text setter and the rebuild of the used bits walk or search it, so
 * they agree on the layout. Numbers and dates are outside the table and are copied one by one.
 * UsedFields is the mask that tells which fields count as present.
 */
#include "api/db/object_rec.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace {

using R = TVyX509ObjInfo;

// The text arrays of the flat record and the fields they carry.
struct TextSlot {
  uint64_t bit;
  // size is the whole array with its terminator, so a text may take at most size - 1 bytes.
  size_t offset, size;
};

// Offset and size come from the record type, so a resized array needs no change here. Bit and
// field are given separately because their names can differ: fAlgorithmID carries
// ObjectBasePolicy.
#define VYX_TEXT_SLOT(bit, field) {R::bit, offsetof(TVyXObjectRec, field), sizeof(TVyXObjectRec::field)}
const TextSlot kTextSlots[] = {
    VYX_TEXT_SLOT(fSubjectCommonName, SubjectCommonName),
    VYX_TEXT_SLOT(fSubjectOrganizationName, SubjectOrganizationName),
    VYX_TEXT_SLOT(fSubjectOrganizationalUnitName, SubjectOrganizationalUnitName),
    VYX_TEXT_SLOT(fSubjectUID, SubjectUID),
    VYX_TEXT_SLOT(fIssuerCommonName, IssuerCommonName),
    VYX_TEXT_SLOT(fIssuerOrganizationName, IssuerOrganizationName),
    VYX_TEXT_SLOT(fIssuerOrganizationalUnitName, IssuerOrganizationalUnitName),
    VYX_TEXT_SLOT(fIssuerSerialNumber, IssuerSerialNumber),
    VYX_TEXT_SLOT(fSubjectEMail, SubjectEMail),
    VYX_TEXT_SLOT(fIssuerEMail, IssuerEMail),
    VYX_TEXT_SLOT(fSerialNumber, SerialNumber),
    VYX_TEXT_SLOT(fIssuerUID, IssuerUID),
    VYX_TEXT_SLOT(fSubjectKeyID, SubjectKeyID),
    VYX_TEXT_SLOT(fIssuerKeyID, IssuerKeyID),
    VYX_TEXT_SLOT(fAlgorithmID, ObjectBasePolicy),
    VYX_TEXT_SLOT(fExternalUserID, ExternalUserID),
    VYX_TEXT_SLOT(fEDRPOUCode, EDRPOUCode),
    VYX_TEXT_SLOT(fDRFOUCode, DRFOUCode),
    VYX_TEXT_SLOT(fPSPNumber, PSPNumber),
    VYX_TEXT_SLOT(fTokenSerial, TokenSerial),
    VYX_TEXT_SLOT(fLockPassword, LockPassword),
    VYX_TEXT_SLOT(fCardID, CardID),
    VYX_TEXT_SLOT(fTitle, Title),
    VYX_TEXT_SLOT(fUnzr, Unzr),
    VYX_TEXT_SLOT(fTelephoneNumber, TelephoneNumber),
};
#undef VYX_TEXT_SLOT

const TextSlot* slotOf(uint64_t bit) {
  for (const TextSlot& s : kTextSlots)
    if (s.bit == bit) return &s;
  return nullptr;
}

}  // namespace

uint64_t setRecText(TVyXObjectRec* rec, uint64_t bit, const char* text) {
  const TextSlot* s = slotOf(bit);
  // A bit without a text array, such as a date's, changes nothing and answers 0.
  if (s == nullptr) return 0;
  char* field = reinterpret_cast<char*>(rec) + s->offset;
  // A null text counts as empty. For an array of 33 bytes the limit is 32, less if that would
  // split a character.
  const size_t n = text == nullptr ? 0 : utf8Prefix(text, strlen(text), s->size - 1);
  memcpy(field, text, n);
  // Clears the rest of the array, which terminates the text and removes the tail of a longer
  // earlier one.
  memset(field + n, 0, s->size - n);
  return setRecBit(rec, bit, n != 0);
}

uint64_t setRecBit(TVyXObjectRec* rec, uint64_t bit, bool on) {
  if (on) {
    rec->UsedFields |= bit;
    return bit;
  }
  rec->UsedFields &= ~bit;
  return ~bit;
}

uint32_t setRecUsedFieldsDef(TVyXObjectRec* rec) {
  constexpr uint64_t kCountedTexts = 0x1FF | 0x3C00 | R::fAlgorithmID | R::fExternalUserID | R::fEDRPOUCode |
                                     R::fDRFOUCode | R::fPSPNumber | R::fUnzr | R::fTelephoneNumber;
  uint64_t used = 0;
  const auto* bytes = reinterpret_cast<const char*>(rec);
  // A text is present when its first byte is not zero. Arrays outside the mask are skipped even
  // when filled, so their bits end up off.
  for (const TextSlot& s : kTextSlots)
    if ((kCountedTexts & s.bit) != 0 && bytes[s.offset] != 0) used |= s.bit;
  // Zero means absent for these numbers: a Status of 0 leaves its bit off.
  const struct {
    uint64_t bit;
    bool set;
  } numbers[] = {{R::fNotBeforeDate, rec->NotBeforeDate != 0}, {R::fNotAfterDate, rec->NotAfterDate != 0},
                 {R::fRevokationDate, rec->RevokationDate != 0}, {R::fRegistrationDate, rec->RegistrationDate != 0},
                 {R::fStatus, rec->Status != 0}, {R::fRevokeReason, rec->RevokeReason != 0},
                 {R::fFlags, rec->Flags != 0}, {R::fObjectPofileID, rec->ObjectPofileID != 0}};
  for (const auto& n : numbers)
    if (n.set) used |= n.bit;
  // Replaces the mask instead of adding to it, so bits set earlier survive only if the content
  // confirms them.
  rec->UsedFields = used;
  return static_cast<uint32_t>(used);
}

void objectInfo2ObjectRec(const TVyX509ObjInfo& info, TVyXObjectRec* rec) {
  // The loop below copies at most size - 1 bytes and writes no terminator; the zeros set here
  // provide it.
  memset(rec, 0, sizeof *rec);
  rec->RecordSize = VYX_OBJECT_REC_SIZE;
  rec->UsedFields = info.UsedFields;
  rec->ObjectClass = info.ObjectClass;
  auto* bytes = reinterpret_cast<char*>(rec);
  for (const TextSlot& s : kTextSlots) {
    const char* t = info.getStrCharValue(s.bit);
    memcpy(bytes + s.offset, t, utf8Prefix(t, strlen(t), s.size - 1));
  }
  rec->NotBeforeDate = static_cast<uint32_t>(info.NotBeforeDate());
  rec->NotAfterDate = static_cast<uint32_t>(info.NotAfterDate());
  rec->RevokationDate = static_cast<uint32_t>(info.RevokationDate());
  rec->RegistrationDate = static_cast<uint32_t>(info.RegistrationDate());
  rec->Status = info.Status();
  rec->RevokeReason = info.RevokeReason();
  rec->Flags = info.Flags();
  rec->ObjectPofileID = info.ObjectPofileID();
}

void objectRec2ObjectInfo(const TVyXObjectRec* rec, TVyXDBDescriptor& info) {
  const auto* bytes = reinterpret_cast<const char*>(rec);
  // strnlen stops at the array's end, so an array without a terminator is not read past; the
  // temporary string supplies the zero.
  for (const TextSlot& s : kTextSlots)
    info.setStrValue(s.bit, std::string(bytes + s.offset, strnlen(bytes + s.offset, s.size)).c_str());
  info.setUI64Value(R::fNotBeforeDate, rec->NotBeforeDate);
  info.setUI64Value(R::fNotAfterDate, rec->NotAfterDate);
  info.setUI64Value(R::fRevokationDate, rec->RevokationDate);
  info.setUI64Value(R::fRegistrationDate, rec->RegistrationDate);
  info.setStatus(rec->Status);
  info.setRevokeReason(rec->RevokeReason);
  info.setFlags(rec->Flags);
  info.setObjectPofileID(rec->ObjectPofileID);
  info.ObjectClass = rec->ObjectClass;
  // Assigned after the setters, so the record's mask replaces whatever they left in it.
  info.UsedFields = rec->UsedFields;
  info.initRowID();
}
