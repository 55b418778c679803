// The object-database functions of the flat C interface, and the search of
// a container's certificates by a record pattern.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/csp/x509_csp.h"
#include "api/db/db_client.h"
#include "api/db/db_filter.h"
#include "api/db/object_rec.h"
#include "api/flatapi/flat_export.h"
#include "api/flatimpl/date_ranges.h"
#include "api/flatimpl/flat_handles.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/container/obj_buffer.h"
#include "core/objects/class_table.h"
#include "core/x509/x509_cert.h"
#include "rtl/log.h"
#include "rtl/textutil.h"

namespace {

constexpr int kCertificateClass = 2;
constexpr uint64_t kTraceMask = 512;

// Class 0 in a call or a record stands for certificates: 0 becomes 2, while 3 stays 3.
int classOrCertificate(int objectClass) { return objectClass == 0 ? kCertificateClass : objectClass; }

// The database layer takes key identifiers as hex text, the flat interface as counted bytes; this
// goes one way and counted() the other. A null identifier becomes an empty text.
std::string hexOf(const __VyX_CDSTUBigNum* id) { return id == nullptr ? std::string() : bin2hex(id->data, id->length); }

// Bytes of a key identifier as a counted string; false for a bad text.
bool counted(const char* hex, __VyX_CDSTUBigNum& out) {
  memset(&out, 0, sizeof out);
  const int n = hex2bin(hex, out.data, sizeof out.data);
  // Unlike the identifiers of the context calls, these have no minimum length: "0A1B" is accepted
  // as 2 bytes.
  if (n < 0) return false;
  out.length = static_cast<uint8_t>(n);
  return true;
}

// Carries the caller's function and data through the one data pointer of a select; keyIdToCaller
// unpacks it.
struct KeyCallback {
  TVyXDBKeyIDCallback callback;
  void* data;
};

int keyIdToCaller(void* data, const char* hex) {
  const auto* c = static_cast<KeyCallback*>(data);
  __VyX_CDSTUBigNum id;
  // A key identifier that is not valid hex is passed over: the caller's function is not called for
  // it and the select gets 0.
  return counted(hex, id) ? c->callback(c->data, &id) : 0;
}

struct RecordCallback {
  TVyXDBRecordCallback callback;
  void* data;
};

// Turns a database row into the caller's record form. The record is on the stack, so the callback
// must copy what it wants to keep.
int rowToCaller(void* data, TVyX509ObjInfo* row) {
  const auto* c = static_cast<RecordCallback*>(data);
  TVyXObjectRec rec;
  objectInfo2ObjectRec(*row, &rec);
  return c->callback(c->data, &rec);
}

}  // namespace

// Compares each certificate of the container with the pattern and reports the identifiers of those
// that match. With a null callback it only counts, and with a null count it only reports.
uint32_t searchCertificatesInCtx(TCBaseUserKeysContext* ctx, const TVyX509ObjInfo& pattern,
                                 TVyXDBKeyIDCallback callback, void* data, uint32_t* count) {
  // Set before anything else, so that a missing container gives a count of 0 and success.
  if (count != nullptr) *count = 0;
  if (ctx == nullptr) return 0;
  TCSBaseKeysList& certs = ctx->certificates();
  for (int i = 0; i < certs.getCount(); ++i) {
    auto* record = static_cast<TCX509ObjBuffer*>(certs.at(i));
    TVyX509* cert = record != nullptr ? record->asX509() : nullptr;
    if (cert == nullptr) continue;
    // A new row for each certificate, so nothing from an earlier comparison is carried into the
    // next.
    TVyXDBDescriptor row;
    if (!row.matchObject(cert, pattern, true)) continue;
    __VyX_CDSTUBigNum id{};
    const TCIdentifier& ident = record->id();
    // The length field is a single byte, so the size is held to 255 before the cast; without that,
    // 256 would turn into 0.
    id.length = static_cast<uint8_t>(std::min(ident.getSize(), 255));
    memcpy(id.data, ident.buffPtr(), id.length);
    // The callback's result is not looked at, so it cannot stop the search early.
    if (callback != nullptr) callback(data, &id);
    if (count != nullptr) ++*count;
  }
  return 0;
}

extern "C" {

uint32_t VyXDB_OpenEx(HVyXDB* db, const char* name, const char* server, const char* login, const char* password) {
  return openDBHandle(name, server, login, password, db);
}

uint32_t VyXDB_Open(HVyXDB* db, const char* name, const char* server) {
  return VyXDB_OpenEx(db, name, server, nullptr, nullptr);
}

uint32_t VyXDB_Close(HVyXDB db) { return closeDBHandle(db); }

uint32_t VyXDB_GetX509ObjDescriptor(HVyXDB db, int32_t objectClass, const char* keyId, TVyXObjectRec* rec) {
  TVyXDBCtx* ctx = checkDBHandle(db);
  if (ctx == nullptr) return vyrc::kInvalidHandle;
  if (rec == nullptr) return vyrc::kParameterMissing;
  TVyXDBDescriptor row;
  const uint32_t rc = ctx->getDescriptor(classOrCertificate(objectClass), keyId, row);
  if (rc != 0) return rc;
  // Has to run before the conversion, as the caller's record is filled from the row as it stands
  // at that moment.
  row.setupUsedFields();
  objectInfo2ObjectRec(row, rec);
  return 0;
}

uint32_t VyXDB_GetX509Object(HVyXDB db, int32_t objectClass, const char* keyId, void* buffer, uint32_t* size,
                             intptr_t reserved) {
  TVyXDBCtx* ctx = checkDBHandle(db);
  if (ctx == nullptr) return vyrc::kInvalidHandle;
  const uint32_t rc = ctx->getObjectBLOB(classOrCertificate(objectClass), keyId, buffer, size, reserved);
  // The database layer has its own code for a short buffer; it is translated so that callers
  // compare with one value across the flat interface. Other codes pass unchanged.
  return rc == vydb::kBufferTooSmall ? vyrc::kBufferTooSmall : rc;
}

uint32_t VyXDB_GetCertificate(HVyXDB db, const __VyX_CDSTUBigNum* keyId, void* buffer, uint32_t* size,
                              intptr_t reserved) {
  // The temporary text lives until the whole call has returned, so the pointer stays valid
  // throughout.
  return VyXDB_GetX509Object(db, kCertificateClass, hexOf(keyId).c_str(), buffer, size, reserved);
}

uint32_t VyXDB_GetCertificateDescriptor(HVyXDB db, const __VyX_CDSTUBigNum* keyId, TVyXObjectRec* rec, intptr_t) {
  return VyXDB_GetX509ObjDescriptor(db, kCertificateClass, hexOf(keyId).c_str(), rec);
}

// Turns the pattern record into a row and lets the database select by it. Each key identifier
// found comes back as hex and reaches the caller as counted bytes through keyIdToCaller.
uint32_t VyXDB_SearchCertificates(HVyXDB db, const TVyXObjectRec* pattern, TVyXDBKeyIDCallback callback, void* data,
                                  intptr_t reserved, int flag) {
  TVyXDBCtx* ctx = checkDBHandle(db);
  if (ctx == nullptr) return vyrc::kInvalidHandle;
  if (pattern == nullptr || callback == nullptr) return vyrc::kParameterMissing;
  TVyXDBDescriptor row;
  objectRec2ObjectInfo(pattern, row);
  // A pattern that names no class searches certificates.
  row.ObjectClass = classOrCertificate(row.ObjectClass);
  KeyCallback c{callback, data};
  return ctx->selectObjects(row, flag, &c, keyIdToCaller, reserved);
}

uint32_t VyXDB_PutX509Object(HVyXDB db, int32_t objectClass, const void* der, uint32_t size, int32_t status) {
  if (checkDBHandle(db) == nullptr) return vyrc::kInvalidHandle;
  if (der == nullptr || size == 0) return vyrc::kParameterMissing;
  // The bytes are decoded into an object of the class before storing, so bytes that do not decode
  // never reach the database. The object is freed on every return.
  std::unique_ptr<TVyX509Base> object(buildVyXBase(classOrCertificate(objectClass)));
  if (object == nullptr) return vyrc::kWrongObjectType;
  if (object->d2i(static_cast<const unsigned char*>(der), static_cast<int>(size)) == nullptr)
    return vyrc::kAsn1DecodeFailed;
  return putObjectIntoBase(db, object.get(), nullptr, status, nullptr);
}

uint32_t putRecordIntoBase(HVyXDB db, const TVyXObjectRec* rec) {
  TVyXDBCtx* ctx = checkDBHandle(db);
  if (ctx == nullptr) return vyrc::kInvalidHandle;
  if (rec == nullptr) return vyrc::kParameterMissing;
  TVyXDBDescriptor row;
  objectRec2ObjectInfo(rec, row);
  row.setupUsedFields();
  return ctx->putObject(row);
}

uint32_t deleteDBX509Object(HVyXDB db, const TVyXObjectRec* rec) {
  TVyXDBCtx* ctx = checkDBHandle(db);
  if (ctx == nullptr) return vyrc::kInvalidHandle;
  if (rec == nullptr) return vyrc::kParameterMissing;
  // The field may be filled to its end without a closing zero, so the length is bounded by the
  // field's size.
  const std::string keyId(rec->SubjectKeyID, strnlen(rec->SubjectKeyID, sizeof rec->SubjectKeyID));
  return ctx->deleteObject(rec->ObjectClass, keyId.c_str());
}

uint32_t doEnumDBX509Objects(HVyXDB db, const TVyXObjectRec* filterRec, TVyXDBRecordCallback callback, void* data,
                             int kind, intptr_t reserved, const TVyXDBDateRanges* ranges) {
  // The trace runs before the parameters are checked, hence its own test for null; the precision
  // in the format caps how much of the user identifier is printed.
  if (filterRec != nullptr)
    csOutDbgText(kTraceMask,
                 "doEnumDBX509Objects, hDB:%X, UsedFields = %llX, ObjectClass = %d, ObjectPofileID = %d, "
                 "ExternalUserID = %.129s\n",
                 db, static_cast<unsigned long long>(filterRec->UsedFields), filterRec->ObjectClass,
                 filterRec->ObjectPofileID, filterRec->ExternalUserID);
  TVyXDBCtx* ctx = checkDBHandle(db);
  if (ctx == nullptr) return vyrc::kInvalidHandle;
  if (filterRec == nullptr || callback == nullptr) return vyrc::kParameterMissing;
  TVyXDBFilter filter(kCertificateClass);
  objectRec2ObjectInfo(filterRec, filter);
  // Done after the conversion, which brings in the class of the caller's record; a 0 there would
  // otherwise stay in the filter.
  filter.ObjectClass = classOrCertificate(filter.ObjectClass);
  if (ranges != nullptr)
    for (const TVyXDateRangeField& r : kVyXDateRangeFields)
      if (ranges->*r.field != 0) filter.setBound(r.bound, ranges->*r.field);
  // Kind 1 takes live rows and 2 archived ones; any other value, 0 or 3 alike, takes both.
  filter.setArcType(kind == 1 ? vydb::kLiveRows : kind == 2 ? vydb::kArchivedRows : vydb::kAllRows);
  // Bounds and row kind are set by now, so the filter is complete when it is prepared.
  filter.prepare(nullptr);
  RecordCallback c{callback, data};
  return ctx->loadRecords(filter, &c, rowToCaller, reserved);
}

uint32_t checkDBStatusUpdation(HVyXDB db, TVyXDBRecordCallback callback, void* data, intptr_t since,
                               intptr_t reserved1, intptr_t reserved2, intptr_t reserved3) {
  TVyXDBCtx* ctx = checkDBHandle(db);
  if (ctx == nullptr) return vyrc::kInvalidHandle;
  if (callback == nullptr) return vyrc::kParameterMissing;
  RecordCallback c{callback, data};
  return ctx->checkStatusUpdation(&c, rowToCaller, since, reserved1, reserved2, reserved3);
}

// Needs no database: the pattern is compared with the container's own certificates. On a bad
// handle or a null pattern the call returns before count is written.
uint32_t VyX_SearchCertificatesInCtx(HVyXCnt handle, const TVyXObjectRec* pattern, TVyXDBKeyIDCallback callback,
                                     void* data, uint32_t* count) {
  TVyX509Csp* csp = vyxCspOf(handle);
  if (csp == nullptr) return vyrc::kInvalidHandle;
  if (pattern == nullptr) return vyrc::kParameterMissing;
  TVyXDBDescriptor row;
  objectRec2ObjectInfo(pattern, row);
  return searchCertificatesInCtx(csp->container(), row, callback, data, count);
}

uint32_t VyX_CtxGetCertificateDescriptor(HVyXCnt handle, TVyXObjectRec* rec, const __VyX_CDSTUBigNum* keyId) {
  TVyX509Csp* csp = vyxCspOf(handle);
  if (csp == nullptr) return vyrc::kInvalidHandle;
  // A context without a container is reported with the same code as a missing argument.
  if (rec == nullptr || keyId == nullptr || csp->container() == nullptr) return vyrc::kParameterMissing;
  const TCIdentifier wanted(keyId->data, keyId->length);
  auto* record = static_cast<TCX509ObjBuffer*>(csp->container()->certificates().findById(&wanted));
  // No record for the identifier and a record without a certificate both end as
  // kCertificateNotFound.
  TVyX509* cert = record != nullptr ? record->asX509() : nullptr;
  if (cert == nullptr) return vyrc::kCertificateNotFound;
  TVyXDBDescriptor row;
  // No stored row exists to take a status from, so the certificate's default status is put in.
  row.assignObject(cert, 0, cert->getDefStatus(), 0, nullptr);
  objectInfo2ObjectRec(row, rec);
  return 0;
}

}  // extern "C"

// Only the functions whose names begin with VyX are listed; those defined above under other names
// get no alias here.
VYX_UNDERSCORE_ALIAS(VyXDB_OpenEx)
VYX_UNDERSCORE_ALIAS(VyXDB_Open)
VYX_UNDERSCORE_ALIAS(VyXDB_Close)
VYX_UNDERSCORE_ALIAS(VyXDB_GetX509ObjDescriptor)
VYX_UNDERSCORE_ALIAS(VyXDB_GetX509Object)
VYX_UNDERSCORE_ALIAS(VyXDB_GetCertificate)
VYX_UNDERSCORE_ALIAS(VyXDB_GetCertificateDescriptor)
VYX_UNDERSCORE_ALIAS(VyXDB_SearchCertificates)
VYX_UNDERSCORE_ALIAS(VyXDB_PutX509Object)
VYX_UNDERSCORE_ALIAS(VyX_SearchCertificatesInCtx)
VYX_UNDERSCORE_ALIAS(VyX_CtxGetCertificateDescriptor)
