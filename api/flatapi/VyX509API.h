/* The flat C interface of the API library. Result codes and the rule for
   success, warning and error: VyX509Codes.h; their texts: VyX509Texts.h.

   Linking this library changes the process's OpenSSL when it loads: the core
   library loads the engine velmar_engine and makes it OpenSSL's default
   engine for what it offers (the digests, SHA-1, SHA-2 and SHA-3 among them;
   EC keys; random numbers; the national ciphers; not RSA, DSA, DH or the
   stock ciphers), so every later call of the process that names no
   implementation of these runs on the engine. The
   providers of the default library context stay as the process loaded them.
   The library signs no data of its caller: sign through OpenSSL with the
   engine. */
#ifndef VYX509API_H
#define VYX509API_H

#include <stdint.h>

/* __VyX_CDSTUBigNum and VYX_STATIC_ASSERT. */
#include "core/csp_contract/counted_bytes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handles: 32-bit values standing for a container (context) or an open
   object database; 0 is never a valid handle. */
typedef uint32_t HVyXCnt;
typedef uint32_t HVyXDB;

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

/* ---- Containers. A container (context) handle is a 32-bit id; every
   function answers 0xC080001D for a zero, stale or foreign handle and
   0xC0800026 when the library fails inside. */

/* Crypto-library objects passed through (OpenSSL's X509, X509_CRL and the
   national PKCS#7). */
struct x509_st;
struct X509_crl_st;
struct r_pkcs7_st;

/* DSTU 4145 domain parameters: numbers big-endian unless the key is
   little-endian (see VyXDstuKey). */
#pragma pack(push, 1)
typedef struct VyXDstuParams {
  uint32_t m;  /* degree of the binary field */
  uint32_t k1; /* exponents of the field polynomial, ascending; k2 = k3 = 0 for a trinomial */
  uint32_t k2;
  uint32_t k3;
  uint32_t A; /* 0 or 1 */
  __VyX_CDSTUBigNum B;
  __VyX_CDSTUBigNum N;  /* order of the base point */
  __VyX_CDSTUBigNum Px; /* base point */
  __VyX_CDSTUBigNum Py;
  uint32_t pointBits;   /* 2 x (m rounded up to whole bytes) in bits */
  uint8_t sbox[128];    /* GOST 28147 S-box of the parameters, one byte per entry; zero when none */
  uint32_t reserved;
} VyXDstuParams;

/* A DSTU 4145 key of a container. The public key is the point as the key
   encodes it; for a little-endian key (dstu4145le) the base point, an
   explicit curve's B and the private key are byte-reversed. */
typedef struct VyXDstuKey {
  VyXDstuParams params;
  __VyX_CDSTUBigNum publicX; /* the encoded public point */
  __VyX_CDSTUBigNum publicY; /* empty */
  __VyX_CDSTUBigNum privateKey;
  __VyX_CDSTUBigNum containerId; /* the container's 64-bit identifier */
  __VyX_CDSTUBigNum keyId;
  uint32_t reserved;
} VyXDstuKey;
#pragma pack(pop)
VYX_STATIC_ASSERT(sizeof(VyXDstuParams) == 1184, "VyXDstuParams crosses the flat API");
VYX_STATIC_ASSERT(__builtin_offsetof(VyXDstuParams, B) == 20, "VyXDstuParams layout");
VYX_STATIC_ASSERT(__builtin_offsetof(VyXDstuParams, N) == 277, "VyXDstuParams layout");
VYX_STATIC_ASSERT(__builtin_offsetof(VyXDstuParams, Px) == 534, "VyXDstuParams layout");
VYX_STATIC_ASSERT(__builtin_offsetof(VyXDstuParams, pointBits) == 1048, "VyXDstuParams layout");
VYX_STATIC_ASSERT(__builtin_offsetof(VyXDstuParams, sbox) == 1052, "VyXDstuParams layout");
VYX_STATIC_ASSERT(sizeof(VyXDstuKey) == 2473, "VyXDstuKey crosses the flat API");
VYX_STATIC_ASSERT(__builtin_offsetof(VyXDstuKey, publicX) == 1184, "VyXDstuKey layout");
VYX_STATIC_ASSERT(__builtin_offsetof(VyXDstuKey, privateKey) == 1698, "VyXDstuKey layout");
VYX_STATIC_ASSERT(__builtin_offsetof(VyXDstuKey, containerId) == 1955, "VyXDstuKey layout");
VYX_STATIC_ASSERT(__builtin_offsetof(VyXDstuKey, keyId) == 2212, "VyXDstuKey layout");

/* (user value, DER bytes, length, identifier); a non-zero answer stops. */
typedef int (*TVyXEnumStorageCallback)(void* user, void* der, int length, __VyX_CDSTUBigNum* id);

/* Type 0 or 17 (the DSTU 4145 container); others 0xC0800011. */
uint32_t VyX_CreateCnt(HVyXCnt* cnt, uint32_t type);
/* The new handle is stored even when copying fails: the caller destroys it. */
uint32_t VyX_DuplicateCnt(HVyXCnt* dst, HVyXCnt src);
uint32_t VyX_DestroyCnt(HVyXCnt cnt);
/* The container type (17), not a result code. */
uint32_t VyX_GetCntType(HVyXCnt cnt);
uint32_t VyX_LoadCnt(HVyXCnt cnt, const char* name, const char* password);
/* Kept for compatibility: 0xC080000F for a valid handle. */
uint32_t VyX_DecodeCnt(HVyXCnt cnt, ...);
uint32_t VyX_ChangeCntPassword(HVyXCnt cnt, ...);
uint32_t VyX_GetDHEncodeKey(HVyXCnt cnt, ...);
uint32_t VyX_GetDHEncodeKeyCrt(HVyXCnt cnt, ...);
uint32_t VyX_GetStorageRequest(HVyXCnt cnt, ...);
uint32_t VyX_GetPutStorageRequest(HVyXCnt cnt, ...);
/* The next (next != 0) or active key. The private key is copied only when
   the settings allow key export ("allowPrivateKeyExport" in VyX509API.ini)
   and the key is not held on a token; otherwise 0xC0800040. */
uint32_t VyX_GetDefSignPrivateKey(HVyXCnt cnt, VyXDstuKey* key, int next);
uint32_t VyX_GetDefEncodePrivateKey(HVyXCnt cnt, VyXDstuKey* key, int next);
/* The active key's parameters, else the next key's. */
uint32_t VyX_GetDefSignParams(HVyXCnt cnt, VyXDstuParams* params);
uint32_t VyX_GetDefEncodeParams(HVyXCnt cnt, VyXDstuParams* params);
/* Output buffers: *length in the buffer's size, out the size; a null
   buffer asks for the size; 0xC0800006 when the buffer is too small. */
uint32_t VyX_GetDefRootCertificate(HVyXCnt cnt, void* buffer, uint32_t* length);
uint32_t VyX_GetStorageCertificate(HVyXCnt cnt, void* buffer, uint32_t* length, const __VyX_CDSTUBigNum* id);
uint32_t VyX_PutStorageCertificate(HVyXCnt cnt, const void* der, uint32_t length);
uint32_t VyX_DeleteStorageCertificate(HVyXCnt cnt, const __VyX_CDSTUBigNum* id);
uint32_t VyX_EnumStorageCerts(HVyXCnt cnt, TVyXEnumStorageCallback callback, void* user);
uint32_t VyX_EnumStorageRequests(HVyXCnt cnt, TVyXEnumStorageCallback callback, void* user);
uint32_t VyX_GetStorageCertsCount(HVyXCnt cnt, uint32_t* count);
uint32_t VyX_GetStorageRequestsCount(HVyXCnt cnt, uint32_t* count);
/* newKeys != 0: the new keys, else the active keys. */
uint32_t VyX_GetPrivateKeysCount(HVyXCnt cnt, uint32_t* count, int newKeys);
uint32_t VyX_NeedChangeDefaultKeys(HVyXCnt cnt, int32_t days);
/* New signing keys; their signed request goes to the buffer. */
uint32_t VyX_ChangeDefaultKeys(HVyXCnt cnt, void* buffer, uint32_t* length);
uint32_t VyX_ChangeDefaultKeysEx(HVyXCnt cnt, void* buffer, uint32_t* length);
uint32_t VyX_NeedSearchNewKeysCertificate(HVyXCnt cnt, __VyX_CDSTUBigNum* keyId);
uint32_t VyX_ActivateDefaultNewKeys(HVyXCnt cnt);
uint32_t VyX_GetDefKeysRequest(HVyXCnt cnt, void* buffer, uint32_t* length);
uint32_t VyX_GetDefKeysRequestEx(HVyXCnt cnt, void* buffer, uint32_t* length, uint32_t kind);
uint32_t VyX_VerifyOSSL_X509(HVyXCnt cnt, struct x509_st* cert, struct x509_st* issuer);
uint32_t VyX_VerifyOSSL_P7(HVyXCnt cnt, struct r_pkcs7_st* p7, struct x509_st* signer);
/* Kept for compatibility: 0xC080000F whatever the arguments. */
uint32_t VyX_VerifyOSSL_TSR(HVyXCnt cnt, ...);
uint32_t VyX_CreateNSKZTimeStampReq(HVyXCnt cnt, ...);
uint32_t VyX_VerifyMemCRL(HVyXCnt cnt, struct X509_crl_st* crl, struct x509_st* issuer);
/* 0xC0800002 when the file holds no CRL. */
uint32_t VyX_VerifyFileCRL(HVyXCnt cnt, const char* crlFile, struct x509_st* issuer);

/* ---- Contexts: a context is a container handle with an object database
   and a debug trace (mask 512). Key types (the kind of VyX_GetX509Object)
   name one object of the container; callers and peers store and send these
   values. */
typedef enum TVyXCtxObjectKind {
  VYX_CTX_OWN_P10 = 1,                /* the own request as PKCS#10 */
  VYX_CTX_OWN_SIGNED_REQUEST = 2,     /* the own request as a signed request */
  VYX_CTX_OWN_CERT = 3,               /* the active certificate */
  VYX_CTX_NEXT_CERT = 4,              /* the next certificate */
  VYX_CTX_ROOT_CERT = 5,              /* the root CA certificate */
  VYX_CTX_ISSUER_CERT = 6,            /* the own certificate's issuer */
  VYX_CTX_AGREEMENT_P10 = 7,          /* the key-agreement request as PKCS#10 */
  VYX_CTX_AGREEMENT_SIGNED_REQUEST = 8, /* the key-agreement request as a signed request */
  VYX_CTX_AGREEMENT_CERT = 9,         /* the active key-agreement certificate */
  VYX_CTX_NEXT_AGREEMENT_CERT = 10    /* the next key-agreement certificate */
} TVyXCtxObjectKind;
uint32_t VyX_CreateCtx(HVyXCnt* ctx);
uint32_t VyX_DuplicateCtx(HVyXCnt* dst, HVyXCnt src);
uint32_t VyX_DestroyCtx(HVyXCnt ctx);
/* No password dialog appears while the library loads; next keys that are
   due are put into force (0x40800005). */
uint32_t VyX_LoadCtx(HVyXCnt ctx, const char* name, const char* password);
uint32_t VyX_DecodeCtx(HVyXCnt ctx, ...);
uint32_t VyX_GenerateKeys(HVyXCnt ctx, ...);
/* kind: a TVyXCtxObjectKind; 0xC080000F for any other. */
uint32_t VyX_GetX509Object(HVyXCnt ctx, void* buffer, uint32_t* length, int32_t kind);
/* Texts: with *length above the text's length the text and its zero are
   copied; otherwise *length becomes the size needed and the answer is
   0xC0800006 with a buffer, 0 without one. */
uint32_t VyX_GetX509ObjectView(HVyXCnt ctx, char* text, uint32_t* length, int32_t keyType, int32_t printForm);
uint32_t VyX_GetX509ObjectDescriptor(HVyXCnt ctx, TVyXObjectRec* rec, int32_t keyType);
uint32_t VyX_GetX509ObjectBufView(const void* der, uint32_t length, char* text, uint32_t* textLength,
                                  int32_t classType, int32_t printForm);
uint32_t VyX_GetX509ObjectBufDescriptor(const void* der, uint32_t length, TVyXObjectRec* rec, int32_t classType);

/* Rights (extended key usages): (dotted OID, short name or null, long name
   or null, user value); a non-zero answer stops. */
typedef int (*TVyXEnumRightsCallback)(const char* oid, const char* shortName, const char* longName, void* user);
uint32_t VyX_EnumCertRights(const void* der, uint32_t length, TVyXEnumRightsCallback callback, void* user);
uint32_t VyX_EnumObjectRights(HVyXCnt ctx, TVyXEnumRightsCallback callback, void* user, int32_t keyType);
/* 0 when the object has the right (dotted OID, or short name in any case), else 0xC0800005. */
uint32_t VyX_CheckObjectRight(HVyXCnt ctx, const char* right, int32_t keyType);
uint32_t VyX_CheckCertRight(const void* der, uint32_t length, const char* right);

/* Certificates of the context by key identifier as hexadecimal text (at least 8 bytes). */
typedef int (*TVyXEnumCtxCertsCallback)(void* user, void* der, int length, const char* id);
uint32_t VyX_GetCtxCertificate(HVyXCnt ctx, void* buffer, uint32_t* length, const char* id);
uint32_t VyX_PutCtxCertificate(HVyXCnt ctx, const void* der, uint32_t length);
uint32_t VyX_DeleteCtxCertificate(HVyXCnt ctx, const char* id);
uint32_t VyX_EnumCtxCertificates(HVyXCnt ctx, TVyXEnumCtxCertsCallback callback, void* user);

/* Extensions: (dotted OID, short name, long name, DER value, length, user value). */
typedef int (*TVyXEnumExtsCallback)(const char* oid, const char* shortName, const char* longName, const void* data,
                                    unsigned length, void* user);
/* The text printer of an extension without one: writes a zero-terminated text. */
typedef int (*TVyXPrintExtCallback)(const char* shortName, const void* data, unsigned length, void* user,
                                    char* text);
uint32_t VyX_EnumCertExts(const void* der, uint32_t length, const char* selection, TVyXEnumExtsCallback callback,
                          void* user);
uint32_t VyX_RegisterPrintExtFunc(const char* oid, const char* shortName, const char* longName,
                                  TVyXPrintExtCallback print, void* user);
uint32_t VyX_SetExtBufSize(int32_t size);

/* Update bracket (only with the leading underscore); ending it saves a
   changed container, with log != 0 also writing a log line. */
uint32_t _VyX_BeginUpdate(HVyXCnt ctx);
uint32_t _VyX_EndUpdate(HVyXCnt ctx, int32_t log);
uint32_t VyX_SetNewPassword(HVyXCnt ctx, const char* password);
uint32_t VyX_AddDSTU4145EncodeKeys(HVyXCnt ctx, void* buffer, uint32_t* length);
/* The text of a revocation reason (not a result code). */
const char* VyX_GetRevokeText(int32_t reason);

/* ---- Administrator and database functions of a context. A context
   without a database answers 0xC0800025 where one is needed. Rights of
   the administrator's certificate by check mode: 0x1 certifying requests,
   0x2 issuing start certificates, 0x4 certifying revocations (lock,
   unlock and revocation need 0x4); a missing right answers 0xC0800023. */
uint32_t VyX_OpenDataBaseInt(HVyXCnt ctx, const char* name, const char* host, const char* login,
                             const char* password);
uint32_t VyX_OpenDataBase(HVyXCnt ctx, const char* name, const char* host, const char* login,
                          const char* password);
uint32_t VyX_CloseDataBase(HVyXCnt ctx);
uint32_t VyX_GetDBX509Record(HVyXCnt ctx, int32_t objectClass, const char* id, TVyXObjectRec* rec);
uint32_t VyX_GetDBX509Object(HVyXCnt ctx, int32_t objectClass, void* buffer, uint32_t* size, const char* id);
/* kind 1 live rows, 2 archived rows, others all rows; ranges may be null. */
uint32_t VyX_EnumDBX509ObjectsEx(HVyXCnt ctx, const TVyXObjectRec* filter, TVyXDBRecordCallback callback,
                                 void* data, int32_t kind, intptr_t reserved, const TVyXDBDateRanges* ranges);
uint32_t VyX_EnumDBX509Objects(HVyXCnt ctx, const TVyXObjectRec* filter, TVyXDBRecordCallback callback,
                               void* data);
/* Rows whose status changed after the time `since` (only with the leading underscore). */
uint32_t _VyX_CheckDBStatusUpdation(HVyXCnt ctx, TVyXDBRecordCallback callback, void* data, intptr_t since,
                                    intptr_t reserved1, intptr_t reserved2, intptr_t reserved3);
uint32_t VyX_CheckAdminCtxInt(HVyXCnt admin, uint32_t mode);
uint32_t VyX_CheckAdminCtx(HVyXCnt admin, uint32_t mode);
/* CA mode: requests and revocation requests are stored with status 0x1003
   instead of 0x1004. Answers the flag. */
int32_t VyX_SetCAMode(int32_t on);
/* Confirm mode: 1 countersigns the user's requests, 2 issues the user's
   certificate for lifeDays + 1 days; bit 0x2 issues the key-agreement key
   within the signing certificate; bit 0x100 stores nothing in the
   database. A failed confirmation reloads the user's container. */
uint32_t VyX_ConfirmUserRequest(HVyXCnt admin, HVyXCnt user, int32_t confirmMode, int32_t lifeDays,
                                const char* lockPassword);
uint32_t VyX_ConfirmUserRequestInt(HVyXCnt admin, HVyXCnt user, int32_t confirmMode, int32_t lifeDays,
                                   const char* lockPassword);
/* Countersigns the user's requests and gives the user the CA chain. */
uint32_t VyX_ConfirmUserRequestA(HVyXCnt admin, HVyXCnt user);
uint32_t VyX_SaveRequestInDB(HVyXCnt ctx, const void* der, uint32_t length);
/* Certificates the CA issued for the container's pending requests:
   0x40800001 some were added, 0x80800004 none found yet, 0 nothing pending. */
uint32_t VyX_CheckRegisterNewCert(HVyXCnt ctx);
/* kind 1 lock, 2 unlock the certificate of the record (Status 0x2002). */
uint32_t VyX_ProduseLockRequest(HVyXCnt admin, int32_t kind, const TVyXObjectRec* rec);
uint32_t VyX_ProduseLockRequestCert(HVyXCnt admin, int32_t kind, const void* der, uint32_t length);
/* Times in seconds since 1970, 0 now; reasons as in X.509 (6 lock, 8 unlock). */
uint32_t VyX_ProduseRevokeRequest(HVyXCnt admin, int32_t reason, uint32_t revocationTime, uint32_t invalidityTime,
                                  const TVyXObjectRec* rec);
uint32_t VyX_ProduseRevokeRequestCert(HVyXCnt admin, int32_t reason, uint32_t revocationTime,
                                      uint32_t invalidityTime, const void* der, uint32_t length);
/* Without the database: the signed request in the buffer; for another
   certificate than the context's own the context needs right 0x4. */
uint32_t VyX_ProduseRevokeRequestCertNoDB(HVyXCnt ctx, int32_t reason, uint32_t revocationTime,
                                          uint32_t invalidityTime, const void* der, uint32_t length, void* buffer,
                                          uint32_t* size);
/* Deletes an object the administrator issued. */
uint32_t VyX_DeleteIssuedObject(HVyXCnt admin, const TVyXObjectRec* rec);
uint32_t VyX_NeedChangeCtxKeys(HVyXCnt ctx, int32_t days);
uint32_t VyX_NeedChangeCtxKeysEx(HVyXCnt ctx, int32_t days, uint32_t* flags);
uint32_t VyX_ChangeCtxKeys(HVyXCnt ctx, void* buffer, uint32_t* length);
uint32_t VyX_ChangeCtxKeysEx(HVyXCnt ctx, uint32_t flags);
uint32_t VyX_ChangeCtxKeysDB(HVyXCnt ctx);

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

/* A new container named name under password, with keys and requests for
   the parameter string (checked first against the checker's descriptor of
   the profile) on the checker's crypto template; flags as the key kinds of
   the request-parameter maker (0x20000 signing, 0x10000 key agreement). A
   zero or dead checker answers 0xC080001D; a missing obligatory parameter
   0xC0800005, a line without a name 0xC0800014. The trace shows password
   values as "***". */
uint32_t VyX_GenerateKeysEx(HVyXCnt ctx, HVyXPChk checker, int32_t profileId, const char* params, const char* name,
                            const char* password, uint32_t flags);

#ifdef __cplusplus
}
#endif

/* The rest of the flat interface: storage media, result codes and their texts, and the
   library-wide services. */
#include "VyX509Devices.h"
#include "VyX509Services.h"
#include "VyX509Texts.h"
#include "VyX509Codes.h"

#endif /* VYX509API_H */
