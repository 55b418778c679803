/*
 * Carries out one key change through a request maker: refusal check, pattern, template, owner's
 * data, then a single write passed to the caller's work callback. An error code at any step
 * returns at once, so the write is reached only when all earlier steps succeeded. The refusal
 * check uses a maker of its own, separate from the one that makes the change.
 */
#include "ctxviewer/model/key_change.h"

#include "api/csp/x509_csp.h"
#include "api/reqparams/req_param_maker.h"
#include "core/x509/x509_cert.h"
#include "rtl/log.h"
#include "rtl/rtl_base.h"
#include "rtl/translate.h"

unsigned TKeyChange::refusal(TVyX509* certificate, TCString& reason) const {
  return TContainerSession::keyChangeRefusal(certificate, csp_, reason,
                                             [this](TCXProfileDescriptor* profile, TVyX509Csp* csp) {
                                               return makers_(profile, csp)->loadTemplate();
                                             });
}

TKeyChange::TResult TKeyChange::run(TVyX509* certificate, uint32_t kindBits, bool askNewPassword,
                                    const TChangeWork& work) const {
  TResult result;
  result.code = refusal(certificate, result.reason);
  if (vyIsError(result.code)) return result;
  // The refusal check has passed, so the certificate, its profile and csp_ are not null here.
  const std::unique_ptr<TRequestMaker> maker = makers_(certificate->profile(), csp_);
  maker->requests().setPattern(certificate, true);
  result.code = maker->loadTemplate();
  if (vyIsError(result.code)) return result;
  TCSecret newPassword;
  result.code = maker->askOwnerData(askNewPassword, newPassword);
  if (vyIsError(result.code)) return result;
  // Points into newPassword, which has to stay alive and unchanged until work returns.
  const char* password = newPassword.empty() ? nullptr : newPassword.c_str();
  // The keys, their requests and the new password are written together or
  // not at all: the requests are signed with the key in use first.
  TCBaseRequestParamMaker& requests = maker->requests();
  TVyX509Csp* csp = csp_;
  // The lambda refers to the local maker's requests and the local password, so work must finish
  // the write before it returns, whatever thread runs it.
  result.code = work([&requests, csp, kindBits, password] {
    return requests.changeKeys(csp, kindBits | reqgen::kSignedRequests, password);
  });
  if (vyIsError(result.code)) return result;
  result.passwordChanged = password != nullptr;
  if (result.passwordChanged) VY_HLogText(1, vlmTranslateString("Пароль контейнера сменен успешно"));
  return result;
}
