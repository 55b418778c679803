// The password change of the open container: a file container is rewritten
// under the new password in one write (a failed write keeps the old password,
// in the file and in memory); a token gets the new PIN. Nothing here shows a
// window: the new password is asked through a callback, the write runs where
// the caller says, and the caller shows the messages of the result.
#pragma once

#include <functional>

#include "ctxviewer/model/container_session.h"
#include "rtl/secret.h"

class TCBaseUserKeysContext;

class TPasswordChange {
 public:
  // Asks for the new password: false when the user gave up.
  using TNewPasswordQuestion = std::function<bool(TCSecret& fresh)>;
  using TSaveWork = TContainerSession::TSaveWork;

  struct TResult {
    bool asked = false;  // the user gave a new password
    unsigned code = 0;
  };

  explicit TPasswordChange(TCBaseUserKeysContext* container) : container_(container) {}

  TResult run(const TNewPasswordQuestion& askNewPassword, const TSaveWork& save) const;

 private:
  TCBaseUserKeysContext* container_;
};
