// The container's own objects as the CSP hands them out: certificates and
// requests of its keys, their identifiers, names and algorithms, and their
// DER bytes by kind.
#include "api/csp/record_copy.h"
#include "api/csp/x509_csp.h"

#include "api/flatapi/VyX509API.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/container/obj_buffer.h"
#include "core/keys/private_evp_key.h"
#include "core/requests/req_ctx.h"
#include "core/requests/x509_req.h"
#include "core/velmar_engine/nid_predicates.h"
#include "core/x509/x509_cert.h"

namespace {

// Both helpers pass null through, so a lookup that found no record can be fed to them without a
// test.
TVyX509* certOf(const TCX509ObjBuffer* record) { return record == nullptr ? nullptr : record->asX509(); }
TVyX509Req* reqOf(const TCX509ObjBuffer* record) { return record == nullptr ? nullptr : record->asReq(); }

}  // namespace

// The certificate of the first record that holds one, bound to the CSP.
TVyX509* TVyX509Csp::boundCertOf(TCX509ObjBuffer* first, TCX509ObjBuffer* second) {
  TVyX509* cert = certOf(first);
  if (cert == nullptr) cert = certOf(second);
  if (cert != nullptr) cert->setCSP(this);
  return cert;
}

// The active certificate goes first and the key-agreement one stands in for it. Callers that need
// the signing certificate itself must allow for this; VyX_NeedChangeDefaultKeys compares the two
// for that reason.
TVyX509* TVyX509Csp::getSelfCrt() {
  TCBaseUserKeysContext* ctx = container();
  return boundCertOf(ctx->getSelfActCrtBuff(), ctx->findEncodeCertBuff(false));
}

// Same order as getSelfCrt, but for the keys that wait to be activated.
TVyX509* TVyX509Csp::getSelfNewCrt() {
  TCBaseUserKeysContext* ctx = container();
  return boundCertOf(ctx->getSelfNewCrtBuff(), ctx->findEncodeCertBuff(true));
}

// The key-agreement request is used when there is no signing request. Unlike the certificates
// above, a request is not bound to the CSP here.
TVyX509Req* TVyX509Csp::getSelfReq() {
  TCBaseUserKeysContext* ctx = container();
  TVyX509Req* req = reqOf(ctx->getSelfReqBuff());
  return req != nullptr ? req : reqOf(ctx->findEncodeReqBuff());
}

// A certificate in use is preferred to one that waits, and a request is the last resort. The
// result is null when the container has none of them.
TVyX509Base* TVyX509Csp::getActiveX509Object() {
  if (TVyX509* cert = getSelfCrt()) return cert;
  if (TVyX509* cert = getSelfNewCrt()) return cert;
  return getSelfReq();
}

// Takes the last entry of the previous keys. The test for an empty list is needed because the
// index would otherwise be -1.
TVyX509Base* TVyX509Csp::getPrevX509Object() {
  TCSBaseKeysList& prev = container()->prevKeys();
  const int n = prev.getCount();
  TCPrivateEVPKey* last = n == 0 ? nullptr : prev.asPrivateKey(n - 1);
  return last == nullptr ? nullptr : last->attached();
}

// The names, identifiers and algorithms below start from this object, so a container left with
// nothing but previous keys can still be named and matched.
TVyX509Base* TVyX509Csp::getContanedX509Object() {
  if (TVyX509Base* object = getActiveX509Object()) return object;
  return getPrevX509Object();
}

TVyX509* TVyX509Csp::getRootCACrt() { return boundCertOf(container()->getRootCrtBuff(), nullptr); }

TCString TVyX509Csp::commonName() {
  TVyX509Base* object = getContanedX509Object();
  return object == nullptr ? TCString() : object->getCName();
}

TCString TVyX509Csp::findKeyID() {
  TVyX509Base* object = getContanedX509Object();
  return object == nullptr ? TCString() : object->getKeyIDStr();
}

const TCString& TVyX509Csp::keyIDStr() {
  // An empty text is not kept as an answer: a container without objects is asked again on each
  // call, and gives its identifier once it has gained one. A text that was found is reused without
  // asking the container.
  if (keyIdText_.empty()) keyIdText_ = findKeyID();
  return keyIdText_;
}

const TCString& TVyX509Csp::algIDStr() {
  // Cached in the same way as the key identifier, and left empty when the object has no algorithm
  // name.
  if (algText_.empty()) {
    TVyX509Base* object = getContanedX509Object();
    const char* sn = object == nullptr ? nullptr : object->algID_sn();
    if (sn != nullptr) algText_ = sn;
  }
  return algText_;
}

int TVyX509Csp::algID_nid() {
  TVyX509Base* object = getContanedX509Object();
  return object == nullptr ? 0 : object->algID_nid();
}

int TVyX509Csp::signID_nid() {
  TVyX509Base* object = getContanedX509Object();
  return object == nullptr ? 0 : object->signID_nid();
}

bool TVyX509Csp::isForKDSTU4145() { return isKDSTU4145_nid(signID_nid()); }

// With activeOnly the previous keys are left out of the choice, so a CSP that has nothing else
// does not fit.
bool TVyX509Csp::isSutable4SignThis(int algNid, int signNid, bool activeOnly) {
  TVyX509Base* object = activeOnly ? getActiveX509Object() : getContanedX509Object();
  if (object == nullptr) return false;
  // Both NIDs are mapped before they are compared, so different NIDs that map to one value count
  // as the same key algorithm. The signature NID below is compared as it stands, and 0 accepts
  // any.
  if (map_dstu_nid(object->algID_nid()) != map_dstu_nid(algNid)) return false;
  return signNid == 0 || signNid == object->signID_nid();
}

// Previous keys are not consulted here, unlike in commonName, so a container with nothing newer
// gives 0.
uint64_t TVyX509Csp::getUserID() {
  TVyX509Base* object = getSelfCrt();
  if (object == nullptr) object = getSelfNewCrt();
  if (object == nullptr) object = getSelfReq();
  return object == nullptr ? 0 : object->getUserID().asI64();
}

int TVyX509Csp::getProfileID() {
  if (empty()) return 0;
  TVyX509Base* object = getSelfCrt();
  if (object == nullptr) object = getSelfNewCrt();
  if (object == nullptr) object = getSelfReq();
  return object == nullptr ? 0 : object->getProfileID();
}

// A null id turns the call into a plain test for the key. When the key is missing, id is left as
// it was.
bool TVyX509Csp::getContainersDefKeyID(TCIdentifier* id, bool next) {
  TCBaseUserKeysContext* ctx = container();
  TCPrivateEVPKey* key = next ? ctx->newSignKey() : ctx->activeSignKey();
  if (key == nullptr) return false;
  if (id != nullptr) *id = key->keyID();
  return true;
}

// Returns an empty string when there is no such key.
TCASN1OctetString TVyX509Csp::getContainersDefKeyID(bool next) {
  TCIdentifier id;
  return getContainersDefKeyID(&id, next) ? id.get() : TCASN1OctetString();
}

// Chooses a record by kind and copies its bytes out. Request kinds return from inside the switch,
// because their data comes from the request context and not from the record's own bytes.
unsigned TVyX509Csp::VyX_GetX509Object(void* buf, unsigned* len, int kind) {
  TCBaseUserKeysContext* ctx = container();
  TCX509ObjBuffer* record = nullptr;
  switch (kind) {
    case VYX_CTX_OWN_P10:
    case VYX_CTX_OWN_SIGNED_REQUEST:
    case VYX_CTX_AGREEMENT_P10:
    case VYX_CTX_AGREEMENT_SIGNED_REQUEST: {
      // Relies on the order of the constants: the two kinds of the own request must not be above
      // VYX_CTX_OWN_SIGNED_REQUEST, and the two agreement kinds must be above it. Renumbering them
      // would pick the wrong record.
      record = kind <= VYX_CTX_OWN_SIGNED_REQUEST ? ctx->getSelfReqBuff() : ctx->findEncodeReqBuff();
      auto* reqCtx = record == nullptr ? nullptr : dynamic_cast<TVyX509ReqCtx*>(record->object());
      // Covers both a missing record and a record that holds some other kind of object.
      if (reqCtx == nullptr) return vyrc::kKeyMissing;
      // The P10 kinds give the bare request, the other two its signed P7 form.
      const bool p10 = kind == VYX_CTX_OWN_P10 || kind == VYX_CTX_AGREEMENT_P10;
      return sizeQueryResult(p10 ? reqCtx->getP10ReqData(buf, len) : reqCtx->getP7ReqData(buf, len), buf);
    }
    case VYX_CTX_OWN_CERT:
      record = ctx->getSelfActCrtBuff();
      break;
    case VYX_CTX_NEXT_CERT:
      record = ctx->getSelfNewCrtBuff();
      break;
    case VYX_CTX_ROOT_CERT:
      record = ctx->getRootCrtBuff();
      break;
    // The issuer is looked up for the active certificate, or for the next one when no active
    // certificate exists. With neither there is no record to copy.
    case VYX_CTX_ISSUER_CERT: {
      TVyX509* own = certOf(ctx->getSelfActCrtBuff());
      if (own == nullptr) own = certOf(ctx->getSelfNewCrtBuff());
      record = own == nullptr ? nullptr : ctx->findIssuer(own);
      break;
    }
    case VYX_CTX_AGREEMENT_CERT:
    case VYX_CTX_NEXT_AGREEMENT_CERT:
      record = ctx->findEncodeCertBuff(kind == VYX_CTX_NEXT_AGREEMENT_CERT);
      break;
    default:
      return vyrc::kNotSupported;
  }
  return copyRecordData(record, buf, len, vyrc::kKeyMissing);
}

// Finds the issuer inside this container by the key identifier that the object itself names, and
// binds it to this CSP before the check. An issuer that the container lacks is reported as
// kIssuerNotFound, which is a different answer from a signature that fails.
unsigned TVyX509Csp::verifyVyX509Base(TVyX509Base* obj) {
  if (obj == nullptr) return vyrc::kParameterMissing;
  const TCASN1OctetString issuerKeyId = obj->getIssuerKeyID();
  TVyX509* issuer = container()->findCert(issuerKeyId);
  if (issuer == nullptr) return vyrc::kIssuerNotFound;
  issuer->setCSP(this);
  return obj->x509verify(issuer);
}
