/* The flat C interface of the API library. */
#ifndef VYX509API_H
#define VYX509API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Handles: 32-bit values standing for a container (context) or an open
   object database; 0 is never a valid handle. */
typedef uint32_t HVyXCnt;
typedef uint32_t HVyXDB;

#ifdef __cplusplus
#define VYX_STATIC_ASSERT static_assert
#else
#define VYX_STATIC_ASSERT _Static_assert
#endif

/* A counted byte string: a length byte, then up to 255 bytes. */
#pragma pack(push, 1)
typedef struct __VyX_CDSTUBigNum {
  uint8_t length;
  uint8_t data[256];
} __VyX_CDSTUBigNum;
#pragma pack(pop)
VYX_STATIC_ASSERT(sizeof(__VyX_CDSTUBigNum) == 257, "__VyX_CDSTUBigNum crosses the flat API");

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

VYX_STATIC_ASSERT(sizeof(TVyXObjectRec) == VYX_OBJECT_REC_SIZE, "TVyXObjectRec crosses the flat API");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, SubjectCommonName) == 16, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, IssuerSerialNumber) == 919, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, NotBeforeDate) == 1374, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, ObjectBasePolicy) == 1402, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, ObjectPofileID) == 1725, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, PSPNumber) == 1794, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, Unzr) == 2247, "TVyXObjectRec layout");
VYX_STATIC_ASSERT(__builtin_offsetof(TVyXObjectRec, TelephoneNumber) == 2280, "TVyXObjectRec layout");

/* Record functions. VyXRec_Clear zero-fills the record and sets its size.
   A setter stores its value (texts cut to the array size - 1 on a
   character boundary; null is empty) and sets the field's bit for a
   non-empty text or non-zero number, clearing it otherwise; it answers
   the bit, or its complement when cleared. */
TVyXObjectRec* VyXRec_Clear(TVyXObjectRec* rec);
/* The value setters, one per field but IssuerEMail, in record order. */
#define VYX_REC_SETTERS(TEXT, NUMBER) \
  TEXT(SubjectCommonName) \
  TEXT(SubjectOrganizationName) \
  TEXT(SubjectOrganizationalUnitName) \
  TEXT(SubjectUID) \
  TEXT(IssuerCommonName) \
  TEXT(IssuerOrganizationName) \
  TEXT(IssuerOrganizationalUnitName) \
  TEXT(IssuerSerialNumber) \
  TEXT(SubjectEMail) \
  TEXT(SerialNumber) \
  TEXT(IssuerUID) \
  TEXT(SubjectKeyID) \
  TEXT(IssuerKeyID) \
  NUMBER(NotBeforeDate, uint32_t) \
  NUMBER(NotAfterDate, uint32_t) \
  NUMBER(RevokationDate, uint32_t) \
  NUMBER(RegistrationDate, uint32_t) \
  NUMBER(Status, int32_t) \
  NUMBER(RevokeReason, int32_t) \
  NUMBER(Flags, uint32_t) \
  TEXT(ObjectBasePolicy) \
  TEXT(ExternalUserID) \
  TEXT(EDRPOUCode) \
  NUMBER(ObjectPofileID, int32_t) \
  TEXT(DRFOUCode) \
  TEXT(PSPNumber) \
  TEXT(TokenSerial) \
  TEXT(LockPassword) \
  TEXT(CardID) \
  TEXT(Title) \
  TEXT(Unzr) \
  TEXT(TelephoneNumber)
#define VYX_REC_TEXT_SETTER(name) uint64_t VyXRec_set##name(TVyXObjectRec* rec, const char* value);
#define VYX_REC_NUMBER_SETTER(name, type) uint64_t VyXRec_set##name(TVyXObjectRec* rec, type value);
VYX_REC_SETTERS(VYX_REC_TEXT_SETTER, VYX_REC_NUMBER_SETTER)
#undef VYX_REC_TEXT_SETTER
#undef VYX_REC_NUMBER_SETTER
/* The identifier's bytes as hexadecimal text. */
uint64_t VyXRec_setSubjectKeyIDBin(TVyXObjectRec* rec, const __VyX_CDSTUBigNum* id);
uint64_t VyXRec_setIssuerKeyIDBin(TVyXObjectRec* rec, const __VyX_CDSTUBigNum* id);
/* Rebuilds UsedFields from the content (IssuerEMail, TokenSerial,
   LockPassword, CardID and Title not counted); answers the low half. */
uint32_t VyXRec_setUsedFieldsDef(TVyXObjectRec* rec);

/* Object database. Results are the system's result codes (0 success);
   object class 0 means a certificate (2). Callbacks answer a negative
   value to stop. */
typedef int (*TVyXDBKeyIDCallback)(void* data, const __VyX_CDSTUBigNum* keyId);
typedef int (*TVyXDBRecordCallback)(void* data, const TVyXObjectRec* rec);

/* Bounds of an enumeration, seconds since 1970 (GMT); 0 leaves a bound out. */
#pragma pack(push, 1)
typedef struct TVyXDBDateRanges {
  uint32_t Reserved;
  uint32_t RegistrationFrom, RegistrationTo;
  uint32_t NotBeforeFrom, NotBeforeTo;
  uint32_t NotAfterFrom, NotAfterTo;
  uint32_t RevokationFrom, RevokationTo;
} TVyXDBDateRanges;
#pragma pack(pop)
VYX_STATIC_ASSERT(sizeof(TVyXDBDateRanges) == 36, "TVyXDBDateRanges crosses the flat API");

/* Opens the database file of that name (login and password may be null). */
uint32_t VyXDB_OpenEx(HVyXDB* db, const char* name, const char* server, const char* login, const char* password);
uint32_t VyXDB_Open(HVyXDB* db, const char* name, const char* server);
uint32_t VyXDB_Close(HVyXDB db);
uint32_t VyXDB_GetX509ObjDescriptor(HVyXDB db, int32_t objectClass, const char* keyId, TVyXObjectRec* rec);
/* *size: in the buffer's size, out the object's; 0xC0800006 when the buffer
   is too small (*size then holds the size needed). */
uint32_t VyXDB_GetX509Object(HVyXDB db, int32_t objectClass, const char* keyId, void* buffer, uint32_t* size,
                             intptr_t reserved);
uint32_t VyXDB_GetCertificate(HVyXDB db, const __VyX_CDSTUBigNum* keyId, void* buffer, uint32_t* size,
                              intptr_t reserved);
uint32_t VyXDB_GetCertificateDescriptor(HVyXDB db, const __VyX_CDSTUBigNum* keyId, TVyXObjectRec* rec,
                                        intptr_t reserved);
/* Calls back with the key identifier of each row matching the pattern's
   masks (flag 1: ignoring case). */
uint32_t VyXDB_SearchCertificates(HVyXDB db, const TVyXObjectRec* pattern, TVyXDBKeyIDCallback callback, void* data,
                                  intptr_t reserved, int flag);
/* Stores a DER-encoded object of that class (2 certificate, 3 request,
   6 CRL ...) with its descriptor row; status 0: the object's default. */
uint32_t VyXDB_PutX509Object(HVyXDB db, int32_t objectClass, const void* der, uint32_t size, int32_t status);
/* Stores a record as a row (without an object). */
uint32_t putRecordIntoBase(HVyXDB db, const TVyXObjectRec* rec);
/* Removes the row of the record's ObjectClass and SubjectKeyID. */
uint32_t deleteDBX509Object(HVyXDB db, const TVyXObjectRec* rec);
/* Calls back with each row matching the filter record; kind 1 live rows,
   2 archived rows, others all rows; ranges may be null. */
uint32_t doEnumDBX509Objects(HVyXDB db, const TVyXObjectRec* filter, TVyXDBRecordCallback callback, void* data,
                             int kind, intptr_t reserved, const TVyXDBDateRanges* ranges);
/* Loads filter `index` (a child of the file's top element, whose own
   attributes win over the child's) from an XML file as the enumeration
   takes it: the record, the date bounds in force (others 0) and the kind
   (1 live rows, 2 archived rows, 3 all rows). 0xC0800002 for a file that
   does not parse, 0xC0800005 for no such filter. */
uint32_t VyXDB_LoadFilter(const char* xmlFile, int32_t index, TVyXObjectRec* filter, TVyXDBDateRanges* ranges,
                          int32_t* kind);
/* Calls back with each row whose Status changed after the time since. */
uint32_t checkDBStatusUpdation(HVyXDB db, TVyXDBRecordCallback callback, void* data, intptr_t since,
                               intptr_t reserved1, intptr_t reserved2, intptr_t reserved3);

/* Certificates of an open container matching the pattern: the callback
   gets each one's key identifier; *count their number. */
uint32_t VyX_SearchCertificatesInCtx(HVyXCnt ctx, const TVyXObjectRec* pattern, TVyXDBKeyIDCallback callback,
                                     void* data, uint32_t* count);
/* The record of the container's certificate with that key identifier. */
uint32_t VyX_CtxGetCertificateDescriptor(HVyXCnt ctx, TVyXObjectRec* rec, const __VyX_CDSTUBigNum* keyId);

#ifdef __cplusplus
}
#endif

#endif /* VYX509API_H */
