// Key change of a context: the check of the default keys, new keys and
// their requests, and the requests stored in the context's database.
#include <memory>
#include <vector>

#include "api/db/db_client.h"
#include "api/flatapi/flat_export.h"
#include "api/flatimpl/admin_checks.h"
#include "api/flatimpl/flat_handles.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/container/keys_list.h"
#include "core/container/obj_buffer.h"
#include "core/keys/private_evp_key.h"
#include "core/records/identifier.h"
#include "core/requests/req_ctx.h"
#include "core/requests/signed_req.h"
#include "core/x509/x509_cert.h"
#include "rtl/log.h"
#include "rtl/translate.h"

namespace {

// Room for the output of a key change whose caller gave no buffer.
constexpr uint32_t kKeysScratchSize = 65536;
constexpr int32_t kNextKeyRequestStatus = 4100;
constexpr int32_t kNextKeyRequestOtherStatus = 4101;

// Chooses the status a next-key request is stored with from the profile of the certificate passed
// in: 110 and 111 give 4100, any other profile, such as 112, gives 4101.
int32_t nextKeyRequestStatus(TVyX509& owner) {
  const int profile = owner.profileID();
  return profile == 110 || profile == 111 ? kNextKeyRequestStatus : kNextKeyRequestOtherStatus;
}

// The signed form of the container's request for the key.
uint32_t signedRequestOfKey(TVyX509Csp& csp, TCPrivateEVPKey* key, TVyXSignedReq& out) {
  // Callers pass the container's new key unchecked, so a key that was not created arrives here as
  // null.
  if (key == nullptr) return vyrc::kKeyMissing;
  TCSBaseKeysList& requests = csp.container()->requests();
  // The request is matched to the key by the key's identifier; a negative index means that the
  // list has none for it.
  const int i = requests.indexById(&key->keyID());
  auto* record = i < 0 ? nullptr : static_cast<TCX509ObjBuffer*>(requests.at(i));
  // The cast yields null when the record holds another kind of object. No record, a wrong kind and
  // a failed conversion thus all end in kKeyMissing below.
  auto* request = record == nullptr ? nullptr : dynamic_cast<TVyX509ReqCtx*>(record->object());
  return request != nullptr && request->asP7Req(&out) ? 0 : vyrc::kKeyMissing;
}

// Builds the signed request for the key, finds the issuer's certificate and stores the request
// with a status taken from the issuer's profile. It returns at the first failure, and the log line
// is written only for a request that was stored.
uint32_t saveNextKeyRequestInDB(HVyXDB db, TVyX509Csp& csp, TCPrivateEVPKey* key) {
  TVyXSignedReq request;
  uint32_t rc = signedRequestOfKey(csp, key, request);
  if (rc != 0) return rc;
  // The issuer is looked for in the container alone, so its certificate has to be there or the
  // request is not stored.
  TVyX509* issuer = csp.container()->findCert(request.getIssuerKeyID());
  if (issuer == nullptr) return vyrc::kIssuerNotFound;
  rc = putObjectIntoBase(db, &request, issuer, nextKeyRequestStatus(*issuer), nullptr);
  if (rc == 0)
    VY_HLogFmtText(vyadmin::kStoredLogCode,
                   vlmTranslateString("Запроc на сертификат очередных ключей%s владельца \"%s\" успешно сохранен в "
                                      "базу данных"),
                   request.getKindDescirption(false).c_str(), request.getCName().c_str());
  return rc;
}

}  // namespace

extern "C" {

uint32_t VyX_NeedChangeCtxKeys(HVyXCnt ctx, int32_t days) { return VyX_NeedChangeDefaultKeys(ctx, days); }

uint32_t VyX_NeedChangeCtxKeysEx(HVyXCnt ctx, int32_t days, uint32_t* flags) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    // Cleared before the check, so the caller does not read an old value if the check does not
    // come to its end.
    if (flags != nullptr) *flags = 0;
    TVyNDefKeysChkInfo info;
    const uint32_t rc = csp.VyX_NeedChangeDefaultKeys(days, &info);
    // The flags are handed over before the result is looked at, so they reach the caller on
    // failure as well.
    if (flags != nullptr) *flags = info.flags;
    if (rc != 0) return rc;
    // Signing keys come first: when both kinds are flagged only signStatus is returned, and the
    // caller learns of the agreement keys from the flags.
    if ((info.flags & kKindSigningKeys) != 0) return info.signStatus;
    if ((info.flags & kKindAgreementKeys) != 0) return info.kaStatus;
    return 0;
  });
}

uint32_t VyX_ChangeCtxKeys(HVyXCnt ctx, void* buffer, uint32_t* length) {
  // Without a buffer the keys are changed all the same, but the output goes to a scratch buffer
  // and is dropped; length is then neither read nor written.
  if (buffer != nullptr) return VyX_ChangeDefaultKeys(ctx, buffer, length);
  return vyxGuard([&]() -> uint32_t {
    std::vector<unsigned char> scratch(kKeysScratchSize);
    uint32_t size = kKeysScratchSize;
    return VyX_ChangeDefaultKeys(ctx, scratch.data(), &size);
  });
}

// Changes the keys and, when the context has a database, stores a request for each kind named in
// the flags. The change comes first, because the requests are made for the new keys.
uint32_t VyX_ChangeCtxKeysEx(HVyXCnt ctx, uint32_t flags) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    uint32_t rc = csp.VyX_ChangeDefaultKeysEx(flags, nullptr, nullptr, nullptr, nullptr);
    // Without a database the key change alone is the whole job, and its code is returned.
    if (rc >= vyrc::kErrorBase || csp.dbHandle() == 0) return rc;
    if ((flags & kKindSigningKeys) != 0)
      rc = saveNextKeyRequestInDB(csp.dbHandle(), csp, csp.container()->newSignKey());
    // The agreement request is tried only if storing the signing request did not fail. The key
    // change is not undone in either case, so an error here can mean changed keys with a request
    // not stored.
    if (rc < vyrc::kErrorBase && (flags & kKindAgreementKeys) != 0)
      rc = saveNextKeyRequestInDB(csp.dbHandle(), csp, csp.container()->newEncodeKey());
    return rc;
  });
}

uint32_t VyX_ChangeCtxKeysDB(HVyXCnt ctx) {
  return vyxWithCsp(ctx, [&](TVyX509Csp& csp) -> uint32_t {
    // Every check stands before the key change, since nothing below takes the change back: the
    // database, the context's own certificate, its dates and its revocation status.
    if (csp.dbHandle() == 0) return vyrc::kNotInitialised;
    TVyX509* own = csp.getSelfCrt();
    if (own == nullptr) return vyrc::kKeyMissing;
    if (own->checkDate() != 0) return vyrc::kCertificateStatusInvalid;
    uint32_t rc = certRevocationStatus(csp, own->getKeyIDStr().c_str());
    if (rc >= vyrc::kErrorBase) return rc;
    // Null arguments select the scratch buffer; the request is then read from the container
    // instead of the output.
    rc = VyX_ChangeCtxKeys(ctx, nullptr, nullptr);
    if (rc >= vyrc::kErrorBase) return rc;
    TVyXSignedReq request;
    auto* ownRequest = dynamic_cast<TVyX509ReqCtx*>(
        csp.container()->getSelfReqBuff() == nullptr ? nullptr : csp.container()->getSelfReqBuff()->object());
    // Covers a missing request buffer, an object of another kind and a failed conversion, as the
    // cast of a null pointer is null.
    if (ownRequest == nullptr || !ownRequest->asP7Req(&request)) return vyrc::kKeyMissing;
    rc = putObjectIntoBase(csp.dbHandle(), &request, own, nextKeyRequestStatus(*own), nullptr);
    if (rc == 0)
      VY_HLogFmtText(vyadmin::kStoredLogCode,
                     vlmTranslateString("Запроc на сертификат очередных ключей владельца \"%s\" успешно сохранен в "
                                        "базу данных"),
                     request.getCName().c_str());
    return rc;
  });
}

}  // extern "C"

VYX_UNDERSCORE_ALIAS(VyX_NeedChangeCtxKeys)
VYX_UNDERSCORE_ALIAS(VyX_NeedChangeCtxKeysEx)
VYX_UNDERSCORE_ALIAS(VyX_ChangeCtxKeys)
VYX_UNDERSCORE_ALIAS(VyX_ChangeCtxKeysEx)
VYX_UNDERSCORE_ALIAS(VyX_ChangeCtxKeysDB)
