#include "ctxviewer/model/password_change.h"

#include "core/container/keys_context.h"

TPasswordChange::TResult TPasswordChange::run(const TNewPasswordQuestion& askNewPassword,
                                              const TSaveWork& save) const {
  TResult result;
  TCSecret fresh;
  if (!askNewPassword(fresh)) return result;
  result.asked = true;
  TCBaseUserKeysContext* ctx = container_;
  if (ctx->isFile()) {
    // One write: the file has the new password when this succeeds, the old one when it fails.
    result.code = save([ctx, &fresh] { return ctx->changePassword(ctx->dp(), fresh.c_str(), false); });
  } else {
    result.code = save([ctx, &fresh] { return ctx->checkChangeDevPassword(ctx->fileName(), fresh.c_str()); });
  }
  return result;
}
