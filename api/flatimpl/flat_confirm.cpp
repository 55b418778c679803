// An administrator confirms a user's requests: countersigns them, or issues
// the user's certificate, storing what it made in the database and in the
// user's container. A failed confirmation reloads the user's container, so
// that nothing half done can be saved later.
#include <openssl/x509.h>

#include <memory>

#include "api/db/db_client.h"
#include "api/flatapi/flat_export.h"
#include "api/flatimpl/admin_checks.h"
#include "api/flatimpl/ca_chains.h"
#include "api/flatimpl/flat_handles.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/container/obj_buffer.h"
#include "core/oid/national_objects.h"
#include "core/requests/req_ctx.h"
#include "core/requests/signed_req.h"
#include "core/requests/x509_req.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "rtl/log.h"
#include "rtl/secret.h"
#include "rtl/timeutil.h"

namespace {

constexpr uint64_t kConfirmTraceMask = 512;
constexpr int32_t kConfirmCountersign = 1;
constexpr int32_t kConfirmIssue = 2;
// The low three bits of the mode choose the kind, so 0x101 is a countersignature (1) with the
// no-database flag (0x100) set.
constexpr int32_t kConfirmKindMask = 7;
// The same bit as kConfirmIssue: mode 2 issues and also asks for the join, while mode 1 does
// neither.
constexpr int32_t kConfirmJoinAgreement = 0x2;
constexpr int32_t kConfirmNoDatabase = 0x100;
// Set by confirmUserRequest in its own copy of the mode once the agreement request has been folded
// into the user's own. It has no effect without the agreement parameters.
constexpr int32_t kConfirmAgreementJoined = 0x1000;
constexpr int32_t kCountersignedStatus = 4097;
constexpr int kConfirmOrganisationChains = 0x2;

// What one call of confirmUserRequest hands to confirmRequestByKind. It refers to the two CSPs
// without owning them, and the password may differ between the first and the second request.
struct Confirmation {
  TVyX509Csp& admin;
  TVyX509Csp& user;
  HVyXDB db;
  int32_t mode;
  int32_t lifeDays;
  TCSecret password;
};

// Null for a missing record and also for a record that holds another type of object. The pointer
// is borrowed from the container's record.
TVyX509ReqCtx* requestOf(TCX509ObjBuffer* record) {
  return record == nullptr ? nullptr : dynamic_cast<TVyX509ReqCtx*>(record->object());
}

// The user's container as it was last saved: what a failed step changed is dropped.
uint32_t reloadUserContainer(TVyX509Csp& user) {
  TCBaseUserKeysContext* ctx = user.container();
  // Password and name are copied before the update is cancelled, so the reload does not depend on
  // what the context holds afterwards. A container without a file name cannot be loaded again; its
  // update is cancelled and the answer is 0.
  const TCSecret password(ctx->dp());
  const TCString name(ctx->fileName());
  ctx->cancelUpdate();
  return name.empty() ? 0 : user.load(name.c_str(), password.c_str());
}

// The signed request of the PKCS#10 request, signed by the administrator.
uint32_t countersigned(TVyX509Csp& admin, TVyX509Req& p10, TVyXSignedReq& out) {
  if (!out.setReq(&p10)) return vyrc::kKeyMissing;
  return out.x509Sign(admin.getSelfCrt());
}

// The request is added first and the context updated after it; an error from adding skips the
// update.
uint32_t addSignedRequest(TVyX509Csp& user, TVyXSignedReq& request) {
  const uint32_t rc = user.container()->addRequest(&request, true);
  return rc >= vyrc::kErrorBase ? rc : user.updateCtx();
}

// Handles one request by the kind in the mode. The database is written before the user's
// container, so when storing fails the container has not yet received the new object.
uint32_t confirmRequestByKind(Confirmation& c, TVyX509ReqCtx& request, const X509_ALGOR* agreementParams) {
  TVyX509Req p10;
  if (!request.asP10Req(&p10)) return vyrc::kKeyMissing;
  TVyX509* adminCert = c.admin.getSelfCrt();
  // Opened inside the update of confirmUserRequest. The error returns below do not close it; the
  // caller answers an error with reloadUserContainer, which cancels the update.
  c.user.beginUpdate();
  switch (c.mode & kConfirmKindMask) {
    case kConfirmCountersign: {
      TVyXSignedReq signedReq;
      uint32_t rc = countersigned(c.admin, p10, signedReq);
      if (rc != 0) return rc;
      if ((c.mode & kConfirmNoDatabase) == 0) {
        // Set before the object is stored, so that the database receives it with the lock
        // password.
        if (!c.password.empty()) signedReq.setLockPassword(c.password.c_str());
        rc = putObjectIntoBase(c.db, &signedReq, adminCert, kCountersignedStatus, nullptr);
        if (rc != 0) return rc;
      }
      rc = addSignedRequest(c.user, signedReq);
      if (rc >= vyrc::kErrorBase) return rc;
      c.user.addCertificate(c.admin.getRootCACrt(), true);
      return c.user.endUpdate(false);
    }
    case kConfirmIssue: {
      TVyX509 cert;
      if (!cert.fromRequest(&p10)) return vyrc::kWrongStructure;
      // The separate agreement request has been dropped by now, so this one certificate takes over
      // its usage and its key-agreement parameters.
      if ((c.mode & kConfirmAgreementJoined) != 0 && agreementParams != nullptr) {
        cert.addEKUFlag(vyNid(VyObj::EkuMakeAgreementKeys));
        cert.setKAExtPars(agreementParams);
      }
      const time_t from = today();
      // The end lies one day beyond the days asked for: lifeDays 30 gives 31 days after the value
      // of today().
      TVyXMKCertPars pars(static_cast<int32_t>(from), static_cast<int32_t>(from + (c.lifeDays + 1) * kSecondsPerDay), 0);
      uint32_t rc = c.admin.produceCertificate(&cert, &pars);
      if (rc != 0) return rc;
      TCXCertsChain chain;
      loadChain(&c.admin, &chain, &cert);
      if ((c.mode & kConfirmNoDatabase) == 0) {
        if (!c.password.empty()) cert.setLockPassword(c.password.c_str());
        rc = putObjectIntoBase(c.db, &cert, adminCert, 0, nullptr);
        if (rc != 0) return rc;
      }
      // The chain is the only way the issued certificate gets into the user's container here, so
      // saving none of it counts as a failure.
      if (c.user.saveCrtChain(&chain, true) == 0) return vyrc::kWriteError;
      return c.user.endUpdate(false);
    }
    default:
      return vyrc::kNotSupported;
  }
}

// The administrator's rights for the mode and sound certificate; then the
// user's own request and key-agreement request (a user who holds a
// certificate needs the latter).
uint32_t prepareConfirmation(TVyX509Csp& admin, uint32_t rights, TVyX509Csp& user, TVyX509ReqCtx*& own,
                             TVyX509ReqCtx*& agreement) {
  const uint32_t rc = checkAdmin(admin, rights);
  if (rc != 0) return rc;
  TCBaseUserKeysContext* ctx = user.container();
  agreement = requestOf(ctx->findEncodeReqBuff());
  // A current or a new certificate is enough to require the agreement request.
  if ((user.getSelfCrt() != nullptr || user.getSelfNewCrt() != nullptr) && agreement == nullptr)
    return vyrc::kNextKeyExists;
  own = requestOf(ctx->getSelfReqBuff());
  // One of the two requests is enough; callers must expect the other pointer to be null.
  return own == nullptr && agreement == nullptr ? vyrc::kKeyMissing : 0;
}

uint32_t confirmUserRequest(TVyX509Csp& admin, TVyX509Csp& user, int32_t mode, int32_t lifeDays,
                            const char* lockPassword) {
  TVyX509ReqCtx* own = nullptr;
  TVyX509ReqCtx* agreement = nullptr;
  uint32_t rc = prepareConfirmation(admin, static_cast<uint32_t>(mode), user, own, agreement);
  if (rc != 0) return rc;
  Confirmation c{admin, user, admin.dbHandle(), mode, lifeDays, TCSecret(lockPassword)};
  user.beginUpdate();
  X509_ALGOR* agreementParams = nullptr;
  // The join needs both requests; with one missing, the other is confirmed by itself.
  if (own != nullptr && agreement != nullptr && (mode & kConfirmJoinAgreement) != 0) {
    TVyX509Req agreementReq;
    X509_ALGOR* alg = nullptr;
    if (agreement->asP10Req(&agreementReq) && agreementReq.getX509_PUBKEY() != nullptr)
      X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &alg, agreementReq.getX509_PUBKEY());
    // The algorithm belongs to agreementReq, which ends with this block, so a copy is kept for the
    // issuing step and freed after it.
    agreementParams = alg == nullptr ? nullptr : X509_ALGOR_dup(alg);
    user.deleteAllKeyData(agreement->getKeyID());
    // Its key data has just been deleted, so the pointer must not be used again. Null also skips
    // the second confirmation below.
    agreement = nullptr;
    c.mode |= kConfirmAgreementJoined;
  }
  rc = 0;
  if (own != nullptr) {
    if (c.password.empty()) {
      TVyX509Req p10;
      // Without a lock password from the caller, the challenge password inside the user's own
      // request serves instead.
      if (own->asP10Req(&p10)) c.password = p10.getChallengePassword();
    }
    rc = own->getType() != 0 ? vyrc::kNextKeyExists : confirmRequestByKind(c, *own, agreementParams);
  }
  X509_ALGOR_free(agreementParams);
  if (rc < vyrc::kErrorBase && agreement != nullptr) {
    // Back to the caller's password, so that a challenge password taken from the first request
    // does not lock the second object.
    c.password = TCSecret(lockPassword);
    rc = confirmRequestByKind(c, *agreement, nullptr);
  }
  if (rc >= vyrc::kErrorBase) {
    // The result of the reload is dropped, so the caller sees the error that stopped the
    // confirmation.
    reloadUserContainer(user);
    return rc;
  }
  return user.endUpdate(false);
}

// Countersigns one request; with a database it is stored there first.
uint32_t countersignRequest(TVyX509Csp& admin, TVyX509Csp& user, HVyXDB db, TVyX509ReqCtx& request) {
  TVyX509Req p10;
  if (!request.asP10Req(&p10)) return vyrc::kKeyMissing;
  TVyXSignedReq signedReq;
  uint32_t rc = countersigned(admin, p10, signedReq);
  if (rc != 0) return rc;
  if (db != 0) {
    rc = putObjectIntoBase(db, &signedReq, admin.getSelfCrt(), caRequestStatus(), nullptr);
    if (rc != 0) return rc;
  }
  return addSignedRequest(user, signedReq);
}

uint32_t confirmUserRequestA(TVyX509Csp& admin, TVyX509Csp& user) {
  TVyX509ReqCtx* own = nullptr;
  TVyX509ReqCtx* agreement = nullptr;
  uint32_t rc = prepareConfirmation(admin, vyadmin::kModeCountersign, user, own, agreement);
  if (rc != 0) return rc;
  // Stands for "nothing countersigned" until countersignRequest replaces it; the test after the
  // chains relies on this.
  rc = vyrc::kNextKeyExists;
  user.beginUpdate();
  if (own != nullptr && own->getType() == 0) {
    rc = countersignRequest(admin, user, admin.dbHandle(), *own);
    // Both pointers can name the same request, which must not be countersigned twice.
    if (rc < vyrc::kErrorBase && agreement != nullptr && agreement != own && agreement->getType() == 0)
      rc = countersignRequest(admin, user, admin.dbHandle(), *agreement);
  }
  // The user gets the administrator's CA chains in any case: those of the
  // cached CAs of the administrator's organisation, else its root.
  TCXCertsChain chain;
  // Stays 0 when the administrator has no certificate, when no chain is found or when none of it
  // is saved. Each of these cases falls back to the root certificate.
  int added = 0;
  if (admin.getSelfCrt() != nullptr &&
      initCAsChain(&chain, kConfirmOrganisationChains, admin.getSelfCrt(), admin.getRootCACrt()) > 0)
    added = user.saveCrtChain(&chain, true);
  if (added == 0) user.addCertificate(admin.getRootCACrt(), true);
  // Has to come before the error test, whose reload would drop the chains just added.
  if (rc == vyrc::kNextKeyExists) {
    // Nothing was countersigned: the chain alone is kept.
    user.endUpdate(false);
    return rc;
  }
  if (rc >= vyrc::kErrorBase) {
    reloadUserContainer(user);
    return rc;
  }
  return user.endUpdate(false);
}

}  // namespace

extern "C" {

// The administrator's handle is resolved first, so its error is the one returned when both handles
// are bad.
uint32_t VyX_ConfirmUserRequestInt(HVyXCnt admin, HVyXCnt user, int32_t confirmMode, int32_t lifeDays,
                                   const char* lockPassword) {
  return vyxWithCsp(admin, [&](TVyX509Csp& adminCsp) {
    return vyxWithCsp(user, [&](TVyX509Csp& userCsp) {
      return confirmUserRequest(adminCsp, userCsp, confirmMode, lifeDays, lockPassword);
    });
  });
}

uint32_t VyX_ConfirmUserRequest(HVyXCnt admin, HVyXCnt user, int32_t confirmMode, int32_t lifeDays,
                                const char* lockPassword) {
  // The lock password is left out of the trace.
  csOutDbgText(kConfirmTraceMask, "VyX_ConfirmUserRequest, hAdminCtx:%p, hUserCtx:%p, confirm_mode:%d, liveDays:%d\n",
               vyxTraced(admin), vyxTraced(user), confirmMode, lifeDays);
  return VyX_ConfirmUserRequestInt(admin, user, confirmMode, lifeDays, lockPassword);
}

// Takes no mode, lifetime or password: it countersigns, with the rights check for that mode, and
// stores in the administrator's database if one is open.
uint32_t VyX_ConfirmUserRequestA(HVyXCnt admin, HVyXCnt user) {
  return vyxWithCsp(admin, [&](TVyX509Csp& adminCsp) {
    return vyxWithCsp(user, [&](TVyX509Csp& userCsp) { return confirmUserRequestA(adminCsp, userCsp); });
  });
}

}  // extern "C"

VYX_UNDERSCORE_ALIAS(VyX_ConfirmUserRequestInt)
VYX_UNDERSCORE_ALIAS(VyX_ConfirmUserRequest)
VYX_UNDERSCORE_ALIAS(VyX_ConfirmUserRequestA)
