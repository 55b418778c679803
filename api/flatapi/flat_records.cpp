// The record functions of the flat C interface.
#include <cstring>

#include "api/db/object_rec.h"
#include "api/flatapi/flat_export.h"
#include "rtl/textutil.h"

namespace {

using R = TVyX509ObjInfo;

// Stores the value and passes whether it is non-zero as the state of the field's bit. A number set
// to 0 is therefore handed on like a field that was not given. The result is whatever setRecBit
// answers.
template <class T>
uint64_t setNumber(TVyXObjectRec* rec, T& field, T value, uint64_t bit) {
  field = value;
  return setRecBit(rec, bit, value != 0);
}

// Turns a binary key identifier into hexadecimal text and stores it through the same path as the
// text setters. A null id becomes empty text, not an error; the length is taken from the id
// itself.
uint64_t setKeyIDBin(TVyXObjectRec* rec, uint64_t bit, const __VyX_CDSTUBigNum* id) {
  const std::string hex = id == nullptr ? std::string() : bin2hex(id->data, id->length);
  return setRecText(rec, bit, hex.c_str());
}

}  // namespace

extern "C" {

// Zeroes the record and then writes its size; the other order would wipe the size again. A record
// in uninitialised memory needs this call before the number setters, which write only their own
// field and leave the rest as found. The pointer must not be null, and it is returned so that
// calls can be nested.
TVyXObjectRec* VyXRec_Clear(TVyXObjectRec* rec) {
  memset(rec, 0, sizeof *rec);
  rec->RecordSize = VYX_OBJECT_REC_SIZE;
  return rec;
}

// The name is pasted into both the function and the bit: SubjectUID makes VyXRec_setSubjectUID,
// which uses R::fSubjectUID. No field is passed, so the bit alone tells setRecText where the text
// belongs.
#define VYX_REC_TEXT_SETTER(name) \
  uint64_t VyXRec_set##name(TVyXObjectRec* rec, const char* value) { return setRecText(rec, R::f##name, value); }
// Here the name is also used bare as the record's member, so member, bit and function must share
// one spelling, odd ones such as ObjectPofileID included. The type must match the member exactly:
// setNumber takes a reference to it, and an int32_t member given as uint32_t would not compile.
#define VYX_REC_NUMBER_SETTER(name, type)                             \
  uint64_t VyXRec_set##name(TVyXObjectRec* rec, type value) {         \
    return setNumber<type>(rec, rec->name, value, R::f##name);        \
  }
// These names are what callers link against, so changing an entry here changes the exported
// interface.
VYX_REC_TEXT_SETTER(SubjectCommonName)
VYX_REC_TEXT_SETTER(SubjectOrganizationName)
VYX_REC_TEXT_SETTER(SubjectOrganizationalUnitName)
VYX_REC_TEXT_SETTER(SubjectUID)
VYX_REC_TEXT_SETTER(IssuerCommonName)
VYX_REC_TEXT_SETTER(IssuerOrganizationName)
VYX_REC_TEXT_SETTER(IssuerOrganizationalUnitName)
VYX_REC_TEXT_SETTER(IssuerSerialNumber)
VYX_REC_TEXT_SETTER(SubjectEMail)
VYX_REC_TEXT_SETTER(SerialNumber)
VYX_REC_TEXT_SETTER(IssuerUID)
VYX_REC_TEXT_SETTER(SubjectKeyID)
VYX_REC_TEXT_SETTER(IssuerKeyID)
VYX_REC_NUMBER_SETTER(NotBeforeDate, uint32_t)
VYX_REC_NUMBER_SETTER(NotAfterDate, uint32_t)
VYX_REC_NUMBER_SETTER(RevokationDate, uint32_t)
VYX_REC_NUMBER_SETTER(RegistrationDate, uint32_t)
VYX_REC_NUMBER_SETTER(Status, int32_t)
VYX_REC_NUMBER_SETTER(RevokeReason, int32_t)
VYX_REC_NUMBER_SETTER(Flags, uint32_t)
uint64_t VyXRec_setObjectBasePolicy(TVyXObjectRec* rec, const char* value) {
  // Written out by hand because the function's name and the bit differ: the macro would have
  // pasted fObjectBasePolicy, while this text is stored under fAlgorithmID.
  return setRecText(rec, R::fAlgorithmID, value);
}
VYX_REC_TEXT_SETTER(ExternalUserID)
VYX_REC_TEXT_SETTER(EDRPOUCode)
VYX_REC_NUMBER_SETTER(ObjectPofileID, int32_t)
VYX_REC_TEXT_SETTER(DRFOUCode)
VYX_REC_TEXT_SETTER(PSPNumber)
VYX_REC_TEXT_SETTER(TokenSerial)
VYX_REC_TEXT_SETTER(LockPassword)
VYX_REC_TEXT_SETTER(CardID)
VYX_REC_TEXT_SETTER(Title)
VYX_REC_TEXT_SETTER(Unzr)
VYX_REC_TEXT_SETTER(TelephoneNumber)
#undef VYX_REC_TEXT_SETTER
#undef VYX_REC_NUMBER_SETTER

uint64_t VyXRec_setSubjectKeyIDBin(TVyXObjectRec* rec, const __VyX_CDSTUBigNum* id) {
  // Uses the same bit as VyXRec_setSubjectKeyID, so the binary and the text setter are two ways to
  // fill one field.
  return setKeyIDBin(rec, R::fSubjectKeyID, id);
}

uint64_t VyXRec_setIssuerKeyIDBin(TVyXObjectRec* rec, const __VyX_CDSTUBigNum* id) {
  return setKeyIDBin(rec, R::fIssuerKeyID, id);
}

uint32_t VyXRec_setUsedFieldsDef(TVyXObjectRec* rec) { return setRecUsedFieldsDef(rec); }

}  // extern "C"

// The alias attribute needs its target defined in the same translation unit under its unmangled
// name, so this list has to stay here, after the extern "C" block. Each pair of names is one
// function at one address. A setter added above gets its underscored name only through a line
// here.
VYX_UNDERSCORE_ALIAS(VyXRec_Clear)
VYX_UNDERSCORE_ALIAS(VyXRec_setSubjectCommonName)
VYX_UNDERSCORE_ALIAS(VyXRec_setSubjectOrganizationName)
VYX_UNDERSCORE_ALIAS(VyXRec_setSubjectOrganizationalUnitName)
VYX_UNDERSCORE_ALIAS(VyXRec_setSubjectUID)
VYX_UNDERSCORE_ALIAS(VyXRec_setIssuerCommonName)
VYX_UNDERSCORE_ALIAS(VyXRec_setIssuerOrganizationName)
VYX_UNDERSCORE_ALIAS(VyXRec_setIssuerOrganizationalUnitName)
VYX_UNDERSCORE_ALIAS(VyXRec_setIssuerSerialNumber)
VYX_UNDERSCORE_ALIAS(VyXRec_setSubjectEMail)
VYX_UNDERSCORE_ALIAS(VyXRec_setSerialNumber)
VYX_UNDERSCORE_ALIAS(VyXRec_setIssuerUID)
VYX_UNDERSCORE_ALIAS(VyXRec_setSubjectKeyID)
VYX_UNDERSCORE_ALIAS(VyXRec_setIssuerKeyID)
VYX_UNDERSCORE_ALIAS(VyXRec_setNotBeforeDate)
VYX_UNDERSCORE_ALIAS(VyXRec_setNotAfterDate)
VYX_UNDERSCORE_ALIAS(VyXRec_setRevokationDate)
VYX_UNDERSCORE_ALIAS(VyXRec_setRegistrationDate)
VYX_UNDERSCORE_ALIAS(VyXRec_setStatus)
VYX_UNDERSCORE_ALIAS(VyXRec_setRevokeReason)
VYX_UNDERSCORE_ALIAS(VyXRec_setFlags)
VYX_UNDERSCORE_ALIAS(VyXRec_setObjectBasePolicy)
VYX_UNDERSCORE_ALIAS(VyXRec_setExternalUserID)
VYX_UNDERSCORE_ALIAS(VyXRec_setEDRPOUCode)
VYX_UNDERSCORE_ALIAS(VyXRec_setObjectPofileID)
VYX_UNDERSCORE_ALIAS(VyXRec_setDRFOUCode)
VYX_UNDERSCORE_ALIAS(VyXRec_setPSPNumber)
VYX_UNDERSCORE_ALIAS(VyXRec_setTokenSerial)
VYX_UNDERSCORE_ALIAS(VyXRec_setLockPassword)
VYX_UNDERSCORE_ALIAS(VyXRec_setCardID)
VYX_UNDERSCORE_ALIAS(VyXRec_setTitle)
VYX_UNDERSCORE_ALIAS(VyXRec_setUnzr)
VYX_UNDERSCORE_ALIAS(VyXRec_setTelephoneNumber)
VYX_UNDERSCORE_ALIAS(VyXRec_setSubjectKeyIDBin)
VYX_UNDERSCORE_ALIAS(VyXRec_setIssuerKeyIDBin)
VYX_UNDERSCORE_ALIAS(VyXRec_setUsedFieldsDef)
