// Revocation status functions of the flat API, answered from the CRL cache
// with the context's object database and root certificate.
#include <cstring>

#include "api/csp/x509_csp.h"
#include "api/db/db_client.h"
#include "api/flatapi/flat_export.h"
#include "api/flatimpl/crl_cache.h"
#include "core/common/result_codes.h"

namespace {

// A handle that unmasks to nothing, to an object no longer live or to another kind of context
// gives null, which crlStatusCall answers with kInvalidHandle.
TVyX509Csp* crlStatusContext(HVyXCnt handle) {
  TVyXBasicCSP* object = unmaskHVyX(handle);
  return object != nullptr && object->isLive() ? dynamic_cast<TVyX509Csp*>(object) : nullptr;
}

template <class Query>
uint32_t crlStatusCall(HVyXCnt handle, VyXCrlStatus* status, Query query) {
  // The exported functions have C linkage, so an exception must not leave them; it becomes
  // kOperationFailed here.
  try {
    TVyX509Csp* csp = crlStatusContext(handle);
    if (csp == nullptr) return vyrc::kInvalidHandle;
    if (checkDBHandle(csp->dbHandle()) == nullptr) return vyrc::kNotInitialised;
    // lookupSerial writes status only for a revoked certificate, so it is zeroed first. A bad
    // handle or database returns earlier and leaves the caller's data as it was.
    if (status != nullptr) memset(status, 0, sizeof *status);
    return query(csp->dbHandle(), csp->getRootCACrt());
  } catch (...) {
    return vyrc::kOperationFailed;
  }
}

}  // namespace

// Works on a context object directly and has no catch of its own, so exceptions pass to the
// caller.
uint32_t crlCacheCertStatus(TVyX509Csp& csp, const char* keyId) {
  if (checkDBHandle(csp.dbHandle()) == nullptr) return vyrc::kNotInitialised;
  return checkCertificate(crlCacheList(), csp.dbHandle(), csp.getRootCACrt(), keyId, nullptr);
}

extern "C" uint32_t VyX_CheckCertCRLStatusEx(HVyXCnt ctx, const char* keyId, VyXCrlStatus* status) {
  return crlStatusCall(ctx, status, [&](HVyXDB db, TVyX509* root) {
    return checkCertificate(crlCacheList(), db, root, keyId, status);
  });
}
VYX_UNDERSCORE_ALIAS(VyX_CheckCertCRLStatusEx)

extern "C" uint32_t VyX_CheckCertCRLStatus(HVyXCnt ctx, const char* keyId, void* result) {
  // Collected locally, so result is written only at the end: zeros for a certificate that is not
  // revoked, nothing on other errors.
  VyXCrlStatus status{};
  const uint32_t rc = crlStatusCall(ctx, &status, [&](HVyXDB db, TVyX509* root) {
    return checkCertificate(crlCacheList(), db, root, keyId, &status);
  });
  // A revoked certificate's answer is an error code that comes with its revocation data.
  if (result != nullptr && (rc < vyrc::kErrorBase || rc == vyrc::kCertificateStatusInvalid))
    memcpy(result, &status.Reason, 12);
  return rc;
}
VYX_UNDERSCORE_ALIAS(VyX_CheckCertCRLStatus)

extern "C" uint32_t VyX_CheckRecCRLStatus(HVyXCnt ctx, const TVyXObjectRec* rec, VyXCrlStatus* status) {
  // Checked before the record's fields are used, since a shorter record would be read past its
  // end.
  if (rec == nullptr || rec->RecordSize < VYX_OBJECT_REC_SIZE) return vyrc::kIncompatibleParameters;
  return crlStatusCall(ctx, status, [&](HVyXDB db, TVyX509* root) {
    return checkRecord(crlCacheList(), db, root, *rec, status);
  });
}
VYX_UNDERSCORE_ALIAS(VyX_CheckRecCRLStatus)
