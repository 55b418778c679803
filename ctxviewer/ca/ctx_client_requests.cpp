// The container-level CA client: construction, the requests of the
// container, sending them, and immediate issue.
#include <vector>

#include "api/csp/x509_csp.h"
#include "api/flatapi/VyX509API.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/requests/req_ctx.h"
#include "core/requests/signed_req.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_list.h"
#include "ctxviewer/ca/VyX509jCMP_CtxClient.h"
#include "ctxviewer/ca/ca_client_settings.h"
#include "ctxviewer/ca/ca_trust_roots.h"
#include "ctxviewer/ca/issued_cert_check.h"
#include "ctxviewer/ca/jcmp_texts.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

// Bytes of room for one request. The size variable goes in holding this room and is afterwards
// used as the length of the request to send.
constexpr size_t kRequestRoom = 64 * 1024;

}  // namespace

TVyXCspJCMPClient::TVyXCspJCMPClient(TVyX509Csp* csp) : TCjCMPClient(""), csp_(csp) {
  applyCaClientSettings(*this);
}

TVyXCspJCMPClient::~TVyXCspJCMPClient() { typeTag_ = 0; }

bool TVyXCspJCMPClient::containerReady() const { return csp_ != nullptr && !csp_->empty(); }

TCString TVyXCspJCMPClient::ownerName() const { return csp_ != nullptr ? csp_->commonName() : TCString(); }

// In CMP mode the service is not asked: the two accept flags are added to whatever `flags` already
// holds. kIssueEnabled is not among them, so mayIssueDirectly finds no permission to issue from
// this answer.
uint32_t TVyXCspJCMPClient::getIssuingRestrictions(uint32_t& flags) {
  if (mode_ == kCmpMode) {
    flags |= kAcceptStart | kAcceptSelf;
    return 0;
  }
  return TCjCMPClient::getIssuingRestrictions(flags);
}

uint32_t TVyXCspJCMPClient::restrictions() {
  // Zero stands for "not asked yet". A non-zero answer is kept for later calls, while one without
  // flags is asked for again next time.
  if (restrictions_ == 0) getIssuingRestrictions(restrictions_);
  return restrictions_;
}

uint32_t TVyXCspJCMPClient::availableRequests() {
  if (!containerReady()) return 0;
  // A size query succeeds when the object exists.
  const auto present = [this](int objectKind) {
    unsigned size = 0;
    return csp_->VyX_GetX509Object(nullptr, &size, objectKind) == 0;
  };
  uint32_t kinds = 0;
  // For each kind of key the signed form wins over the bare PKCS#10 one. With both forms of the
  // own request present only kSignRequest is set, and loadRequest then picks the signed object.
  if (present(VYX_CTX_OWN_SIGNED_REQUEST))
    kinds |= kSignRequest;
  else if (present(VYX_CTX_OWN_P10))
    kinds |= kSignRequest | kSignOnlyPkcs10;
  if (present(VYX_CTX_AGREEMENT_SIGNED_REQUEST))
    kinds |= kAgreementRequest;
  else if (present(VYX_CTX_AGREEMENT_P10))
    kinds |= kAgreementRequest | kAgreementOnlyPkcs10;
  return kinds;
}

// Expects one kind of key in `kinds`: when both bits are set, the signature request is taken.
// `size` is the room in `buffer` on entry. `kindWord` is set before anything can fail, because the
// messages here and in the callers use it.
uint32_t TVyXCspJCMPClient::loadRequest(uint32_t kinds, void* buffer, unsigned& size, TCString& kindWord) {
  int objectKind = 0;
  if (kinds & kSignRequest) {
    kindWord = vlmTranslateString("ЭП");
    objectKind = (kinds & kSignOnlyPkcs10) ? VYX_CTX_OWN_P10 : VYX_CTX_OWN_SIGNED_REQUEST;
  } else {
    kindWord = vlmTranslateString("связи");
    objectKind = (kinds & kAgreementOnlyPkcs10) ? VYX_CTX_AGREEMENT_P10 : VYX_CTX_AGREEMENT_SIGNED_REQUEST;
  }
  if ((kinds & (kSignRequest | kAgreementRequest) & availableRequests()) != 0) {
    const unsigned code = csp_->VyX_GetX509Object(buffer, &size, objectKind);
    if (vyIsError(code))
      VY_HLogFmtText(code, vlmTranslateString("Загрузка запроса на сертификат ключей %s, владелец \"%s\". %s!"),
                     kindWord.c_str(), ownerName().c_str(), vyMessageByCode(code));
    return code;
  }
  // A missing request is logged only on demand, but the code returned is the same either way.
  if (kinds & kLogMissing)
    VY_HLogFmtText(vyrc::kContainerEmpty,
                   vlmTranslateString("В текущем контейнере отсутствует требуемый запрос на сертификат ключей %s!"),
                   kindWord.c_str());
  return vyrc::kContainerEmpty;
}

// Handles one kind of request: loads it, then sends it as a CMP envelope, has it issued at once,
// or registers it for later issue. sendRequests splits a wider choice into such calls.
uint32_t TVyXCspJCMPClient::sendRequest(uint32_t kinds) {
  std::vector<unsigned char> buffer(kRequestRoom);
  unsigned size = static_cast<unsigned>(buffer.size());
  TCString kindWord;
  const uint32_t loaded = loadRequest(kinds, buffer.data(), size, kindWord);
  if (vyIsError(loaded)) return loaded;
  const int type = (kinds & (kSignOnlyPkcs10 | kAgreementOnlyPkcs10)) ? kPkcs10 : kSignedRequest;
  uint32_t result = 0;
  if (mode_ == kCmpMode) {
    result = sendObjectEnvelope(buffer.data(), size, type, nullptr, 0);
  } else {
    // mayIssueDirectly stands last because it may have to ask the CA for its restrictions and
    // decodes the request; the cheap tests spare that. issueDirectly logs its own outcome, so the
    // message about sending below is skipped.
    if (type == kSignedRequest && (kinds & kImmediateIssue) && mayIssueDirectly(buffer.data(), size))
      return issueDirectly(buffer.data(), size, kindWord.c_str());
    result = registerRequest(buffer.data(), size, type, 0);
  }
  if (!vyIsError(result))
    VY_HLogFmtText(result,
                   vlmTranslateString("Запрос на сертификат ключей %s, владелец \"%s\", успешно отправлен на службу "
                                      "сертификатов, расположенную по адресу: %s."),
                   kindWord.c_str(), ownerName().c_str(), baseURL().c_str());
  return result;
}

uint32_t TVyXCspJCMPClient::sendRequests(uint32_t kinds) {
  if (!containerReady()) return vyrc::kContainerEmpty;
  // With no kind named, everything the container holds is sent. If it holds no request either,
  // nothing is sent and the answer is 0.
  if ((kinds & (kSignRequest | kAgreementRequest)) == 0) kinds |= availableRequests();
  const uint32_t others = kinds & ~(kSignRequest | kAgreementRequest);
  uint32_t result = 0;
  // The agreement request goes first, and a failure there keeps the signature request from being
  // sent. When both go out, the answer is that of the signature request.
  if (kinds & kAgreementRequest) result = sendRequest(others | kAgreementRequest);
  if (!vyIsError(result) && (kinds & kSignRequest)) result = sendRequest(others | kSignRequest);
  return result;
}

uint32_t TVyXCspJCMPClient::sendRequestByKeyID(const TCASN1OctetString& keyID, bool immediateIssueAllowed) {
  const TCString hexID = keyID.toHex(false);
  TVyX509Base* found = containerReady() ? csp_->container()->findCertReq(keyID, true) : nullptr;
  // The cast gives null both for a request that was not found and for an object of another type,
  // so one test covers the two.
  auto* request = dynamic_cast<TVyX509ReqCtx*>(found);
  if (request == nullptr) {
    VY_HLogFmtText(vyrc::kContainerEmpty,
                   vlmTranslateString("В текущем контейнере отсутствует требуемый запрос на сертификат c ID ключа:%s!"),
                   hexID.c_str());
    return vyrc::kContainerEmpty;
  }
  std::vector<unsigned char> buffer(kRequestRoom);
  unsigned size = static_cast<unsigned>(buffer.size());
  const unsigned read = request->getReqData(buffer.data(), &size);
  if (vyIsError(read)) return read;
  const int type = request->getType() == VYX_REQ_P7 ? kSignedRequest : kPkcs10;
  // The key identifier is already known here and is handed over with the request, while
  // sendRequest passes none.
  if (mode_ == kCmpMode)
    return sendObjectEnvelope(buffer.data(), size, type, keyID.getData(), static_cast<size_t>(keyID.getLength()));
  // When direct issue is not allowed, the request is not rejected but falls through to ordinary
  // registration.
  if (immediateIssueAllowed && type == kSignedRequest && mayIssueDirectly(buffer.data(), size)) {
    const TCString description = TCString::format(vlmTranslateString("с ID ключа %s"), hexID.c_str());
    return issueDirectly(buffer.data(), size, description.c_str());
  }
  const uint32_t result = registerRequest(buffer.data(), size, type, 0);
  if (!vyIsError(result))
    VY_HLogFmtText(result,
                   vlmTranslateString("Запрос на сертификат ключей владельца %s, ID:%s, успешно передан для дальнейшей "
                                      "регистрации."),
                   ownerName().c_str(), hexID.c_str());
  return result;
}

// Decides whether the CA's restrictions let it issue for this signed request at once. A false
// answer, also for a request that cannot be decoded, makes the callers register the request
// instead.
bool TVyXCspJCMPClient::mayIssueDirectly(const void* der, size_t size) {
  const uint32_t allowed = restrictions();
  if ((allowed & kIssueEnabled) == 0) return false;
  TVyXSignedReq request;
  if (request.d2i(static_cast<const unsigned char*>(der), static_cast<int>(size)) == nullptr) return false;
  // A request that carries no certificates gets them through the container's callback. This has to
  // come before lastIssuer and getConfirmedMode, which look at who signed.
  if (request.numCert() == 0 && csp_ != nullptr) request.initCertList(&getCspCertificateDefFunc, csp_);
  if (request.lastIssuer() == nullptr) return false;
  // Signers count when the container's root issued them.
  if (csp_ != nullptr) request.setConfirmingCA(csp_->getRootCACrt());
  const unsigned mode = request.getConfirmedMode();
  // Each way of confirming needs its own permission. For example, a request confirmed by
  // kConfirmedBySelf is turned down when the CA allows only kIssueEnabled and kAcceptStart.
  if ((mode & kConfirmedByStart) && (allowed & kAcceptStart) == 0) return false;
  if ((mode & kConfirmedBySelf) && (allowed & kAcceptSelf) == 0) return false;
  if (request.isPretermChanged() && (allowed & kAcceptPreterm) == 0) return false;
  return true;
}

// Asks the CA to issue, verifies the answer, and only then stores it. The request is decoded here
// again because its key identifier and public key are what the issued certificate is checked
// against.
uint32_t TVyXCspJCMPClient::issueDirectly(const void* der, size_t size, const char* description) {
  if (!containerReady()) return vyrc::kContainerEmpty;
  TVyXSignedReq request;
  if (request.d2i(static_cast<const unsigned char*>(der), static_cast<int>(size)) == nullptr)
    return setResult(vyrc::kAsn1DecodeFailed, "");
  TCjCMPIssuePars parameters;
  parameters.flags = kJsonFullChain;
  // Issuing changes the CA's state: it is asked once and its whole answer
  // is taken, whatever its size.
  std::vector<unsigned char> answer;
  int outType = 0;
  const uint32_t result = issueCertificate(kSignedRequest, der, size, outType, answer, &parameters);
  if (vyIsError(result)) return result;
  const size_t answerSize = answer.size();
  TVyX509List received;
  // The answer is either one certificate or a collection read by fromBin. The result of
  // addCertBuff is not looked at, so an empty list is what shows that the certificate could not be
  // read.
  if (outType == kCertificate) {
    received.addCertBuff(answer.data(), static_cast<int>(answerSize));
    if (received.getCount() == 0)
      return report(vyrc::kAsn1DecodeFailed, "%s", vyMessageByCode(vyrc::kAsn1DecodeFailed));
  } else {
    const uint32_t read = received.fromBin(answer.data(), static_cast<unsigned>(answerSize));
    if (vyIsError(read)) return read;
  }
  // Only a certificate of this request's key whose chain ends in a root of the container is stored.
  TCXCertsChain chain;
  const TCString keyID = request.getKeyIDStr();
  const uint32_t checked = cacheck::checkIssued(*csp_, received, keyID, request.getPubKey(), chain);
  // Separated from other errors first, so that the user gets the text about the untrusted root
  // rather than the general message.
  if (endsOutsideTrustedRoots(checked, chain))
    return tell(checked, untrustedIssuedText(ownerName(), chain));
  if (vyIsError(checked))
    return report(checked, "Проверка сертификата ключей владельца %s,id:%s. %s!", ownerName().c_str(), keyID.c_str(),
                  vyMessageByCode(checked));
  // Said once the certificate is taken: a refused one is told of above.
  VY_HLogFmtText(result,
                 vlmTranslateString("Запрос на сертификат ключей %s, владелец \"%s\", успешно удовлетворен на службе "
                                    "сертификатов, расположенной по адресу: %s."),
                 description != nullptr ? description : "", ownerName().c_str(), baseURL().c_str());
  // A lone certificate is stored from the bytes received, and the storage's code is the answer.
  // For a collection, the chain built by the check is saved.
  if (outType == kCertificate) return csp_->putStorageCertificate(answer.data(), static_cast<unsigned>(answerSize));
  csp_->saveCrtChain(&chain, false);
  return 0;
}
