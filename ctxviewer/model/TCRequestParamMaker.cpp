/*
 * Prepares what a certificate request needs: crypto parameter sets from the profile's template,
 * owner data from an editor the caller supplies, and extensions that depend on the key medium.
 * prepareRequestParams sets the order and stops with a code when the template fails to load or the
 * editor is cancelled. mediaID_ is kept between calls: once filled it is reused and the device is
 * not asked again, so it has to be cleared with clearMediaID when the medium changes.
 */
#include "ctxviewer/model/TCRequestParamMaker.h"

#include <openssl/crypto.h>

#include <cstring>

#include "api/csp/x509_csp.h"
#include "api/devices/device_api.h"
#include "api/devices/media_kinds.h"
#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/ext/token_info.h"
#include "core/oid/national_objects.h"
#include "core/p12template/p12_template.h"
#include "core/profiles/profile_descriptor.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/password.h"
#include "rtl/translate.h"

namespace {
constexpr uint32_t kMakerPasswordBits = reqmaker::kAskNewPassword | reqmaker::kChangePasswordTitle;
// The media type whose "338" models take a purpose of their own.
constexpr uint32_t kMakerMediaType338 = 4;
constexpr const char* kMakerUsage338 = "iitThokenAuthor338";
// The profile whose requests never carry a medium's purpose.
constexpr int kMakerProfileWithoutMediaUsage = 1;
}  // namespace

TCRequestParamMaker::TCRequestParamMaker(TCXProfileDescriptor* profile, TVyX509Csp* csp)
    : TCBaseRequestParamMaker(profile, csp) {
  clearMediaID();
}

// OPENSSL_cleanse is used because a plain memset just before destruction may be optimised away.
TCRequestParamMaker::~TCRequestParamMaker() { OPENSSL_cleanse(mediaID_, sizeof mediaID_); }

TCString TCRequestParamMaker::templateFolder() {
  const TCString appData = getCFGMacroValue("APPLDATA");
  return appData.isEmpty() ? getMainPath() : appData;
}

unsigned TCRequestParamMaker::loadCryptoTemplate(TVyXP12Template* t, TCXProfileDescriptor* profile) {
  if (t == nullptr || profile == nullptr) return vyrc::kParameterMissing;
  const std::string file = profile->getTemplateFileName(templateFolder().c_str());
  const unsigned rc = loadP12Template(file.c_str(), t);
  if (vyIsError(rc))
    VY_HLogFmtText(rc, vlmTranslateString("Загрузка шаблона криптопараметров системы из файла \"%s\". %s!"),
                   file.c_str(), VRTL_GetTextMessage(rc));
  return rc;
}

unsigned TCRequestParamMaker::loadProfileTemplate(TCXProfileDescriptor* profile) {
  return loadCryptoTemplate(&p12Template(), profile != nullptr ? profile : this->profile());
}

unsigned TCRequestParamMaker::initCryptoPars(TCXProfileDescriptor* profile) {
  // Any set or selection already present counts as done, so a repeated prepareRequestParams does
  // not load the template over earlier choices.
  if (signParamsCount() > 0 || kaParamsCount() > 0 || signPars() != nullptr || encodePars() != nullptr) return 0;
  if (profile == nullptr) profile = this->profile();
  unsigned rc = loadProfileTemplate(profile);
  if (vyIsError(rc)) return rc;
  return initCtxCryptoPars(profile != nullptr ? profile->id : 0, 0, 0);
}

unsigned TCRequestParamMaker::prepareRequestParams(uint32_t flags, TCSecret* newPassword, const char* caption,
                                                   const OwnerDataEditor& editOwnerData) {
  unsigned rc = initCryptoPars(profile());
  if (vyIsError(rc)) return rc;
  TCString title;
  if (caption != nullptr && *caption != '\0') {
    title = caption;
  } else {
    title = this->caption();
    if (signPars() != nullptr && signParamsIndex() >= 0) {
      const TCString algorithm = vlmTranslateString(signPars()->caption().c_str());
      if (!algorithm.isEmpty()) title.cat_printf("%s%s", vlmTranslateString(", алгоритм: "), algorithm.c_str());
    }
  }
  // Only the two password bits are taken from flags; the other options stay. With options 392 (256
  // + 128 + 8) and flags 8 the result is 264, so a title bit from an earlier call does not linger.
  options() = (options() & ~kMakerPasswordBits) | (flags & kMakerPasswordBits);
  const bool askPassword = (flags & reqmaker::kAskNewPassword) != 0;
  TCSecret typed;
  // On cancelling, newPassword is untouched and no extensions are merged, but the option bits set
  // above remain.
  if (!editOwnerData(this, askPassword ? &typed : nullptr, title.c_str())) return vyrc::kCancelled;
  // The password takes effect with the new keys, not before (changeKeys).
  if (newPassword != nullptr) *newPassword = typed;
  // The request takes the edited extensions and the profile's policies, and
  // is not for a start certificate.
  x509Extensions().mergeExts(&editExtensions());
  x509Extensions().delEKUTempFlag();
  x509Extensions().mergeExt(&fullExtensions(), "certificatePolicies");
  applyMediaDetails();
  return 0;
}

// The empty ekuSN is tested first, so such a descriptor gives no purpose even for a "338" model.
// Otherwise media type 4 with "338" anywhere in the model text gets the fixed purpose, and other
// media get the descriptor's own.
TCString TCRequestParamMaker::mediaUsage(const TCMediaDescriptor* descriptor, const TCString& modelText) {
  if (descriptor == nullptr || descriptor->ekuSN.isEmpty()) return {};
  TCString model(modelText);
  model.trim();
  if (descriptor->mediaType == kMakerMediaType338 && model.str().find("338") != std::string::npos)
    return TCString(kMakerUsage338);
  return descriptor->ekuSN;
}

void TCRequestParamMaker::applyMediaDetails() {
  TVyX509Csp* csp = getCsp();
  if (csp == nullptr) return;
  TCBaseUserKeysContext* ctx = csp->container();
  const char* name = ctx->fileName();
  if (!ctx->isFile() && mediaID_[0] == '\0') {
    // The device writes its identifier once it is open, also when it does
    // not hold the container (the answer is then "missing").
    uint32_t length = sizeof mediaID_ - 1;
    // The length offers 67 of the 68 bytes, so the terminator set afterwards never overwrites a
    // byte of the identifier.
    VyX_FileExistsEx(name, ctx->dp(), mediaID_, &length);
    mediaID_[sizeof mediaID_ - 1] = '\0';
  }
  if (mediaID_[0] != '\0') {
    // An identifier that does not parse gives null and adds no extension. The structure is freed
    // right after addExt, which therefore must not keep the pointer.
    if (TOKEN_INFO* info = s2i_TOKEN_INFO(nullptr, nullptr, mediaID_)) {
      x509Extensions().addExt(vyNid(VyObj::ExtTokenInfo), info, false);
      TOKEN_INFO_free(info);
    }
  }
  // Stands after the token information, which is thus added even when the purpose below is not.
  if (!ctx->isActiveMode() || (profile() != nullptr && profile()->id == kMakerProfileWithoutMediaUsage)) return;
  TCString token(mediaID_);
  // Without an identifier the container's name serves for the lookup: the part after its first
  // colon, so "dev:abc" gives "abc", or the whole name when it has no colon.
  if (token.isEmpty()) {
    const char* colon = std::strchr(name, ':');
    token = colon != nullptr ? colon + 1 : name;
  }
  TCString model;
  ctx->getModelInfo(model);
  const TCString usage = mediaUsage(VyX_GetTMediaDescriptor(token.c_str()), model);
  if (!usage.isEmpty()) setFlagsValue(&fullExtensions(), "extendedKeyUsage", usage.c_str(), 1, 1, "set", false);
}
