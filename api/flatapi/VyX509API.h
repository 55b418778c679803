/* The flat C interface of the API library. */
#ifndef VYX509API_H
#define VYX509API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The flat object record: UTF-8 texts, zero-terminated, in fixed arrays
   (cut on a character boundary); times are seconds since 1970 (GMT). Each
   field has its bit in UsedFields, as in the API library's object record. */
#pragma pack(push, 1)
typedef struct TVyXObjectRec {
  uint32_t RecordSize; /* 2409 */
  uint64_t UsedFields;
  int32_t ObjectClass;
  char SubjectCommonName[129];
  char SubjectOrganizationName[129];
  char SubjectOrganizationalUnitName[129];
  char SubjectUID[129];
  char IssuerCommonName[129];
  char IssuerOrganizationName[129];
  char IssuerOrganizationalUnitName[129];
  char IssuerSerialNumber[65];
  char SubjectEMail[65];
  char IssuerEMail[65];
  char SerialNumber[65];
  char IssuerUID[65];
  char SubjectKeyID[65];
  char IssuerKeyID[65];
  uint32_t NotBeforeDate;
  uint32_t NotAfterDate;
  uint32_t RevokationDate;
  uint32_t RegistrationDate;
  int32_t Status;
  int32_t RevokeReason;
  uint32_t Flags;
  char ObjectBasePolicy[129];
  char ExternalUserID[129];
  char EDRPOUCode[65];
  int32_t ObjectPofileID;
  char DRFOUCode[65];
  char PSPNumber[65];
  char TokenSerial[65];
  char LockPassword[129];
  char CardID[65];
  char Title[129];
  char Unzr[33];
  char TelephoneNumber[129];
} TVyXObjectRec;
#pragma pack(pop)

#define VYX_OBJECT_REC_SIZE 2409

#ifdef __cplusplus
#define VYX_STATIC_ASSERT static_assert
#else
#define VYX_STATIC_ASSERT _Static_assert
#endif
VYX_STATIC_ASSERT(sizeof(TVyXObjectRec) == VYX_OBJECT_REC_SIZE, "TVyXObjectRec crosses the flat API");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, SubjectCommonName) == 16, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, IssuerSerialNumber) == 919, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, NotBeforeDate) == 1374, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, ObjectBasePolicy) == 1402, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, ObjectPofileID) == 1725, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, PSPNumber) == 1794, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, Unzr) == 2247, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, TelephoneNumber) == 2280, "TVyXObjectRec layout");

#ifdef __cplusplus
}
#endif

#endif /* VYX509API_H */
