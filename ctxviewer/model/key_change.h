// One key change of a certificate's keys: what refuses it before anything is
// asked, the owner's data (and, on the first change after an open, the
// container's new password) asked through the request maker's editor, then
// the new keys, their requests signed with the key in use and the new
// password written in one save. Nothing here shows a window: the editor is
// the request maker's question, the long work runs where the caller says, and the
// caller shows the messages of the result.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "ctxviewer/model/container_session.h"
#include "rtl/TCString.h"
#include "rtl/secret.h"

class TCBaseRequestParamMaker;
class TCXProfileDescriptor;
class TVyX509;
class TVyX509Csp;

class TKeyChange {
 public:
  // The program's request maker as a key change uses it (a new one for each
  // change and each refusal check): its owner-data editor is the question.
  class TRequestMaker {
   public:
    virtual ~TRequestMaker() = default;
    // The requests' parameters, their pattern and the key change itself.
    virtual TCBaseRequestParamMaker& requests() = 0;
    // Loads the profile's key template; its code.
    virtual unsigned loadTemplate() = 0;
    // Asks the owner's data for the requests, with a new container password
    // when askNewPassword; `newPassword` receives the one typed (empty when
    // none was asked). vyrc::kCancelled when the user gave up.
    virtual unsigned askOwnerData(bool askNewPassword, TCSecret& newPassword) = 0;
  };
  // A request maker for the profile on the CSP.
  using TMakerFactory = std::function<std::unique_ptr<TRequestMaker>(TCXProfileDescriptor* profile, TVyX509Csp* csp)>;
  // Runs the change (keys, requests and password: one write of the
  // container) as long work; its code.
  using TChangeWork = TContainerSession::TSaveWork;

  struct TResult {
    unsigned code = 0;
    // What refused the change and what the user can do (empty: the code says all).
    TCString reason;
    // The container took a new password with the keys.
    bool passwordChanged = false;
  };

  TKeyChange(TVyX509Csp* csp, TMakerFactory makers) : csp_(csp), makers_(std::move(makers)) {}

  // What stops a key change of the certificate before anything is asked (no
  // profile extension, a profile the descriptor lacks, no key template): 0,
  // or the code with `reason` saying what is missing and what the user can do.
  unsigned refusal(TVyX509* certificate, TCString& reason) const;

  // The key change of the kinds (bits: kKindSigningKeys, kKindAgreementKeys)
  // for the certificate; askNewPassword on the first change after an open.
  // A failure anywhere, the save's included, leaves a file container with
  // its keys and its password.
  TResult run(TVyX509* certificate, uint32_t kindBits, bool askNewPassword, const TChangeWork& work) const;

 private:
  TVyX509Csp* csp_;
  TMakerFactory makers_;
};
