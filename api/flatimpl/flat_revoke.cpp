// Lock, unlock and revocation requests that an administrator produces for
// certificates held in the database, a revocation request without the
// database, and deletion of objects the administrator issued.
#include <strings.h>

#include <cstring>
#include <ctime>
#include <string>

#include "api/db/db_client.h"
#include "api/flatapi/flat_export.h"
#include "api/flatimpl/admin_checks.h"
#include "api/flatimpl/flat_handles.h"
#include "core/common/result_codes.h"
#include "core/crl/x509_rev.h"
#include "core/requests/rev_req.h"
#include "core/x509/x509_cert.h"
#include "rtl/TCString.h"
#include "rtl/log.h"

namespace {

constexpr uint64_t kRevokeTraceMask = 512;
constexpr uint32_t kRevokeUnrevocable = 0x2000000;  // record flags: objects no request may lock or revoke
constexpr uint32_t kRevokeRecordOnly = 0x8;         // lock and unlock change the record only
// Set in a record's Status while the certificate is locked: 0x2002 becomes 0x2102.
constexpr int32_t kRevokeHoldBit = 0x100;
// The Status, hold bit aside, that a certificate must have before it can be locked, unlocked or
// revoked.
constexpr int32_t kRevokeValidStatus = 0x2002;
constexpr int32_t kRevokeLock = 1;
constexpr int32_t kRevokeUnlock = 2;
// This reason and the next are the CRL reason codes certificateHold and removeFromCRL; a lock and
// an unlock are revocation requests with these reasons.
constexpr int kReasonHold = 6;
constexpr int kReasonRemoveFromCrl = 8;
constexpr int32_t kRevocationRequestClass = 9;
constexpr int32_t kRevokeCertificateClass = 2;

// The length is bounded by the field's size, so an identifier that fills the field without a
// closing zero is still read correctly.
std::string keyIdOf(const TVyXObjectRec& rec) {
  return std::string(rec.SubjectKeyID, strnlen(rec.SubjectKeyID, sizeof rec.SubjectKeyID));
}

// Zero stands for "now"; any other value is used as given.
uint32_t revokeTimeOrNow(uint32_t t) { return t != 0 ? t : static_cast<uint32_t>(time(nullptr)); }

// The certificate marked revoked and the unsigned revocation request of its entry.
uint32_t buildRevocation(TVyX509& cert, int reason, uint32_t revTime, uint32_t invTime, TVyXRevReq& out) {
  // Only the caller's in-memory certificate is marked here; nothing is written to the database.
  cert.setRevoked(reason, static_cast<long>(revTime));
  const TVyX509Rev entry = cert.makeRev(reason, static_cast<long>(revTime), static_cast<long>(invTime), false);
  if (!out.setRevoked(&entry)) return vyrc::kWrongStructure;
  // The request names the certificate it revokes, so that its owner may sign it.
  *out.revokedCert(true) = cert;
  return 0;
}

// The revocation request of the certificate, signed by the signer's own certificate.
uint32_t signedRevocation(TVyX509Csp& signer, TVyX509& cert, int reason, uint32_t revTime, uint32_t invTime,
                          TVyXRevReq& out) {
  // The entry and the certificate must be in the request before it is signed, since the signature
  // covers them. Signing is therefore the last step here, as it is in storeRevocation.
  const uint32_t rc = buildRevocation(cert, reason, revTime, invTime, out);
  if (rc != 0) return rc;
  TVyX509* own = signer.getSelfCrt();
  if (own == nullptr) return vyrc::kCertificateNotFound;
  // A signer may act only on certificates from its own CA.
  if (!own->issuedBySameCA(&cert)) return vyrc::kUnknownCertifier;
  return out.x509Sign(own);
}

// Whether a live revocation request for the certificate with that reason is
// stored already (the request's own identifier depends on its time).
bool revocationPending(HVyXDB db, const std::string& keyId, int reason) {
  // The filter combines three conditions: the request class, the certificate's key identifier in
  // upper case as the external user ID, and the reason. A pending lock therefore does not hide a
  // missing unlock request.
  TVyXObjectRec filter;
  VyXRec_Clear(&filter);
  filter.ObjectClass = kRevocationRequestClass;
  VyXRec_setExternalUserID(&filter, TCString(keyId.c_str()).upper().c_str());
  VyXRec_setRevokeReason(&filter, reason);
  int found = 0;
  doEnumDBX509Objects(
      db, &filter,
      [](void* data, const TVyXObjectRec*) {
        ++*static_cast<int*>(data);
        // One match settles the question, so the callback asks to stop at once.
        return -1;
      },
      &found, 1, 0, nullptr);
  return found > 0;
}

// The request for the record's certificate, stored in the database.
uint32_t storeRevocation(TVyX509Csp& admin, HVyXDB db, const TVyXObjectRec& rec, int reason, uint32_t revTime,
                         uint32_t invTime) {
  // Order of work: load the certificate, build the request, refuse duplicates, check the issuer,
  // sign, store. Each failure returns before anything is stored.
  TVyX509 cert;
  uint32_t rc = loadObjectFromBase(db, &cert, keyIdOf(rec).c_str());
  if (rc != 0) return rc;
  TVyXRevReq request;
  rc = buildRevocation(cert, reason, revTime, invTime, request);
  if (rc != 0) return rc;
  TVyXObjectRec stored;
  VyXRec_Clear(&stored);
  // The first lookup finds this very request by its identifier. Because that identifier changes
  // with the time, the second looks for an earlier request with the same certificate and reason.
  // Both run before signing, so a duplicate costs no signature.
  if (VyXDB_GetX509ObjDescriptor(db, kRevocationRequestClass, request.getDBIDStr().c_str(), &stored) == 0 ||
      revocationPending(db, keyIdOf(rec), reason))
    return vyrc::kObjectExists;
  TVyX509* own = admin.getSelfCrt();
  // A missing own certificate and one from another CA give the same code here, unlike in
  // signedRevocation.
  if (own == nullptr || !own->issuedBySameCA(&cert)) return vyrc::kUnknownCertifier;
  rc = request.x509Sign(own);
  if (rc != 0) return rc;
  // The status comes from caRequestStatus(), and the certificate's record is passed along with the
  // request.
  return putObjectIntoBase(db, &request, own, caRequestStatus(), &rec);
}

// The administrator may lock, unlock and revoke the record's certificate.
uint32_t checkRevocable(TVyX509Csp& admin, const TVyXObjectRec& rec, uint32_t refusedFlags) {
  // The caller chooses which flags refuse: a lock or unlock passes 0x2000000, a full revocation
  // 0x2000008. Flags are tested first, then the administrator's rights, then the status.
  if ((rec.Flags & refusedFlags) != 0) return vyrc::kIncompatibleParameters;
  const uint32_t rc = checkAdmin(admin, vyadmin::kModeRevoke);
  if (rc != 0) return rc;
  // The hold bit is masked out, so both 0x2002 (valid) and 0x2102 (valid but locked) pass; any
  // other status is refused.
  return (rec.Status & ~kRevokeHoldBit) == kRevokeValidStatus ? 0 : vyrc::kIncompatibleParameters;
}

// Locks or unlocks by the record's present state. Depending on the record's flags, this either
// stores a signed request or only changes the record's status.
uint32_t produceLockRequest(TVyX509Csp& admin, int32_t kind, const TVyXObjectRec* rec) {
  if (vyxRecordTooSmall(rec)) return vyrc::kIncompatibleParameters;
  const HVyXDB db = admin.dbHandle();
  if (db == 0) return vyrc::kNotInitialised;
  uint32_t rc = checkRevocable(admin, *rec, kRevokeUnrevocable);
  if (rc != 0) return rc;
  const bool locked = (rec->Status & kRevokeHoldBit) != 0;
  int reason = 0;
  // The kind must change the state: locking 0x2102 or unlocking 0x2002 is refused, as is a kind
  // other than 1 or 2.
  if (kind == kRevokeLock && !locked)
    reason = kReasonHold;
  else if (kind == kRevokeUnlock && locked)
    reason = kReasonRemoveFromCrl;
  else
    return vyrc::kIncompatibleParameters;
  if ((rec->Flags & kRevokeRecordOnly) != 0) {
    // The caller's record is const, so a copy carries the new status: a lock turns 0x2002 into
    // 0x2102, an unlock turns it back. No certificate is loaded and no request is made on this
    // path.
    TVyXObjectRec changed = *rec;
    changed.Status = locked ? (rec->Status & ~kRevokeHoldBit) : (rec->Status | kRevokeHoldBit);
    return putRecordIntoBase(db, &changed);
  }
  // One clock reading serves as both the revocation and the invalidity time, so the two cannot
  // differ by a second.
  const uint32_t now = revokeTimeOrNow(0);
  return storeRevocation(admin, db, *rec, reason, now, now);
}

// rec is used without a check on the way to checkRevocable, so callers must pass a full record:
// VyX_ProduseRevokeRequest tests its size first, and VyX_ProduseRevokeRequestCert passes one that
// it has just looked up.
uint32_t produceRevokeRequest(TVyX509Csp& admin, int32_t reason, uint32_t revTime, uint32_t invTime,
                              const TVyXObjectRec* rec) {
  // Reasons 6 and 8 are a lock and an unlock, so they follow those rules, and the caller's two
  // times are not used: produceLockRequest takes the current time.
  if (reason == kReasonHold) return produceLockRequest(admin, kRevokeLock, rec);
  if (reason == kReasonRemoveFromCrl) return produceLockRequest(admin, kRevokeUnlock, rec);
  const HVyXDB db = admin.dbHandle();
  if (db == 0) return vyrc::kNotInitialised;
  // Record-only certificates are refused here, although produceLockRequest accepts them: their
  // status may be switched, but no revocation request is made for them.
  const uint32_t rc = checkRevocable(admin, *rec, kRevokeUnrevocable | kRevokeRecordOnly);
  if (rc != 0) return rc;
  // Each time falls back to the present on its own, so a caller may give one and leave the other
  // 0.
  return storeRevocation(admin, db, *rec, reason, revokeTimeOrNow(revTime), revokeTimeOrNow(invTime));
}

// The database record of a certificate given as DER.
uint32_t recordOfCertificate(TVyX509Csp& admin, const void* der, uint32_t length, TVyXObjectRec& rec) {
  TVyX509 cert;
  // A null pointer is caught before decoding and gives the same code as bytes that do not decode.
  if (der == nullptr || cert.d2i(static_cast<const unsigned char*>(der), static_cast<int>(length)) == nullptr)
    return vyrc::kAsn1DecodeFailed;
  // Sets the record's size before the lookup fills it; the later vyxRecordTooSmall check relies on
  // that size.
  VyXRec_Clear(&rec);
  return VyXDB_GetX509ObjDescriptor(admin.dbHandle(), kRevokeCertificateClass, cert.getKeyIDStr().c_str(), &rec);
}

}  // namespace

extern "C" {

// A null or short record is refused inside produceLockRequest, after the handle has been checked.
uint32_t VyX_ProduseLockRequest(HVyXCnt admin, int32_t kind, const TVyXObjectRec* rec) {
  return vyxWithCsp(admin, [&](TVyX509Csp& csp) { return produceLockRequest(csp, kind, rec); });
}

uint32_t VyX_ProduseLockRequestCert(HVyXCnt admin, int32_t kind, const void* der, uint32_t length) {
  return vyxWithCsp(admin, [&](TVyX509Csp& csp) -> uint32_t {
    // Tested before the certificate is decoded, because recordOfCertificate passes the database
    // handle straight on. A CSP without a database thus gets kNotInitialised even when the DER is
    // bad.
    if (csp.dbHandle() == 0) return vyrc::kNotInitialised;
    csOutDbgText(kRevokeTraceMask, "VyX_ProduseLockRequestCert, hAdminCtx:%p", vyxTraced(admin));
    TVyXObjectRec rec;
    const uint32_t rc = recordOfCertificate(csp, der, length, rec);
    return rc != 0 ? rc : produceLockRequest(csp, kind, &rec);
  });
}

uint32_t VyX_ProduseRevokeRequest(HVyXCnt admin, int32_t reason, uint32_t revocationTime, uint32_t invalidityTime,
                                  const TVyXObjectRec* rec) {
  // The record is checked before the handle, so a short record is reported even when the handle is
  // invalid too.
  if (vyxRecordTooSmall(rec)) return vyrc::kIncompatibleParameters;
  csOutDbgText(kRevokeTraceMask, "VyX_ProduseRevokeRequest,hAdminCtx:%p, revocationCode:%d, revocationDate:%d, "
               "invalidityDate:%d", vyxTraced(admin), reason, static_cast<int>(revocationTime),
               static_cast<int>(invalidityTime));
  return vyxWithCsp(admin, [&](TVyX509Csp& csp) {
    return produceRevokeRequest(csp, reason, revocationTime, invalidityTime, rec);
  });
}

uint32_t VyX_ProduseRevokeRequestCert(HVyXCnt admin, int32_t reason, uint32_t revocationTime,
                                      uint32_t invalidityTime, const void* der, uint32_t length) {
  csOutDbgText(kRevokeTraceMask, "VyX_ProduseRevokeRequestCert, hAdminCtx:%p", vyxTraced(admin));
  return vyxWithCsp(admin, [&](TVyX509Csp& csp) -> uint32_t {
    // recordOfCertificate needs an open database, so its absence is reported before any decoding.
    if (csp.dbHandle() == 0) return vyrc::kNotInitialised;
    TVyXObjectRec rec;
    const uint32_t rc = recordOfCertificate(csp, der, length, rec);
    return rc != 0 ? rc : produceRevokeRequest(csp, reason, revocationTime, invalidityTime, &rec);
  });
}

// Works from the certificate alone and returns the signed request as DER. Call it with a null
// buffer to learn the size, then again with a buffer of that size. Each call builds and signs a
// new request, and a time given as 0 is read from the clock each time.
uint32_t VyX_ProduseRevokeRequestCertNoDB(HVyXCnt ctx, int32_t reason, uint32_t revocationTime,
                                          uint32_t invalidityTime, const void* der, uint32_t length, void* buffer,
                                          uint32_t* size) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    if (size == nullptr) return vyrc::kParameterMissing;
    TVyX509 cert;
    if (der == nullptr || cert.d2i(static_cast<const unsigned char*>(der), static_cast<int>(length)) == nullptr)
      return vyrc::kAsn1DecodeFailed;
    // With no database record at hand, the flags come from the certificate itself; the mask is the
    // one produceRevokeRequest uses.
    if ((cert.getFlags() & (kRevokeUnrevocable | kRevokeRecordOnly)) != 0) return vyrc::kIncompatibleParameters;
    // Revoking another's certificate needs the right to certify revocations.
    TVyX509* own = csp.getSelfCrt();
    // An owner revoking its own certificate skips the rights check. Key identifiers are hex text,
    // so letter case is ignored. A CSP without its own certificate goes through the check, and
    // signedRevocation then refuses it.
    if (own == nullptr || strcasecmp(own->getKeyIDStr().c_str(), cert.getKeyIDStr().c_str()) != 0) {
      const uint32_t rc = checkAdminRights(csp, vyadmin::kModeRevoke);
      if (rc != 0) return rc;
    }
    TVyXRevReq request;
    // The reason is passed on as given: 6 and 8 are not turned into a lock or unlock here, since
    // there is no record whose state could be compared.
    const uint32_t rc = signedRevocation(csp, cert, reason, revokeTimeOrNow(revocationTime),
                                         revokeTimeOrNow(invalidityTime), request);
    if (rc != 0) return rc;
    TVyAsn1DER out;
    if (!request.i2der(out)) return vyrc::kAsn1EncodeFailed;
    // Must be worked out before *size is overwritten below. For a 900-byte request and *size of
    // 500, nothing is copied, *size becomes 900 and the answer is kBufferTooSmall; with a null
    // buffer the answer is 0.
    const bool fits = *size >= out.size;
    if (buffer != nullptr && fits) std::memcpy(buffer, out.data, out.size);
    *size = out.size;
    return buffer != nullptr && !fits ? vyrc::kBufferTooSmall : 0;
  });
}

// Checks run from cheap to costly: the record's size, the database, the administrator's rights,
// then the stored issuer.
uint32_t VyX_DeleteIssuedObject(HVyXCnt admin, const TVyXObjectRec* rec) {
  return vyxWithCsp(admin, [&](TVyX509Csp& csp) -> uint32_t {
    if (vyxRecordTooSmall(rec)) return vyrc::kIncompatibleParameters;
    const HVyXDB db = csp.dbHandle();
    if (db == 0) return vyrc::kNotInitialised;
    uint32_t rc = checkAdmin(csp, vyadmin::kModeCountersign);
    if (rc != 0) return rc;
    TVyXObjectRec stored;
    VyXRec_Clear(&stored);
    // The caller's record only names the object, by class and key identifier. The issuer compared
    // below is read from the database, not from what the caller filled in.
    rc = VyXDB_GetX509ObjDescriptor(db, rec->ObjectClass, keyIdOf(*rec).c_str(), &stored);
    if (rc != 0) return rc;
    TVyX509* own = csp.getSelfCrt();
    // Only the administrator whose user ID is stored as the issuer may delete the object.
    if (own == nullptr || own->userIDStr() != stored.IssuerUID) return vyrc::kUnknownCertifier;
    return deleteDBX509Object(db, rec);
  });
}

}  // extern "C"

VYX_UNDERSCORE_ALIAS(VyX_ProduseLockRequest)
VYX_UNDERSCORE_ALIAS(VyX_ProduseLockRequestCert)
VYX_UNDERSCORE_ALIAS(VyX_ProduseRevokeRequest)
VYX_UNDERSCORE_ALIAS(VyX_ProduseRevokeRequestCert)
VYX_UNDERSCORE_ALIAS(VyX_ProduseRevokeRequestCertNoDB)
VYX_UNDERSCORE_ALIAS(VyX_DeleteIssuedObject)
