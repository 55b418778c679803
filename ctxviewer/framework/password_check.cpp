/*
 * Turns the policy's answer into a yes or no: an empty refusal passes, and any other text is shown
 * as the error message.
 */
#include "ctxviewer/framework/password_check.h"

#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/PasswordPolicy.h"
#include "ctxviewer/framework/qtext.h"

bool passwordMeetsPolicy(const QString& password, int maxLength) {
  const QString refusal = passwordPolicyRefusal(password, maxLength);
  if (refusal.isEmpty()) return true;
  showMessageViewEx(refusal, mkError, msgButton(mbOK), trText("Ошибка"));
  return false;
}
