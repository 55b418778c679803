/*
 * Runs the checks in a fixed order and returns at the first one that stops the change, so each
 * callback runs only for a certificate that passed everything before it: refusal, the early
 * question, the change, the hand-over. The result starts out as kChanged and only the stops
 * overwrite it, so reaching the last return means success.
 */
#include "ctxviewer/model/chosen_key_change.h"

#include "api/csp/x509_csp.h"
#include "core/common/ca_result_codes.h"
#include "core/container/keys_context.h"
#include "core/x509/x509_cert.h"
#include "rtl/log.h"
#include "rtl/rtl_base.h"
#include "rtl/translate.h"

TChosenKeyChange::TResult TChosenKeyChange::run(TVyX509* certificate, const TRefusal& refusal,
                                                const TEarlyQuestion& askEarly, const TChange& change,
                                                const THandOver& handOver) const {
  TResult result;
  // This stop, kNoKind and kAlreadyRequested leave code at 0, so the caller has to go by stop, not
  // by code.
  if (certificate->isStart()) {
    result.stop = TStop::kStartCertificate;
    return result;
  }
  const unsigned kinds = certificate->getFlags() & (kKindSigningKeys | kKindAgreementKeys);
  // Decided before anything is asked: a certificate of neither key kind has
  // no keys to change; one of both kinds changes its signing keys.
  result.kindBits = (kinds & kKindSigningKeys) != 0 ? kKindSigningKeys : kinds & kKindAgreementKeys;
  if (result.kindBits == 0) {
    result.stop = TStop::kNoKind;
    return result;
  }
  if (csp_->container()->alreadyGenerated(kinds, true)) {
    result.stop = TStop::kAlreadyRequested;
    return result;
  }
  result.code = refusal(certificate, result.reason);
  if (vyIsError(result.code)) {
    result.stop = TStop::kRefused;
    return result;
  }
  // An expired certificate skips the question. The log entry is written after the yes, so a
  // declined change logs no start here.
  if (!certificate->isExpired(-1)) {
    const char* kindWord = vlmTranslateString(certificate->isForSign() ? "ЭП" : "связи");
    if (!askEarly(certificate, kindWord)) {
      result.stop = TStop::kDeclined;
      return result;
    }
    VY_HLogFmtText(carc::kEarlyKeyChangeStarted,
                   vlmTranslateString("Инициирована досрочная смена ключей %s владельца \"%s\""), kindWord,
                   certificate->commonName().c_str());
  }
  const char* kindText = vlmTranslateString(result.kindBits == kKindSigningKeys ? "ключа ЭП" : "ключа связи");
  result.code = change(certificate, result.kindBits, kindText);
  if (vyIsError(result.code)) {
    result.stop = TStop::kFailed;
    return result;
  }
  // Reached only when the change returned no error, so a failed change hands nothing over.
  handOver(result.kindBits);
  return result;
}
