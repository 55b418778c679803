// The container family of the flat C interface: thin, checked entries into
// the container's CSP.
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "api/csp/x509_csp.h"
#include "api/flatapi/api_settings.h"
#include "api/flatapi/flat_export.h"
#include "api/flatimpl/dstu_key_record.h"
#include "api/flatimpl/flat_handles.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/crl/crl_object.h"
#include "core/keys/private_evp_key.h"
#include "core/x509/x509_cert.h"

namespace {

constexpr uint32_t kCntCrlClass = 6;
constexpr uint32_t kCntLoadDetailBit = 0x10000000u;

// The default key of one kind: the next key when next is set, else the active one.
TCPrivateEVPKey* cntDefaultKey(TVyX509Csp& csp, bool sign, bool next) {
  TCBaseUserKeysContext* ctx = csp.container();
  if (sign) return next ? ctx->newSignKey() : ctx->activeSignKey();
  return next ? ctx->newEncodeKey() : ctx->activeEncodeKey();
}

// The output pointer, the presence of the key and the right to export it are tested in that order.
// The record is not touched when one of these tests fails.
uint32_t cntPrivateKeyOut(HVyXCnt cnt, VyXDstuKey* out, bool sign, int next) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) -> uint32_t {
    if (out == nullptr) return vyrc::kParameterMissing;
    TCPrivateEVPKey* key = cntDefaultKey(csp, sign, next != 0);
    if (key == nullptr) return vyrc::kKeyMissing;
    // A key held on a token never leaves it; others only when the settings allow.
    if (key->isVolatile() || !VyX_PrivateKeyExportAllowed()) return vyrc::kAccessDenied;
    // The one call in this file that asks for the private part. The record is wiped if the key
    // turns out to have none.
    return fillDstuKeyRecord(key, csp.getContainerId(), true, out);
  });
}

// The active key's parameters, else the next key's; `none` when neither exists.
uint32_t cntParamsOut(HVyXCnt cnt, VyXDstuParams* out, bool sign, uint32_t none) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) -> uint32_t {
    if (out == nullptr) return vyrc::kParameterMissing;
    TCPrivateEVPKey* key = cntDefaultKey(csp, sign, false);
    if (key == nullptr) key = cntDefaultKey(csp, sign, true);
    if (key == nullptr) return none;
    // The full record goes to a local, so the caller's parameters are written on success only and
    // the identifiers never reach the caller.
    VyXDstuKey full;
    const uint32_t rc = fillDstuKeyRecord(key, csp.getContainerId(), false, &full);
    if (rc == 0) std::memcpy(out, &full.params, sizeof *out);
    // Runs on both outcomes, so the key's data does not stay behind on the stack.
    OPENSSL_cleanse(&full, sizeof full);
    return rc;
  });
}

// Goes through the handle check first, so a bad handle gets its own error and not kNotSupported.
uint32_t cntNotSupported(HVyXCnt cnt) {
  return vyxWithCsp(cnt, [](TVyX509Csp&) -> uint32_t { return vyrc::kNotSupported; });
}

// The member pointer picks the list, which lets one body count certificates, requests and keys.
uint32_t cntCountOut(HVyXCnt cnt, uint32_t* count, TCSBaseKeysList& (TCBaseUserKeysContext::*list)() const) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) -> uint32_t {
    if (count == nullptr) return vyrc::kParameterMissing;
    *count = static_cast<uint32_t>((csp.container()->*list)().getCount());
    return 0;
  });
}

// The CRL checked with the issuer under the container's CSP; the handle is
// checked once the CRL is built.
uint32_t cntVerifyCrl(HVyXCnt cnt, TVyXCrl& crl, X509* issuer) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) -> uint32_t {
    if (issuer == nullptr) return vyrc::kParameterMissing;
    // Wraps a copy, so the issuer passed in stays the caller's to free.
    TVyX509 cert(X509_dup(issuer));
    // Ties the issuer to this container's CSP before it is used for the check.
    cert.setCSP(&csp);
    return crl.x509verify(&cert);
  });
}

}  // namespace

extern "C" {

// Type 0 asks for the default; the one other value accepted is kVyXContainerType, and both give
// the same container.
uint32_t VyX_CreateCnt(HVyXCnt* cnt, uint32_t type) {
  return vyxGuard([&]() -> uint32_t {
    if (cnt == nullptr) return vyrc::kParameterMissing;
    if (type != 0 && type != kVyXContainerType) return vyrc::kWrongObjectType;
    // No owner is kept here besides the handle, so the object lives until VyX_DestroyCnt deletes
    // it.
    auto* csp = new TVyX509Csp();
    csp->setContainerType(kVyXContainerType);
    *cnt = csp->initHandle();
    return 0;
  });
}

// Creates an empty container of the same type and copies the source into it. If the copy fails,
// *dst still holds the new container, and the caller has to destroy it.
uint32_t VyX_DuplicateCnt(HVyXCnt* dst, HVyXCnt src) {
  return vyxWithCsp(src, [&](TVyX509Csp& source) -> uint32_t {
    const uint32_t rc = VyX_CreateCnt(dst, source.containerType());
    if (rc != 0) return rc;
    TVyX509Csp* copy = vyxCspOf(*dst);
    return copy == nullptr ? vyrc::kInvalidHandle : source.duplicate(*copy);
  });
}

// Deletes the object behind the handle, so neither the handle nor anything borrowed from the
// container may be used afterwards.
uint32_t VyX_DestroyCnt(HVyXCnt cnt) {
  return vyxWithCsp(cnt, [](TVyX509Csp& csp) -> uint32_t {
    delete &csp;
    return 0;
  });
}

// The type and an error code share the return value, so the caller has to tell them apart.
uint32_t VyX_GetCntType(HVyXCnt cnt) {
  return vyxWithCsp(cnt, [](TVyX509Csp& csp) -> uint32_t { return csp.containerType(); });
}

uint32_t VyX_LoadCnt(HVyXCnt cnt, const char* name, const char* password) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) -> uint32_t {
    const uint32_t rc = csp.load(name, password);
    // Clears the detail bit from errors only: 0xD0800019 becomes 0xC0800019, the plain code that
    // callers compare with. Values below the error range keep their bits.
    return rc >= vyrc::kErrorBase && (rc & kCntLoadDetailBit) != 0 ? rc & ~kCntLoadDetailBit : rc;
  });
}

// This entry and the five after it accept further arguments but never read them.
uint32_t VyX_DecodeCnt(HVyXCnt cnt, ...) { return cntNotSupported(cnt); }
uint32_t VyX_ChangeCntPassword(HVyXCnt cnt, ...) { return cntNotSupported(cnt); }
uint32_t VyX_GetDHEncodeKey(HVyXCnt cnt, ...) { return cntNotSupported(cnt); }
uint32_t VyX_GetDHEncodeKeyCrt(HVyXCnt cnt, ...) { return cntNotSupported(cnt); }
uint32_t VyX_GetStorageRequest(HVyXCnt cnt, ...) { return cntNotSupported(cnt); }
uint32_t VyX_GetPutStorageRequest(HVyXCnt cnt, ...) { return cntNotSupported(cnt); }

uint32_t VyX_GetDefSignPrivateKey(HVyXCnt cnt, VyXDstuKey* key, int next) {
  return cntPrivateKeyOut(cnt, key, true, next);
}

uint32_t VyX_GetDefEncodePrivateKey(HVyXCnt cnt, VyXDstuKey* key, int next) {
  return cntPrivateKeyOut(cnt, key, false, next);
}

// Without a signing key the answer is kParameterMissing, the same as for a null output. The
// encoding variant below answers kContainerEmpty instead.
uint32_t VyX_GetDefSignParams(HVyXCnt cnt, VyXDstuParams* params) {
  return cntParamsOut(cnt, params, true, vyrc::kParameterMissing);
}

uint32_t VyX_GetDefEncodeParams(HVyXCnt cnt, VyXDstuParams* params) {
  return cntParamsOut(cnt, params, false, vyrc::kContainerEmpty);
}

// From here to VyX_EnumStorageRequests the entries resolve the handle and pass their arguments on
// untested; the result of the CSP method is returned as it is.
uint32_t VyX_GetDefRootCertificate(HVyXCnt cnt, void* buffer, uint32_t* length) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) { return csp.getDefRootCertificate(buffer, length); });
}

uint32_t VyX_GetStorageCertificate(HVyXCnt cnt, void* buffer, uint32_t* length, const __VyX_CDSTUBigNum* id) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) { return csp.getStorageCertificate(buffer, length, id); });
}

uint32_t VyX_PutStorageCertificate(HVyXCnt cnt, const void* der, uint32_t length) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) { return csp.putStorageCertificate(der, length); });
}

uint32_t VyX_DeleteStorageCertificate(HVyXCnt cnt, const __VyX_CDSTUBigNum* id) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) { return csp.deleteStorageCertificate(id); });
}

uint32_t VyX_EnumStorageCerts(HVyXCnt cnt, TVyXEnumStorageCallback callback, void* user) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) { return csp.enumStorageCerts(callback, user); });
}

uint32_t VyX_EnumStorageRequests(HVyXCnt cnt, TVyXEnumStorageCallback callback, void* user) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) { return csp.enumStorageReqs(callback, user); });
}

uint32_t VyX_GetStorageCertsCount(HVyXCnt cnt, uint32_t* count) {
  return cntCountOut(cnt, count, &TCBaseUserKeysContext::certificates);
}

uint32_t VyX_GetStorageRequestsCount(HVyXCnt cnt, uint32_t* count) {
  return cntCountOut(cnt, count, &TCBaseUserKeysContext::requests);
}

// Counts either the new keys or the active ones, never both together.
uint32_t VyX_GetPrivateKeysCount(HVyXCnt cnt, uint32_t* count, int newKeys) {
  return cntCountOut(cnt, count, newKeys != 0 ? &TCBaseUserKeysContext::newKeys : &TCBaseUserKeysContext::activeKeys);
}

uint32_t VyX_NeedChangeDefaultKeys(HVyXCnt cnt, int32_t days) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) { return csp.VyX_NeedChangeDefaultKeys(days, nullptr); });
}

// Limited to the signing keys by the kind it passes.
uint32_t VyX_ChangeDefaultKeys(HVyXCnt cnt, void* buffer, uint32_t* length) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) {
    return csp.VyX_ChangeDefaultKeysEx(kKindSigningKeys, buffer, length, nullptr, nullptr);
  });
}

// Takes the same arguments as the plain function and behaves the same; it does not let the caller
// choose a kind.
uint32_t VyX_ChangeDefaultKeysEx(HVyXCnt cnt, void* buffer, uint32_t* length) {
  return VyX_ChangeDefaultKeys(cnt, buffer, length);
}

uint32_t VyX_NeedSearchNewKeysCertificate(HVyXCnt cnt, __VyX_CDSTUBigNum* keyId) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) { return csp.VyX_NeedSearchNewKeysCertificate(keyId); });
}

uint32_t VyX_ActivateDefaultNewKeys(HVyXCnt cnt) {
  return vyxWithCsp(cnt, [](TVyX509Csp& csp) { return csp.VyX_ActivateDefaultNewKeys(true); });
}

// The same as the Ex form with kind 0.
uint32_t VyX_GetDefKeysRequest(HVyXCnt cnt, void* buffer, uint32_t* length) {
  return VyX_GetDefKeysRequestEx(cnt, buffer, length, 0);
}

uint32_t VyX_GetDefKeysRequestEx(HVyXCnt cnt, void* buffer, uint32_t* length, uint32_t kind) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) { return csp.VyX_GetDefKeysRequest(buffer, length, kind); });
}

uint32_t VyX_VerifyOSSL_X509(HVyXCnt cnt, X509* cert, X509* issuer) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) { return csp.verifyOSSL_X509(cert, issuer); });
}

uint32_t VyX_VerifyOSSL_P7(HVyXCnt cnt, struct r_pkcs7_st* p7, X509* signer) {
  return vyxWithCsp(cnt, [&](TVyX509Csp& csp) { return csp.verifyOSSL_P7(p7, signer); });
}

// Unlike the entries built on cntNotSupported, these two do not look at the handle, so a bad one
// also gets kNotSupported.
uint32_t VyX_VerifyOSSL_TSR(HVyXCnt, ...) { return vyrc::kNotSupported; }
uint32_t VyX_CreateNSKZTimeStampReq(HVyXCnt, ...) { return vyrc::kNotSupported; }

uint32_t VyX_VerifyMemCRL(HVyXCnt cnt, X509_CRL* crl, X509* issuer) {
  // The guard is needed here because the CRL is built before cntVerifyCrl enters the container.
  return vyxGuard([&]() -> uint32_t {
    if (crl == nullptr) return vyrc::kParameterMissing;
    TVyXCrl object(kCntCrlClass);
    // The object gets its own copy, so the caller's CRL is neither changed nor freed.
    object.set(X509_CRL_dup(crl));
    return cntVerifyCrl(cnt, object, issuer);
  });
}

uint32_t VyX_VerifyFileCRL(HVyXCnt cnt, const char* crlFile, X509* issuer) {
  return vyxGuard([&]() -> uint32_t {
    // A null name counts as a file that cannot be read, while a null CRL in VyX_VerifyMemCRL is a
    // missing parameter.
    if (crlFile == nullptr) return vyrc::kReadError;
    TVyXCrl object(kCntCrlClass);
    if (!object.read(crlFile)) return vyrc::kReadError;
    return cntVerifyCrl(cnt, object, issuer);
  });
}

}  // extern "C"

// One entry for each function exported above; a new one gets its alias only when it is added here.
#define VYX_CONTAINER_FUNCTIONS(X)                                                                                    \
  X(VyX_CreateCnt) X(VyX_DuplicateCnt) X(VyX_DestroyCnt) X(VyX_GetCntType) X(VyX_LoadCnt) X(VyX_DecodeCnt)          \
  X(VyX_ChangeCntPassword) X(VyX_GetDHEncodeKey) X(VyX_GetDHEncodeKeyCrt) X(VyX_GetStorageRequest)                  \
  X(VyX_GetPutStorageRequest) X(VyX_GetDefSignPrivateKey) X(VyX_GetDefEncodePrivateKey) X(VyX_GetDefSignParams)     \
  X(VyX_GetDefEncodeParams) X(VyX_GetDefRootCertificate) X(VyX_GetStorageCertificate) X(VyX_PutStorageCertificate)  \
  X(VyX_DeleteStorageCertificate) X(VyX_EnumStorageCerts) X(VyX_EnumStorageRequests) X(VyX_GetStorageCertsCount)   \
  X(VyX_GetStorageRequestsCount) X(VyX_GetPrivateKeysCount) X(VyX_NeedChangeDefaultKeys) X(VyX_ChangeDefaultKeys)   \
  X(VyX_ChangeDefaultKeysEx) X(VyX_NeedSearchNewKeysCertificate) X(VyX_ActivateDefaultNewKeys)                      \
  X(VyX_GetDefKeysRequest) X(VyX_GetDefKeysRequestEx) X(VyX_VerifyOSSL_X509) X(VyX_VerifyOSSL_P7)                   \
  X(VyX_VerifyOSSL_TSR) X(VyX_CreateNSKZTimeStampReq) X(VyX_VerifyMemCRL) X(VyX_VerifyFileCRL)
VYX_CONTAINER_FUNCTIONS(VYX_UNDERSCORE_ALIAS)
