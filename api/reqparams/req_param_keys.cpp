// The request-parameter maker working on a CSP: new keys with their requests,
// and whole new containers.
#include <openssl/x509.h>

#include <memory>

#include "api/csp/update_step.h"
#include "api/csp/x509_csp.h"
#include "api/reqparams/req_param_maker.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/keys/private_evp_key.h"
#include "core/profiles/profile_list.h"
#include "core/records/identifier.h"
#include "core/requests/x509_req.h"
#include "core/x509/certs_chain.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

// Key-usage bits of the request extensions.
constexpr unsigned kSignUsage = 3;          // digitalSignature, nonRepudiation
constexpr unsigned kEnciphermentUsage = 24;  // dataEncipherment, keyAgreement
constexpr unsigned kAgreementUsage = 16;     // keyAgreement
constexpr unsigned kSignedRequestRoom = 16384;
constexpr int kSignedRequestClass = 8;

// The key usage of a signing request, and of a key-agreement request.
void narrowToSigning(TX509v3ExtList& exts, unsigned flags) {
  if (!(flags & reqgen::kKeepProfileKeyUsage))
    exts.chageKU(kSignUsage, (flags & reqgen::kBothPurposes) ? 0 : kEnciphermentUsage);
}
void narrowToAgreement(TX509v3ExtList& exts, unsigned flags) {
  if (!(flags & reqgen::kBothPurposes)) exts.chageKU(kAgreementUsage, kSignUsage);
}

// The flags of a new container: key-agreement parameters in the signing
// request make separate key-agreement keys needless, and a call that names
// no kind of keys makes signing keys.
unsigned newContainerFlags(unsigned flags) {
  if (flags & reqgen::kAgreementParamsExt) flags &= ~kKindAgreementKeys;
  if ((flags & (kKindSigningKeys | kKindAgreementKeys)) == 0) flags |= kKindSigningKeys;
  return flags;
}

}  // namespace

unsigned TCBaseRequestParamMaker::makeKeyRequest(TVyX509Csp* csp, TVyX509Req& req, bool sign, unsigned flags) {
  TCBaseUserKeysContext* ctx = csp->container();
  TCPrivateEVPKey* key = sign ? ctx->newSignKey() : ctx->newEncodeKey();
  if (!key) return vyrc::kKeyMissing;
  req.assignChallengePassword(challengePassword_.c_str());
  unsigned rc = req.create(key, nameList_.asX509name(), &x509Exts_);
  if (rc >= vyrc::kErrorBase) return rc;
  // A request signed with the present keys takes the place of the PKCS#10
  // form: only the form the container keeps is stored, and told as stored.
  if (flags & reqgen::kSignedRequests) return signOwnRequest(csp, &req, flags);
  if (!csp->addRequest(&req, false)) return vyrc::kObjectNotSaved;
  return 0;
}

unsigned TCBaseRequestParamMaker::checkKeyRequest(TVyX509Csp* csp, TCPrivateEVPKey* current, unsigned flags) {
  if (!current) return 0;  // no key in use: a new container, nothing to ask
  TVyX509Req req;
  req.assignChallengePassword(challengePassword_.c_str());
  const unsigned rc = req.create(current, nameList_.asX509name(), &x509Exts_);
  if (rc >= vyrc::kErrorBase || !(flags & reqgen::kSignedRequests)) return rc;
  return csp->trySignRequest(&req, flags);
}

unsigned TCBaseRequestParamMaker::checkKeyRequests(TVyX509Csp* csp, unsigned flags) {
  TCBaseUserKeysContext* ctx = csp->container();
  TX509v3ExtList edited;
  edited.setFrom(x509Exts_);
  unsigned rc = 0;
  if (flags & kKindSigningKeys) {
    narrowToSigning(x509Exts_, flags);
    rc = checkKeyRequest(csp, ctx->activeSignKey(), flags);
  }
  if (rc < vyrc::kErrorBase && (flags & kKindAgreementKeys)) {
    narrowToAgreement(x509Exts_, flags);
    rc = checkKeyRequest(csp, ctx->activeEncodeKey() ? ctx->activeEncodeKey() : ctx->activeSignKey(), flags);
  }
  x509Exts_.setFrom(edited);
  return rc;
}

unsigned TCBaseRequestParamMaker::generateKeys(TVyX509Csp* csp, unsigned flags, TVyX509Req* req) {
  if (!csp) return vyrc::kParameterMissing;
  prepareParams();
  if ((flags & kKindSigningKeys) && (flags & reqgen::kAgreementParamsExt)) {
    const int id = profile_ ? profile_->id : 0;
    const X509_ALGOR* ka = template_->getCryptoParamters(id, true);
    if (!ka) {
      VY_HLogFmtText(vyrc::kParameterMissing,
                     vlmTranslateString("Инициализация криптопараметров для ключей связи профиля \"%s\". %s!"),
                     getProfileCaptionInt(id), vyMessageByCode(vyrc::kParameterMissing));
      return vyrc::kParameterMissing;
    }
    x509Exts_.setKAExtPars(ka);
  }
  // Everything the requests must pass (their own checks, the signer's right
  // for the subject as edited) is asked with the keys in use before a key is
  // made: a refusal then changes nothing.
  unsigned rc = checkKeyRequests(csp, flags);
  if (rc >= vyrc::kErrorBase) return rc;
  // A failure from here on drops the keys and requests made (the step).
  TVyXUpdateStep step(*csp->container());
  if (flags & kKindSigningKeys) {
    narrowToSigning(x509Exts_, flags);
    TVyX509Req local;
    rc = csp->generateNewSignKeys(nullptr, signPars_.get());
    if (rc < vyrc::kErrorBase) rc = makeKeyRequest(csp, req ? *req : local, true, flags);
    if (rc >= vyrc::kErrorBase) return rc;
  }
  if (flags & kKindAgreementKeys) {
    narrowToAgreement(x509Exts_, flags);
    TVyX509GenParams chosen;
    TVyX509GenParams* params = encodePars_.get();
    if (!params && (flags & reqgen::kSignedRequests)) params = findSutableEncodeDomainPars(&chosen);
    TVyX509Req local;
    rc = csp->generateNewEncodeKeys(nullptr, params);
    if (rc < vyrc::kErrorBase) rc = makeKeyRequest(csp, local, false, flags);
    if (rc >= vyrc::kErrorBase) return rc;
  }
  return step.commit();
}

unsigned TCBaseRequestParamMaker::changeKeys(TVyX509Csp* csp, unsigned flags, const char* newPassword) {
  if (!csp) return vyrc::kParameterMissing;
  TCBaseUserKeysContext* ctx = csp->container();
  TVyXUpdateStep step(*ctx);
  unsigned rc = generateKeys(csp, flags, nullptr);
  if (rc < vyrc::kErrorBase && newPassword != nullptr) {
    const TCSecret current(ctx->dp());
    rc = ctx->changePassword(current.c_str(), newPassword, false);
  }
  return rc >= vyrc::kErrorBase ? rc : step.commit();
}

unsigned TCBaseRequestParamMaker::signOwnRequest(TVyX509Csp* csp, TVyX509Req* req, unsigned flags) {
  if (!csp || !req) return vyrc::kParameterMissing;
  std::unique_ptr<unsigned char[]> buf(new unsigned char[kSignedRequestRoom]);
  unsigned len = kSignedRequestRoom;
  unsigned rc = csp->makeSignedRequest(req, buf.get(), &len, flags);
  if (rc >= vyrc::kErrorBase) return rc;
  TCBaseUserKeysContext* ctx = csp->container();
  ctx->deleteRequest(TCIdentifier(req->getKeyID()), true);
  return ctx->addRequest(buf.get(), len, kSignedRequestClass, false);
}

unsigned TCBaseRequestParamMaker::useProfileForNewContainer(int profileId) {
  if (setProfileID(profileId) == 0) return 0;
  // A number no profile has: a copy of the default profile under that
  // number; the registered default profile stays as it is.
  TCXProfileDescriptor* def = getXProfileInt(0);
  if (!def) return vyrc::kWrongKeyProfile;
  auto copy = std::make_unique<TCXProfileDescriptor>(*def);
  copy->id = profileId;
  copy->setNewProfileObject(TCString::format(kProfileOidFormat, profileId).str());
  adoptProfile(std::move(copy));
  return 0;
}

unsigned TCBaseRequestParamMaker::createNewCSP0(const char* templateFile, const char* name, const char* password,
                                               TVyX509Csp* csp, unsigned flags, int profileId, int signIndex,
                                               int kaIndex) {
  if (!csp) return vyrc::kParameterMissing;
  unsigned rc = csp->setContainerName(name);
  if (rc >= vyrc::kErrorBase) return rc;
  flags = newContainerFlags(flags);
  if (csp->container()->alreadyGenerated(flags, false)) return vyrc::kNextKeyExists;
  useTemplate(nullptr);
  rc = loadP12Template(templateFile, &ownTemplate_);
  if (rc >= vyrc::kErrorBase) return rc;
  rc = initCtxCryptoPars(profileId, signIndex, kaIndex);
  if (rc >= vyrc::kErrorBase) return rc;
  return fillNewContainer(csp, password, flags, profileId, nullptr, profileId != 0);
}

unsigned TCBaseRequestParamMaker::createNewCSP_ex(TVyXP12Template* tmpl, int profileId, const char* params,
                                                 const char* name, const char* password, TVyX509Csp* csp,
                                                 unsigned flags) {
  if (!csp) return vyrc::kParameterMissing;
  flags = newContainerFlags(flags);
  if (csp->container()->alreadyGenerated(flags, false)) return vyrc::kNextKeyExists;
  unsigned rc = csp->setContainerName(name);
  if (rc >= vyrc::kErrorBase) return rc;
  useTemplate(tmpl);
  rc = initCtxCryptoPars(profileId, 0, 0);
  if (rc >= vyrc::kErrorBase) return rc;
  return fillNewContainer(csp, password, flags, profileId, params ? params : "", true);
}

unsigned TCBaseRequestParamMaker::fillNewContainer(TVyX509Csp* csp, const char* password, unsigned flags,
                                                  int profileId, const char* params, bool setProfileNow) {
  TCBaseUserKeysContext* ctx = csp->container();
  TVyXUpdateStep step(*ctx);
  unsigned rc = ctx->initializeNewCtx(password, true);
  if (rc < vyrc::kErrorBase && setProfileNow) rc = useProfileForNewContainer(profileId);
  if (rc < vyrc::kErrorBase && params) rc = setReqParams(params);
  if (rc >= vyrc::kErrorBase) return rc;
  prepareParams();
  rc = generateKeys(csp, flags, nullptr);
  if (rc >= vyrc::kErrorBase) return rc;
  TCXCertsChain chain;
  if (template_->getX509List(chain) > 0) csp->saveCrtChain(&chain, true);
  return step.commit();
}
