// The database functions of a context, the administrator's rights check
// and the CA mode, signed requests stored in the database and certificates
// fetched from it for pending requests.
#include <memory>

#include "api/db/db_client.h"
#include "api/db/db_descriptor.h"
#include "api/flatapi/flat_export.h"
#include "api/flatimpl/admin_checks.h"
#include "api/flatimpl/flat_handles.h"
#include "core/common/result_codes.h"
#include "core/requests/signed_req.h"
#include "core/x509/x509_cert.h"
#include "rtl/TCStringList.h"
#include "rtl/log.h"

namespace {

constexpr uint64_t kAdminTraceMask = 512;
constexpr int32_t kAdminValidCertificate = 0x2002;
constexpr uint32_t kAdminCertificatesAdded = vyrc::kCertificateAdded;

// The signed request, verified with its issuer from the database, stored there.
uint32_t saveSignedRequestInDB(TVyX509Csp& csp, TVyXSignedReq& request) {
  // The issuer is found by the key identifier in the request and must pass the status, revocation
  // and signature checks in turn. Each check returns at once on failure, so nothing is stored
  // unless they have all passed.
  const HVyXDB db = csp.dbHandle();
  if (db == 0) return vyrc::kNotInitialised;
  const TCString issuerId = request.getIssuerKeyIDStr();
  TVyX509 issuer;
  // Any failure to load, a database error included, is reported as a missing issuer.
  if (loadObjectFromBase(db, &issuer, issuerId.c_str()) != 0) return vyrc::kIssuerNotFound;
  if (issuer.getDefStatus() != kAdminValidCertificate) return vyrc::kIssuerNotUsable;
  const uint32_t status = certRevocationStatus(csp, issuerId.c_str());
  // Tested before the error range, so an invalid status comes back as kIssuerNotUsable whatever
  // its numeric value. Other errors pass through unchanged, and lower values let the request go
  // on.
  if (status == vyrc::kCertificateStatusInvalid) return vyrc::kIssuerNotUsable;
  if (status >= vyrc::kErrorBase) return status;
  const uint32_t rc = request.x509verify(&issuer);
  return rc != 0 ? rc : putObjectIntoBase(db, &request, &issuer, 0, nullptr);
}

}  // namespace

extern "C" {

// Opens a database for the context, replacing the one it may already have.
uint32_t VyX_OpenDataBaseInt(HVyXCnt ctx, const char* name, const char* host, const char* login,
                             const char* password) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    if (csp.dbHandle() != 0) {
      csOutDbgText(kAdminTraceMask, "In VyX_OpenDataBaseInt, hDB:%X, call VyXDB_Close\n", csp.dbHandle());
      VyXDB_Close(csp.dbHandle());
      // Cleared before the new open, so that a failed open leaves the context without a database
      // and not with a closed handle.
      csp.setDbHandle(0);
    }
    HVyXDB db = 0;
    const uint32_t rc = VyXDB_OpenEx(&db, name, host, login, password);
    if (rc == 0) csp.setDbHandle(db);
    // The password is left out of the trace. Null strings are replaced by empty ones because
    // printing a null through %s is undefined.
    csOutDbgText(kAdminTraceMask,
                 "VyX_OpenDataBaseInt, hCtx:%p, hDB:%X, szDataBaseName:%s, szDataBaseHost:%s, szDBLogin:%s, "
                 "result:%X\n",
                 vyxTraced(ctx), db, name ? name : "", host ? host : "", login ? login : "", rc);
    return rc;
  });
}

uint32_t VyX_OpenDataBase(HVyXCnt ctx, const char* name, const char* host, const char* login,
                          const char* password) {
  return VyX_OpenDataBaseInt(ctx, name, host, login, password);
}

// Answers 0 also when no database is open. With the handle cleared, the database functions below
// answer kNotInitialised until another open succeeds.
uint32_t VyX_CloseDataBase(HVyXCnt ctx) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    csOutDbgText(kAdminTraceMask, "VyX_CloseDataBase, hCtx=%p, csp->hDBCtx=%X\n", vyxTraced(ctx), csp.dbHandle());
    if (csp.dbHandle() != 0) VyXDB_Close(csp.dbHandle());
    csp.setDbHandle(0);
    return 0;
  });
}

uint32_t VyX_GetDBX509Record(HVyXCnt ctx, int32_t objectClass, const char* id, TVyXObjectRec* rec) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    // The record's size is tested before the database handle, so a wrong record is reported even
    // when no database is open.
    if (vyxRecordTooSmall(rec)) return vyrc::kIncompatibleParameters;
    if (csp.dbHandle() == 0) return vyrc::kNotInitialised;
    return VyXDB_GetX509ObjDescriptor(csp.dbHandle(), objectClass, id, rec);
  });
}

uint32_t VyX_GetDBX509Object(HVyXCnt ctx, int32_t objectClass, void* buffer, uint32_t* size, const char* id) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    if (csp.dbHandle() == 0) return vyrc::kNotInitialised;
    return VyXDB_GetX509Object(csp.dbHandle(), objectClass, id, buffer, size, 0);
  });
}

uint32_t VyX_EnumDBX509ObjectsEx(HVyXCnt ctx, const TVyXObjectRec* filter, TVyXDBRecordCallback callback,
                                 void* data, int32_t kind, intptr_t reserved, const TVyXDBDateRanges* ranges) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    // Must stay ahead of the trace below, which reads several fields of the filter.
    if (vyxRecordTooSmall(filter)) return vyrc::kIncompatibleParameters;
    if (csp.dbHandle() == 0) return vyrc::kNotInitialised;
    // The precision in %.129s stops the trace after 129 characters, even if the user ID has no
    // ending zero.
    csOutDbgText(kAdminTraceMask,
                 "VyX_EnumDBX509ObjectsEx, hCtx:%p, hDB:%X, UsedFields:%llX, ObjectClass:%d, ObjectPofileID:%d,"
                 "ExternalUserID:%.129s\n",
                 vyxTraced(ctx), csp.dbHandle(), static_cast<unsigned long long>(filter->UsedFields),
                 filter->ObjectClass, filter->ObjectPofileID, filter->ExternalUserID);
    return doEnumDBX509Objects(csp.dbHandle(), filter, callback, data, kind, reserved, ranges);
  });
}

// The short form: no date ranges, and 3 as the kind.
uint32_t VyX_EnumDBX509Objects(HVyXCnt ctx, const TVyXObjectRec* filter, TVyXDBRecordCallback callback,
                               void* data) {
  return VyX_EnumDBX509ObjectsEx(ctx, filter, callback, data, 3, 0, nullptr);
}

// This name starts with an underscore already, and the function is not in the alias list at the
// end of the file.
uint32_t _VyX_CheckDBStatusUpdation(HVyXCnt ctx, TVyXDBRecordCallback callback, void* data, intptr_t since,
                                    intptr_t reserved1, intptr_t reserved2, intptr_t reserved3) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    if (csp.dbHandle() == 0) return vyrc::kNotInitialised;
    return checkDBStatusUpdation(csp.dbHandle(), callback, data, since, reserved1, reserved2, reserved3);
  });
}

uint32_t VyX_CheckAdminCtxInt(HVyXCnt admin, uint32_t mode) {
  return vyxWithCsp(admin, [&](TVyX509Csp& csp) { return checkAdminRights(csp, mode); });
}

// Adds a trace of the result to VyX_CheckAdminCtxInt, which runs the same check silently.
uint32_t VyX_CheckAdminCtx(HVyXCnt admin, uint32_t mode) {
  const uint32_t rc = VyX_CheckAdminCtxInt(admin, mode);
  csOutDbgText(kAdminTraceMask, "VyX_CheckAdminCtx, hAdminCtx:%p, mode:%X, result:%X\n", vyxTraced(admin), mode, rc);
  return rc;
}

// Takes no context, so the mode is not tied to one container. The answer is the argument itself,
// not the previous mode: 5 switches the mode on and returns 5.
int32_t VyX_SetCAMode(int32_t on) {
  setVyXCAMode(on != 0);
  return on;
}

uint32_t VyX_SaveRequestInDB(HVyXCnt ctx, const void* der, uint32_t length) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    TVyXSignedReq request;
    // Null and undecodable input give the same code. Decoding comes before the database test in
    // saveSignedRequestInDB, so bad input is reported first even without a database.
    if (der == nullptr || request.d2i(static_cast<const unsigned char*>(der), static_cast<int>(length)) == nullptr)
      return vyrc::kAsn1DecodeFailed;
    return saveSignedRequestInDB(csp, request);
  });
}

// Looks in the database for a certificate under each identifier that the container lists for its
// requests, and adds those it finds. The answer is 0 when nothing is listed, kNothingFound when no
// certificate was added, and kCertificateAdded when at least one was.
uint32_t VyX_CheckRegisterNewCert(HVyXCnt ctx) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    if (csp.dbHandle() == 0) return vyrc::kNotInitialised;
    TCStringList ids;
    if (csp.getReqsIDList(ids) <= 0) return 0;
    uint32_t answer = vyrc::kNothingFound;
    csp.beginUpdate();
    for (int i = 0; i < ids.count(); ++i) {
      TVyX509 cert;
      // An identifier without a certificate in the database is passed over, so one request still
      // waiting does not hold up the others.
      if (loadObjectFromBase(csp.dbHandle(), &cert, ids.at(i)->c_str()) == 0 && csp.addCertificate(&cert, true))
        answer = kAdminCertificatesAdded;
    }
    const uint32_t closed = csp.endUpdate(false);
    // An error on closing the update replaces the answer, so added certificates are not reported
    // when the update could not be completed.
    return closed >= vyrc::kErrorBase ? closed : answer;
  });
}

}  // extern "C"

// A function added above gets its alias only when its name is entered in this list.
#define VYX_ADMIN_DB_FUNCTIONS(X)                                                                                  \
  X(VyX_OpenDataBaseInt) X(VyX_OpenDataBase) X(VyX_CloseDataBase) X(VyX_GetDBX509Record) X(VyX_GetDBX509Object)    \
  X(VyX_EnumDBX509ObjectsEx) X(VyX_EnumDBX509Objects) X(VyX_CheckAdminCtxInt) X(VyX_CheckAdminCtx)                 \
  X(VyX_SetCAMode) X(VyX_SaveRequestInDB) X(VyX_CheckRegisterNewCert)
VYX_ADMIN_DB_FUNCTIONS(VYX_UNDERSCORE_ALIAS)
