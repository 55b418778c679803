#include "api/db/object_rec.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace {

using R = TVyX509ObjInfo;

// The text arrays of the flat record and the fields they carry.
struct TextSlot {
  uint64_t bit;
  size_t offset, size;
};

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

}  // namespace

void objectInfo2ObjectRec(const TVyX509ObjInfo& info, TVyXObjectRec* rec) {
  memset(rec, 0, sizeof *rec);
  rec->RecordSize = VYX_OBJECT_REC_SIZE;
  rec->UsedFields = info.UsedFields;
  rec->ObjectClass = info.ObjectClass;
  auto* bytes = reinterpret_cast<char*>(rec);
  for (const TextSlot& s : kTextSlots) {
    const char* t = info.getStrCharValue(s.bit);
    memcpy(bytes + s.offset, t, std::min(strlen(t), s.size - 1));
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
  info.UsedFields = rec->UsedFields;
  info.initRowID();
}
