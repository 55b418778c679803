/*
 * Completes, checks and stores certificate chains for the open container, and decides which key
 * changes run. buildChain walks from a certificate up to a root, checkChain anchors and verifies
 * the result, and storeChain writes the certificates the container lacks. storeChain verifies
 * nothing itself, so a caller that wants a verified chain runs checkChain before it. The two
 * static methods serve key changes: one explains why a certificate cannot be used, the other turns
 * the due key kinds into calls of a callback.
 */
#include "ctxviewer/model/container_session.h"

#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/container/keys_list.h"
#include "core/profiles/profile_descriptor.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/ca/ca_trust_roots.h"
#include "rtl/translate.h"

namespace {


// Whether the container holds a certificate with the same key identifier and
// the same issuer key identifier (a key may have several certificates).
bool holdsCertificate(TCBaseUserKeysContext* ctx, TVyX509* cert) {
  const TCASN1OctetString keyID = cert->getKeyID();
  const TCASN1OctetString issuerID = cert->getIssuerKeyID();
  TCSBaseKeysList& list = ctx->certificates();
  for (int i = 0; i < list.getCount(); ++i) {
    TVyX509* held = list.asX509(i);
    // Both identifiers have to match, so a certificate of the same key from another issuer counts
    // as not held.
    if (held != nullptr && held->getKeyID().compare(keyID) == 0 && held->getIssuerKeyID().compare(issuerID) == 0)
      return true;
  }
  return false;
}

}  // namespace

bool TContainerSession::buildChain(TVyX509* certificate, TCXCertsChain& chain,
                                   const TIssuerQuestion& askIssuer) const {
  chain.addCert(certificate, true);
  // Each step adds an issuer: the walk is bounded by the chain's length limit.
  for (int steps = 0; steps < chain.maxLength(); ++steps) {
    TVyX509* last = chain.at(chain.getCount() - 1);
    if (last == nullptr) return false;
    // A chain whose first certificate is already a root is complete without any lookup.
    if (last->isRootCA()) return true;
    // The container is tried first, so the user is asked only for issuers it does not hold. With
    // no container open, each issuer comes from the question.
    TVyX509* found = csp_ != nullptr && csp_->hasContainer() ? csp_->container()->findCert(last->getIssuerKeyID())
                                                             : nullptr;
    TVyX509 asked;
    if (found == nullptr) {
      if (!askIssuer || !askIssuer(last, asked)) return false;
      found = &asked;
    }
    chain.addCert(found, true);
    if (found->isRootCA()) return true;
  }
  // The step limit ran out before a root was reached. The chain keeps the certificates added so
  // far, as it does when the question is given up.
  return false;
}

TContainerSession::TChainResult TContainerSession::checkChain(TCXCertsChain& chain) const {
  TChainResult result;
  if (csp_ == nullptr || !csp_->hasContainer()) {
    result.stop = TChainStop::kNoContainer;
    return result;
  }
  // Whatever root the chain ends in, it counts only when it is a configured one.
  if (!anchorAtConfiguredRoots(csp_, chain)) {
    result.stop = TChainStop::kNotAnchored;
    return result;
  }
  result.code = chain.verify(&result.index, nullptr, nullptr);
  if (vyIsError(result.code)) result.stop = TChainStop::kInvalid;
  return result;
}

TContainerSession::TChainResult TContainerSession::storeChain(TCXCertsChain& chain, const TSaveWork& save) const {
  TChainResult result;
  if (csp_ == nullptr || !csp_->hasContainer()) {
    result.stop = TChainStop::kNoContainer;
    return result;
  }
  TCBaseUserKeysContext* ctx = csp_->container();
  // The update opened here ends in one of two ways: cancelUpdate when a certificate is refused, or
  // endUpdate inside the save work. A new way out of the loop needs one of them too, and the save
  // callback has to call the function it is given.
  csp_->beginUpdate();
  for (int i = 0; i < chain.getCount(); ++i) {
    TVyX509* cert = chain.at(i);
    // Certificates already held are neither added nor counted. A chain the container holds in full
    // gives added == 0 and still runs the save.
    if (holdsCertificate(ctx, cert)) continue;
    if (!csp_->addCertificate(cert, false)) {
      ctx->cancelUpdate();
      result.stop = TChainStop::kAddRefused;
      return result;
    }
    // The container keeps one certificate a key: one it did not take is not counted.
    if (holdsCertificate(ctx, cert)) ++result.added;
  }
  // Copied so that the lambda captures the CSP pointer by value and does not reach it through this
  // session object.
  TVyX509Csp* csp = csp_;
  result.code = save([csp] { return csp->endUpdate(false); });
  return result;
}

// The checks go from the certificate outwards: certificate, profile, CSP, template. A missing
// profile is therefore explained in reason even when csp is null, while a null certificate or a
// null CSP gives only a code and an empty reason.
unsigned TContainerSession::keyChangeRefusal(TVyX509* certificate, TVyX509Csp* csp, TCString& reason,
                                             const TTemplateLoad& loadTemplate) {
  reason.clear();
  if (certificate == nullptr) return vyrc::kKeyMissing;
  const TCString owner = certificate->commonName();
  if (certificate->profile() == nullptr) {
    if (certificate->fullProfileID() < 1) {
      reason = TCString::format(
          vlmTranslateString("Сертификат владельца \"%s\" не содержит расширения профиля ключей этой системы: его "
                             "выдал другой центр сертификации. Сменить ключи по нему здесь невозможно; обратитесь в "
                             "центр сертификации, выдавший сертификат, или получите сертификат в центре сертификации "
                             "этой системы."),
          owner.c_str());
    } else {
      // The certificate names a profile, but no descriptor entry was found for it. Only the low
      // byte of the ID is shown: a full ID of 261 (0x105) reads as 5.
      reason = TCString::format(
          vlmTranslateString("Профиль ключей %d сертификата владельца \"%s\" не описан в дескрипторе системы. "
                             "Обновите служебные файлы программы или обратитесь к администратору центра "
                             "сертификации."),
          certificate->fullProfileID() & 0xFF, owner.c_str());
    }
    return vyrc::kWrongKeyProfile;
  }
  if (csp == nullptr) return vyrc::kKeyMissing;
  const unsigned rc = loadTemplate(certificate->profile(), csp);
  if (vyIsError(rc)) {
    reason = TCString::format(
        vlmTranslateString("Шаблон параметров ключей профиля \"%s\" не загружен. Обновите служебные файлы "
                           "программы или обратитесь к администратору центра сертификации."),
        certificate->profile()->caption.empty() ? certificate->profile()->name().c_str()
                                                : certificate->profile()->caption.c_str());
    return rc;
  }
  return 0;
}

unsigned TContainerSession::changeDueKeys(TVyX509Csp* csp, TVyNDefKeysChkInfo& record, const TKeyChange& change) {
  if (csp == nullptr) return vyrc::kKeyMissing;
  unsigned rc = 0;
  if (record.flags & kKindSigningKeys) {
    const char* kind = "ключа ЭП";
    uint32_t bits = kKindSigningKeys;
    // With flags 0x30000 and the start certificate warning, one call gets both bits and flags
    // drops to 0x20000, so the second block is skipped. With another status the same flags make
    // two calls, signing first.
    if ((record.flags & kKindAgreementKeys) && record.signStatus == vyrc::kStartCertificateWarning) {
      kind = "стартовых ключей";
      bits = kKindSigningKeys | kKindAgreementKeys;
      // This changes the caller's record before the change runs, so the bit stays cleared even
      // when the change fails.
      record.flags &= ~kKindAgreementKeys;
    }
    rc = change(csp->getSelfCrt(), bits, vlmTranslateString(kind));
    if (vyIsError(rc)) return rc;
  }
  if (record.flags & kKindAgreementKeys) {
    // The cast gives null when the object found is not a TVyX509, and the callback receives that
    // null.
    auto* agreement = dynamic_cast<TVyX509*>(csp->container()->findEncodeKeyX509Object(false));
    rc = change(agreement, kKindAgreementKeys, vlmTranslateString("ключа связи"));
  }
  // When neither bit was set, no callback ran and this is 0.
  return rc;
}
