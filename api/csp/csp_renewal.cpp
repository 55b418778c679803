// The renewal cycle of the container's keys: the check whether the active
// keys must change, next keys with a request signed by the current
// certificate, activation once their certificate is valid, and the sweep of
// previous keys and expired certificates.
#include <openssl/x509.h>

#include <cstring>
#include <ctime>
#include <vector>

#include "api/csp/record_copy.h"
#include "api/csp/update_step.h"
#include "api/csp/x509_csp.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/container/obj_buffer.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/oid/national_objects.h"
#include "core/p12template/p12_template.h"
#include "core/requests/signed_req.h"
#include "core/requests/x509_req.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "rtl/log.h"
#include "rtl/translate.h"

namespace {

// Makes VyX_ChangeDefaultKeysEx drop a kind that has no active key. Without it a missing signing
// key is an error and a missing agreement key leads to a first one being made.
constexpr unsigned kOnlyActiveKinds = 0x8000;

// Signed-request flags.
constexpr unsigned kWithSignerCert = 1;
// Has an effect only when kWithSignerCert is absent and the signer is not a start certificate.
constexpr unsigned kWithSignerChain = 2;
// Takes the key-agreement certificate as signer even when an active signing certificate exists.
constexpr unsigned kSignWithAgreementCert = 4;

// Requests made here are stored as signed requests.
constexpr int kSignedRequestClass = 8;
// Room for a request made without a caller's buffer.
constexpr unsigned kLocalRequestRoom = 32768;

// Key usage bits of the key-agreement request.
constexpr unsigned kKeyAgreementUsage = 16;
constexpr unsigned kSigningUsages = 3;
// keyCertSign and cRLSign: a CA's own, never a key-agreement key's.
constexpr unsigned kCaSigningUsages = 32 | 64;

// A key-agreement request never asks to be a CA: the basic constraints of a
// CA certificate it was copied from leave, those of an end entity stay.
void dropCaConstraints(TX509v3ExtList& exts) {
  // The decoded value belongs to this function and is freed on both paths; BASIC_CONSTRAINTS_free
  // accepts null, so a list without the extension needs no branch of its own.
  auto* constraints = static_cast<BASIC_CONSTRAINTS*>(exts.d2iExt(NID_basic_constraints));
  if (constraints != nullptr && constraints->ca) exts.delByNid(NID_basic_constraints);
  BASIC_CONSTRAINTS_free(constraints);
}

// The key-agreement curve of DSTU 4145 keys.
void setDefaultAgreementParams(TVyX509GenParams& params) {
  params.setDSTUNamedCurve(vyNid(VyObj::AgreementCurve), 0);
}

TVyX509* certOf(TVyX509Base* object) { return dynamic_cast<TVyX509*>(object); }

// The caller's request buffer, or one of our own when the caller gives none.
class RequestBuffer {
 public:
  // Rewrites the caller's two variables through the references. If either is null both are
  // replaced, so that buffer and length stay a pair. They then point into this object, which must
  // outlive their last use.
  RequestBuffer(void*& out, unsigned*& len) {
    if (out != nullptr && len != nullptr) return;
    own_.resize(kLocalRequestRoom);
    room_ = kLocalRequestRoom;
    out = own_.data();
    len = &room_;
  }

 private:
  std::vector<unsigned char> own_;
  unsigned room_ = 0;
};

}  // namespace

// The identifier is written only for a result of exactly 0. No update step is opened here, unlike
// in generateNewEncodeKeys.
unsigned TVyX509Csp::generateNewSignKeys(TCIdentifier* id, TVyX509GenParams* params) {
  TCBaseUserKeysContext* ctx = container();
  const unsigned rc = ctx->generateNewSignKeys(params, ctx->activeSignKey());
  if (rc == 0 && id != nullptr && ctx->newSignKey() != nullptr) *id = ctx->newSignKey()->keyID();
  return rc;
}

unsigned TVyX509Csp::generateNewEncodeKeys(TCIdentifier* id, TVyX509GenParams* params) {
  TCBaseUserKeysContext* ctx = container();
  TVyXUpdateStep step(*ctx);
  // Declared outside the branch because params may point at it until the keys are made.
  TVyX509GenParams defaults;
  if (params == nullptr) {
    setDefaultAgreementParams(defaults);
    params = &defaults;
  }
  unsigned rc = ctx->generateNewEncodeKeys(params, nullptr);
  // A next key that already waits is as good as a new one: the call succeeds and id receives the
  // identifier of that key.
  if (rc == vyrc::kNextKeyExists) rc = 0;
  if (rc != 0) return rc;  // the step is abandoned
  if (id != nullptr && ctx->newEncodeKey() != nullptr) *id = ctx->newEncodeKey()->keyID();
  return step.commit();
}

unsigned TVyX509Csp::activateNextKeys(unsigned flags) {
  const unsigned rc = container()->actualizeDefNewKeys(flags);
  return rc >= vyrc::kErrorBase ? rc : updateCtx();
}

// True when the key has a certificate whose validity has begun; the end of its validity is not
// looked at. The owner's name is written as soon as a certificate is found, even if the answer is
// then false.
bool TVyX509Csp::needActivateKey(TCPrivateEVPKey* key, TCString& owner) {
  if (key == nullptr) return false;
  TVyX509* cert = container()->findCert(key);
  if (cert == nullptr) return false;
  owner = cert->getCName();
  return time(nullptr) >= cert->getNotBefore_time(false);
}

unsigned TVyX509Csp::VyX_ActivateDefaultNewKeys(bool force) {
  if (empty()) return vyrc::kContainerEmpty;
  TCBaseUserKeysContext* ctx = container();
  unsigned kinds = 0;
  TCString owner;
  if (needActivateKey(ctx->newSignKey(), owner)) kinds |= kKindSigningKeys;
  if (needActivateKey(ctx->newEncodeKey(), owner)) kinds |= kKindAgreementKeys;
  // Nothing is ready, so nothing changes. This comes before force is looked at: force alone does
  // not activate a key whose certificate is missing or not yet valid.
  if (kinds == 0) return 0;
  // Forced: the old keys' certificates go whether they are start certificates or not.
  if (force) kinds |= kKindRetireAll;
  const unsigned rc = activateNextKeys(kinds);
  if (rc >= vyrc::kErrorBase) return rc;
  const char* what = (kinds & kKindSigningKeys) && (kinds & kKindAgreementKeys) ? "ЭП и связи"
                     : (kinds & kKindSigningKeys)                               ? "ЭП"
                                                                                : "связи";
  VY_HLogFmtText(vyrc::kNextKeysActivated, vlmTranslateString("Введены в действие очередные ключи %s владельца \"%s\""),
                 vlmTranslateString(what), owner.c_str());
  ctx->setModified(true);
  const unsigned saved = updateCtx();
  // Success is kNextKeysActivated and not 0, which lets the caller tell a change from the "nothing
  // to do" answer above.
  return saved >= vyrc::kErrorBase ? saved : vyrc::kNextKeysActivated;
}

// Judges the agreement certificate first and the signing one after it. A kind whose next key
// already waits is skipped, since its change has begun. The status fields are read back at the end
// and not reset here, so a caller's info must come in with them zeroed.
unsigned TVyX509Csp::VyX_NeedChangeDefaultKeys(int days, TVyNDefKeysChkInfo* info) {
  if (empty()) return vyrc::kContainerEmpty;
  TVyNDefKeysChkInfo local;
  if (info == nullptr) info = &local;
  TCBaseUserKeysContext* ctx = container();
  unsigned result = 0;

  TVyX509* kaCert = ctx->newEncodeKey() == nullptr ? certOf(ctx->findEncodeKeyX509Object(false)) : nullptr;
  if (kaCert != nullptr) {
    // Set in advance and taken back in the last branch, so the flag stays just for a start
    // certificate or one that expires within the given days.
    info->flags |= kKindAgreementKeys;
    if (kaCert->isStart_l()) {
      info->kaStatus = vyrc::kStartCertificateWarning;
    } else if (kaCert->isExpired_l(days)) {
      info->kaNotAfter = static_cast<int32_t>(kaCert->getNotAfter_time(false));
      info->kaStatus = vyrc::kCertificateExpiresSoon;
    } else {
      info->flags &= ~kKindAgreementKeys;
    }
    if (info->kaStatus != 0) result = info->kaStatus;
  }

  TVyX509* own = getSelfCrt();
  // getSelfCrt falls back to the agreement certificate. When both are the same object it has been
  // judged above, and must not be reported again as a signing certificate.
  if (own == nullptr || ctx->newSignKey() != nullptr || own == kaCert) return result;
  if (own->isStart_l()) {
    info->flags |= kKindSigningKeys;
    info->signNotAfter = static_cast<int32_t>(own->getNotAfter_time(false));
    info->signStatus = vyrc::kStartCertificateWarning;
    // For a start certificate with this flag bit the change is reported for the agreement key too,
    // whatever the first part found.
    if (own->getFlags() & 0x40000) {
      info->flags |= kKindAgreementKeys;
      info->kaStatus = vyrc::kStartCertificateWarning;
    }
  } else if (own->isExpired_l(days)) {
    // With days 0 the question is whether the certificate has expired by now, so the answer is an
    // error-like code of its own and the signing fields of info stay untouched.
    if (days == 0) return vyrc::kCertificateExpired;
    info->flags |= kKindSigningKeys;
    info->signStatus = vyrc::kCertificateExpiresSoon;
  }
  // A signing status takes precedence over the agreement one; info still holds both.
  return info->signStatus != 0 ? info->signStatus : result;
}

// Signs req with a certificate of this container and writes the DER to out. On entry *len is the
// room and on return the size of the request.
unsigned TVyX509Csp::makeSignedRequest(TVyX509Req* req, void* out, unsigned* len, unsigned flags) {
  if (len == nullptr) return 0;
  if (req == nullptr) return vyrc::kParameterMissing;
  TCBaseUserKeysContext* ctx = container();
  TCX509ObjBuffer* record = ctx->getSelfActCrtBuff();
  // The agreement certificate signs when the flag asks for it, and also when there is no active
  // certificate record at all.
  if (record == nullptr || (flags & kSignWithAgreementCert)) record = ctx->findEncodeCertBuff(false);
  TVyX509* signer = record == nullptr ? nullptr : record->asX509();
  if (signer == nullptr) return vyrc::kParameterMissing;
  signer->setCSP(this);
  TVyXSignedReq signedReq(req);
  const unsigned rc = signedReq.x509Sign(signer);
  if (rc >= vyrc::kErrorBase) return rc;
  // A start certificate is attached whatever the flags say, and that branch then leaves the chain
  // out.
  if ((flags & kWithSignerCert) || signer->isStart()) {
    signedReq.addCert(signer, true);
  } else if (flags & kWithSignerChain) {
    TCXCertsChain chain;
    // A chain that cannot be loaded is not an error: the request goes out without it.
    if (loadChain(chain) == 0) signedReq.assignCertChain(chain);
  }
  TVyAsn1DER der;
  if (!signedReq.i2der(der)) return vyrc::kAsn1EncodeFailed;
  const unsigned size = static_cast<unsigned>(der.size);
  // The size is reported even when nothing is copied. With *len 100 and a request of 700 bytes,
  // out stays untouched, *len becomes 700 and the answer is kBufferTooSmall, so the caller can
  // come back with enough room.
  const bool fits = *len >= size && out != nullptr;
  if (fits) memcpy(out, der.data, size);
  *len = size;
  return fits ? 0 : vyrc::kBufferTooSmall;
}

// Signs into a buffer that is dropped on return; just the code is of interest. Both pointers start
// as null so that RequestBuffer supplies the room, and a request above 32768 bytes therefore fails
// here.
unsigned TVyX509Csp::trySignRequest(TVyX509Req* req, unsigned flags) {
  void* out = nullptr;
  unsigned* len = nullptr;
  RequestBuffer room(out, len);
  return makeSignedRequest(req, out, len, flags);
}

// Rehearses the request with the key in use, the same subject and the same extensions, before a
// new key exists. A failure at this point leaves the container unchanged. cert must not be null.
unsigned TVyX509Csp::checkSignedRequest(TCPrivateEVPKey* current, TVyX509* cert, TX509v3ExtList* exts,
                                        unsigned flags) {
  if (current == nullptr) return 0;  // no key in use: nothing to ask it
  TVyX509Req req;
  const unsigned rc = req.create(current, cert->getSubject(), exts);
  return rc >= vyrc::kErrorBase ? rc : trySignRequest(&req, flags);
}

// Makes the request for key, has the container's current certificate sign it and stores the signed
// form. out and len must both be set, because *len is read after signing; the callers see to that
// with a RequestBuffer.
unsigned TVyX509Csp::storeSignedRequest(TCPrivateEVPKey* key, TVyX509* cert, TX509v3ExtList* exts, void* out,
                                        unsigned* len, unsigned flags) {
  TVyX509Req req;
  unsigned rc = req.create(key, cert->getSubject(), exts);
  if (rc >= vyrc::kErrorBase) return rc;
  rc = makeSignedRequest(&req, out, len, flags);
  if (rc >= vyrc::kErrorBase) return rc;
  // makeSignedRequest has replaced *len by the real size, so the stored record has the length of
  // the request and not that of the buffer.
  return container()->addRequest(out, *len, kSignedRequestClass, false);
}

// Replaces one key: its certificate supplies the subject and extensions, the key itself the
// pattern for the new one. The new key and its request share one update step, so they are kept or
// dropped together.
unsigned TVyX509Csp::doChangeKeys(TCPrivateEVPKey* key, void* out, unsigned* len, unsigned flags) {
  RequestBuffer local(out, len);
  TVyX509* cert = key == nullptr ? nullptr : certOf(key->attached());
  if (cert == nullptr) return vyrc::kParameterMissing;
  TX509v3ExtList exts;
  exts.setFrom(cert->extensions());
  // The rewritten usage extension stays owned by the list.
  exts.delEKUTempFlag();
  // Agreement parameters in the old certificate are not carried over to the new request.
  exts.delByNid(vyNid(VyObj::ExtKeyAgreementParams));

  // A request the current certificate cannot sign is refused before a key is made.
  unsigned rc = checkSignedRequest(key, cert, &exts, flags);
  if (rc >= vyrc::kErrorBase) return rc;
  TCBaseUserKeysContext* ctx = container();
  TVyXUpdateStep step(*ctx);
  TCPrivateEVPKey* fresh = nullptr;
  rc = ctx->generateNewKeysFromPattern(key, fresh);
  if (rc >= vyrc::kErrorBase) return rc;
  rc = storeSignedRequest(fresh, cert, &exts, out, len, flags);
  if (rc >= vyrc::kErrorBase) return rc;  // the step drops the new key
  // The new key takes the place of the next key only if the old one is in use as signing or
  // agreement key, and only if that place is free.
  if (key == ctx->activeSignKey() || key == ctx->activeEncodeKey()) ctx->setNextKeyIfFree(fresh);
  ctx->setModified(true);
  return step.commit();
}

// Changes the signing keys, then the agreement keys, as the kinds in flags ask. A signing error
// ends the call before the agreement keys are touched.
unsigned TVyX509Csp::VyX_ChangeDefaultKeysEx(unsigned flags, void* signOut, unsigned* signLen, void* kaOut,
                                             unsigned* kaLen) {
  if (empty()) return vyrc::kContainerEmpty;
  TCBaseUserKeysContext* ctx = container();
  unsigned kinds = flags;
  if (flags & kOnlyActiveKinds) {
    if (ctx->activeSignKey() == nullptr) kinds &= ~kKindSigningKeys;
    if (ctx->activeEncodeKey() == nullptr) kinds &= ~kKindAgreementKeys;
  }
  unsigned result = 0;
  if (kinds & kKindSigningKeys) {
    if (getSelfCrt() == nullptr) return vyrc::kKeyMissing;
    result = doChangeKeys(ctx->activeSignKey(), signOut, signLen, 0);
    if (result >= vyrc::kErrorBase) return result;
  } else {
    if (signLen != nullptr) *signLen = 0;
    // Reaches the caller only when neither kind is left to change, because the agreement branch
    // returns a result of its own.
    result = vyrc::kParameterMissing;
  }
  if (kinds & kKindAgreementKeys) {
    TVyX509* kaCert = ctx->activeEncodeKey() == nullptr ? nullptr : ctx->findCert(ctx->activeEncodeKey());
    // An agreement certificate serves as the model for its successor; without one, the own
    // certificate does. This result replaces that of the signing part, and a failure here does not
    // undo a signing change that doChangeKeys has already committed.
    return kaCert != nullptr ? genEncodeRequest(kaCert, kaOut, kaLen, false, nullptr) : addEncodeKeys(kaOut, kaLen, nullptr);
  }
  if (kaLen != nullptr) *kaLen = 0;
  return result;
}

// Makes the next agreement key and a request modelled on cert. The key parameters come from the
// certificate's own extension, else from the template, and with neither chosen stays null, which
// makes generateNewEncodeKeys use its default curve.
unsigned TVyX509Csp::genEncodeRequest(TVyX509* cert, void* out, unsigned* len, bool signWithKACert,
                                      TVyXP12Template* tmpl) {
  if (cert == nullptr) return vyrc::kParameterMissing;
  RequestBuffer local(out, len);
  TX509v3ExtList exts;
  exts.setFrom(cert->extensions());

  TVyX509GenParams params;
  TVyX509GenParams* chosen = nullptr;
  if (X509_ALGOR* kaParams = exts.getKAExtPars()) {
    params.setAlgorithm(kaParams, static_cast<unsigned>(cert->signID_nid()));
    // getKAExtPars hands over ownership, so the value is freed once params has taken what it
    // needs.
    X509_ALGOR_free(kaParams);
    chosen = &params;
  } else if (tmpl != nullptr) {
    TVyX509GenParams certParams;
    X509_ALGOR* keyAlg = nullptr;
    cert->keyAlgRef(&keyAlg);
    if (keyAlg != nullptr) certParams.setAlgorithm(keyAlg, static_cast<unsigned>(cert->signID_nid()));
    // The template chooses by the certificate's profile and its key parameters; if it has nothing
    // suitable, the call fails before any key is made.
    const unsigned rc = tmpl->findSutableKAParamters(params, cert->getProfileID(), certParams);
    if (rc >= vyrc::kErrorBase) return rc;
    chosen = &params;
  }

  // The first mask is the usage to have, the second the usages to lose: 3 | 32 | 64 = 99.
  exts.chageKU(kKeyAgreementUsage, kSigningUsages | kCaSigningUsages);
  dropCaConstraints(exts);
  exts.delByNid(vyNid(VyObj::ExtKeyAgreementCopyMark));
  // Must stay after the getKAExtPars call above, which reads the parameters from this extension.
  exts.delByNid(vyNid(VyObj::ExtKeyAgreementParams));
  // The rewritten usage extension stays owned by the list.
  exts.delEKUTempFlag();

  TCBaseUserKeysContext* ctx = container();
  const unsigned signFlags = signWithKACert ? kSignWithAgreementCert : 0;
  // The new key does not exist yet, so the rehearsal borrows the agreement key in use, or the
  // signing key when there is none.
  TCPrivateEVPKey* current = ctx->activeEncodeKey() != nullptr ? ctx->activeEncodeKey() : ctx->activeSignKey();
  unsigned rc = checkSignedRequest(current, cert, &exts, signFlags);
  if (rc >= vyrc::kErrorBase) return rc;
  TVyXUpdateStep step(*ctx);
  rc = generateNewEncodeKeys(nullptr, chosen);
  if (rc >= vyrc::kErrorBase) return rc;
  // newEncodeKey may be a key that waited before this call, since generateNewEncodeKeys accepts
  // that case; the request is then made for that key.
  rc = storeSignedRequest(ctx->newEncodeKey(), cert, &exts, out, len, signFlags);
  if (rc >= vyrc::kErrorBase) return rc;  // the step drops the new key
  ctx->setModified(true);
  return step.commit();
}

// For a container without an agreement certificate: the own certificate becomes the model, and
// tmpl may supply key parameters that it lacks.
unsigned TVyX509Csp::addEncodeKeys(void* out, unsigned* len, TVyXP12Template* tmpl) {
  TVyX509* own = getSelfCrt();
  if (own == nullptr) return vyrc::kKeyMissing;
  return genEncodeRequest(own, out, len, false, tmpl);
}

unsigned TVyX509Csp::VyX_GetDefKeysRequest(void* buf, unsigned* len, unsigned) {
  if (empty()) return vyrc::kContainerEmpty;
  // Copies the stored request as it is; no key and no request is made here.
  return copyRecordData(container()->getSelfReqBuff(), buf, len, vyrc::kKeyMissing);
}

// kKeyMissing means that a next signing key exists and its certificate still has to be found. 0
// means there is no next key or its certificate is already here. keyId is filled in whenever a
// next key exists, so look at the code first.
unsigned TVyX509Csp::VyX_NeedSearchNewKeysCertificate(__VyX_CDSTUBigNum* keyId) {
  if (empty()) return vyrc::kContainerEmpty;
  TCBaseUserKeysContext* ctx = container();
  TCPrivateEVPKey* next = ctx->newSignKey();
  if (next == nullptr) return 0;
  if (keyId != nullptr) {
    const TCIdentifier& id = next->keyID();
    // The length field is one byte, so a longer identifier is cut to 255 bytes.
    const int n = id.getSize() > 255 ? 255 : id.getSize();
    keyId->length = static_cast<uint8_t>(n);
    if (n > 0) memcpy(keyId->data, id.buffPtr(), static_cast<size_t>(n));
  }
  return ctx->findCert(next) == nullptr ? vyrc::kKeyMissing : 0;
}

// Takes back a request by deleting the data stored under its key identifier, the key included.
unsigned TVyX509Csp::cancelReqGeneration(const TVyX509Req& req) {
  return container()->deleteAllKeyData(TCIdentifier(req.getKeyID()));
}

// Removes previous keys first and expired certificates second, and makes no updateCtx call. The
// result counts the deletions asked for; their codes are not looked at.
int TVyX509Csp::sweep() {
  TCBaseUserKeysContext* ctx = container();
  // Identifiers are copied out before anything is deleted, because deleting while walking the list
  // would shift the entries under the index.
  std::vector<TCIdentifier> gone;
  TCSBaseKeysList& prev = ctx->prevKeys();
  for (int i = 0; i < prev.getCount(); ++i) gone.push_back(static_cast<TCPrivateEVPKey*>(prev.at(i))->keyID());
  int removed = 0;
  for (const TCIdentifier& id : gone) {
    ctx->deleteAllKeyData(id);
    ++removed;
  }
  gone.clear();
  // The certificates are read after the keys have gone, so a certificate that left together with
  // its key is not counted a second time.
  TCSBaseKeysList& certs = ctx->certificates();
  for (int i = 0; i < certs.getCount(); ++i) {
    TVyX509* cert = certs.asX509(i);
    if (cert != nullptr && cert->isExpired_l(0)) gone.push_back(static_cast<TCX509ObjBuffer*>(certs.at(i))->id());
  }
  for (const TCIdentifier& id : gone) {
    ctx->deleteCertificate(id);
    ++removed;
  }
  return removed;
}
