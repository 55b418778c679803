// The key change the user starts for a certificate he chose in the container
// view: a start certificate goes to the check of the due keys; a certificate
// that names no key kind, or whose kind already has a request waiting, or
// that the key change refuses, is refused before anything is asked; one
// still valid needs the user's yes to an early change. After the change the
// new requests are handed over (sent to the CA or saved). Nothing here shows
// a window: the question, the change and the hand-over are callbacks, and
// the caller shows the messages of the result.
#pragma once

#include <cstdint>
#include <functional>

#include "rtl/TCString.h"

class TVyX509;
class TVyX509Csp;

class TChosenKeyChange {
 public:
  // What stops the key change of the certificate (TKeyChange::refusal): 0,
  // or the code with `reason`.
  using TRefusal = std::function<unsigned(TVyX509* certificate, TCString& reason)>;
  // Asks whether to change the keys of a certificate still valid ahead of
  // time; kindWord names its keys ("ЭП", "связи", translated).
  using TEarlyQuestion = std::function<bool(TVyX509* certificate, const char* kindWord)>;
  // The key change of the kinds (bits) for the certificate, kindText naming
  // them ("ключа ЭП", translated); its code.
  using TChange = std::function<unsigned(TVyX509* certificate, uint32_t kindBits, const char* kindText)>;
  // Passes on the requests of the new keys of the kinds (bits).
  using THandOver = std::function<void(uint32_t kindBits)>;

  enum class TStop {
    kChanged,           // changed and handed over
    kStartCertificate,  // a start certificate: the due keys are checked instead
    kNoKind,            // the certificate names no key kind
    kAlreadyRequested,  // a request for new keys of the kind waits in the container
    kRefused,           // the key change cannot take the certificate (code, reason)
    kDeclined,          // the user said no to the early change
    kFailed,            // the key change failed (code); it has said why
  };
  struct TResult {
    TStop stop = TStop::kChanged;
    unsigned code = 0;
    uint32_t kindBits = 0;  // the kinds changed
    TCString reason;        // of a refusal
  };

  // The CSP holds the open container.
  explicit TChosenKeyChange(TVyX509Csp* csp) : csp_(csp) {}

  TResult run(TVyX509* certificate, const TRefusal& refusal, const TEarlyQuestion& askEarly, const TChange& change,
              const THandOver& handOver) const;

 private:
  TVyX509Csp* csp_;
};
