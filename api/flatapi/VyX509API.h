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
/* Calls back with each row whose Status changed after the time since. */
uint32_t checkDBStatusUpdation(HVyXDB db, TVyXDBRecordCallback callback, void* data, intptr_t since,
                               intptr_t reserved1, intptr_t reserved2, intptr_t reserved3);

/* Certificates of an open container matching the pattern: the callback
   gets each one's key identifier; *count their number. */
uint32_t VyX_SearchCertificatesInCtx(HVyXCnt ctx, const TVyXObjectRec* pattern, TVyXDBKeyIDCallback callback,
                                     void* data, uint32_t* count);
/* The record of the container's certificate with that key identifier. */
uint32_t VyX_CtxGetCertificateDescriptor(HVyXCnt ctx, TVyXObjectRec* rec, const __VyX_CDSTUBigNum* keyId);


/* ---- Start-up, settings and callbacks ----
   VyX_Initalize starts the flat API (it may be called again): the default
   key profile and request-parameter names, the settings file VyX509API.ini
   in ${XDG_CONFIG_HOME:-~/.config}/Velmar, the PKCS#11 modules; it answers
   0xC0800054 when no crypto engine is loaded. VyX_Deinitalize stops the
   object-database engine. Both before and after any other use. */
uint32_t VyX_Initalize(void);
uint32_t VyX_Deinitalize(void);
/* Load and unload the PKCS#11 modules of the token-kind descriptor. */
uint32_t initP11Lib(void);
uint32_t doneP11Lib(void);
/* Log callback: (user value, result code of the line, text); its answer is
   ignored. Debug callback: (user value, text). Null removes a callback. */
typedef int (*TVyXLogCallback)(uint32_t user, uint32_t code, const char* text);
typedef void (*TVyXDebugCallback)(uint32_t user, const char* text);
uint32_t VyX_SetOnLog(TVyXLogCallback callback, uint32_t user);
TVyXLogCallback VYX_GetOnLog(uint32_t* user);
uint32_t VyX_SetOnDebug(TVyXDebugCallback callback, uint32_t user);
TVyXDebugCallback VYX_GetOnDebug(uint32_t* user);


/* ---- Revocation status from the CRL cache ----
   Times are seconds since 1970 (GMT). The status functions answer 0 (not
   revoked), 0xC080002C (revoked or on hold; the status is filled) or an
   error: 0xC0800025 the context has no database, 0xC0800047 no CRL of the
   issuer, 0xC080002E issuer unknown, 0xC080004D the CRL is past its next
   update. */
#pragma pack(push, 1)
typedef struct VyXCrlStatus {
  uint32_t Reserved;
  int32_t Reason;
  uint32_t RevocationDate;
  uint32_t InvalidityDate;
  uint32_t HoldCount; /* entries that put the certificate on hold */
} VyXCrlStatus;
#pragma pack(pop)
VYX_STATIC_ASSERT(sizeof(VyXCrlStatus) == 20, "VyXCrlStatus crosses the flat API");
/* result: null or 12 bytes: reason, revocation date, invalidity date. */
uint32_t VyX_CheckCertCRLStatus(HVyXCnt ctx, const char* keyId, void* result);
uint32_t VyX_CheckCertCRLStatusEx(HVyXCnt ctx, const char* keyId, VyXCrlStatus* status);
/* The record's IssuerKeyID and SerialNumber; RecordSize below 2409: 0xC080004B. */
uint32_t VyX_CheckRecCRLStatus(HVyXCnt ctx, const TVyXObjectRec* rec, VyXCrlStatus* status);


/* ---- Request-parameter checker ----
   A checker handle holds a crypto template and the parameter descriptor of
   one of its profiles (VyX_PCHK_SetProfileID; 0x80800005: the built-in
   descriptor was used). Queries before a profile is set answer 0xC0800025;
   a bad handle 0xC080001D. Texts are UTF-8. */
typedef uint32_t HVyXPChk;
#pragma pack(push, 1)
typedef struct TVyXParameterInfo {
  uint32_t Reserved;     /* left to the caller */
  uint32_t Optional;     /* 1 optional, 0 obligatory */
  char Caption[129];
  char DefaultValue[129];
  uint8_t Reserved2;
} TVyXParameterInfo;
#pragma pack(pop)
VYX_STATIC_ASSERT(sizeof(TVyXParameterInfo) == 267, "TVyXParameterInfo crosses the flat API");
/* Answers non-zero to stop the enumeration (that value is answered). */
typedef int (*TVyXPChkProfileCallback)(HVyXPChk handle, int profileId, const char* caption, void* user);
typedef int (*TVyXPChkAlgCallback)(const char* caption, void* user);
uint32_t VyX_PCHK_Create(HVyXPChk* out, const void* der, uint32_t len);
uint32_t VyX_PCHK_CreateFromFile(HVyXPChk* out, const char* file);
uint32_t VyX_PCHK_Destroy(HVyXPChk handle);
uint32_t VyX_PCHK_SetProfileID(HVyXPChk handle, int profileId);
/* The first missing or empty obligatory parameter (or a line without a
   name, 0xC0800014) goes into errBuf, cut to errLen - 1 bytes. */
uint32_t VyX_PCHK_CheckParamString(HVyXPChk handle, const char* params, char* errBuf, uint32_t errLen);
/* kinds: 1 obligatory, 2 optional names, each followed by the separator
   but the last; a null buffer answers the size needed in *len. */
uint32_t VyX_PCHK_GetParamList(HVyXPChk handle, char* buf, uint32_t* len, uint32_t kinds, char separator);
uint32_t VyX_PCHK_GetParamCaption(HVyXPChk handle, const char* name, char* buf, uint32_t len);
uint32_t VyX_PCHK_GetParamDefaultValue(HVyXPChk handle, const char* name, char* buf, uint32_t len);
uint32_t VyX_PCHK_GetParameterInfo(HVyXPChk handle, const char* name, TVyXParameterInfo* info);
uint32_t VyX_PCHK_GetProfileStartKeysLifeDays(HVyXPChk handle, int* days);
/* kinds: 0x10000 key agreement or 0x20000 signing. */
uint32_t VyX_PCHK_GetDomainParameters(HVyXPChk handle, int profileId, uint32_t kinds, void* buf, uint32_t* len);
uint32_t _VyX_PCHK_EnumAlgs(HVyXPChk handle, TVyXPChkAlgCallback callback, void* user, int profileId,
                            int keyAgreement);
uint32_t VyX_PCHK_EnumProfiles(HVyXPChk handle, TVyXPChkProfileCallback callback, void* user, int withDefault);

#ifdef __cplusplus
}
#endif

#endif /* VYX509API_H */
